// The program itself, started on a data folder as a shop PC would.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "support.h"

namespace tv {
namespace {

struct Run {
  int exit_code = -1;   // -1: still running when stopped
  std::string first_line;
};

// Starts the program with the given data folder and user config folder,
// waits for its first line on stdout (or its exit) and stops it.
Run start_program(const fs::path& data, const fs::path& config) {
  int out[2];
  if (::pipe(out) != 0) return {};
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], 1);
    ::close(out[0]);
    ::setenv("TAVRELON_DATA_DIR", data.c_str(), 1);
    ::setenv("TAVRELON_CONFIG_DIR", config.c_str(), 1);
    ::setenv("WEBVIEW2_USER_DATA_FOLDER", "/nowhere", 1);
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    ::execl(TAVRELON_BINARY, TAVRELON_BINARY, "--serve", "--port", "0", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  Run run;
  char c;
  bool got_line = false;
  while (::read(out[0], &c, 1) == 1) {
    if (c == '\n') {
      got_line = true;
      break;
    }
    run.first_line += c;
  }
  ::close(out[0]);
  int status = 0;
  // Output ended without a line: the program is exiting, so wait for it.
  if (got_line && ::waitpid(pid, &status, WNOHANG) == 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return run;
  }
  if (!got_line) ::waitpid(pid, &status, 0);
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
  return run;
}

std::string head16(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::string s(16, '\0');
  f.read(s.data(), 16);
  return s;
}

TEST(Startup, FirstAndSecondStartThenForeignVault) {
  test::TempDir data, config, other_user;
  auto first = start_program(data.path(), config.path());
  EXPECT_EQ(first.exit_code, -1) << first.first_line;
  EXPECT_TRUE(fs::exists(data / "vault.bin"));
  EXPECT_FALSE(fs::exists(data / "vault.bin.tmp"));
  ASSERT_TRUE(fs::exists(data / "tavrelon.db"));
  EXPECT_NE(head16(data / "tavrelon.db"), std::string("SQLite format 3\0", 16));

  auto second = start_program(data.path(), config.path());
  EXPECT_EQ(second.exit_code, -1) << second.first_line;

  std::ifstream db(data / "tavrelon.db", std::ios::binary);
  std::string before{std::istreambuf_iterator<char>(db), {}};
  auto foreign = start_program(data.path(), other_user.path());
  EXPECT_EQ(foreign.exit_code, 1);
  std::ifstream db2(data / "tavrelon.db", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(db2), {}), before);
  std::ifstream log(data / "crash.log");
  std::string line;
  ASSERT_TRUE(std::getline(log, line));
  EXPECT_TRUE(line.ends_with("\tFailed to setup app: error encountered during setup hook: key: this key belongs to "
                             "another Windows user or PC; restore from the cloud instead"))
      << line;
}

}  // namespace
}  // namespace tv
