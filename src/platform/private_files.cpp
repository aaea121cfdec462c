/*
 * Creates folders and files with their private mode in the creating call itself, so there is no
 * moment when others could open them. New content goes to a temporary name, is flushed, and is
 * then hard-linked to the final name; the temporary name is removed whether the link succeeds or
 * not.
 */
#include "platform/private_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "base/text.h"
#include "platform/random.h"

namespace tv::platform {

Status create_private_dirs(const std::filesystem::path& p) {
  if (p.empty()) return {};
  struct stat st {};
  if (::stat(p.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? Status{} : io_error(ENOTDIR);
  // Parents come first, as mkdir makes one level only.
  if (p.has_parent_path() && p.parent_path() != p) TV_CHECK(create_private_dirs(p.parent_path()));
  // EEXIST means another process made the folder after the stat above, which is just as good.
  if (::mkdir(p.c_str(), 0700) != 0 && errno != EEXIST) return io_error(errno);
  return {};
}

Result<bool> write_new_file(const std::filesystem::path& target, std::string_view bytes) {
  auto tmp = target;
  tmp += "." + std::to_string(::getpid()) + "." + to_hex(random_bytes(4)) + ".tmp";
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return io_error(errno);
  auto fail = [&](int e) {
    ::close(fd);
    ::unlink(tmp.c_str());
    return io_error(e);
  };
  for (size_t done = 0; done < bytes.size();) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    // A write may take fewer bytes than asked, so the next one starts where it stopped.
    done += static_cast<size_t>(n);
  }
  // Flushed before the link, so a power cut can't leave the final name on unwritten data.
  if (::fsync(fd) != 0) return fail(errno);
  ::close(fd);
  // link() refuses an existing name: of two processes only one wins.
  int rc = ::link(tmp.c_str(), target.c_str());
  // Kept now, because unlink may overwrite errno.
  int e = errno;
  ::unlink(tmp.c_str());
  if (rc != 0) {
    if (e == EEXIST) return false;
    return io_error(e);
  }
  // Flushing the folder makes the new name itself last; the file already stands, so failure here
  // is ignored.
  int dfd = ::open(target.parent_path().empty() ? "." : target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return true;
}

Status touch_private_file(const std::filesystem::path& p) {
  int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return errno == EEXIST ? Status{} : io_error(errno);
  ::close(fd);
  return {};
}

}  // namespace tv::platform
