/*
 * Checks the life of a message in the wa_messages table: accepted or refused, picked as the next
 * to send, moved through its statuses, listed in the outbox and changed by hand. Tests queue rows
 * through enqueue_message, then often write columns directly to reach a state that would otherwise
 * take time or a real send. The queue's functions and the tests share one database connection, and
 * time moves when a test changes now. Two tests also read the statements left prepared on that
 * connection to see which indexes SQLite uses.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <set>

#include "db/sqlite.h"
#include "platform/clock.h"
#include "wa/queue.h"
#include "support.h"

namespace tv {
namespace {

constexpr int64_t kQueueNow = 1'768'460'400'000;  // 15/01/2026 12:30 in India
const std::string kPng = "data:image/png;base64,";

// The queue on a real database, with the clock held and the picture names'
// random bytes scripted.
class WaQueue : public test::CommandTest {
 protected:
  // The clock reads the now member at each call, so a test moves time by assigning to it. TearDown
  // has to remove the function, since it holds a pointer to this fixture.
  void SetUp() override { platform::set_test_clock([this] { return now; }); }
  void TearDown() override { platform::set_test_clock({}); }

  Result<EnqueueResult> put(NewMessage m, bool known_only = false, std::string_view channel = "linked") {
    // Gives a text to tests that don't care about it; a body of spaces is not empty and goes
    // through as written.
    if (m.body.empty() && m.image.empty()) m.body = "Hello";
    // Fixed bytes make picture names predictable, but two pictures queued in the same millisecond
    // would then share a name. Tests that queue several therefore move now on by 1 in between.
    return enqueue_message(conn(), media, channel, known_only, m, [](void* out, size_t n) { std::memset(out, 0xab, n); });
  }
  // Queues and answers the id, or fails the test.
  int64_t queued(NewMessage m, std::string_view channel = "linked") {
    auto r = put(std::move(m), false, channel);
    // EXPECT and not ASSERT, because gtest's ASSERT macros don't compile in a function that
    // returns a value.
    EXPECT_TRUE(r && r->outcome == "queued") << (r ? r->outcome : r.error().message());
    return r ? r->id : 0;
  }
  std::string col(int64_t id, const std::string& column) {
    return text("SELECT " + column + " FROM wa_messages WHERE id = " + std::to_string(id));
  }
  void set_row(int64_t id, const std::string& assignments) {
    exec("UPDATE wa_messages SET " + assignments + " WHERE id = " + std::to_string(id));
  }
  std::optional<int64_t> next(std::string_view channel = "linked") {
    // Two layers: the outer result says whether the read worked, the inner optional whether a
    // message is due.
    auto r = next_queued_message(conn(), channel, now);
    EXPECT_TRUE(r) << r.error().message();
    return r && *r ? std::optional<int64_t>((*r)->id) : std::nullopt;
  }

  int64_t now = kQueueNow;
  fs::path media = t.dir / "shop" / "wa-media";
};

TEST_F(WaQueue, EnqueueChecksTheNumberKindAndBody) {
  struct Case { const char* phone; const char* kind; const char* body; const char* outcome; const char* stored; };
  // Between 8 and 15 digits pass once spaces, plus and dash are dropped, and a leading 0 is
  // refused. The kind must match exactly, without a capital or a space, and a body of blanks, even
  // a no-break space, counts as empty.
  const Case cases[] = {
      {"+91 98765-43210", "bill", "Hi", "queued", "919876543210"},
      {"9876543210", "bill", "Hi", "queued", "9876543210"},
      {"09876543210", "bill", "Hi", "invalid", ""},
      {"1234567", "bill", "Hi", "invalid", ""},
      {"12345678", "bill", "Hi", "queued", "12345678"},
      {"1234567890123456", "bill", "Hi", "invalid", ""},
      {"123456789012345", "bill", "Hi", "queued", "123456789012345"},
      {"9876543210", "Bill", "Hi", "invalid", ""},
      {"9876543210", " bill", "Hi", "invalid", ""},
      {"9876543210", "sms", "Hi", "invalid", ""},
      {"9876543210", "custom", " \u00a0\n ", "invalid", ""},
  };
  for (const Case& c : cases) {
    auto r = put({.phone = c.phone, .kind = c.kind, .body = c.body});
    ASSERT_TRUE(r) << c.phone;
    EXPECT_EQ(r->outcome, c.outcome) << c.phone << " " << c.kind;
    EXPECT_EQ(r->id != 0, std::string(c.outcome) == "queued");
    if (r->id) {
      EXPECT_EQ(col(r->id, "to_phone"), c.stored);
    }
  }
  // Four rows of the table were accepted; a refusal leaves no row behind.
  EXPECT_EQ(count("SELECT count(*) FROM wa_messages"), 4);

  const int64_t id = queued({.phone = "919876543210", .kind = "invoice", .body = "  Bill 12 \n",
                             .template_params = {"Asha", "\u20b9120.00"}, .dedupe_key = "b12"});
  // In SQLite a NULL anywhere in a || chain makes the whole result NULL, so this comparison also
  // shows that none of these columns is NULL.
  EXPECT_EQ(text("SELECT channel || '|' || body || '|' || template_params || '|' || dedupe_key || '|' || status || '|' || "
                 "created_at || '|' || urgent || '|' || not_before || '|' || media_path FROM wa_messages WHERE id = " +
                 std::to_string(id)),
            "linked|Bill 12|[\"Asha\",\"\u20b9120.00\"]|b12|queued|" + std::to_string(kQueueNow) + "|0|0|");
  // A code gets urgency 2 without asking, above the 1 of a message marked urgent by hand.
  EXPECT_EQ(col(queued({.phone = "919876543210", .kind = "otp", .body = "Code 1234"}), "urgent"), "2");
  EXPECT_EQ(col(queued({.phone = "919876543210", .kind = "custom", .urgent = true}, "cloud"), "urgent || channel"),
            "1cloud");
}

TEST_F(WaQueue, OptOutsCustomersAndDuplicates) {
  ASSERT_TRUE(set_optout(conn(), "919876543210", true, "stopped by the shop"));
  for (const char* kind : {"otp", "test"})
    EXPECT_EQ(put({.phone = "919876543210", .kind = kind}, true)->outcome, "queued") << kind;
  EXPECT_EQ(put({.phone = "919876543210", .kind = "bill"}, false)->outcome, "opted_out");
  // The opt-out is asked before the duplicate check, the number before both.
  queued({.phone = "919800000001", .kind = "bill", .dedupe_key = "k"});
  ASSERT_TRUE(set_optout(conn(), "919800000001", true, ""));
  EXPECT_EQ(put({.phone = "919800000001", .kind = "bill", .dedupe_key = "k"})->outcome, "opted_out");
  EXPECT_EQ(put({.phone = "0919800000001", .kind = "bill", .dedupe_key = "k"})->outcome, "invalid");

  // Known customers only: a deleted customer's id is no customer, but a live
  // one's number (last ten digits, spaces and "+" dropped) is.
  exec("INSERT INTO customers (id, name, phone, is_deleted) VALUES (1, 'Gone', 'x1', 1), (2, 'Asha', '+91 98111 22233', 0)");
  // Customer 1 is deleted, yet this passes because the last ten digits, 9811122233, are Asha's.
  // The number ending in 34 matches nobody and is refused, until customer 2's live id is given
  // with it.
  EXPECT_EQ(put({.phone = "919811122233", .customer_id = 1, .kind = "bill"}, true)->outcome, "queued");
  EXPECT_EQ(put({.phone = "919811122234", .customer_id = 1, .kind = "bill"}, true)->outcome, "not_customer");
  EXPECT_EQ(put({.phone = "919811122234", .customer_id = 1, .kind = "bill"}, false)->outcome, "queued");
  EXPECT_EQ(put({.phone = "919811122234", .customer_id = 2, .kind = "bill"}, true)->outcome, "queued");

  // A key blocks while its message is on its way or sent; a failed,
  // skipped or cancelled one does not, and another number is no duplicate.
  const int64_t first = queued({.phone = "919822200000", .kind = "bill", .dedupe_key = "bill:7"});
  for (const char* status : {"queued", "sending", "sent"}) {
    set_row(first, std::string("status = '") + status + "'");
    EXPECT_EQ(put({.phone = "919822200000", .kind = "bill", .dedupe_key = "bill:7"})->outcome, "duplicate") << status;
  }
  EXPECT_EQ(put({.phone = "919822200001", .kind = "bill", .dedupe_key = "bill:7"})->outcome, "queued");
  for (const char* status : {"failed", "skipped", "cancelled"}) {
    // By key and number, not by id: each accepted put adds a queued row, which would block the
    // next round as a duplicate if it kept its status.
    exec("UPDATE wa_messages SET status = '" + std::string(status) + "' WHERE dedupe_key = 'bill:7' AND to_phone = '919822200000'");
    EXPECT_EQ(put({.phone = "919822200000", .kind = "bill", .dedupe_key = "bill:7"})->outcome, "queued") << status;
  }
  // Key and number in one seek: neither a campaign's shared key nor a
  // number's many messages are read through.
  int checks = 0;
  // Walks the statements still prepared on the connection, so the plan is made from the SQL the
  // queue really ran and not from a copy in the test.
  for (sqlite3_stmt* s = sqlite3_next_stmt(conn(), nullptr); s; s = sqlite3_next_stmt(conn(), s)) {
    const std::string sql = sqlite3_sql(s);
    if (sql.find("dedupe_key = ?1 AND to_phone = ?2") == std::string::npos) continue;
    ++checks;
    auto plan = Stmt::prepare(conn(), "EXPLAIN QUERY PLAN " + sql);
    ASSERT_TRUE(plan);
    ASSERT_TRUE(*plan->step());
    EXPECT_NE(plan->col_text(3).find("idx_wa_dedupe (dedupe_key=? AND to_phone=?)"), std::string::npos)
        << plan->col_text(3);
  }
  // Without this count the loop would also pass when it found no such statement.
  EXPECT_EQ(checks, 1);
}

TEST_F(WaQueue, PicturesAreStrictAndAtMostFiveMiB) {
  // Blank text is allowed beside a picture: it is trimmed to an empty body and the message still
  // queues.
  const int64_t png = queued({.phone = "919876543210", .kind = "poster", .body = "  ", .image = kPng + "iVBORw0KGgo="});
  const fs::path png_file = media / ("wa_" + std::to_string(kQueueNow) + "_abababababab.png");
  EXPECT_EQ(col(png, "media_path"), png_file.string());
  EXPECT_EQ(col(png, "body"), "");
  std::ifstream in(png_file, std::ios::binary);
  // The file holds the decoded bytes, here the eight of the PNG signature, and not the base64
  // text.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "\x89PNG\r\n\x1a\n");

  now += 1;
  const int64_t jpg = queued({.phone = "919876543210", .kind = "poster", .image = "data:image/jpeg;base64,/9j/"});
  EXPECT_TRUE(col(jpg, "media_path").ends_with("_abababababab.jpg"));
  now += 1;
  const int64_t empty = queued({.phone = "919876543210", .kind = "poster", .image = kPng});
  EXPECT_EQ(fs::file_size(col(empty, "media_path")), 0u);

  // 5,242,880 bytes pass; one more does not.
  std::string at_limit = kPng;
  // Four base64 letters make 3 bytes, so these groups are 5,242,878 bytes. Ending in AAA= adds 2
  // and lands on the limit; ending in AAAA adds 3 and goes one over.
  for (int i = 0; i < 1'747'626; ++i) at_limit += "AAAA";
  std::string over = at_limit + "AAAA";
  at_limit += "AAA=";
  now += 1;
  EXPECT_EQ(fs::file_size(col(queued({.phone = "919876543210", .kind = "poster", .image = at_limit}), "media_path")),
            kMaxPictureBytes);

  // Taken after the accepted pictures, so the comparisons below show just what the refused ones
  // add.
  const auto before_rows = count("SELECT count(*) FROM wa_messages");
  const auto files = [&] { return std::distance(fs::directory_iterator(media), fs::directory_iterator()); };
  const auto before_files = files();
  struct Case { std::string image; const char* error; };
  // The type is matched exactly, so PNG in capitals fails. The last three are malformed base64:
  // missing padding, a space inside, and a final p in place of o, which sets one of the two spare
  // bits that have to be zero.
  for (const Case& c : {Case{over, "the picture is too big for WhatsApp"},
                        Case{"data:image/PNG;base64,iVBORw0KGgo=", "the picture must be PNG or JPEG"},
                        Case{"data:image/gif;base64,R0lGOD==", "the picture must be PNG or JPEG"},
                        Case{"data:image/png", "the picture must be PNG or JPEG"},
                        Case{kPng + "iVBORw0KGgo", "the picture couldn't be read"},
                        Case{kPng + "iVBO Rw0K", "the picture couldn't be read"},
                        Case{kPng + "iVBORw0KGgp=", "the picture couldn't be read"}}) {
    now += 1;
    auto r = put({.phone = "919876543210", .kind = "poster", .image = c.image});
    ASSERT_FALSE(r) << c.error;
    EXPECT_EQ(r.error(), AppError::invalid(c.error));
  }
  EXPECT_EQ(count("SELECT count(*) FROM wa_messages"), before_rows);
  EXPECT_EQ(files(), before_files) << "a refused picture leaves no file";
}

TEST_F(WaQueue, NextMessageIsTheFirstDueOneUrgentFirst) {
  const int64_t old_bill = queued({.phone = "919800000001", .kind = "bill"});
  const int64_t later_bill = queued({.phone = "919800000002", .kind = "bill"});
  const int64_t hand = queued({.phone = "919800000003", .kind = "bill", .urgent = true});
  // The bills keep not_before 0, so this message is due after both and comes first through its
  // urgency alone.
  set_row(hand, "not_before = " + std::to_string(kQueueNow - 10));
  queued({.phone = "919800000004", .kind = "bill"}, "cloud");
  const int64_t future = queued({.phone = "919800000005", .kind = "bill", .urgent = true});
  set_row(future, "not_before = " + std::to_string(kQueueNow + 1));
  EXPECT_EQ(next(), hand) << "urgent first, though due later";
  set_row(hand, "status = 'sent'");
  EXPECT_EQ(next(), old_bill) << "same time: the lower id";
  // Still due, but now later than the other bill's 0, so the higher id wins.
  set_row(old_bill, "not_before = " + std::to_string(kQueueNow - 5));
  EXPECT_EQ(next(), later_bill) << "then the earlier due";

  // A code waiting for its retry holds back nothing; one due goes first.
  const int64_t code = queued({.phone = "919800000006", .kind = "otp", .body = "Code 4711"});
  set_row(code, "not_before = " + std::to_string(kQueueNow + 5 * 60'000));
  EXPECT_EQ(next(), later_bill);
  // Due exactly now counts as due.
  set_row(code, "not_before = " + std::to_string(kQueueNow));
  EXPECT_EQ(next(), code);

  // Codes expire 10 minutes after they were made, on any channel.
  const int64_t edge = queued({.phone = "919800000007", .kind = "otp", .body = "Code 1111"});
  const int64_t cloud_code = queued({.phone = "919800000008", .kind = "otp", .body = "Code 2222"}, "cloud");
  set_row(code, "created_at = " + std::to_string(kQueueNow - kCodeLifeMs - 1));
  set_row(cloud_code, "created_at = " + std::to_string(kQueueNow - kCodeLifeMs - 1));
  set_row(edge, "created_at = " + std::to_string(kQueueNow - kCodeLifeMs));
  // This call also does the expiring, so it has to come before the rows are read. It asks for the
  // linked channel but cancels the cloud's code as well.
  EXPECT_EQ(next(), edge) << "exactly 10 minutes old still goes";
  for (int64_t id : {code, cloud_code})
    EXPECT_EQ(col(id, "status || '|' || last_error || '|' || body || '|' || template_params"),
              "cancelled|the code expired before it could be sent|" + std::string(kHiddenCode) + "|[]");

  set_row(edge, "status = 'sent'");
  // Valid JSON, but an object: the message must still be picked, just without parameters.
  set_row(later_bill, "template_params = '{\"a\":1}'");
  auto m = next_queued_message(conn(), "linked", now);
  ASSERT_TRUE(m && *m);
  EXPECT_EQ((*m)->id, later_bill);
  EXPECT_EQ((*m)->to_phone, "919800000002");
  EXPECT_TRUE((*m)->template_params.empty()) << "a value that is not a list of texts reads as none";
  set_row(later_bill, "template_params = '[\"a\",\"b\"]'");
  EXPECT_EQ((*next_queued_message(conn(), "linked", now))->template_params, (std::vector<std::string>{"a", "b"}));

  // Two queued rows are left, one due in 1 ms and one on the cloud channel.
  exec("UPDATE wa_messages SET status = 'sent' WHERE channel = 'linked' AND not_before <= " + std::to_string(kQueueNow));
  EXPECT_EQ(next(), std::nullopt) << "the cloud's message and a future one are not the linked road's";
}

TEST_F(WaQueue, ALeftOverSendingRowFailsAtStart) {
  const int64_t bill = queued({.phone = "919800000001", .kind = "bill", .body = "Bill 9"});
  const int64_t code = queued({.phone = "919800000002", .kind = "otp", .body = "Code 4711", .template_params = {"4711"}});
  const int64_t waiting = queued({.phone = "919800000003", .kind = "bill"});
  set_row(bill, "status = 'sending', attempts = 1");
  set_row(code, "status = 'sending'");
  // Rows caught in the middle of a send are closed as failed, not queued again, and their attempts
  // stay as they were. The code's text is wiped on the way.
  auto n = reset_sending(conn());
  ASSERT_TRUE(n);
  EXPECT_EQ(*n, 2);
  EXPECT_EQ(col(bill, "status || '|' || last_error || '|' || attempts || '|' || body"),
            "failed|" + std::string(kStoppedWhileSending) + "|1|Bill 9");
  EXPECT_EQ(col(code, "status || '|' || body || '|' || template_params"), "failed|" + std::string(kHiddenCode) + "|[]");
  EXPECT_EQ(col(waiting, "status"), "queued");
  EXPECT_EQ(next(), waiting);
  set_row(waiting, "status = 'sent'");
  EXPECT_EQ(next(), std::nullopt) << "a failed row is never picked";
}

TEST_F(WaQueue, StatusWritesCountAttemptsAndClearUp) {
  const int64_t id = queued({.phone = "919800000001", .kind = "bill"});
  struct Step { const char* status; const char* error; const char* provider; int64_t not_before; int64_t attempts; };
  // Attempts go up for sent, for failed and for queued with an error, which is a retry. Queued
  // without an error, sending, skipped and cancelled add none, which gives 0, 0, 1, 1, 2, 2, 3, 4
  // over the eight steps.
  for (auto s : {Step{"queued", "", "", kQueueNow + 9, 0}, Step{"sending", "", "", 0, 0}, Step{"queued", "timed out", "", kQueueNow + 60'000, 1},
                 Step{"skipped", "late", "", 0, 1}, Step{"failed", "blocked", "", 0, 2}, Step{"cancelled", "", "", 0, 2},
                 Step{"sent", "", "wamid.1", 0, 3}, Step{"sent", "", "", 0, 4}}) {
    ASSERT_TRUE(set_message_status(conn(), id, s.status, s.error, s.provider, s.not_before));
    // The last step passes no provider id, and the one stored by the step before must survive;
    // hence the test for 3 attempts or more.
    EXPECT_EQ(col(id, "status || '|' || last_error || '|' || not_before || '|' || attempts || '|' || provider_id"),
              std::string(s.status) + "|" + s.error + "|" + std::to_string(s.not_before) + "|" +
                  std::to_string(s.attempts) + "|" + (s.attempts >= 3 ? "wamid.1" : ""))
        << s.status << " " << s.error;
  }
  EXPECT_EQ(col(id, "sent_at"), std::to_string(kQueueNow));
  EXPECT_TRUE(set_message_status(conn(), 999, "sent", "", "", 0)) << "no such row is no error";

  // The picture stays with a skip or a failure and goes with a send or a cancel.
  for (const char* status : {"skipped", "failed", "sent", "cancelled"}) {
    now += 1;
    const int64_t p = queued({.phone = "919800000002", .kind = "poster", .image = kPng + "iVBORw0KGgo="});
    const std::string path = col(p, "media_path");
    ASSERT_TRUE(set_message_status(conn(), p, status, "", "", 0));
    const bool kept = std::string(status) == "skipped" || std::string(status) == "failed";
    EXPECT_EQ(fs::exists(path), kept) << status;
    // The path stays in the row even when the file is deleted.
    EXPECT_EQ(col(p, "media_path"), path);
  }

  // A code is wiped at every final status, and only then.
  for (const char* status : {"queued", "sending", "sent", "failed", "skipped", "cancelled"}) {
    const int64_t c = queued({.phone = "919800000003", .kind = "otp", .body = "Code 4711", .template_params = {"4711"}});
    // The queued round carries an error, like a retry, and has to keep its text or there would be
    // nothing to send again.
    ASSERT_TRUE(set_message_status(conn(), c, status, "x", "", 0));
    const bool final = std::string(status) != "queued" && std::string(status) != "sending";
    EXPECT_EQ(col(c, "body || template_params"), final ? std::string(kHiddenCode) + "[]" : "Code 4711[\"4711\"]") << status;
  }
}

TEST_F(WaQueue, SendCountsByLocalDayChannelAndNumber) {
  constexpr int64_t kOffset = 19'800'000;
  // Ten minutes after local midnight, so a message sent 20 minutes ago already belongs to
  // yesterday.
  now = 1'768'415'400'000 + 10 * 60'000;  // 00:10 in India
  auto sent = [&](const char* phone, const char* kind, const char* channel, int64_t at) {
    const int64_t id = queued({.phone = phone, .kind = kind}, channel);
    set_row(id, "status = 'sent', sent_at = " + std::to_string(at));
  };
  sent("919800000001", "bill", "linked", now - 20 * 60'000);  // 23:50 yesterday
  sent("919800000001", "bill", "linked", now - 5 * 60'000);
  sent("919800000001", "test", "linked", now - 30'000);
  sent("919800000001", "bill", "cloud", now - 40'000);
  sent("919800000002", "bill", "linked", now - 1000);
  const int64_t failed = queued({.phone = "919800000001", .kind = "bill"});
  // Its sent_at falls inside both the day and the minute, so the status alone keeps it out of the
  // counts.
  set_row(failed, "status = 'failed', sent_at = " + std::to_string(now));
  auto c = send_counts(conn(), "linked", "919800000001", now, kOffset, 77);
  ASSERT_TRUE(c);
  // Three linked sends since midnight: 5 minutes, 30 seconds and 1 second ago. The count for the
  // one number is 2: its linked bill of 5 minutes ago and the cloud's of 40 seconds ago.
  EXPECT_EQ(c->sent_today, 3);
  EXPECT_EQ(c->sent_last_minute, 2);
  EXPECT_EQ(c->last_sent_at, now - 1000);
  EXPECT_EQ(c->sent_to_phone_today, 2) << "the cloud's counts, the test does not";
  EXPECT_EQ(c->linked_since, 77);
  // With offset 0 the day began at 05:30 Indian time the day before, which takes in the 23:50
  // message.
  EXPECT_EQ(send_counts(conn(), "linked", "919800000001", now, 0, 0)->sent_today, 4) << "UTC's day began earlier";
  auto none = send_counts(conn(), "nowhere", "91", now, kOffset, 0);
  // Zero stands for no send yet, a value for which next_send_time asks no gap.
  EXPECT_EQ(none->last_sent_at, 0);
}

TEST_F(WaQueue, OutboxHidesCodesAndFilters) {
  // Deleted on purpose: the outbox still shows the customer's name.
  exec("INSERT INTO customers (id, name, phone, is_deleted) VALUES (5, 'Meena', 'x5', 1)");
  const int64_t code = queued({.phone = "919800000001", .kind = "otp", .body = "Code 4711"});
  const int64_t bill = queued({.phone = "919800000002", .customer_id = 5, .kind = "bill"});
  std::map<std::string, int64_t> by_status;
  for (const char* s : {"sending", "sent", "failed", "skipped", "cancelled"}) {
    by_status[s] = queued({.phone = "919800000003", .kind = "custom"});
    set_row(by_status[s], std::string("status = '") + s + "'");
  }
  auto ids = [&](const char* filter, int64_t limit = 300) {
    std::vector<int64_t> out;
    auto list = wa_queue_list(conn(), filter, limit);
    EXPECT_TRUE(list);
    for (const auto& m : *list) out.push_back(m.id);
    return out;
  };
  // Newest first, and queued takes in a message that is being sent. A filter it doesn't know, such
  // as Sent with a capital, gives an empty list and not the full one.
  EXPECT_EQ(ids("queued"), (std::vector<int64_t>{by_status["sending"], bill, code}));
  EXPECT_EQ(ids("problems"), (std::vector<int64_t>{by_status["skipped"], by_status["failed"]}));
  EXPECT_EQ(ids("cancelled"), (std::vector<int64_t>{by_status["cancelled"]}));
  EXPECT_EQ(ids("Sent"), (std::vector<int64_t>{}));
  EXPECT_EQ(ids("").size(), 7u);
  // The limit is held between 1 and 1000: 0 still answers one row, and 5000 over the 1007 rows at
  // the end answers 1000.
  EXPECT_EQ(ids("", 0).size(), 1u);

  auto shown = wa_message_by_id(conn(), code);
  ASSERT_TRUE(shown && *shown);
  EXPECT_EQ((*shown)->body, kHiddenCode);
  EXPECT_EQ(col(code, "body"), "Code 4711") << "the row keeps the code until it is final";
  EXPECT_EQ(wa_queue_list(conn(), "", 300)->back().body, kHiddenCode);
  EXPECT_EQ((*wa_message_by_id(conn(), bill))->customer_name, "Meena");
  EXPECT_EQ((*wa_message_by_id(conn(), code))->customer_name, "");
  EXPECT_EQ(*wa_message_by_id(conn(), 999), std::nullopt);

  exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000) "
       "INSERT INTO wa_messages (channel, to_phone, kind, created_at) SELECT 'linked', '9198', 'bill', i FROM n");
  EXPECT_EQ(ids("", 5000).size(), 1000u);
}

TEST_F(WaQueue, ActionsApplyOnlyInTheirStatus) {
  const int64_t pic = queued({.phone = "919800000001", .kind = "poster", .image = kPng + "iVBORw0KGgo="});
  const std::string path = col(pic, "media_path");
  ASSERT_TRUE(queue_action(conn(), pic, "cancel"));
  EXPECT_FALSE(fs::exists(path));
  // The file is gone but the row still reports a picture; a retry would have nothing to send and
  // is refused.
  EXPECT_TRUE((*wa_message_by_id(conn(), pic))->has_image);
  const auto cant = AppError::invalid("this message can't be changed now");
  EXPECT_EQ(queue_action(conn(), pic, "retry").error(), cant) << "its picture went with the cancel";
  EXPECT_EQ(col(pic, "status"), "cancelled");

  const int64_t bill = queued({.phone = "919800000002", .kind = "bill"});
  set_row(bill, "status = 'cancelled', attempts = 2, last_error = 'x', not_before = 5");
  ASSERT_TRUE(queue_action(conn(), bill, "retry"));
  // Reads as queued, 2, an empty error and 0: a retry clears the error and the wait but keeps the
  // attempts already made.
  EXPECT_EQ(col(bill, "status || attempts || last_error || not_before"), "queued20");

  set_row(bill, "not_before = " + std::to_string(kQueueNow + 8 * 3'600'000));
  ASSERT_TRUE(queue_action(conn(), bill, "now"));
  EXPECT_EQ(col(bill, "urgent || '|' || not_before"), "1|0");

  const int64_t code = queued({.phone = "919800000003", .kind = "otp", .body = "Code 4711"});
  ASSERT_TRUE(queue_action(conn(), code, "now"));
  // Setting 1 here, as for the bill, would put the code behind other codes, so the higher urgency
  // is kept.
  EXPECT_EQ(col(code, "urgent"), "2");
  ASSERT_TRUE(set_message_status(conn(), code, "failed", "not delivered", "", 0));
  EXPECT_EQ(queue_action(conn(), code, "retry").error(), cant) << "its code is gone";

  // Once a message is on its way or sent, none of the three actions applies, and the error is the
  // same as for an id that doesn't exist.
  for (const char* status : {"sending", "sent"}) {
    set_row(bill, std::string("status = '") + status + "'");
    for (const char* action : {"cancel", "now", "retry"})
      EXPECT_EQ(queue_action(conn(), bill, action).error(), cant) << status << " " << action;
  }
  EXPECT_EQ(queue_action(conn(), 999, "cancel").error(), cant);
  // The bill is sent by now, so an unknown action is reported as such and not as a wrong status.
  EXPECT_EQ(queue_action(conn(), bill, "Retry").error(), AppError::invalid("unknown action"));
}

TEST_F(WaQueue, OptOutSkipsQueuedMessagesButTests) {
  const int64_t test = queued({.phone = "919800000001", .kind = "test"});
  const int64_t bill = queued({.phone = "919800000001", .kind = "bill"});
  const int64_t code = queued({.phone = "919800000001", .kind = "otp", .body = "Code 4711"});
  const int64_t other = queued({.phone = "919800000002", .kind = "bill"});
  // An opt-out also reaches what is already queued for the number. Even the code is skipped and
  // wiped, although a new code would still be accepted for an opted-out number.
  ASSERT_TRUE(set_optout(conn(), "919800000001", true, "replied STOP on WhatsApp"));
  EXPECT_EQ(col(test, "status"), "queued");
  EXPECT_EQ(col(bill, "status || '|' || last_error"), "skipped|customer asked not to get messages");
  EXPECT_EQ(col(code, "status || '|' || body"), "skipped|" + std::string(kHiddenCode));
  EXPECT_EQ(col(other, "status"), "queued");
  EXPECT_TRUE(*is_opted_out(conn(), "919800000001"));
  EXPECT_FALSE(*is_opted_out(conn(), "9800000001")) << "compared exactly";

  now += 1000;
  ASSERT_TRUE(set_optout(conn(), "919800000001", true, "stopped by the shop"));
  // The second opt-out replaces the first: one row, with the new time and reason.
  EXPECT_EQ(text("SELECT count(*) || at || reason FROM wa_optout"), "1" + std::to_string(now) + "stopped by the shop");
  ASSERT_TRUE(set_optout(conn(), "919800000001", false, ""));
  EXPECT_EQ(count("SELECT count(*) FROM wa_optout"), 0);
  // Lifting the opt-out doesn't bring back what it skipped.
  EXPECT_EQ(col(bill, "status"), "skipped");
}

TEST_F(WaQueue, QueueStats) {
  constexpr int64_t kOffset = 19'800'000;
  auto s = queue_stats(conn(), "linked", 40, now, kOffset);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->queued + s->failed + s->sent_today + s->next_at, 0);
  EXPECT_EQ(s->daily_limit, 40);

  const int64_t a = queued({.phone = "919800000001", .kind = "bill"});
  const int64_t b = queued({.phone = "919800000002", .kind = "bill"}, "cloud");
  // next_at looks across channels: it is 0 while the first bill is due at 0, and this row's 500
  // once that bill moves to 900. The sends of today, in contrast, leave the cloud's out.
  set_row(b, "not_before = 500");
  set_row(queued({.phone = "919800000003", .kind = "bill"}), "status = 'sending'");
  set_row(queued({.phone = "919800000004", .kind = "bill"}), "status = 'sent', sent_at = " + std::to_string(now));
  set_row(queued({.phone = "919800000005", .kind = "bill"}, "cloud"), "status = 'sent', sent_at = " + std::to_string(now));
  set_row(queued({.phone = "919800000006", .kind = "bill"}), "status = 'failed'");
  // Made 8 days ago, too old to be counted, so failed stays at 1.
  set_row(queued({.phone = "919800000007", .kind = "bill"}), "status = 'failed', created_at = " + std::to_string(now - 8 * 86'400'000LL));
  s = queue_stats(conn(), "linked", 25, now, kOffset);
  EXPECT_EQ(s->queued, 2);
  EXPECT_EQ(s->failed, 1);
  EXPECT_EQ(s->sent_today, 1);
  EXPECT_EQ(s->next_at, 0) << "the earliest is due at once";
  set_row(a, "not_before = 900");
  EXPECT_EQ(queue_stats(conn(), "linked", 25, now, kOffset)->next_at, 500);
}

// The reads of a worker step go through the queue's indexes, never a scan
// of the table: read from the statements the step itself prepared.
TEST_F(WaQueue, AWorkerStepReadsThroughIndexes) {
  queued({.phone = "919800000001", .kind = "bill"});
  // Both reads have to run first, since the loop below finds just those statements that have been
  // prepared.
  ASSERT_TRUE(next_queued_message(conn(), "linked", now));
  ASSERT_TRUE(send_counts(conn(), "linked", "919800000001", now, 0, 0));
  std::set<std::string> indexes;
  int plans = 0;
  for (sqlite3_stmt* s = sqlite3_next_stmt(conn(), nullptr); s; s = sqlite3_next_stmt(conn(), s)) {
    const std::string sql = sqlite3_sql(s);
    // Passes over writes and the EXPLAIN statements made here. Another SELECT on wa_messages left
    // prepared would upset the count of 5.
    if (!sql.starts_with("SELECT") || sql.find("FROM wa_messages") == std::string::npos) continue;
    ++plans;
    auto plan = Stmt::prepare(conn(), "EXPLAIN QUERY PLAN " + sql);
    ASSERT_TRUE(plan);
    while (*plan->step()) {
      const std::string detail = plan->col_text(3);
      // SQLite's plan text starts with SCAN when it walks a whole table or index, and with SEARCH
      // when it seeks.
      EXPECT_FALSE(detail.starts_with("SCAN")) << sql << "\n" << detail;
      // The name begins 6 characters on, after INDEX and its space, and ends before the next
      // space.
      if (auto at = detail.find("INDEX idx_"); at != std::string::npos)
        indexes.insert(detail.substr(at + 6, detail.find(' ', at + 6) - at - 6));
    }
  }
  EXPECT_EQ(plans, 5);
  EXPECT_EQ(indexes, (std::set<std::string>{"idx_wa_next", "idx_wa_phone", "idx_wa_sent"}));
}

}  // namespace
}  // namespace tv
