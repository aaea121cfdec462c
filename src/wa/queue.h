// The WhatsApp queue: every outbound message of the shop is one row of
// `wa_messages`, added here and moved through its statuses here, and
// `wa_optout` holds the numbers never messaged automatically again. Numbers
// are digits only, country code first, compared exactly.
//
// Owns `wa_messages`, `wa_optout` and the pictures in the shop's `wa-media`
// folder (written at enqueue, deleted once a message is sent or cancelled).
// A one-time code never leaves the core: its body and values are hidden from
// every read and wiped once the row is final.
//
// Call every function with `Db` locked. None begins a transaction: a change
// of several rows runs in the caller's.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sqlite3.h>

#include "base/error.h"
#include "ipc/args_whatsapp.h"
#include "platform/random.h"

namespace tv {

// What an "otp" row reads as everywhere, and holds once final.
inline constexpr std::string_view kHiddenCode = "One-time code for redeeming points (hidden)";
// The text of a row the program left `sending` when it stopped.
inline constexpr std::string_view kStoppedWhileSending =
    "the program stopped while sending; it may have reached the customer \u2014 check, then send again by hand";
// A one-time code still queued this long after it was made is cancelled.
inline constexpr int64_t kCodeLifeMs = 600'000;
// The largest decoded picture WhatsApp takes.
inline constexpr size_t kMaxPictureBytes = 5'242'880;

// ---- enqueue --------------------------------------------------------------

// `outcome`: "queued" (with the new row's id), "duplicate", "opted_out",
// "not_customer" or "invalid" (id 0, nothing written).
struct EnqueueResult {
  int64_t id = 0;
  std::string outcome;
  bool operator==(const EnqueueResult&) const = default;
};

// Checks the message and adds it as `queued` on `channel`. Refusals are
// outcomes; a picture that is not a PNG or JPEG data URL, not strict
// Base64 or over kMaxPictureBytes is an Invalid error, and writes nothing.
// `media_dir` is the shop's `wa-media` folder itself; `random` names the
// picture's file.
Result<EnqueueResult> enqueue_message(sqlite3* conn, const std::filesystem::path& media_dir, std::string_view channel,
                                      bool known_customers_only, const NewMessage& m,
                                      const platform::RandomSource& random = platform::system_random());

// The duplicate check of `enqueue_message`: a message under `dedupe_key` to
// `phone` (any form; its digits count) is queued, being sent or sent.
Result<bool> is_already_queued(sqlite3* conn, std::string_view dedupe_key, std::string_view phone);
Result<bool> is_opted_out(sqlite3* conn, std::string_view phone);
// A live customer with this id, or one whose number ends in the last ten
// digits of `phone`.
Result<bool> is_known_customer(sqlite3* conn, std::optional<int64_t> customer_id, std::string_view phone);

// ---- the worker's reads and writes ----------------------------------------

struct NextMessage {
  int64_t id = 0;
  std::string to_phone;
  std::string kind;
  std::string body;
  std::string media_path;  // "" when there is no picture
  std::vector<std::string> template_params;
  int64_t attempts = 0;
  bool urgent = false;
  int64_t not_before = 0;
};

struct SendCounts {
  int64_t sent_today = 0;           // on the channel, since the local day began
  int64_t sent_last_minute = 0;     // on the channel
  int64_t last_sent_at = 0;         // on the channel, ever; 0 for none
  int64_t sent_to_phone_today = 0;  // to the number on any channel, `test` left out
  int64_t linked_since = 0;         // the caller's, handed back
};

// At start: every row still `sending` becomes `failed` with
// kStoppedWhileSending, since it may have gone out; answers how many.
Result<int64_t> reset_sending(sqlite3* conn);

// Cancels the one-time codes queued longer than kCodeLifeMs (any channel),
// then answers the channel's next due message (`not_before` <= now): the
// most urgent first, then the earliest due, then the oldest.
Result<std::optional<NextMessage>> next_queued_message(sqlite3* conn, std::string_view channel, int64_t now);

// `offset_ms`: local time minus UTC.
Result<SendCounts> send_counts(sqlite3* conn, std::string_view channel, std::string_view phone, int64_t now,
                               int64_t offset_ms, int64_t linked_since);

// The one status write. `attempts` counts "sent", "failed" and a "queued"
// with an error (a retry); a non-empty provider id replaces the stored one;
// a final status wipes a one-time code; "sent" and "cancelled" delete the
// picture file (its path stays).
Status set_message_status(sqlite3* conn, int64_t id, std::string_view status, std::string_view error,
                          std::string_view provider_id, int64_t not_before);

// ---- the outbox -----------------------------------------------------------

struct QueuedMessage {
  int64_t id = 0;
  std::string channel;
  std::string phone;
  std::string customer_name;  // also of a deleted customer; "" for none
  std::string kind;
  std::string body;  // kHiddenCode for "otp"
  bool has_image = false;
  std::string status;
  int64_t attempts = 0;
  std::string last_error;
  int64_t not_before = 0;
  int64_t created_at = 0;
  int64_t sent_at = 0;
  bool urgent = false;
};

struct QueueStats {
  int64_t queued = 0;      // every channel, `sending` left out
  int64_t failed = 0;      // made since the local day seven days ago began
  int64_t sent_today = 0;  // on the channel
  int64_t daily_limit = 0;
  int64_t next_at = 0;  // the earliest `not_before` queued; 0 for none
};

// Newest first. `filter`: "" all, "queued" (with `sending`), "problems"
// (`failed` and `skipped`), or one status. `limit` is held to 1..1000.
Result<std::vector<QueuedMessage>> wa_queue_list(sqlite3* conn, std::string_view filter, int64_t limit);
Result<std::optional<QueuedMessage>> wa_message_by_id(sqlite3* conn, int64_t id);
Result<QueueStats> queue_stats(sqlite3* conn, std::string_view channel, int64_t daily_limit, int64_t now,
                               int64_t offset_ms);

// "retry" a failed, skipped or cancelled message, "cancel" or "now" (due at
// once, urgent at least 1) a queued one. A wrong status is "this message
// can't be changed now", as is a retry of a one-time code (its code is gone)
// or of a cancelled message whose picture went with the cancel.
Status queue_action(sqlite3* conn, int64_t id, std::string_view action);

// The customer's khata reminders still queued become "cancelled" with
// kPaidSinceQueued as their error: a payment made the due they name wrong.
inline constexpr std::string_view kPaidSinceQueued = "the customer paid after this reminder was queued";
Status cancel_khata_reminders(sqlite3* conn, int64_t customer_id);

// On: the number is listed (again, with this time and reason) and its
// queued messages but `test` ones are skipped. Off: it is taken off; what
// was skipped stays skipped.
Status set_optout(sqlite3* conn, std::string_view phone, bool on, std::string_view reason);

}  // namespace tv

