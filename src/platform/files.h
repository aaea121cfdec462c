// The core's file opens: files that must never be seen half-written, and
// logs appended to. Each open goes through one seam a test can make fail.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace tv::platform {

Result<std::vector<uint8_t>> read_file(const std::filesystem::path& p);
// Writes to `tmp`, flushes it to disk, renames it over `target` and flushes the folder.
Status write_file_atomic(const std::filesystem::path& target, const std::filesystem::path& tmp,
                         std::string_view bytes, unsigned mode = 0644);
Status create_dirs(const std::filesystem::path& p);
// A file-system path as UTF-8, bytes that are not UTF-8 replaced by U+FFFD.
std::string path_text(const std::filesystem::path& p);

// Appends the bytes with one write (the file made with mode 0644 when
// missing); `start_over` empties it first.
Status append_file(const std::filesystem::path& p, std::string_view bytes, bool start_over = false);
// The same for a journal: the file made with `mode`, and on disk before it answers.
Status append_file_synced(const std::filesystem::path& p, std::string_view bytes, unsigned mode);
// The file's size in bytes; none when it can't be read.
std::optional<uint64_t> file_size(const std::filesystem::path& p);

// A file written in pieces into `tmp` and renamed over `target` by commit(),
// so `target` is never seen half-written. Dropped before commit(), it
// removes `tmp` and leaves `target` as it was.
class StagedFile {
 public:
  static Result<StagedFile> open(std::filesystem::path target, std::filesystem::path tmp);
  StagedFile(StagedFile&& o) noexcept;
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;
  ~StagedFile();
  std::FILE* file() const { return file_; }
  // Flushes, closes and renames; an Io error leaves `target` as it was.
  Status commit();

 private:
  StagedFile(std::filesystem::path target, std::filesystem::path tmp, std::FILE* f)
      : target_(std::move(target)), tmp_(std::move(tmp)), file_(f) {}
  std::filesystem::path target_, tmp_;
  std::FILE* file_ = nullptr;
};

// While set, an open by these helpers of a path for which `fault` answers a
// non-zero errno fails with that errno. An empty function removes it.
void set_test_open_fault(std::function<int(const std::filesystem::path&)> fault);

}  // namespace tv::platform
