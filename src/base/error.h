// The one error type of the core and the result type that carries it.
//
// Every fallible function returns Result<T>: a value or an AppError. Errors
// cross module boundaries as values; exceptions stay inside the library that
// throws them and are caught at the command entry.
#pragma once

#include <cassert>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include <nlohmann/json.hpp>

namespace tv {

enum class ErrorKind { Db, Io, Vault, Invalid, Conflict, NotFound };

struct AppError {
  ErrorKind kind;
  std::string detail;  // the database / file text, or the user-facing text
  // SQLite's extended result code of a database failure (0 when the error
  // did not come from SQLite). Tells a constraint's kind apart without
  // reading the message; not part of equality.
  int sqlite_code = 0;

  static AppError db(std::string d) { return {ErrorKind::Db, std::move(d)}; }
  static AppError io(std::string d) { return {ErrorKind::Io, std::move(d)}; }
  static AppError vault(std::string d) { return {ErrorKind::Vault, std::move(d)}; }
  static AppError invalid(std::string d) { return {ErrorKind::Invalid, std::move(d)}; }
  static AppError conflict(std::string d) { return {ErrorKind::Conflict, std::move(d)}; }
  static AppError not_found() { return {ErrorKind::NotFound, {}}; }

  const char* code() const;
  std::string message() const;  // the text the user sees
  std::string debug() const;    // Vault("…") form, for diagnostics only
  bool operator==(const AppError& o) const { return kind == o.kind && detail == o.detail; }
};

// An I/O error from an errno value: "No such file or directory (os error 2)".
AppError io_error(int err);
// {"code": …, "message": …}, in that order and nothing else.
nlohmann::ordered_json error_to_json(const AppError& e);

inline constexpr const char* kBusy = "database is busy, try again";

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(AppError err) : v_(std::in_place_index<1>, std::move(err)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() & { assert(ok()); return std::get<0>(v_); }
  const T& value() const& { assert(ok()); return std::get<0>(v_); }
  T&& value() && { assert(ok()); return std::get<0>(std::move(v_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  const AppError& error() const { assert(!ok()); return std::get<1>(v_); }

 private:
  std::variant<T, AppError> v_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(AppError err) : err_(std::move(err)) {}
  bool ok() const { return !err_; }
  explicit operator bool() const { return ok(); }
  const AppError& error() const { assert(!ok()); return *err_; }

 private:
  std::optional<AppError> err_;
};

using Status = Result<void>;

}  // namespace tv

// Early return of the error of a Result expression; yields its value otherwise.
#define TV_CONCAT_(a, b) a##b
#define TV_CONCAT(a, b) TV_CONCAT_(a, b)
#define TV_TRY(decl, expr)                                    \
  auto TV_CONCAT(tv_try_, __LINE__) = (expr);                 \
  if (!TV_CONCAT(tv_try_, __LINE__)) return TV_CONCAT(tv_try_, __LINE__).error(); \
  decl = std::move(TV_CONCAT(tv_try_, __LINE__)).value()
#define TV_CHECK(expr)                                        \
  do {                                                        \
    auto tv_chk_ = (expr);                                    \
    if (!tv_chk_) return tv_chk_.error();                     \
  } while (0)
