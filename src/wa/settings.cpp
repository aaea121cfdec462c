/*
 * Keeps one settings record as text under a single key and checks each owner edit before it is
 * stored. check_wa_settings reads the stored record first, because a masked token and
 * `linked_since` can only be restored from it, then cleans, bounds, tests and writes. Load and
 * save check no values themselves, so a caller that saves directly stores its record as it is. The
 * lock has to cover the load and the save together, or a change made between them is lost.
 */
#include "wa/settings.h"

#include <algorithm>

#include "base/text.h"
#include "db/settings.h"
#include "ipc/stored_wa.h"

namespace tv {

namespace {

constexpr std::string_view kKey = "wa.settings";
constexpr std::string_view kMask = "\u2022\u2022\u2022\u2022";  // four bullets, 12 bytes

// "v" and digits, then at most one "." and digits: the version is placed in
// every Cloud API path, so nothing else may reach it.
bool api_version_ok(std::string_view v) {
  if (!v.starts_with('v')) return false;
  v.remove_prefix(1);
  const size_t dot = v.find('.');
  const auto digits = [](std::string_view d) {
    return !d.empty() && std::all_of(d.begin(), d.end(), [](char c) { return is_ascii_digit(c); });
  };
  // "v21" and "v21.0" pass; "v21." fails on its empty second part, and "v1.2.3" because a dot is
  // left in it.
  return dot == std::string_view::npos ? digits(v) : digits(v.substr(0, dot)) && digits(v.substr(dot + 1));
}

void bound(int64_t& v, int64_t lo, int64_t hi) { v = std::min(std::max(v, lo), hi); }

struct Bounds {
  int64_t daily_hi, min_gap_lo, per_minute_hi;
};

void bound_protection(Protection& p, const Bounds& b) {
  bound(p.daily_limit, 1, b.daily_hi);
  bound(p.min_gap_secs, b.min_gap_lo, 600);
  // The lower bound is the minimum gap bounded just above, so these two lines keep their order:
  // 700 and 5 become 600 and 600.
  bound(p.max_gap_secs, p.min_gap_secs, 900);
  bound(p.per_minute, 1, b.per_minute_hi);
  bound(p.per_customer_daily, 1, 10);
  bound(p.quiet_from, 0, 23);
  bound(p.quiet_to, 0, 23);
  bound(p.pause_after_failures, 2, 50);
}

}  // namespace

Result<WaSettings> load_wa_settings(sqlite3* conn) {
  TV_TRY(auto stored, stored_setting<WaSettings>(conn, kKey));
  return stored.value_or(WaSettings{});
}

Status save_wa_settings(sqlite3* conn, const WaSettings& s) {
  return setting_set(conn, kKey, ipc::wa_settings_to_text(s));
}

WaSettings masked_wa_settings(WaSettings s) {
  std::string& token = s.cloud.access_token;
  if (!token.empty()) {
    // Counts characters, not bytes, so the cut can't split one: "abcdefgh" shows as the bullets
    // and "efgh".
    size_t n = char_count(token);
    token = std::string(kMask) + (n > 4 ? skip_chars(token, n - 4) : token);
  }
  return s;
}

Result<WaSettings> check_wa_settings(sqlite3* conn, WaSettings s) {
  if (s.mode != "off" && s.mode != "linked" && s.mode != "webjs" && s.mode != "cloud")
    return AppError::invalid("unknown WhatsApp mode");
  TV_TRY(WaSettings stored, load_wa_settings(conn));

  std::string& token = s.cloud.access_token;
  const std::string& stored_token = stored.cloud.access_token;
  // Only the start is compared, so bullets followed by anything keep the stored token. An empty
  // token outside mode "cloud" stays empty and clears the stored one.
  if (token.starts_with(kMask))
    token = stored_token;
  else if (token.empty() && s.mode == "cloud")
    token = stored_token;
  token = std::string(trim_white_space(token));

  s.cloud.phone_number_id = digits_only(s.cloud.phone_number_id);
  s.cloud.business_account_id = digits_only(s.cloud.business_account_id);
  if (!api_version_ok(s.cloud.api_version)) s.cloud.api_version = "v21.0";

  const Bounds linked{.daily_hi = 250, .min_gap_lo = 8, .per_minute_hi = 6};
  bound_protection(s.linked, linked);
  bound_protection(s.webjs, linked);
  bound_protection(s.cloud_limits, {.daily_hi = 100000, .min_gap_lo = 1, .per_minute_hi = 60});
  bound(s.remind_every_days, 1, 60);
  bound(s.remind_min_due_paise, 0, 100000000);
  s.linked_since = stored.linked_since;

  // Tested after the cleaning, so a token of spaces or an id without digits counts as missing, and
  // nothing has been written yet.
  if (s.mode == "cloud" && (s.cloud.phone_number_id.empty() || token.empty()))
    return AppError::invalid("enter the phone number ID and access token from WhatsApp Manager");
  TV_CHECK(save_wa_settings(conn, s));
  return s;
}

const Protection& protection_of(const WaSettings& s) {
  if (s.mode == "cloud") return s.cloud_limits;
  if (s.mode == "webjs") return s.webjs;
  return s.linked;
}

}  // namespace tv
