// Feedback requests and their answers, and the pieces with which the
// WhatsApp reply handler composes and queues its answers.
//
// Owns `feedback` (rows are added by the campaign send, rated by the reply
// handler, flagged by feedback_set_handled). Call with `Db` locked; none of
// these begins a transaction.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <sqlite3.h>

#include "base/error.h"
#include "ipc/record.h"

namespace tv {

struct FeedbackRow {
  int64_t id = 0;
  std::optional<int64_t> customer_id;
  std::string name;  // the customer's current name, "" when no row has the id
  std::string phone;
  int64_t bill_id = 0;
  int64_t rating = 0;  // 0: no answer yet
  std::string comment;
  int64_t asked_at = 0;
  int64_t answered_at = 0;
  bool handled = false;
};

struct FeedbackList {
  int64_t asked = 0;
  int64_t answered = 0;
  int64_t average10 = 0;  // mean rating times 10, rounded
  int64_t happy = 0;
  int64_t unhappy = 0;
  int64_t open = 0;  // unhappy and not handled
  std::vector<FeedbackRow> rows;
};

// Feedback rated 1 to 3, not handled, answered in the 30 days before `now`.
Result<int64_t> feedback_unhappy_count(sqlite3* conn, int64_t now);

// The 90 days before `now`: totals over every row, and at most 500 rows of
// the filter ("unhappy": rated 1 to 3, "waiting": unanswered, anything else:
// answered), open ones first, then by latest activity.
Result<FeedbackList> feedback_list_read(sqlite3* conn, std::string_view filter, int64_t now);
Status feedback_set_handled(sqlite3* conn, int64_t id, bool handled);

// The text's first word, split at white space ("" for none).
std::string first_word(std::string_view text);

// The first word of the customer's stored name, or of `fallback` when there
// is no customer, the name is blank or it is the placeholder of a customer
// who joined by WhatsApp.
Result<std::string> reply_first_name(sqlite3* conn, std::optional<int64_t> customer_id, std::string_view fallback);

// Fills each "{key}" line by line; a line where a blank value went in is
// dropped whole. CRLF reads as LF; the result is trimmed.
std::string fill_reply_template(std::string_view text,
                                const std::vector<std::pair<std::string, std::string>>& values);

// Where and how the queue takes messages: the shop's `wa-media` folder, the
// channel, and whether only known customers may be messaged.
struct QueueContext {
  std::filesystem::path media_dir;
  std::string channel;
  bool known_customers_only = false;
};

// Queues one urgent "custom" message; true when the queue answered
// "queued". A blank text queues nothing.
Result<bool> queue_reply(sqlite3* conn, const QueueContext& q, std::string_view phone,
                         std::optional<int64_t> customer_id, std::string_view text, std::string_view dedupe_key);

}  // namespace tv

namespace tv::ipc {

template <>
struct Record<FeedbackRow> {
  static constexpr std::string_view name = "FeedbackRow";
  static constexpr auto fields = std::tuple{
      req("id", &FeedbackRow::id),          req("customerId", &FeedbackRow::customer_id),
      req("name", &FeedbackRow::name),      req("phone", &FeedbackRow::phone),
      req("billId", &FeedbackRow::bill_id), req("rating", &FeedbackRow::rating),
      req("comment", &FeedbackRow::comment), req("askedAt", &FeedbackRow::asked_at),
      req("answeredAt", &FeedbackRow::answered_at), req("handled", &FeedbackRow::handled)};
};

template <>
struct Record<FeedbackList> {
  static constexpr std::string_view name = "FeedbackList";
  static constexpr auto fields = std::tuple{
      req("asked", &FeedbackList::asked),     req("answered", &FeedbackList::answered),
      req("average10", &FeedbackList::average10), req("happy", &FeedbackList::happy),
      req("unhappy", &FeedbackList::unhappy), req("open", &FeedbackList::open),
      req("rows", &FeedbackList::rows)};
};

}  // namespace tv::ipc
