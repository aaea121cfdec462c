/*
 * Sends one-time codes for spending points and checks them when they come back. send_otp and
 * send_reward_otp gather SendFacts under the database lock and release it, then send_code makes a
 * code, tries each usable way and stores the challenge in `otps.pending`. Only a keyed hash of the
 * code is kept there. check_otp later looks the challenge up and requires the same customer,
 * points and code.
 */
#include "loyalty/otp.h"

#include <cstdio>
#include <vector>

#include <openssl/hmac.h>

#include "base/text.h"
#include "db/sqlite.h"
#include "loyalty/coupons.h"
#include "loyalty/member.h"
#include "loyalty/settings.h"
#include "loyalty/spending.h"
#include "platform/clock.h"
#include "wa/cloud.h"
#include "wa/queue.h"
#include "wa/settings.h"

namespace tv {

namespace {

constexpr const char* kExpired = "This OTP has expired. Send a new one.";

std::string hex(const uint8_t* p, size_t n) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    out += digits[p[i] >> 4];
    out += digits[p[i] & 15];
  }
  return out;
}

bool usable_number(const std::string& n) { return international_digits_ok(n); }

struct SendFacts {
  std::string phone;
  std::string shop_name;
  OtpInfo info;
  WaSettings wa;
};

// Everything but the redemption's own check: codes on, a mobile number,
// the shop's name and the WhatsApp settings.
Result<SendFacts> otp_send_facts(sqlite3* conn, int64_t customer_id) {
  SendFacts f;
  TV_TRY(f.info, otp_info(conn));
  if (!f.info.required) return AppError::invalid("OTP for redeeming points is not switched on");
  TV_TRY(Stmt ph, Stmt::prepare(conn, "SELECT COALESCE(phone, '') FROM customers WHERE id = ?1"));
  ph.bind(1, customer_id);
  TV_TRY(bool has_customer, ph.step());
  // A customer id without a row is treated as one with an empty phone.
  f.phone = otp_phone(has_customer ? ph.col_text(0) : "");
  if (!usable_number(f.phone)) return AppError::invalid("this customer has no mobile number for the OTP");
  TV_TRY(Stmt shop, Stmt::prepare(conn, "SELECT COALESCE(shop_name, '') FROM owner WHERE id = 1"));
  TV_TRY(bool has_shop, shop.step());
  if (has_shop) f.shop_name = shop.col_text(0);
  TV_TRY(f.wa, load_wa_settings(conn));
  return f;
}

// The switch is tested first, so that its refusal comes before those about the bill or points.
// otp_send_facts repeats the test because send_reward_otp calls it directly.
Result<SendFacts> prepare_otp_send(sqlite3* conn, int64_t customer_id, int64_t points, int64_t bill_paise) {
  TV_TRY(OtpInfo info, otp_info(conn));
  if (!info.required) return AppError::invalid("OTP for redeeming points is not switched on");
  TV_CHECK(require_bill_amount(bill_paise));
  TV_CHECK(redeem_check(conn, customer_id, points, bill_paise));
  return otp_send_facts(conn, customer_id);
}

// Failures come back as a way with `ok` false, not as an error, so that send_code can still try
// the API.
OtpWay queue_way(Db& db, Bridge& bridge, const std::filesystem::path& media_dir, const SendFacts& f,
                 int64_t customer_id, const std::string& body, const std::string& code, const std::string& challenge) {
  // Only the linked mode depends on the bridge; in cloud mode its state is not asked.
  if (f.wa.mode != "cloud" && bridge_link_state(bridge).status != "connected")
    return {"whatsapp", false, "WhatsApp is not connected (Settings \u2192 WhatsApp)"};
  NewMessage m{.phone = f.phone,
               .customer_id = customer_id,
               .kind = "otp",
               .body = body,
               .template_params = {code},
               .dedupe_key = "otp:" + challenge,
               .urgent = true};
  // Takes the database lock itself, so the caller must not be holding it.
  auto conn = lock_db(db);
  if (!conn) return {"whatsapp", false, conn.error().message()};
  auto queued = enqueue_message(*conn, media_dir, f.wa.mode == "cloud" ? "cloud" : "linked", false, m);
  if (!queued) return {"whatsapp", false, queued.error().message()};
  if (queued->outcome != "queued") return {"whatsapp", false, "not queued: " + queued->outcome};
  return {"whatsapp", true, ""};
}

}  // namespace

// The key is random for each object, so a hash made with one Otps does not match under another.
Otps::Otps() { platform::random_fill(key.data(), key.size()); }

