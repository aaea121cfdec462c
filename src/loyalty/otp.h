// One-time codes that confirm a redemption of points: whether one is
// needed and by which ways it goes out, sending it, and checking it.
//
// The pending codes live only in memory, in the shared state `otps`, as a
// keyed hash: no code is stored, logged or answered. Lock order: `Otps`
// before `Db`; nothing is locked while the Cloud API answers.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include <sqlite3.h>

#include "base/error.h"
#include "command/shell_api.h"
#include "db/mod.h"
#include "ipc/result_loyalty.h"
#include "platform/random.h"
#include "wa/linked.h"

namespace tv {

inline constexpr int64_t kOtpLifeMs = 600'000;
inline constexpr int64_t kOtpPauseMs = 30'000;
inline constexpr uint32_t kOtpTries = 5;

struct PendingOtp {
  int64_t customer_id = 0;
  int64_t points = 0;
  std::string code_hash;  // otp_code_hash of the challenge and the code
  int64_t expires_ms = 0;
  int64_t created_ms = 0;  // when the send began
  uint32_t tries = 0;      // wrong codes so far
};

// The shared state `otps`.
struct Otps {
  static constexpr const char* kStateKey = "otps";
  Otps();
  std::array<uint8_t, 32> key;  // of this run only: a hash never outlives it
  std::mutex mu;
  std::map<std::string, PendingOtp> pending;
};

// Whether a redemption needs a code, and the ways that are on.
Result<OtpInfo> otp_info(sqlite3* conn);

// The number in WhatsApp form: 10 digits get "91" in front, "0" and 10
// digits become "91" and the 10; other digits stay as they are.
std::string otp_phone(std::string_view typed);
// "98XXXXXX10": the last ten digits with all but two at each end hidden.
std::string mask_phone(std::string_view typed);
// 32 lower-case hex digits of 16 random bytes.
std::string new_otp_challenge_id(const platform::RandomSource& random);
std::string otp_message_text(std::string_view code, int64_t points, std::string_view shop_name);
std::string otp_code_hash(const Otps& otps, std::string_view challenge_id, std::string_view code);

// Sends a code for redeeming `points` of the customer's on a bill of
// `bill_paise` by every way that is on; stores it once one way took it.
Result<OtpChallenge> send_otp(Db& db, Otps& otps, Bridge& bridge, const std::filesystem::path& media_dir,
                              ShellApi& app, int64_t customer_id, int64_t points, int64_t bill_paise,
                              const platform::RandomSource& random);

// Sends a code for buying the reward `reward_id` with the customer's
// points; the code is checked against the reward's points.
Result<OtpChallenge> send_reward_otp(Db& db, Otps& otps, Bridge& bridge, const std::filesystem::path& media_dir,
                                     ShellApi& app, int64_t customer_id, int64_t reward_id,
                                     const platform::RandomSource& random);

// The entered code against the pending challenge, for this customer and
// number of points. Call with `otps.mu` held. A refusal counts a wrong try
// and forgets the challenge once tries run out or it expired; a pass keeps
// it, for the caller to forget once its change is made.
Status check_otp(Otps& otps, std::string_view challenge_id, int64_t customer_id, int64_t points,
                 std::string_view code);

}  // namespace tv
