/*
 * Keeps a data folder to one running instance and lets a later start reach the one that holds it.
 * lock_instance takes a file lock; its holder then calls listen_front_calls, which serves a Unix
 * socket in the same folder from a thread. A process that finds the lock taken uses
 * call_holder_to_front, which sends a short text and waits for the answer. The lock must come
 * first, because listening removes whatever socket file is already there.
 */
#include "platform/instance_lock.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>

namespace tv::platform {

namespace {

constexpr char kCall[] = "front\n";
constexpr char kAnswer[] = "done\n";

// The socket's address; a folder too deep for an address names it through
// its open descriptor instead.
bool socket_address(const std::filesystem::path& dir, int dir_fd, sockaddr_un& out) {
  std::string path = (dir / "tavrelon.sock").string();
  // With descriptor 7 the name becomes "/proc/self/fd/7/tavrelon.sock". It works only while dir_fd
  // is open, so callers close that after bind or connect.
  if (path.size() >= sizeof out.sun_path) path = "/proc/self/fd/" + std::to_string(dir_fd) + "/tavrelon.sock";
  if (path.size() >= sizeof out.sun_path) return false;
  out = {};
  out.sun_family = AF_UNIX;
  // The extra byte copies the terminating zero, for which the size checks above left room.
  std::memcpy(out.sun_path, path.c_str(), path.size() + 1);
  return true;
}

// Reads until `want` has come whole, for up to `ms`.
bool read_text(int fd, const char* want, int ms) {
  // The deadline is fixed once, so a peer sending a byte at a time cannot stretch the wait.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  std::string seen;
  const size_t n = std::strlen(want);
  while (seen.size() < n) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    int r = ::poll(&p, 1, static_cast<int>(left.count()));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    char buf[16];
    // Asks for no more than is still missing, so seen never grows past the expected length.
    ssize_t got = ::read(fd, buf, std::min(sizeof buf, n - seen.size()));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    seen.append(buf, static_cast<size_t>(got));
  }
  return seen == want;
}

// MSG_NOSIGNAL turns a peer that has hung up into an ignored error instead of a SIGPIPE that would
// end the process. The caller learns of a lost text by getting no answer.
void write_text(int fd, const char* text) {
  (void)::send(fd, text, std::strlen(text), MSG_NOSIGNAL);
}

}  // namespace

InstanceLock::~InstanceLock() {
  // Closing the descriptor releases the lock. The file itself stays, so later starts lock the same
  // one.
  if (fd_ >= 0) ::close(fd_);
}

Result<InstanceLock> lock_instance(const std::filesystem::path& dir) {
  const auto path = dir / "tavrelon.lock";
  // Close-on-exec: a restart in place lets the lock go for the new image.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    int e = errno;
    return AppError::io("the data folder " + dir.string() + " can't be written: " + std::strerror(e));
  }
  // Does not wait: a lock held elsewhere fails at once with EWOULDBLOCK and becomes the conflict
  // error, distinct from a real Io failure.
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int e = errno;
    if (e == EINTR) continue;
    ::close(fd);
    if (e == EWOULDBLOCK) return AppError::conflict(kAlreadyOpen);
    return AppError::io("the data folder " + dir.string() + " can't be locked: " + std::strerror(e));
  }
  return InstanceLock(fd);
}

// Tears down in a fixed order: wake the thread, join it, then close, so the descriptor number
// cannot be reused while the thread still uses it. The join waits for a running on_call, which
// therefore must not destroy its own FrontCalls.
struct FrontCalls::Loop {
  int fd = -1;
  std::thread thread;
  ~Loop() {
    ::shutdown(fd, SHUT_RDWR);  // ends a waiting accept
    if (thread.joinable()) thread.join();
    ::close(fd);
  }
};

// Defined here because destroying the loop needs its complete type.
FrontCalls::~FrontCalls() = default;

Result<std::unique_ptr<FrontCalls>> listen_front_calls(const std::filesystem::path& dir,
                                                       std::function<void()> on_call) {
  int dir_fd = ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0) return AppError::io("the data folder " + dir.string() + " can't be opened: " + std::strerror(errno));
  sockaddr_un addr;
  bool named = socket_address(dir, dir_fd, addr);
  int fd = named ? ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0) : -1;
  // The lock is ours, so a socket file left there is a crashed run's.
  if (fd >= 0) ::unlink(addr.sun_path);
  bool ok = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && ::listen(fd, 4) == 0;
  // Saved before close can change it.
  int e = errno;
  ::close(dir_fd);
  if (!ok) {
    if (fd >= 0) ::close(fd);
    return AppError::io("the data folder " + dir.string() + " can't take a socket: " +
                        (named ? std::strerror(e) : "its name is too long"));
  }
  std::unique_ptr<FrontCalls> calls(new FrontCalls());
  calls->loop_ = std::make_unique<FrontCalls::Loop>();
  calls->loop_->fd = fd;
  // Callers are served one after another, and on_call runs on this thread, not on the one that
  // started listening. A silent caller holds up the next for at most 2 seconds.
  calls->loop_->thread = std::thread([fd, on_call = std::move(on_call)] {
    for (;;) {
      int c = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        // Ends the thread; the shutdown in ~Loop leads here.
        return;
      }
      if (read_text(c, kCall, 2000)) {
        // The answer goes out only once on_call has returned, so the caller knows the work is
        // done. A wrong or late text is just hung up on.
        on_call();
        write_text(c, kAnswer);
      }
      ::close(c);
    }
  });
  return calls;
}

// True only when the holder answered in time. False covers a missing folder, no listener and a
// holder too slow to reply.
bool call_holder_to_front(const std::filesystem::path& dir, std::chrono::milliseconds wait) {
  int dir_fd = ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0) return false;
  sockaddr_un addr;
  // Not blocking: a holder that hangs with its queue full refuses at once.
  int fd = socket_address(dir, dir_fd, addr) ? ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0) : -1;
  bool answered = fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  if (answered) {
    write_text(fd, kCall);
    answered = read_text(fd, kAnswer, static_cast<int>(wait.count()));
  }
  if (fd >= 0) ::close(fd);
  ::close(dir_fd);
  return answered;
}

}  // namespace tv::platform
