// Child processes with piped standard input and output, and the lookup of
// the programs shipped beside this one.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"

namespace tv::platform {

// The first of `names` found in the folder of this program's own file;
// none when that folder can't be known or none of them is there.
std::optional<std::filesystem::path> program_beside_self(std::initializer_list<std::string_view> names);

struct Child {
  pid_t pid = -1;
  int input = -1;   // write end of its standard input
  int output = -1;  // read end of its standard output
};

// Starts `program` with `args` (after its name) and this process's
// environment plus `extra_env`. Its standard error goes to the null device;
// no other descriptor of this process reaches it.
Result<Child> start_child(const std::filesystem::path& program, const std::vector<std::string>& args,
                          const std::vector<std::pair<std::string, std::string>>& extra_env);

// Whether the child has ended, without waiting and without reaping it; a
// failed question answers true.
bool child_exited(pid_t pid);
// Kills the child and reaps it; both failures are ignored.
void kill_child(pid_t pid);
// Waits for the child's end and reaps it; a failure is ignored.
void wait_child(pid_t pid);

// Writes all of `text`; a reader that went away is an error, never a signal.
Status write_all(int fd, std::string_view text);
void close_fd(int& fd);

}  // namespace tv::platform