Result<OtpInfo> otp_info(sqlite3* conn) {
  TV_TRY(LoyaltySettings s, loyalty_settings_get(conn));
  TV_TRY(WaSettings wa, load_wa_settings(conn));
  OtpInfo i;
  i.whatsapp = s.otp_whatsapp && wa.mode != "off";
  if (s.otp_api) {
    const bool set_up = !wa.cloud.phone_number_id.empty() && !wa.cloud.access_token.empty();
    i.api = set_up && !wa.cloud.otp.name.empty();
    i.api_missing_setup = !i.api;
  }
  // Needs at least one usable way. With only the API switched on and otp.name empty, `api` is
  // false, `api_missing_setup` is true and no code is required.
  i.required = s.enabled && (i.whatsapp || i.api);
  return i;
}

// Puts 91 before a ten-digit number, after dropping the leading 0 of an eleven-digit one:
// 09876543210 gives 919876543210. Other lengths keep their digits as they are, for the caller to
// test.
std::string otp_phone(std::string_view typed) {
  const std::string d = digits_only(typed);
  if (d.size() == 10) return "91" + d;
  if (d.size() == 11 && d[0] == '0') return "91" + d.substr(1);
  return d;
}

// Keeps the first and last two of the last ten digits: 9876543210 gives 98XXXXXX10.
std::string mask_phone(std::string_view typed) {
  std::string d = digits_only(typed);
  if (d.size() > 10) d = d.substr(d.size() - 10);
  for (size_t p = 2; p + 2 < d.size(); ++p) d[p] = 'X';
  return d;
}

std::string new_otp_challenge_id(const platform::RandomSource& random) {
  uint8_t b[16];
  random(b, sizeof b);
  return hex(b, sizeof b);
}

// The ten minutes are fixed text, while the real life is kOtpLifeMs; change both together.
std::string otp_message_text(std::string_view code, int64_t points, std::string_view shop_name) {
  const std::string_view shop = trim_white_space(shop_name);
  return std::string(code) + " is your OTP to use " + std::to_string(points) + " loyalty points" +
         (shop.empty() ? "" : " at " + std::string(shop)) + ". Valid for 10 minutes. Tell it only at the shop counter.";
}

// The challenge id is part of the hashed text, so the same code under two challenges gives
// different hashes.
std::string otp_code_hash(const Otps& otps, std::string_view challenge_id, std::string_view code) {
  const std::string text = std::string(challenge_id) + ":" + std::string(code);
  uint8_t mac[32];
  unsigned len = sizeof mac;
  HMAC(EVP_sha256(), otps.key.data(), static_cast<int>(otps.key.size()), reinterpret_cast<const uint8_t*>(text.data()),
       text.size(), mac, &len);
  return hex(mac, len);
}

namespace {

Result<OtpChallenge> send_code(Db& db, Otps& otps, Bridge& bridge, const std::filesystem::path& media_dir,
                               ShellApi& app, int64_t customer_id, int64_t points, const SendFacts& f,
                               const platform::RandomSource& random) {
  const int64_t now = platform::now_ms();
  {
    // Held only for the pause and the clean-up, not while the code is being sent.
    std::lock_guard lk(otps.mu);
    int64_t latest = -1;
    for (const auto& [id, p] : otps.pending)
      if (p.customer_id == customer_id) latest = std::max(latest, p.created_ms);
    // Whole seconds plus one, so the wait is never shown as 0: 4,200 ms left reads as 5 seconds.
    if (latest >= 0 && now - latest < kOtpPauseMs)
      return AppError::invalid("wait " + std::to_string((latest + kOtpPauseMs - now) / 1000 + 1) +
                               " seconds before sending a new OTP");
    // Drops the customer's earlier code before the new one goes out, so it stops working even if
    // sending fails. Sweeping out all expired entries here keeps the map from growing.
    std::erase_if(otps.pending,
                  [&](const auto& e) { return e.second.customer_id == customer_id || e.second.expires_ms <= now; });
  }
  uint8_t raw[4];
  random(raw, sizeof raw);
  // Four bytes form one 32-bit number, whose last six decimal digits become the code. Bytes 0, 0,
  // 16 and 198 give 4294, padded to 004294.
  const uint32_t n = (uint32_t{raw[0]} << 24 | uint32_t{raw[1]} << 16 | uint32_t{raw[2]} << 8 | raw[3]) % 1'000'000;
  char code[8];
  std::snprintf(code, sizeof code, "%06u", n);
  const std::string challenge = new_otp_challenge_id(random);
  const std::string body = otp_message_text(code, points, f.shop_name);

  OtpChallenge out{.challenge_id = challenge, .expires_at = now + kOtpLifeMs, .phone = mask_phone(f.phone)};
  if (f.info.whatsapp) {
    out.ways.push_back(queue_way(db, bridge, media_dir, f, customer_id, body, code, challenge));
    (void)app.emit("", "wa-queue", "null");
  }
  // Not an alternative to WhatsApp: with both ways usable, the same code goes out by each.
  if (f.info.api) {
    const CloudSent sent = wa_cloud_send(f.wa.cloud, f.phone, "otp", body, {code}, "");
    if (const auto* err = std::get_if<CloudError>(&sent)) out.ways.push_back({"api", false, err->text});
    else out.ways.push_back({"api", true, ""});
  }
  std::string details;
  bool any = false;
  for (const auto& w : out.ways) {
    any = any || w.ok;
    details += (details.empty() ? "" : "; ") + w.detail;
  }
  // One successful way is enough; a failed one stays in `ways` with its reason. After a total
  // failure nothing is stored, so a retry does not have to wait out the pause.
  if (!any) return AppError::invalid("the OTP could not be sent: " + details);
  std::lock_guard lk(otps.mu);
  // expires_ms counts from before the sending, so time spent there shortens the code's life.
  otps.pending[challenge] = PendingOtp{.customer_id = customer_id,
                                       .points = points,
                                       .code_hash = otp_code_hash(otps, challenge, code),
                                       .expires_ms = out.expires_at,
                                       .created_ms = now,
                                       .tries = 0};
  return out;
}

}  // namespace

