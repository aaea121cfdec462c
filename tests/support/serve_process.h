// The program started in serve mode on folders of its own, as the tests and
// the benchmarks run it: its first line (the address and token), its exit
// and its standard error.
#pragma once

#include <sys/types.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace tv::test {

struct ServeOptions {
  std::filesystem::path data;
  std::filesystem::path config;  // empty: this process's TAVRELON_CONFIG_DIR
  // More variables for the program. It gets this process's environment
  // without any TAVRELON_ variable or display, so it never opens a window
  // nor the user's own shop.
  std::vector<std::pair<std::string, std::string>> env;
  uid_t uid = 0;  // 0: as this process
};

class ServeProcess {
 public:
  ServeProcess() = default;
  // Starts the program and waits, up to a minute, for its first line or its
  // end.
  static ServeProcess start(const ServeOptions& options);
  ~ServeProcess();  // a program still running is stopped
  ServeProcess(ServeProcess&& other) noexcept { *this = std::move(other); }
  ServeProcess& operator=(ServeProcess&& other) noexcept;

  // Running, and its first line was the address.
  bool serving() const { return exit_code == -1 && port != 0; }
  // Sends the signal to a program still running and waits for its end;
  // answers its exit code (128 + the signal when one ended it).
  int stop(int sig = SIGTERM);
  // Waits for an end that comes without this process asking for it.
  int wait();
  // Whether it still runs, without waiting; an end found here is taken in
  // as wait() takes it.
  bool running();
  // Its standard error so far, read while it runs (once ended, `err`).
  std::string err_so_far() const;

  pid_t pid = -1;
  std::string first_line;
  int port = 0;  // 0: the first line was no address
  std::string token;
  double address_us = 0;  // from the start to the first line
  int status = 0;         // as waitpid gave it, once ended
  int exit_code = -1;     // -1 while running
  std::string err;        // standard error, read once it ended

 private:
  void ended(int wait_status);
  void end();  // stops a program still running and lets go of its pipe and file
  void release();
  int out_ = -1;  // the read end of its standard output, kept open while it runs
  std::filesystem::path err_file_;
};

}  // namespace tv::test
