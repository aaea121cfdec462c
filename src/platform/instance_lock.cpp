#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tv::platform {

InstanceLock::~InstanceLock() {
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
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int e = errno;
    if (e == EINTR) continue;
    ::close(fd);
    if (e == EWOULDBLOCK) return AppError::conflict(kAlreadyOpen);
    return AppError::io("the data folder " + dir.string() + " can't be locked: " + std::strerror(e));
  }
  return InstanceLock(fd);
}

}  // namespace tv::platform
