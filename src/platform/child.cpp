/*
 * Ties a program's standard input and output to two pipes and hands the caller the other ends with
 * the pid. Nothing here keeps track of them afterwards: the caller closes both ends and reaps the
 * child once, through wait_child or kill_child. child_exited can be asked repeatedly before that,
 * but not after, when the number may name another child.
 */
#include "platform/child.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

extern char** environ;

namespace tv::platform {

namespace fs = std::filesystem;

std::optional<fs::path> program_beside_self(std::initializer_list<std::string_view> names) {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec || !self.has_parent_path()) return std::nullopt;
  for (std::string_view name : names) {
    const fs::path p = self.parent_path() / name;
    struct stat st {};
    if (::stat(p.c_str(), &st) == 0) return p;
  }
  return std::nullopt;
}

// Setting -1 makes a second call harmless, where closing the old number again could hit a
// descriptor opened since.
void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

Result<Child> start_child(const fs::path& program, const std::vector<std::string>& args,
                          const std::vector<std::pair<std::string, std::string>>& extra_env) {
  // Close-on-exec from the start, so that no other child (a second bridge,
  // the desktop program) ever holds these ends open.
  int in[2], out[2];
  if (::pipe2(in, O_CLOEXEC) != 0) return AppError::io(std::strerror(errno));
  if (::pipe2(out, O_CLOEXEC) != 0) {
    // Saved first because the closes below may overwrite errno.
    const int e = errno;
    ::close(in[0]);
    ::close(in[1]);
    return AppError::io(std::strerror(e));
  }

  std::vector<std::string> env_text;
  for (char** e = environ; *e; ++e) {
    const std::string_view v = *e;
    bool replaced = false;
    // The '=' must follow the name directly: an extra PATH drops "PATH=/bin" but keeps "PATH_X=1".
    for (const auto& [name, value] : extra_env)
      replaced = replaced || (v.starts_with(name) && v.substr(name.size()).starts_with('='));
    if (!replaced) env_text.emplace_back(v);
  }
  for (const auto& [name, value] : extra_env) env_text.push_back(name + "=" + value);
  // Pointers are taken only once env_text is complete, since its growth would move the strings
  // they point into.
  std::vector<char*> envp;
  for (auto& v : env_text) envp.push_back(v.data());
  envp.push_back(nullptr);
  std::string prog = program.string();
  std::vector<std::string> arg_text = args;
  std::vector<char*> argv{prog.data()};
  for (auto& a : arg_text) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, in[0], 0);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  // Must come last: it closes the child's original pipe ends, which the two dup2 steps still need.
  posix_spawn_file_actions_addclosefrom_np(&fa, 3);
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, prog.c_str(), &fa, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  ::close(in[0]);
  ::close(out[1]);
  // posix_spawn returns the error number itself, so errno is not consulted.
  if (rc != 0) {
    ::close(in[1]);
    ::close(out[0]);
    return AppError::io(std::strerror(rc));
  }
  return Child{.pid = pid, .input = in[1], .output = out[0]};
}

bool child_exited(pid_t pid) {
  // Asked without reaping: the pid stays ours until wait_child, so a kill
  // can never reach a process that took over the number.
  siginfo_t info{};
  if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return true;
  // With WNOHANG a child still running also gives 0 from waitid, but leaves si_pid at zero.
  return info.si_pid != 0;
}

void kill_child(pid_t pid) {
  (void)::kill(pid, SIGKILL);
  wait_child(pid);
}

void wait_child(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

Status write_all(int fd, std::string_view text) {
  // SIGPIPE is held back on this thread for the write and a pending one
  // taken away after, so a child that died is an error text, not our end.
  sigset_t pipe_set, old;
  sigemptyset(&pipe_set);
  sigaddset(&pipe_set, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_set, &old);
  sigset_t pending;
  sigpending(&pending);
  // A SIGPIPE already waiting before the write is not ours to swallow, so it is left to arrive.
  const bool was_pending = sigismember(&pending, SIGPIPE) == 1;
  int err = 0;
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      break;
    }
    // A pipe may take only part: if 4 of 10 bytes go, the loop sends the other 6.
    text.remove_prefix(static_cast<size_t>(n));
  }
  // Done before the old mask returns, or the signal would be delivered at that moment; the zero
  // timeout keeps it from waiting.
  if (err == EPIPE && !was_pending) {
    const timespec zero{};
    while (sigtimedwait(&pipe_set, nullptr, &zero) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  if (err != 0) return AppError::io(std::strerror(err));
  return {};
}

}  // namespace tv::platform
