/*
 * Keeps outgoing messages as rows of wa_messages and moves them from queued through sending to
 * sent, failed, skipped or cancelled. enqueue_message vets a message, stores its picture as a file
 * and inserts the row; next_queued_message picks the next due row, send_counts gathers the figures
 * the pacing rule needs, and set_message_status records what became of it. The outbox functions
 * list those rows and let a person retry, cancel or hurry one. Between calls the state lives in
 * the database and the media folder. One rule runs through it all: the text of a code ("otp") is
 * wiped once its message reaches a final status.
 */
#include "wa/queue.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "base/base64.h"
#include "base/text.h"
#include "db/sqlite.h"
#include "ipc/json.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "wa/pacing.h"

namespace tv {

namespace {

// enqueue_message answers "invalid" for a kind outside this list. The kinds are stored as text and
// matched by the same words in the SQL below, so renaming one here means changing those statements
// too.
constexpr std::array<std::string_view, 9> kKinds = {"bill",   "receipt", "invoice", "reminder", "loyalty",
                                                    "poster", "custom",  "test",    "otp"};
constexpr std::string_view kOptedOutReason = "customer asked not to get messages";

// Final here means the worker is done with the row: next_queued_message reads queued rows only.
// queue_action can still bring some of these back with "retry".
bool is_final(std::string_view status) {
  return status == "sent" || status == "failed" || status == "skipped" || status == "cancelled";
}

// True when the query yields at least one row; the selected value is not read. The binds go to ?1,
// ?2 and so on in argument order, because the comma fold runs left to right.
Result<bool> exists(sqlite3* conn, std::string_view sql, auto... binds) {
  TV_TRY(Stmt st, Stmt::prepare(conn, sql));
  int i = 0;
  (st.bind(++i, binds), ...);
  return st.step();
}

// The picture of a message, stored as a file of the media folder; answers
// its path.
Result<std::string> store_picture(const std::filesystem::path& media_dir, std::string_view image,
                                  const platform::RandomSource& random) {
  // The prefix must match exactly, so a data URL with other letter case or extra parameters is
  // refused. The extension comes from the prefix; the decoded bytes are not checked against it.
  static constexpr std::string_view kPng = "data:image/png;base64,", kJpeg = "data:image/jpeg;base64,";
  std::string_view ext, data;
  if (image.starts_with(kPng)) ext = "png", data = image.substr(kPng.size());
  else if (image.starts_with(kJpeg)) ext = "jpg", data = image.substr(kJpeg.size());
  else return AppError::invalid("the picture must be PNG or JPEG");
  // Sized before it is decoded, so an oversized picture is never held twice.
  if (base64_decoded_size(data) > kMaxPictureBytes) return AppError::invalid("the picture is too big for WhatsApp");
  std::optional<std::string> bytes = base64_decode(data);
  if (!bytes) return AppError::invalid("the picture couldn't be read");

  TV_CHECK(platform::create_dirs(media_dir));
  // Six random bytes, twelve hex digits in the name, keep apart two pictures stored in the same
  // millisecond.
  std::array<uint8_t, 6> tag{};
  random(tag.data(), tag.size());
  const std::string name = "wa_" + std::to_string(platform::now_ms()) + "_" + to_hex(tag) + "." + std::string(ext);
  const auto path = media_dir / name;
  // The ".part" file sits in the same folder as the final one, so moving it into place stays
  // within one file system.
  TV_CHECK(platform::write_file_atomic(path, media_dir / (name + ".part"), *bytes));
  return path.string();
}

// Parameters that can't be written as JSON are stored as an empty list, so they don't stop the
// message from being queued.
std::string params_text(const std::vector<std::string>& params) {
  try {
    return ipc::json(params).dump();
  } catch (const ipc::json::exception&) {
    return "[]";
  }
}

// The reverse of params_text. One entry that isn't a string empties the whole list: dropping just
// that entry would shift the later ones into the wrong places, so ["a", 5, "b"] gives nothing
// rather than "a", "b".
std::vector<std::string> params_from_text(std::string_view text) {
  auto parsed = ipc::parse_stored(text);
  if (!parsed || !parsed->is_array()) return {};
  std::vector<std::string> out;
  for (const auto& v : *parsed) {
    if (!v.is_string()) return {};
    out.push_back(v.get<std::string>());
  }
  return out;
}

// outbox_row reads these columns by position, so both must change together. The left join keeps
// messages that have no customer row, with an empty name, and the picture is reported as a yes or
// no rather than as its path.
constexpr std::string_view kOutboxColumns =
    "SELECT m.id, m.channel, m.to_phone, COALESCE(c.name, ''), m.kind, m.body, m.media_path <> '', m.status, "
    "m.attempts, m.last_error, m.not_before, m.created_at, m.sent_at, m.urgent "
    "FROM wa_messages m LEFT JOIN customers c ON c.id = m.customer_id";

QueuedMessage outbox_row(const Stmt& st) {
  QueuedMessage q{.id = st.col_int(0),
                  .channel = st.col_text(1),
                  .phone = st.col_text(2),
                  .customer_name = st.col_text(3),
                  .kind = st.col_text(4),
                  .body = st.col_text(5),
                  .has_image = st.col_int(6) != 0,
                  .status = st.col_text(7),
                  .attempts = st.col_int(8),
                  .last_error = st.col_text(9),
                  .not_before = st.col_int(10),
                  .created_at = st.col_int(11),
                  .sent_at = st.col_int(12),
                  .urgent = st.col_int(13) > 0};
  // A code still waiting to go has its real text in the table, so it is hidden here as well,
  // before the row reaches a list.
  if (q.kind == "otp") q.body = kHiddenCode;
  return q;
}

// Collects the ids to the end before returning, so callers can update those rows without changing
// them under a query that is still being read.
Result<std::vector<int64_t>> ids_of(sqlite3* conn, std::string_view sql, auto... binds) {
  TV_TRY(Stmt st, Stmt::prepare(conn, sql));
  int i = 0;
  (st.bind(++i, binds), ...);
  std::vector<int64_t> ids;
  for (;;) {
    TV_TRY(bool row, st.step());
    if (!row) return ids;
    ids.push_back(st.col_int(0));
  }
}

// Reads one whole number from the first row, 0 when there is no row. It serves for MIN and MAX as
// well as counts; those queries need COALESCE to turn the NULL of an empty table into 0
// themselves.
Result<int64_t> count_of(sqlite3* conn, std::string_view sql, auto... binds) {
  TV_TRY(Stmt st, Stmt::prepare(conn, sql));
  int i = 0;
  (st.bind(++i, binds), ...);
  TV_TRY(bool row, st.step());
  return row ? st.col_int(0) : 0;
}

}  // namespace

// ---- enqueue --------------------------------------------------------------

Result<bool> is_already_queued(sqlite3* conn, std::string_view dedupe_key, std::string_view phone) {
  // Key and number in one seek: a campaign's messages share one key, and
  // the number's messages grow with every message sent to it.
  return exists(conn,
                "SELECT 1 FROM wa_messages INDEXED BY idx_wa_dedupe "
                "WHERE dedupe_key = ?1 AND to_phone = ?2 AND status IN ('queued', 'sending', 'sent')",
                dedupe_key, digits_only(phone));
}

// Compares the number exactly as given, without reducing it to digits as is_already_queued does.
// It must have the form set_optout stored it in; enqueue_message passes digits only.
Result<bool> is_opted_out(sqlite3* conn, std::string_view phone) {
  return exists(conn, "SELECT 1 FROM wa_optout WHERE phone = ?1", phone);
}

// A live customer row with the given id settles it. A deleted or unknown id is not yet a no: the
// number is then looked up among all live customers.
Result<bool> is_known_customer(sqlite3* conn, std::optional<int64_t> customer_id, std::string_view phone) {
  if (customer_id) {
    TV_TRY(bool live, exists(conn, "SELECT id FROM customers WHERE id = ?1 AND is_deleted = 0", *customer_id));
    if (live) return true;
  }
  // The last ten digits are compared, so a number saved without its country code still matches:
  // 911234567890 is cut to 1234567890, which ends both "+91 12345 67890" and "1234567890" once
  // spaces and plus signs are removed.
  const std::string_view tail = phone.size() > 10 ? phone.substr(phone.size() - 10) : phone;
  // The tail is digits only, so it carries no pattern characters.
  return exists(conn,
                "SELECT 1 FROM customers WHERE is_deleted = 0 "
                "AND replace(replace(phone, ' ', ''), '+', '') LIKE '%' || ?1",
                tail);
}

// A message turned down by a rule comes back as an outcome with no row written, while a bad
// picture or a database failure comes back as an error. The picture is stored only after every
// rule has passed, so a refused or duplicate message leaves no file behind.
Result<EnqueueResult> enqueue_message(sqlite3* conn, const std::filesystem::path& media_dir, std::string_view channel,
                                      bool known_customers_only, const NewMessage& m,
                                      const platform::RandomSource& random) {
  const EnqueueResult invalid{.outcome = "invalid"};
  const std::string phone = digits_only(m.phone);
  if (!international_digits_ok(phone)) return invalid;
  if (std::find(kKinds.begin(), kKinds.end(), m.kind) == kKinds.end()) return invalid;
  const std::string_view body = trim_white_space(m.body);
  // Either part is enough: a picture may go without text, but text of nothing but white space
  // counts as none.
  if (body.empty() && m.image.empty()) return invalid;

  // Codes and test messages go even to numbers that opted out or belong to no customer. The
  // duplicate check further down still applies to them.
  if (m.kind != "otp" && m.kind != "test") {
    TV_TRY(bool out, is_opted_out(conn, phone));
    if (out) return EnqueueResult{.outcome = "opted_out"};
    if (known_customers_only) {
      TV_TRY(bool known, is_known_customer(conn, m.customer_id, phone));
      if (!known) return EnqueueResult{.outcome = "not_customer"};
    }
  }
  // An empty key switches the duplicate check off. With a key, only queued, sending and sent rows
  // stand in the way, so a message that failed, was skipped or was cancelled can be queued again
  // under the same key.
  if (!m.dedupe_key.empty()) {
    TV_TRY(bool taken, is_already_queued(conn, m.dedupe_key, phone));
    if (taken) return EnqueueResult{.outcome = "duplicate"};
  }

  std::string media_path;
  if (!m.image.empty()) {
    TV_TRY(media_path, store_picture(media_dir, m.image, random));
  }
  // A code gets 2 whatever the caller asked for. next_queued_message looks for expired codes at
  // level 2 only, so a code stored at a lower level would never expire.
  const int64_t urgent = m.kind == "otp" ? 2 : m.urgent ? 1 : 0;
  // Columns not named here, such as status, attempts and not_before, take the table's defaults.
  TV_TRY(Stmt st, Stmt::prepare(conn,
                                "INSERT INTO wa_messages (channel, to_phone, customer_id, kind, ref_id, body, media_path, "
                                "template_params, dedupe_key, created_at, urgent) "
                                "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)"));
  st.bind(1, channel).bind(2, phone).bind(3, m.customer_id).bind(4, m.kind).bind(5, m.ref_id).bind(6, body);
  st.bind(7, media_path).bind(8, params_text(m.template_params)).bind(9, m.dedupe_key);
  st.bind(10, platform::now_ms()).bind(11, urgent);
  TV_CHECK(st.exec());
  // The row id is the connection's latest insert, so no other insert may come between the exec and
  // this read.
  return EnqueueResult{.id = sqlite3_last_insert_rowid(conn), .outcome = "queued"};
}

// ---- the worker's reads and writes ----------------------------------------

Result<int64_t> reset_sending(sqlite3* conn) {
  // Rows caught in "sending" become failed rather than queued, so they are not sent a second time
  // unless someone retries them. Codes are wiped in the same statement, because this update does
  // not pass through set_message_status.
  TV_TRY(Stmt st, Stmt::prepare(conn,
                                "UPDATE wa_messages SET status = 'failed', last_error = ?1, "
                                "body = CASE WHEN kind = 'otp' THEN ?2 ELSE body END, "
                                "template_params = CASE WHEN kind = 'otp' THEN '[]' ELSE template_params END "
                                "WHERE status = 'sending'"));
  st.bind(1, kStoppedWhileSending).bind(2, kHiddenCode);
  TV_CHECK(st.exec());
  return static_cast<int64_t>(sqlite3_changes(conn));
}

// Picking a row does not claim it: it stays "queued", and another call would return it again until
// set_message_status changes it. Expired codes are cancelled first, on every channel, so the pick
// below can't return one; a code exactly kCodeLifeMs old still counts as live.
Result<std::optional<NextMessage>> next_queued_message(sqlite3* conn, std::string_view channel, int64_t now) {
  // Every code is urgent 2 from its enqueue on, so the expired ones are read
  // from that short range of the index.
  TV_TRY(const std::vector<int64_t> expired,
         ids_of(conn,
                "SELECT id FROM wa_messages WHERE status = 'queued' AND urgent = 2 AND kind = 'otp' AND created_at < ?1",
                now - kCodeLifeMs));
  for (int64_t id : expired)
    TV_CHECK(set_message_status(conn, id, "cancelled", "the code expired before it could be sent", "", 0));

  // One index range per level of urgency, most urgent first: the first due
  // row of a level is the first row of its range.
  TV_TRY(Stmt st, Stmt::prepare(conn,
                                "SELECT id, to_phone, kind, body, media_path, template_params, attempts, urgent, not_before "
                                "FROM wa_messages WHERE status = 'queued' AND urgent = ?2 AND channel = ?1 "
                                "AND not_before <= ?3 ORDER BY not_before, id LIMIT 1"));
  // A lower level is tried only when no higher one has a due row, so an ordinary message due since
  // yesterday still waits behind a code due now.
  for (int64_t level : {2, 1, 0}) {
    // SQLite refuses new bindings on a statement that has been stepped and not reset.
    TV_CHECK(st.reset());
    st.bind(1, channel).bind(2, level).bind(3, now);
    TV_TRY(bool row, st.step());
    if (!row) continue;
    return std::optional<NextMessage>(NextMessage{.id = st.col_int(0),
                                                  .to_phone = st.col_text(1),
                                                  .kind = st.col_text(2),
                                                  .body = st.col_text(3),
                                                  .media_path = st.col_text(4),
                                                  .template_params = params_from_text(st.col_text(5)),
                                                  .attempts = st.col_int(6),
                                                  .urgent = st.col_int(7) > 0,
                                                  .not_before = st.col_int(8)});
  }
  return std::optional<NextMessage>();
}

// The figures next_send_time weighs. The day, minute and latest-send figures belong to one channel
// and include test messages; the customer's own count spans all channels and leaves tests out.
Result<SendCounts> send_counts(sqlite3* conn, std::string_view channel, std::string_view phone, int64_t now,
                               int64_t offset_ms, int64_t linked_since) {
  const int64_t day = local_day_start(now, offset_ms);
  constexpr std::string_view kSentSince =
      "SELECT count(*) FROM wa_messages WHERE status = 'sent' AND channel = ?1 AND sent_at >= ?2";
  SendCounts c{.linked_since = linked_since};
  TV_TRY(c.sent_today, count_of(conn, kSentSince, channel, day));
  TV_TRY(c.sent_last_minute, count_of(conn, kSentSince, channel, now - 60'000));
  // Stays 0 when the channel has sent nothing yet, which next_send_time reads as no gap to keep.
  TV_TRY(c.last_sent_at,
         count_of(conn, "SELECT COALESCE(MAX(sent_at), 0) FROM wa_messages WHERE status = 'sent' AND channel = ?1",
                  channel));
  TV_TRY(c.sent_to_phone_today,
         count_of(conn,
                  "SELECT count(*) FROM wa_messages WHERE to_phone = ?1 AND sent_at >= ?2 AND status = 'sent' "
                  "AND kind <> 'test'",
                  phone, day));
  return c;
}

// Records a status together with what follows from it: the attempt count, the send time, the
// wiping of a code and the removal of a picture. An update that sets a status directly skips those
// steps and has to see to them itself.
Status set_message_status(sqlite3* conn, int64_t id, std::string_view status, std::string_view error,
                          std::string_view provider_id, int64_t not_before) {
  {
    // Sent and failed count as an attempt, and so does going back to queued with an error text.
    // Going back to queued with an empty error is a mere postponement and leaves the count alone.
    // An empty provider id keeps the stored one, and sent_at changes only on "sent".
    TV_TRY(Stmt st, Stmt::prepare(conn,
                                  "UPDATE wa_messages SET status = ?1, last_error = ?2, "
                                  "provider_id = CASE WHEN ?3 <> '' THEN ?3 ELSE provider_id END, not_before = ?4, "
                                  "sent_at = CASE WHEN ?1 = 'sent' THEN ?5 ELSE sent_at END, "
                                  "attempts = attempts + CASE WHEN ?1 IN ('sent', 'failed') "
                                  "OR (?1 = 'queued' AND ?2 <> '') THEN 1 ELSE 0 END WHERE id = ?6"));
    st.bind(1, status).bind(2, error).bind(3, provider_id).bind(4, not_before).bind(5, platform::now_ms()).bind(6, id);
    TV_CHECK(st.exec());
  }
  if (is_final(status)) {
    TV_TRY(Stmt st, Stmt::prepare(conn,
                                  "UPDATE wa_messages SET body = ?1, template_params = '[]' WHERE id = ?2 AND kind = 'otp'"));
    st.bind(1, kHiddenCode).bind(2, id);
    TV_CHECK(st.exec());
  }
  // Failed and skipped messages keep their picture, because queue_action can still retry them. The
  // path stays in the row even after its file is removed, and the retry rule relies on that to
  // recognise a cancelled message that had a picture.
  if (status == "sent" || status == "cancelled") {
    TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT media_path FROM wa_messages WHERE id = ?1"));
    st.bind(1, id);
    TV_TRY(bool row, st.step());
    if (row && !st.col_text(0).empty()) std::remove(st.col_text(0).c_str());  // a file already gone is no fault
  }
  return {};
}

// ---- the outbox -----------------------------------------------------------

Result<std::vector<QueuedMessage>> wa_queue_list(sqlite3* conn, std::string_view filter, int64_t limit) {
  // An empty filter lists everything, "queued" takes in rows being sent right now, "problems"
  // joins failed and skipped, and any other word must equal the status. Newest come first.
  TV_TRY(Stmt st, Stmt::prepare(conn, std::string(kOutboxColumns) +
                                          " WHERE (?1 = '' OR m.status = ?1 OR (?1 = 'queued' AND m.status = 'sending') "
                                          "OR (?1 = 'problems' AND m.status IN ('failed', 'skipped'))) "
                                          "ORDER BY m.id DESC LIMIT ?2"));
  // The limit is held to 1 to 1000: 0 or a negative number gives one row, 5000 gives 1000.
  st.bind(1, filter).bind(2, std::clamp<int64_t>(limit, 1, 1000));
  std::vector<QueuedMessage> out;
  for (;;) {
    TV_TRY(bool row, st.step());
    if (!row) return out;
    out.push_back(outbox_row(st));
  }
}

Result<std::optional<QueuedMessage>> wa_message_by_id(sqlite3* conn, int64_t id) {
  TV_TRY(Stmt st, Stmt::prepare(conn, std::string(kOutboxColumns) + " WHERE m.id = ?1"));
  st.bind(1, id);
  TV_TRY(bool row, st.step());
  if (!row) return std::optional<QueuedMessage>();
  return std::optional<QueuedMessage>(outbox_row(st));
}

// Only sent_today is bound to the channel; the other figures cover all channels. Failures count
// from seven days before today's local midnight, by the time they were created, and next_at is 0
// when nothing is queued.
Result<QueueStats> queue_stats(sqlite3* conn, std::string_view channel, int64_t daily_limit, int64_t now,
                               int64_t offset_ms) {
  const int64_t day = local_day_start(now, offset_ms);
  QueueStats s{.daily_limit = daily_limit};
  TV_TRY(s.queued, count_of(conn, "SELECT count(*) FROM wa_messages WHERE status = 'queued'"));
  TV_TRY(s.failed,
         count_of(conn, "SELECT count(*) FROM wa_messages WHERE status = 'failed' AND created_at >= ?1", day - 7 * kDayMs));
  TV_TRY(s.sent_today, count_of(conn,
                                "SELECT count(*) FROM wa_messages WHERE status = 'sent' AND channel = ?1 AND sent_at >= ?2",
                                channel, day));
  TV_TRY(s.next_at, count_of(conn, "SELECT COALESCE(MIN(not_before), 0) FROM wa_messages WHERE status = 'queued'"));
  return s;
}

// Each action carries the statuses it may start from in its own WHERE, so check and change are one
// statement and a row already taken for sending can't be cancelled or hurried. "now" lifts an
// ordinary message to level 1 and leaves a code at 2.
Status queue_action(sqlite3* conn, int64_t id, std::string_view action) {
  std::string_view sql;
  if (action == "retry")
    // A code is wiped once final, and a cancel took the picture with it:
    // neither could be sent as it was.
    sql = "UPDATE wa_messages SET status = 'queued', not_before = 0, last_error = '' WHERE id = ?1 "
          "AND status IN ('failed', 'skipped', 'cancelled') AND kind <> 'otp' "
          "AND NOT (status = 'cancelled' AND media_path <> '')";
  else if (action == "cancel")
    sql = "UPDATE wa_messages SET status = 'cancelled' WHERE id = ?1 AND status = 'queued'";
  else if (action == "now")
    sql = "UPDATE wa_messages SET urgent = MAX(urgent, 1), not_before = 0 WHERE id = ?1 AND status = 'queued'";
  else
    return AppError::invalid("unknown action");
  TV_TRY(Stmt st, Stmt::prepare(conn, sql));
  st.bind(1, id);
  TV_CHECK(st.exec());
  // SQLite counts each row the WHERE matched, even if its values stay the same, so zero means the
  // id is unknown or its status rules the action out.
  if (sqlite3_changes(conn) == 0) return AppError::invalid("this message can't be changed now");
  // The update above only proved that the row was still queued; this second step wipes a code and
  // removes the picture.
  if (action == "cancel") return set_message_status(conn, id, "cancelled", "", "", 0);
  return {};
}

// Touches reminders that are still queued; one already being sent is left to finish. Going through
// set_message_status also removes their pictures.
Status cancel_khata_reminders(sqlite3* conn, int64_t customer_id) {
  TV_TRY(const std::vector<int64_t> ids,
         ids_of(conn, "SELECT id FROM wa_messages WHERE status = 'queued' AND kind = 'reminder' AND customer_id = ?1",
                customer_id));
  for (int64_t id : ids) TV_CHECK(set_message_status(conn, id, "cancelled", kPaidSinceQueued, "", 0));
  return {};
}

// Opting out again renews the time and the reason. Opting back in only deletes the entry: messages
// skipped meanwhile stay skipped until someone retries them.
Status set_optout(sqlite3* conn, std::string_view phone, bool on, std::string_view reason) {
  if (!on) {
    TV_TRY(Stmt st, Stmt::prepare(conn, "DELETE FROM wa_optout WHERE phone = ?1"));
    st.bind(1, phone);
    return st.exec();
  }
  {
    TV_TRY(Stmt st, Stmt::prepare(conn,
                                  "INSERT INTO wa_optout (phone, at, reason) VALUES (?1, ?2, ?3) "
                                  "ON CONFLICT(phone) DO UPDATE SET at = excluded.at, reason = excluded.reason"));
    st.bind(1, phone).bind(2, platform::now_ms()).bind(3, reason);
    TV_CHECK(st.exec());
  }
  // Messages queued before the opt-out would otherwise still go, since the opt-out list is read
  // only when a message is enqueued. Setting the status directly leaves attempts and pictures as
  // they were.
  TV_TRY(Stmt st, Stmt::prepare(conn,
                                "UPDATE wa_messages SET status = 'skipped', last_error = ?2 "
                                "WHERE to_phone = ?1 AND status = 'queued' AND kind <> 'test'"));
  st.bind(1, phone).bind(2, kOptedOutReason);
  TV_CHECK(st.exec());
  // A queued code skipped here is final: its code goes as at any final status.
  TV_TRY(Stmt wipe, Stmt::prepare(conn,
                                  "UPDATE wa_messages SET body = ?2, template_params = '[]' "
                                  "WHERE to_phone = ?1 AND status = 'skipped' AND kind = 'otp'"));
  wipe.bind(1, phone).bind(2, kHiddenCode);
  return wipe.exec();
}

}  // namespace tv
