/*
 * Fills in the origin fields of a document and reads result columns by their stored SQLite type.
 * Strict reads always return a value and leave the fault for status() to report, so a caller can
 * read a whole row and check once.
 */
#include "cloud/push_values.h"

namespace tv {

void add_origin(ipc::ojson& d, const std::string& device_id, const UploadIdentity& who) {
  d["deviceId"] = device_id.empty() ? who.install_id : device_id;
  d["createdBy"] = who.uid;
  d["uploadDevice"] = who.install_id;
}

void ColumnReader::fault(int c) {
  // Keeps the first fault only, so the error names the column where the trouble began.
  if (bad_ < 0) bad_ = c;
}

int64_t ColumnReader::i(int c) {
  if (type(c) != SQLITE_INTEGER) fault(c);
  return st_.col_int(c);
}

double ColumnReader::d(int c) {
  // Integers pass too, since SQLite may hold a whole quantity such as 5 as an integer.
  if (type(c) != SQLITE_INTEGER && type(c) != SQLITE_FLOAT) fault(c);
  return st_.col_double(c);
}

std::string ColumnReader::t(int c) {
  if (type(c) != SQLITE_TEXT) fault(c);
  return st_.col_text(c);
}

std::optional<int64_t> ColumnReader::i_opt(int c) {
  if (type(c) == SQLITE_NULL) return std::nullopt;
  return i(c);
}

std::optional<std::string> ColumnReader::t_opt(int c) {
  if (type(c) == SQLITE_NULL) return std::nullopt;
  return t(c);
}

int64_t ColumnReader::i_or(int c, int64_t fallback) const {
  return type(c) == SQLITE_INTEGER ? st_.col_int(c) : fallback;
}

double ColumnReader::d_or(int c, double fallback) const {
  return type(c) == SQLITE_INTEGER || type(c) == SQLITE_FLOAT ? st_.col_double(c) : fallback;
}

std::string ColumnReader::t_or(int c, std::string fallback) const {
  return type(c) == SQLITE_TEXT ? st_.col_text(c) : std::move(fallback);
}

Status ColumnReader::status() const {
  if (bad_ < 0) return {};
  // sqlite3_column_name can return null, and building a string from that would be undefined.
  const char* name = sqlite3_column_name(st_.raw(), bad_);
  return AppError::db(std::string("column ") + (name ? name : "?") + " has a value of the wrong type");
}

}  // namespace tv