namespace tv::ipc {

template <>
struct Record<EnqueueResult> {
  static constexpr std::string_view name = "EnqueueResult";
  static constexpr auto fields = std::tuple{req("id", &EnqueueResult::id), req("outcome", &EnqueueResult::outcome)};
};

template <>
struct Record<QueuedMessage> {
  static constexpr std::string_view name = "QueuedMessage";
  static constexpr auto fields = std::tuple{
      req("id", &QueuedMessage::id),           req("channel", &QueuedMessage::channel),
      req("phone", &QueuedMessage::phone),     req("customerName", &QueuedMessage::customer_name),
      req("kind", &QueuedMessage::kind),       req("body", &QueuedMessage::body),
      req("hasImage", &QueuedMessage::has_image), req("status", &QueuedMessage::status),
      req("attempts", &QueuedMessage::attempts), req("lastError", &QueuedMessage::last_error),
      req("notBefore", &QueuedMessage::not_before), req("createdAt", &QueuedMessage::created_at),
      req("sentAt", &QueuedMessage::sent_at),  req("urgent", &QueuedMessage::urgent)};
};

template <>
struct Record<QueueStats> {
  static constexpr std::string_view name = "QueueStats";
  static constexpr auto fields =
      std::tuple{req("queued", &QueueStats::queued), req("failed", &QueueStats::failed),
                 req("sentToday", &QueueStats::sent_today), req("dailyLimit", &QueueStats::daily_limit),
                 req("nextAt", &QueueStats::next_at)};
};

}  // namespace tv::ipc
