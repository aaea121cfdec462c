/*
 * Keeps one picture per purchase bill: the path stands in the bill's row, the bytes in a file, and
 * storing and reading both begin by looking up that path. Storing decodes and checks the data URL,
 * writes the new file, records it and removes the earlier one last. Reading turns the recorded
 * file back into a data URL.
 */
#include "suppliers/photo.h"

#include <system_error>

#include "base/base64.h"
#include "db/sqlite.h"
#include "platform/clock.h"
#include "platform/files.h"

namespace tv {

namespace {

constexpr std::string_view kJpeg = "data:image/jpeg;base64,";
constexpr std::string_view kPng = "data:image/png;base64,";

// Tells two kinds of nothing apart: no value when the bill's row doesn't exist, an empty string
// when the photo has been cleared.
Result<std::optional<std::string>> stored_path(sqlite3* conn, int64_t id) {
  TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT attachment_path FROM purchases WHERE id = ?1"));
  st.bind(1, id);
  TV_TRY(bool row, st.step());
  if (!row) return std::optional<std::string>();
  return std::optional<std::string>(st.col_text(0));
}

Status record_path(sqlite3* conn, int64_t id, const std::string& path) {
  TV_TRY(Stmt st, Stmt::prepare(conn, "UPDATE purchases SET attachment_path = ?1, attachment_type = ?2 WHERE id = ?3"));
  return st.bind(1, path).bind(2, path.empty() ? "" : "image").bind(3, id).exec();
}

// A photo that can't be removed (gone, locked) is left behind.
void remove_quietly(const std::string& path) {
  if (path.empty()) return;
  std::error_code ec;
  std::filesystem::remove(path, ec);
}

}  // namespace

Status set_purchase_photo_file(sqlite3* conn, const std::filesystem::path& folder, int64_t id,
                               std::string_view data_url) {
  TV_TRY(std::optional<std::string> previous, stored_path(conn, id));
  if (!previous) return AppError::not_found();
  if (data_url.empty()) {
    // Row first, file second: if the update fails, the photo is still recorded and still on disk.
    TV_CHECK(record_path(conn, id, ""));
    remove_quietly(*previous);
    return {};
  }
  std::string_view ext;
  if (data_url.starts_with(kJpeg)) {
    ext = "jpg";
    data_url.remove_prefix(kJpeg.size());
  } else if (data_url.starts_with(kPng)) {
    ext = "png";
    data_url.remove_prefix(kPng.size());
  } else {
    return AppError::invalid("the bill must be a photo (JPEG or PNG)");
  }
  auto bytes = base64_decode(data_url);
  if (!bytes) return AppError::invalid("the photo couldn't be read");
  // The limit is on the decoded bytes; the base64 text that carries them is about a third longer.
  if (bytes->size() > kMaxPhotoBytes) return AppError::invalid("the photo is too big");
  TV_CHECK(platform::create_dirs(folder));
  const std::string name = "bill_" + std::to_string(id) + "_" + std::to_string(platform::now_ms()) + ".";
  const auto target = folder / (name + std::string(ext));
  TV_CHECK(platform::write_file_atomic(target, folder / (name + "tmp"), *bytes));
  if (auto recorded = record_path(conn, id, target.string()); !recorded) {
    // The row still names the earlier photo, so the new file would be left with nothing pointing
    // to it.
    remove_quietly(target.string());
    return recorded;
  }
  // The two are equal when a bill's photo is set twice at the same clock reading; removing the
  // earlier path would then delete the new photo.
  if (*previous != target.string()) remove_quietly(*previous);
  return {};
}

Result<std::string> read_purchase_photo(sqlite3* conn, int64_t id) {
  TV_TRY(std::optional<std::string> path, stored_path(conn, id));
  if (!path || path->empty()) return std::string();
  auto bytes = platform::read_file(*path);
  if (!bytes) return std::string();
  const std::string_view type = path->ends_with(".png") ? "image/png" : "image/jpeg";
  return "data:" + std::string(type) + ";base64," +
         base64_encode(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}

}  // namespace tv
