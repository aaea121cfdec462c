/*
 * Reads, replaces and appends to files through raw descriptors, turning errno into an Io error.
 * The opens of file contents pass through open_file, where a test can inject a failure. Whole-file
 * replacement, in one go or through StagedFile, writes a temporary file, syncs it and only then
 * renames it over the target; since rename works only within one file system, both paths must lie
 * on the same one.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "base/text.h"

namespace tv::platform {

namespace {

std::mutex g_fault_mu;
std::function<int(const std::filesystem::path&)> g_fault;

// ::open, unless the test seam fails this path.
int open_file(const std::filesystem::path& p, int flags, unsigned mode = 0) {
  {
    std::lock_guard lk(g_fault_mu);
    if (g_fault) {
      // Sets errno as a failing open would, so callers need no separate path for it. The fault
      // function runs under the lock and must not call these helpers.
      if (int e = g_fault(p)) {
        errno = e;
        return -1;
      }
    }
  }
  return ::open(p.c_str(), flags, mode);
}

}  // namespace

void set_test_open_fault(std::function<int(const std::filesystem::path&)> fault) {
  std::lock_guard lk(g_fault_mu);
  g_fault = std::move(fault);
}

Result<std::vector<uint8_t>> read_file(const std::filesystem::path& p) {
  int fd = open_file(p, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return io_error(errno);
  std::vector<uint8_t> out;
  uint8_t buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved before close, which may overwrite errno.
      int e = errno;
      ::close(fd);
      return io_error(e);
    }
    if (n == 0) break;
    out.insert(out.end(), buf, buf + n);
  }
  ::close(fd);
  return out;
}

Status write_file_atomic(const std::filesystem::path& target, const std::filesystem::path& tmp,
                         std::string_view bytes, unsigned mode) {
  int fd = open_file(tmp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return io_error(errno);
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      ::close(fd);
      return io_error(e);
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  // The data must reach the disk before the rename; otherwise a crash could leave the target's
  // name on a file whose contents were never written.
  if (::fsync(fd) != 0) {
    int e = errno;
    ::close(fd);
    return io_error(e);
  }
  // Some file systems report a failed write only at close, so this result still counts and stops
  // the rename.
  if (::close(fd) != 0) return io_error(errno);
  if (::rename(tmp.c_str(), target.c_str()) != 0) return io_error(errno);
  // A bare file name has no parent path, so its folder is the current one.
  int dfd = ::open(target.parent_path().empty() ? "." : target.parent_path().c_str(),
                   O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);  // best effort: the rename itself has happened
    ::close(dfd);
  }
  return {};
}

namespace {

// Retries only a write that was interrupted before it moved any bytes. A short write becomes EIO
// instead of being continued, which keeps to one write per call; the part already written stays in
// the file.
Status append_with(const std::filesystem::path& p, std::string_view bytes, int flags, unsigned mode, bool to_disk) {
  int fd = open_file(p, O_WRONLY | O_CREAT | O_CLOEXEC | flags, mode);
  if (fd < 0) return io_error(errno);
  ssize_t n;
  do {
    n = ::write(fd, bytes.data(), bytes.size());
  } while (n < 0 && errno == EINTR);
  int e = n < 0 ? errno : 0;
  if (!e && static_cast<size_t>(n) != bytes.size()) e = EIO;
  if (!e && to_disk && ::fsync(fd) != 0) e = errno;
  ::close(fd);
  if (e) return io_error(e);
  return {};
}

}  // namespace

Status append_file(const std::filesystem::path& p, std::string_view bytes, bool start_over) {
  return append_with(p, bytes, start_over ? O_TRUNC : O_APPEND, 0644, false);
}

Status append_file_synced(const std::filesystem::path& p, std::string_view bytes, unsigned mode) {
  return append_with(p, bytes, O_APPEND, mode, true);
}

Result<StagedFile> StagedFile::open(std::filesystem::path target, std::filesystem::path tmp) {
  int fd = open_file(tmp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return io_error(errno);
  std::FILE* f = ::fdopen(fd, "wb");
  // The stream never took over the descriptor, so it is closed by hand here and the new temporary
  // file removed.
  if (!f) {
    int e = errno;
    ::close(fd);
    ::unlink(tmp.c_str());
    return io_error(e);
  }
  return StagedFile(std::move(target), std::move(tmp), f);
}

StagedFile::StagedFile(StagedFile&& o) noexcept
    : target_(std::move(o.target_)), tmp_(std::move(o.tmp_)), file_(o.file_) {
  // Leaves the source empty, so its destructor does not remove the temporary file now owned by the
  // new object.
  o.file_ = nullptr;
}

StagedFile::~StagedFile() {
  if (!file_) return;
  std::fclose(file_);
  ::unlink(tmp_.c_str());
}

// Call it once at most, on an object that still holds its stream. The stream is given up at the
// start, so the destructor has nothing left to do whatever the outcome.
Status StagedFile::commit() {
  std::FILE* f = file_;
  file_ = nullptr;
  int e = 0;
  // fflush moves the stdio buffer to the kernel and fsync moves it on to disk; fsync alone would
  // miss what is still buffered. The first error is the one kept.
  if (std::fflush(f) != 0 || ::fsync(::fileno(f)) != 0) e = errno;
  if (std::fclose(f) != 0 && !e) e = errno;
  if (!e && ::rename(tmp_.c_str(), target_.c_str()) != 0) e = errno;
  if (e) {
    ::unlink(tmp_.c_str());
    return io_error(e);
  }
  return {};
}

std::optional<uint64_t> file_size(const std::filesystem::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return std::nullopt;
  return static_cast<uint64_t>(st.st_size);
}

Status create_dirs(const std::filesystem::path& p) {
  std::error_code ec;
  // A folder that already exists is no error.
  std::filesystem::create_directories(p, ec);
  if (ec) return io_error(ec.value());
  return {};
}

std::string path_text(const std::filesystem::path& p) {
  const std::string& raw = p.native();
  std::string out;
  // The loop has no step of its own: next_char moves i forward.
  for (size_t i = 0; i < raw.size();) append_utf8(out, next_char(raw, i));
  return out;
}

}  // namespace tv::platform
