/*
 * Opens a zip held in memory and unzips named parts of it into strings. open() hands the archive
 * to the ZipBook, which closes it on destruction; read() inflates a part in steps of up to 64 KB
 * and adds each step to budget_, a total that lasts over the reads of one book. resolve_part()
 * turns the targets of relations into the names that read() and has() look up.
 */
#include "catalog/sheet_zip.h"

#include <vector>

#include <zip.h>

#include "catalog/sheet_table.h"

namespace tv::sheet {

void ZipBook::Close::operator()(zip* z) const { zip_discard(z); }

std::optional<ZipBook> ZipBook::open(std::span<const uint8_t> bytes) {
  if (bytes.size() < 4 || bytes[0] != 'P' || bytes[1] != 'K') return std::nullopt;
  zip_error_t err;
  zip_error_init(&err);
  // The 0 leaves the bytes with the caller: libzip neither copies nor frees them.
  zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &err);
  if (!src) {
    zip_error_fini(&err);
    return std::nullopt;
  }
  zip_t* z = zip_open_from_source(src, ZIP_RDONLY, &err);
  zip_error_fini(&err);
  if (!z) {
    // The archive takes over the source only when opening succeeds, so it is freed here on
    // failure.
    zip_source_free(src);
    return std::nullopt;
  }
  return ZipBook(z);
}

bool ZipBook::has(std::string_view name) const {
  return zip_name_locate(z_.get(), std::string(name).c_str(), ZIP_FL_NOCASE) >= 0;
}

Result<std::string> ZipBook::read(std::string_view name, size_t cap) {
  zip_int64_t index = zip_name_locate(z_.get(), std::string(name).c_str(), ZIP_FL_NOCASE);
  if (index < 0) return unreadable();
  zip_file_t* f = zip_fopen_index(z_.get(), static_cast<zip_uint64_t>(index), 0);
  if (!f) return unreadable();
  std::string out;
  std::vector<char> chunk(1 << 16);
  Status status;
  for (;;) {
    zip_int64_t n = zip_fread(f, chunk.data(), chunk.size());
    if (n < 0) {
      status = unreadable();
      break;
    }
    if (n == 0) break;
    budget_ += static_cast<size_t>(n);
    // Tested before the append, so `out` never grows past the cap.
    if (out.size() + static_cast<size_t>(n) > cap || budget_ > kMaxUnzippedBytes) {
      status = too_much();
      break;
    }
    out.append(chunk.data(), static_cast<size_t>(n));
  }
  if (zip_fclose(f) != 0 && status) status = unreadable();  // a bad checksum shows here
  if (!status) return status.error();
  return out;
}

std::string resolve_part(std::string_view base_folder, std::string_view target) {
  std::string joined = target.starts_with('/') ? std::string(target.substr(1))
                                               : std::string(base_folder) + std::string(target);
  std::vector<std::string> parts;
  size_t i = 0;
  while (i <= joined.size()) {
    size_t slash = joined.find('/', i);
    if (slash == std::string::npos) slash = joined.size();
    std::string piece = joined.substr(i, slash - i);
    if (piece == "..") {
      // A ".." at the top is ignored, so a path cannot climb above the root of the zip.
      if (!parts.empty()) parts.pop_back();
    } else if (!piece.empty() && piece != ".") {
      parts.push_back(std::move(piece));
    }
    i = slash + 1;
  }
  std::string out;
  for (const auto& p : parts) {
    if (!out.empty()) out += '/';
    out += p;
  }
  return out;
}

}  // namespace tv::sheet