Result<OtpChallenge> send_otp(Db& db, Otps& otps, Bridge& bridge, const std::filesystem::path& media_dir,
                              ShellApi& app, int64_t customer_id, int64_t points, int64_t bill_paise,
                              const platform::RandomSource& random) {
  SendFacts f;
  {
    TV_TRY(DbLock conn, lock_db(db));
    TV_TRY(f, prepare_otp_send(conn, customer_id, points, bill_paise));
  }
  return send_code(db, otps, bridge, media_dir, app, customer_id, points, f, random);
}

Result<OtpChallenge> send_reward_otp(Db& db, Otps& otps, Bridge& bridge, const std::filesystem::path& media_dir,
                                     ShellApi& app, int64_t customer_id, int64_t reward_id,
                                     const platform::RandomSource& random) {
  SendFacts f;
  int64_t points = 0;
  {
    TV_TRY(DbLock conn, lock_db(db));
    TV_TRY(f, otp_send_facts(conn, customer_id));
    TV_TRY(Coupon reward, coupon_by_id(conn, reward_id));
    if (reward.reward_points <= 0 || !reward.active) return AppError::invalid("this reward isn't available");
    // Reading the card expires due points first, so the balance compared is what can really be
    // spent.
    TV_TRY(LoyaltyMember m, loyalty_member_view(conn, customer_id));
    if (m.balance < reward.reward_points)
      return AppError::invalid("needs " + std::to_string(reward.reward_points) + " points; " + m.name + " has " +
                               std::to_string(m.balance));
    // The cost comes from the reward itself, and check_otp must later be given the same number.
    points = reward.reward_points;
  }
  return send_code(db, otps, bridge, media_dir, app, customer_id, points, f, random);
}

// Does not lock `otps.mu`, which send_code uses to guard `pending`, so the caller has to hold it.
// A match leaves the entry in place.
Status check_otp(Otps& otps, std::string_view challenge_id, int64_t customer_id, int64_t points,
                 std::string_view code) {
  auto it = otps.pending.find(std::string(challenge_id));
  if (it == otps.pending.end()) return AppError::invalid(kExpired);
  PendingOtp& p = it->second;
  std::string refusal;
  if (platform::now_ms() > p.expires_ms) {
    refusal = kExpired;
  } else if (p.customer_id != customer_id || p.points != points) {
    refusal = "This OTP was sent for " + std::to_string(p.points) + " points. Send a new OTP for this amount.";
  } else if (otp_code_hash(otps, challenge_id, trim_white_space(code)) != p.code_hash) {
    ++p.tries;
    refusal = p.tries >= kOtpTries ? "Wrong OTP. Too many wrong codes: send a new OTP."
                                   : "Wrong OTP. " + std::to_string(kOtpTries - p.tries) + " tries left.";
  } else {
    return {};
  }
  // Erased only after the refusal is composed, because `p` refers into the map. Other refusals
  // keep the entry for another attempt.
  if (p.tries >= kOtpTries || platform::now_ms() > p.expires_ms) otps.pending.erase(it);
  return AppError::invalid(refusal);
}

}  // namespace tv
