/*
 * Counts and lists feedback by rating, marks it handled, and prepares and queues replies to
 * customers. A rating of 0 means unanswered and 1 to 3 unhappy; the SQL repeats these ranges, so a
 * change to them has to reach the counts, the filter and the sort order together. For a reply,
 * reply_first_name yields a name, fill_reply_template puts such values into a text and queue_reply
 * hands the text to the message queue. The caller joins those three steps.
 */
#include "base/dates.h"
#include "growth/feedback.h"

#include "base/text.h"
#include "db/sqlite.h"
#include "wa/queue.h"

namespace tv {

namespace {

constexpr int64_t k90DaysMs = 7'776'000'000;

}  // namespace

std::string first_word(std::string_view s) {
  s = trim_white_space(s);
  // `i` runs past the character just read, while `end` follows only when that character was not
  // white space. For "Asha Rao" the space moves `i` to 5 but leaves `end` at 4, giving "Asha".
  size_t i = 0, end = 0;
  while (i < s.size() && !is_white_space(next_char(s, i))) end = i;
  return std::string(s.substr(0, end));
}

// The window is 30 days by the time of the answer, while `open` in feedback_list_read covers 90
// days by the time of asking, so the two counts can differ.
Result<int64_t> feedback_unhappy_count(sqlite3* conn, int64_t now) {
  TV_TRY(Stmt st, Stmt::prepare(conn,
                                "SELECT COUNT(*) FROM feedback WHERE rating BETWEEN 1 AND 3 AND handled = 0 "
                                "AND answered_at >= ?1"));
  TV_TRY(bool row, st.bind(1, now - 30 * kDayMs).step());
  return row ? st.col_int(0) : 0;
}

Result<FeedbackList> feedback_list_read(sqlite3* conn, std::string_view filter, int64_t now) {
  const int64_t since = now - k90DaysMs;
  FeedbackList out;
  // The totals ignore `filter`. NULLIF keeps unanswered rows out of the mean: ratings 5, 4, 4 and
  // 0 average 4.33 and give 43. COALESCE turns the NULL that SUM and AVG yield over no rows into
  // 0.
  TV_TRY(Stmt totals, Stmt::prepare(conn,
                                    "SELECT COUNT(*), COALESCE(SUM(rating > 0), 0), "
                                    "COALESCE(CAST(ROUND(AVG(NULLIF(rating, 0)) * 10) AS INTEGER), 0), "
                                    "COALESCE(SUM(rating >= 4), 0), COALESCE(SUM(rating BETWEEN 1 AND 3), 0), "
                                    "COALESCE(SUM(rating BETWEEN 1 AND 3 AND handled = 0), 0) "
                                    "FROM feedback WHERE asked_at >= ?1"));
  TV_TRY(bool row, totals.bind(1, since).step());
  if (row) {
    out.asked = totals.col_int(0);
    out.answered = totals.col_int(1);
    out.average10 = totals.col_int(2);
    out.happy = totals.col_int(3);
    out.unhappy = totals.col_int(4);
    out.open = totals.col_int(5);
  }
  // One of three fixed conditions; the filter's text never enters the SQL.
  const char* condition = filter == "unhappy"   ? "f.rating BETWEEN 1 AND 3"
                          : filter == "waiting" ? "f.rating = 0"
                                                : "f.rating > 0";
  // The LEFT JOIN keeps feedback whose customer row is gone, with "" for the name. Unhappy and
  // unhandled rows sort first, so the limit of 500 cuts those last.
  TV_TRY(Stmt st, Stmt::prepare(conn, std::string("SELECT f.id, f.customer_id, COALESCE(c.name, ''), f.phone, "
                                                  "f.bill_id, f.rating, f.comment, f.asked_at, f.answered_at, "
                                                  "f.handled FROM feedback f LEFT JOIN customers c "
                                                  "ON c.id = f.customer_id WHERE f.asked_at >= ?1 AND ") +
                                          condition +
                                          " ORDER BY (f.rating BETWEEN 1 AND 3 AND f.handled = 0) DESC, "
                                          "MAX(f.answered_at, f.asked_at) DESC LIMIT 500"));
  st.bind(1, since);
  for (;;) {
    TV_TRY(bool more, st.step());
    if (!more) break;
    out.rows.push_back(FeedbackRow{.id = st.col_int(0),
                                   .customer_id = st.col_int_opt(1),
                                   .name = st.col_text(2),
                                   .phone = st.col_text(3),
                                   .bill_id = st.col_int(4),
                                   .rating = st.col_int(5),
                                   .comment = st.col_text(6),
                                   .asked_at = st.col_int(7),
                                   .answered_at = st.col_int(8),
                                   .handled = st.col_int(9) != 0});
  }
  return out;
}

Status feedback_set_handled(sqlite3* conn, int64_t id, bool handled) {
  TV_TRY(Stmt st, Stmt::prepare(conn, "UPDATE feedback SET handled = ?2 WHERE id = ?1"));
  return st.bind(1, id).bind(2, handled).exec();
}

// A customer id that has no row falls through to `fallback`, just as a blank name does. The
// placeholder is compared whole, before the split; otherwise the reply would greet "WhatsApp".
Result<std::string> reply_first_name(sqlite3* conn, std::optional<int64_t> customer_id, std::string_view fallback) {
  if (customer_id) {
    TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT name FROM customers WHERE id = ?1"));
    TV_TRY(bool row, st.bind(1, *customer_id).step());
    if (row) {
      const std::string name = st.col_text(0);
      if (!trim_white_space(name).empty() && name != "WhatsApp customer") return first_word(name);
    }
  }
  return first_word(fallback);
}

std::string fill_reply_template(std::string_view text,
                                const std::vector<std::pair<std::string, std::string>>& values) {
  std::string unix_text;
  for (size_t i = 0; i < text.size(); ++i) {
    // Only a "\r" directly before "\n" is skipped; a lone one stays in the text.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    unix_text += text[i];
  }
  std::string out;
  bool first = true;
  size_t start = 0;
  // Each pass takes one line, so a blank value can remove its own line and leave the neighbours.
  // With "Hi {name}\nCode: {code}", name "Asha" and a blank code, the result is "Hi Asha".
  for (;;) {
    const size_t nl = unix_text.find('\n', start);
    std::string line = unix_text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    bool drop = false;
    for (const auto& [key, value] : values) {
      const std::string mark = "{" + key + "}";
      if (line.find(mark) == std::string::npos) continue;
      if (trim_white_space(value).empty()) drop = true;
      // The search resumes after the inserted value; a value that contains its own mark would
      // otherwise be replaced without end.
      for (size_t at = line.find(mark); at != std::string::npos; at = line.find(mark, at + value.size()))
        line.replace(at, mark.size(), value);
    }
    if (!drop) {
      const std::string_view t = trim_white_space(line);  // its trailing white space goes
      // Leading white space stays and trailing white space goes: for "  Hi  " the trimmed view
      // starts at offset 2 with length 2, so the first 4 characters are kept.
      const std::string_view kept =
          t.empty() ? std::string_view() : std::string_view(line).substr(0, size_t(t.data() - line.data()) + t.size());
      // The line break goes before each kept line but the first, so a dropped line leaves no gap
      // behind.
      if (!first) out += '\n';
      out += kept;
      first = false;
    }
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return std::string(trim_white_space(out));
}

// False covers both a blank text and any queue outcome other than "queued"; a failure inside the
// queue comes back as an error instead.
Result<bool> queue_reply(sqlite3* conn, const QueueContext& q, std::string_view phone,
                         std::optional<int64_t> customer_id, std::string_view text, std::string_view dedupe_key) {
  if (trim_white_space(text).empty()) return false;
  const NewMessage m{.phone = std::string(phone),
                     .customer_id = customer_id,
                     .kind = "custom",
                     .ref_id = customer_id,
                     .body = std::string(text),
                     .dedupe_key = std::string(dedupe_key),
                     .urgent = true};
  TV_TRY(EnqueueResult r, enqueue_message(conn, q.media_dir, q.channel, q.known_customers_only, m));
  return r.outcome == "queued";
}

}  // namespace tv
