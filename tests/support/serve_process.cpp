/*
 * Runs the program as a child process, reading its address line through a pipe and collecting its
 * standard error in a temp file. An end noticed by start, wait or running goes through ended,
 * which stores the exit and the error text. After that exit_code is no longer -1, and this keeps
 * the other methods from waiting on or signalling the pid again. Destruction and move assignment
 * go through end, which stops a child still running.
 */
#include "serve_process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <chrono>
#include <fstream>
#include <iterator>
#include <regex>
#include <string_view>
#include <thread>

extern char** environ;

namespace tv::test {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

std::vector<std::string> child_environment(const ServeOptions& o) {
  // Read here because the loop below drops every inherited TAVRELON_ variable, this one included.
  const char* own_config = std::getenv("TAVRELON_CONFIG_DIR");
  std::vector<std::pair<std::string, std::string>> set = {{"TAVRELON_DATA_DIR", o.data.string()}};
  if (!o.config.empty()) set.emplace_back("TAVRELON_CONFIG_DIR", o.config.string());
  else if (own_config) set.emplace_back("TAVRELON_CONFIG_DIR", own_config);
  set.insert(set.end(), o.env.begin(), o.env.end());
  std::vector<std::string> out;
  for (char** e = environ; *e; ++e) {
    const std::string_view v = *e;
    bool drop = v.starts_with("TAVRELON_") || v.starts_with("DISPLAY=") || v.starts_with("WAYLAND_DISPLAY=");
    // The '=' check compares whole names: setting PATH drops PATH=/bin but keeps PATHS=x.
    for (const auto& [name, value] : set) drop = drop || (v.starts_with(name) && v.substr(name.size()).starts_with('='));
    if (!drop) out.emplace_back(v);
  }
  for (const auto& [name, value] : set) out.push_back(name + "=" + value);
  return out;
}

}  // namespace

ServeProcess ServeProcess::start(const ServeOptions& o) {
  static std::atomic<int> n = 0;
  ServeProcess p;
  p.err_file_ = fs::temp_directory_path() /
                ("tavrelon-stderr-" + std::to_string(::getpid()) + "-" + std::to_string(n++));
  // Everything the child needs is made before the fork: between fork and
  // exec a threaded parent's child may only make system calls.
  std::vector<std::string> env_text = child_environment(o);
  // These pointers lead into env_text, which must stay unchanged until the exec.
  std::vector<char*> env;
  for (auto& v : env_text) env.push_back(v.data());
  env.push_back(nullptr);
  std::string program = TAVRELON_BINARY, serve = "--serve", port_flag = "--port", zero = "0";
  char* argv[] = {program.data(), serve.data(), port_flag.data(), zero.data(), nullptr};
  const std::string err_path = p.err_file_.string();
  const uid_t uid = o.uid;

  int out[2];
  // Close-on-exec: a program started at the same moment from another thread
  // must not keep this pipe open, or its reader never sees the end.
  if (::pipe2(out, O_CLOEXEC) != 0) return p;
  const auto t0 = Clock::now();
  p.pid = ::fork();
  // The copies dup2 makes don't carry close-on-exec, so outputs 1 and 2 survive the exec while the
  // originals close. The group changes before the user, since giving up root first would take away
  // the right to do it. _exit skips the parent's exit handlers and buffered output.
  if (p.pid == 0) {
    ::dup2(out[1], 1);
    const int e = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    ::dup2(e, 2);
    if (uid != 0 && (::setgid(uid) != 0 || ::setuid(uid) != 0)) ::_exit(126);
    ::execve(argv[0], argv, env.data());
    ::_exit(127);
  }
  ::close(out[1]);
  if (p.pid < 0) {
    ::close(out[0]);
    return p;
  }
  p.out_ = out[0];
  pollfd pf{p.out_, POLLIN, 0};
  char c;
  while (::poll(&pf, 1, 60'000) == 1 && ::read(p.out_, &c, 1) == 1 && c != '\n') p.first_line += c;
  p.address_us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
  // A line with :8123/?token=Ab1 after the host gives port 8123 and token Ab1; without a match
  // port stays 0 and serving() is false.
  static const std::regex address(R"(127\.0\.0\.1:(\d+)/\?token=([0-9A-Za-z]+))");
  std::smatch m;
  if (std::regex_search(p.first_line, m, address)) {
    p.port = std::stoi(m[1]);
    p.token = m[2];
  }
  int st = 0;
  pid_t done = ::waitpid(p.pid, &st, WNOHANG);
  // The pipe can close a moment before the program can be reaped, so the check above may miss one
  // that failed at once. With nothing read, this waits for its exit.
  if (done == 0 && p.first_line.empty()) done = ::waitpid(p.pid, &st, 0);
  if (done == p.pid) p.ended(st);
  return p;
}

void ServeProcess::ended(int wait_status) {
  status = wait_status;
  // A normal exit keeps its code; an end by SIGKILL, signal 9, becomes 137.
  exit_code = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
  std::ifstream f(err_file_);
  // Must come before release, which deletes the file.
  err.assign(std::istreambuf_iterator<char>(f), {});
  release();
}

// Can be called again: the descriptor and path are reset, so nothing is closed or removed twice.
void ServeProcess::release() {
  if (out_ >= 0) ::close(out_);
  out_ = -1;
  std::error_code ec;
  if (!err_file_.empty()) fs::remove(err_file_, ec);
  err_file_.clear();
}

int ServeProcess::wait() {
  if (exit_code != -1 || pid <= 0) return exit_code;
  int st = 0;
  ::waitpid(pid, &st, 0);
  ended(st);
  return exit_code;
}

bool ServeProcess::running() {
  if (exit_code != -1 || pid <= 0) return false;
  int st = 0;
  if (::waitpid(pid, &st, WNOHANG) != pid) return true;
  ended(st);
  return false;
}

std::string ServeProcess::err_so_far() const {
  if (err_file_.empty()) return err;
  std::ifstream f(err_file_);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

int ServeProcess::stop(int sig) {
  // The pid check matters: kill with -1 would signal every process it may reach, and 0 the whole
  // process group.
  if (exit_code != -1 || pid <= 0) return exit_code;
  ::kill(pid, sig);
  return wait();
}

ServeProcess& ServeProcess::operator=(ServeProcess&& other) noexcept {
  if (this == &other) return *this;
  // Stops the child this object already holds, which would otherwise be left running with no
  // owner.
  end();
  // With its pid gone, other's destructor can't stop the child that now belongs here.
  pid = std::exchange(other.pid, -1);
  first_line = std::move(other.first_line);
  port = other.port;
  token = std::move(other.token);
  address_us = other.address_us;
  status = other.status;
  exit_code = std::exchange(other.exit_code, -1);
  err = std::move(other.err);
  out_ = std::exchange(other.out_, -1);
  err_file_ = std::move(other.err_file_);
  // A moved-from path has no promised value; left filled, it would let other delete this object's
  // file.
  other.err_file_.clear();
  return *this;
}

// A close takes the program a moment; one that hangs is killed after a few
// seconds, so a failed test or figure leaves no program running.
void ServeProcess::end() {
  if (exit_code == -1 && pid > 0) {
    ::kill(pid, SIGTERM);
    const auto until = Clock::now() + std::chrono::seconds(5);
    int st = 0;
    // Zero means still running; the child's pid or an error ends the loop.
    while (::waitpid(pid, &st, WNOHANG) == 0) {
      if (Clock::now() > until) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &st, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  release();
  pid = -1;
  exit_code = -1;
}

ServeProcess::~ServeProcess() { end(); }

}  // namespace tv::test
