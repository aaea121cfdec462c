/*
 * Renders an AppError as a stable code, as user text and as a diagnostic form, and makes errors
 * from errno values. error_to_json joins the first two.
 */
#include "base/error.h"

#include <cstring>

namespace tv {

const char* AppError::code() const {
  // Indexed by ErrorKind's numeric value: a kind added or moved in the enum needs the same change
  // here and in debug().
  static constexpr const char* kCodes[] = {"db", "io", "vault", "invalid", "conflict", "not_found"};
  return kCodes[static_cast<int>(kind)];
}

std::string AppError::message() const {
  switch (kind) {
    case ErrorKind::Db: return "database: " + detail;
    case ErrorKind::Io: return "file: " + detail;
    case ErrorKind::Vault: return "key: " + detail;
    case ErrorKind::Invalid:
    case ErrorKind::Conflict: return detail;
    case ErrorKind::NotFound: return "not found";
  }
  return detail;
}

std::string AppError::debug() const {
  static constexpr const char* kNames[] = {"Db", "Io", "Vault", "Invalid", "Conflict", "NotFound"};
  std::string name = kNames[static_cast<int>(kind)];
  if (kind == ErrorKind::NotFound) return name;
  // The JSON dump adds the quotes and escapes line breaks, keeping the result on one line.
  return name + "(" + nlohmann::json(detail).dump() + ")";
}

AppError io_error(int err) {
  return AppError::io(std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")");
}

nlohmann::ordered_json error_to_json(const AppError& e) {
  nlohmann::ordered_json j;
  j["code"] = e.code();
  j["message"] = e.message();
  return j;
}

}  // namespace tv
