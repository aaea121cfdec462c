#include "db/settings.h"

#include <charconv>

#include "base/text.h"
#include "db/sqlite.h"

namespace tv {

Result<std::optional<std::string>> setting_get(sqlite3* conn, std::string_view key) {
  TV_TRY(Stmt s, Stmt::prepare(conn, "SELECT value FROM settings WHERE key = ?1"));
  s.bind(1, key);
  TV_TRY(bool row, s.step());
  if (!row) return std::optional<std::string>{};
  return std::optional<std::string>(s.col_text(0));
}

// Two lookups by key: an IN list costs SQLite a temporary table each time.
Result<ThisDevice> this_device(sqlite3* conn) {
  ThisDevice d;
  TV_TRY(auto code, setting_get(conn, setting_key::kDeviceCode));
  if (code && !code->empty()) d.code = std::move(code);
  TV_TRY(d.install_id, setting_or(conn, setting_key::kInstallId));
  return d;
}

Result<std::string> setting_or(sqlite3* conn, std::string_view key, std::string_view fallback) {
  TV_TRY(auto v, setting_get(conn, key));
  return v ? std::move(*v) : std::string(fallback);
}

Status setting_set(sqlite3* conn, std::string_view key, std::string_view value) {
  TV_TRY(Stmt s, Stmt::prepare(conn,
                               "INSERT INTO settings (key, value) VALUES (?1, ?2) "
                               "ON CONFLICT(key) DO UPDATE SET value = excluded.value"));
  s.bind(1, key).bind(2, value);
  return s.exec();
}

Status setting_delete(sqlite3* conn, std::string_view key) {
  TV_TRY(Stmt s, Stmt::prepare(conn, "DELETE FROM settings WHERE key = ?1"));
  s.bind(1, key);
  return s.exec();
}

Result<bool> setting_flag(sqlite3* conn, std::string_view key) {
  TV_TRY(auto v, setting_get(conn, key));
  return v && *v == "1";
}

std::optional<int64_t> parse_setting_i64(std::string_view text) {
  std::string_view digits = text;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) digits.remove_prefix(1);
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  // from_chars takes the minus sign itself but not a plus sign.
  std::string_view number = text[0] == '+' ? digits : text;
  int64_t v = 0;
  auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), v);
  if (ec != std::errc() || end != number.data() + number.size()) return std::nullopt;
  return v;
}

namespace {

Result<int64_t> read_setting_i64(sqlite3* conn, std::string_view key, int64_t fallback, bool trimmed) {
  TV_TRY(auto text, setting_get(conn, key));
  if (!text) return fallback;
  return parse_setting_i64(trimmed ? trim_white_space(*text) : std::string_view(*text)).value_or(fallback);
}

}  // namespace

Result<int64_t> setting_i64_or(sqlite3* conn, std::string_view key, int64_t fallback) {
  return read_setting_i64(conn, key, fallback, false);
}

Result<int64_t> setting_i64(sqlite3* conn, std::string_view key) { return read_setting_i64(conn, key, 0, true); }

}  // namespace tv
