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

Result<int64_t> shared_now_ms(sqlite3* conn, int64_t local_now) {
  TV_TRY(int64_t offset, setting_i64_or(conn, "cloud_offset_ms", 0));
  if (offset > 0 && local_now > INT64_MAX - offset) return INT64_MAX;
  if (offset < 0 && local_now < INT64_MIN - offset) return INT64_MIN;
  return local_now + offset;
}

Status saw_cloud_time(sqlite3* conn, int64_t cloud_ms, int64_t local_now, bool own_upload) {
  const std::string_view seen_key = own_upload ? "cloud_own_seen_ms" : "cloud_seen_ms";
  TV_TRY(int64_t seen, setting_i64_or(conn, seen_key, 0));
  if (cloud_ms <= seen) return {};
  TV_CHECK(setting_set(conn, seen_key, std::to_string(cloud_ms)));
  // A document is seen after the cloud stored it, so each sighting is a
  // lower bound of the offset and the largest is the closest. Only this PC's
  // own upload, pulled right after it went up, is surely fresh: one far below
  // the offset means this PC's clock was set forward, where another
  // document may be old, as a catch-up after days offline brings them.
  constexpr int64_t kClockSetMs = 10 * 60 * 1000;
  const int64_t sighting = cloud_ms - local_now;  // both Unix ms: far inside 64 bits
  TV_TRY(std::optional<std::string> stored, setting_get(conn, "cloud_offset_ms"));
  const std::optional<int64_t> offset = stored ? parse_setting_i64(*stored) : std::nullopt;
  const int64_t known = offset.value_or(0);  // before any, the clock itself
  bool take = sighting > known;
  if (own_upload) take = take || !offset || known - sighting >= kClockSetMs;
  if (!take) return {};
  return setting_set(conn, "cloud_offset_ms", std::to_string(sighting));
}

}  // namespace tv
