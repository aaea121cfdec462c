// The support side: crash-log lines, the support report's lists and their
// clearing, what waits for upload, and the local records.
#include <gtest/gtest.h>

#include <fstream>

#include "app/problems.h"
#include "base/text.h"
#include "cloud/identity.h"
#include "cloud/stock_watermark.h"
#include "command/crash_log.h"
#include "reports_fixture.h"
#include "support/bill_draft.h"

namespace tv {
namespace {

using ipc::json;

// The first two tabs split the line into a number, a version and a text, so later tabs stay in the
// text. The number may carry a sign, and the version and text may be empty.
TEST(CrashLines, Parse) {
  EXPECT_EQ(parse_crash_line("12\tv1\tboom"), (CrashLine{12, "v1", "boom"}));
  EXPECT_EQ(parse_crash_line("-3\t\t"), (CrashLine{-3, "", ""}));
  EXPECT_EQ(parse_crash_line("+7\tv\ta\tb\tc"), (CrashLine{7, "v", "a\tb\tc"})) << "four tabs keep the rest";
  // The entries break one rule or another: fewer than two tabs, a first part that is empty or has
  // other characters after its digits, and twenty digits, which overflow a 64-bit integer.
  for (const char* bad : {"", "12\tv1", "12", "2024-03-05\tv\tx", "1x\tv\tx", "\tv\tx", "99999999999999999999\tv\tx"})
    EXPECT_FALSE(parse_crash_line(bad)) << bad;
  EXPECT_EQ(parse_crash_line("1\tv\t" + std::string(1'000, 'a'))->text.size(), 400u);
  std::string hindi;
  // The letter takes three bytes in UTF-8, so the text is 1,500 bytes long. A limit of 400 bytes
  // would leave 133 letters and a broken one.
  for (int i = 0; i < 500; ++i) hindi += "\u0915";
  EXPECT_EQ(char_count(parse_crash_line("1\tv\t" + hindi)->text), 400u) << "characters, not bytes";
}

class SupportTest : public test::ReportTest {
 protected:
  // Opening the stream truncates the file, so a second call replaces the log instead of adding to
  // it. Binary mode keeps the carriage returns and odd bytes that the tests write.
  void crash_log(const std::string& text) {
    std::ofstream f(t.dir / "crash.log", std::ios::binary);
    f << text;
  }
  json problems() { return test::ok_body(call("support_problems")); }
  test::TempDir logs;
  // Points the crash log into the test database's folder for as long as the fixture lives, so the
  // commands read and delete the same file that crash_log() writes.
  CrashLogRedirect redirect{t.dir.path()};
};

TEST_F(SupportTest, TheLastFiveCrashesAndTheLog) {
  EXPECT_EQ(call("support_problems").json, R"({"crashes":[],"problems":[]})");
  std::string text;
  // Each of the seven crash lines ends in a carriage return and is followed by a line without
  // tabs. The report must drop the return, skip the junk and keep the newest five in file order, 3
  // to 7.
  for (int i = 1; i <= 7; ++i) text += std::to_string(i) + "\tv\tline " + std::to_string(i) + "\r\njunk\n";
  crash_log(text.substr(0, text.size() - 1));  // the last line without its line feed still counts
  set("support_errors", R"([{"at":5,"text":"printer off"}])");
  EXPECT_EQ(problems(), json::parse(R"({"crashes":[[3,"v","line 3"],[4,"v","line 4"],[5,"v","line 5"],
      [6,"v","line 6"],[7,"v","line 7"]],"problems":[{"at":5,"text":"printer off"}]})"));
  // The byte 0xFF cannot occur in UTF-8. The report still succeeds and answers with an empty list.
  crash_log("1\tv\t\xff\n");
  EXPECT_EQ(problems()["crashes"], json::array()) << "not UTF-8";
}

TEST_F(SupportTest, ClearingIsTheOwnersAlone) {
  crash_log("1\tv\tx\n");
  set("support_errors", R"([{"at":5,"text":"a"}])");
  // The manager's preset is refused as well as the cashier's. Both logs are looked at after each
  // refusal, because the right must be checked before either delete.
  for (const Perms& p : {perms_preset_manager(), perms_preset_cashier()}) {
    act_as(p);
    EXPECT_EQ(test::error_message(call("clear_problems")), "not allowed for you: shop settings. Ask the owner");
    EXPECT_TRUE(fs::exists(t.dir / "crash.log"));
    EXPECT_TRUE(setting("support_errors"));
  }
  act_as(perms_preset_owner());
  EXPECT_EQ(test::ok_body(call("clear_problems")), nullptr);
  EXPECT_FALSE(fs::exists(t.dir / "crash.log"));
  EXPECT_FALSE(setting("support_errors"));
  EXPECT_EQ(test::ok_body(call("clear_problems")), nullptr) << "both absent";
}

// The right and the delete share one take of the lock: a lock left
// unusable, as a failed holder would leave it, keeps both logs.
TEST_F(SupportTest, ABusyLockKeepsBothLogs) {
  crash_log("1\tv\tx\n");
  set("support_errors", "[]");
  {
    // The scope ends before the command is called, so the refusal comes from the flag and not from
    // a mutex this thread still holds.
    std::lock_guard lk(t.db->mutex);
    t.db->poisoned = true;
  }
  const Reply r = call("clear_problems");
  EXPECT_EQ(test::error_message(r), "database is busy, try again");
  EXPECT_TRUE(fs::exists(t.dir / "crash.log"));
  EXPECT_EQ(setting("support_errors"), "[]");
  std::lock_guard lk(t.db->mutex);
  t.db->poisoned = false;
}

TEST_F(SupportTest, AFailedDeleteKeepsTheCrashLog) {
  crash_log("1\tv\tx\n");
  set("support_errors", "[]");
  // The settings delete fails here, and the file is still there afterwards. The database part
  // therefore has to succeed before the file goes; in the other order an error would lose the
  // crash log.
  test::WriteFault fault(conn(), "settings", "DELETE");
  EXPECT_EQ(test::error_message(call("clear_problems")), "database: test fault");
  EXPECT_TRUE(fs::exists(t.dir / "crash.log"));
}

// Locking the session takes away the two support lists but not sync_status, which is asked without
// the support right.
TEST_F(SupportTest, ALockedCounterSeesNeitherList) {
  act_as(perms_preset_cashier());
  ASSERT_TRUE(session_lock(*session));
  EXPECT_EQ(test::error_message(call("support_problems")), "not allowed for you: support. Ask the owner");
  EXPECT_EQ(test::error_message(call("local_records", {{"sinceMs", 0}})), "not allowed for you: support. Ask the owner");
  EXPECT_TRUE(call("sync_status").ok) << "the header's chip reads it";
}

// ---- upload status ---------------------------------------------------------

class UploadStatus : public SupportTest {
 protected:
  json status() { return test::ok_body(call("sync_status")); }
  // Writes a queue row directly, so a test can choose its age, attempts and error. The texts are
  // pasted into the SQL and must not contain a single quote.
  void outbox(const std::string& entity, int64_t id, int64_t at, int64_t attempts = 0, const std::string& error = "") {
    exec("INSERT INTO sync_outbox (entity, entity_id, created_at, attempts, last_error) VALUES ('" + entity + "', " +
         std::to_string(id) + ", " + std::to_string(at) + ", " + std::to_string(attempts) + ", '" + error + "')");
  }
  void movement(int64_t item, const std::string& reason, int64_t at) {
    exec("INSERT INTO stock_movements (item_id, change, balance_after, reason, timestamp) VALUES (" +
         std::to_string(item) + ", 1, 1, '" + reason + "', " + std::to_string(at) + ")");
  }
};

TEST_F(UploadStatus, EmptyIsNotLoggedIn) {
  // The reply is compared as text, which also fixes the order of its keys.
  EXPECT_EQ(call("sync_status").json, R"({"blocked":"not_logged_in","waiting":[],"total":0})");
}

// Changes are found in three ways: bills and customers by their outbox rows, stock by its
// movements, and suppliers, credit notes and the owner row by is_synced = 0. The stock_event and
// credit_note outbox rows must add nothing, or those changes would count twice.
TEST_F(UploadStatus, KindsInOrderEachChangeOnce) {
  outbox("customer", 4, 300);
  outbox("bill", 1, 200, 1, "");
  outbox("bill", 1, 250, 3, "x");
  outbox("bill", 1, 260, 2, "");
  outbox("bill", 2, 270);
  outbox("stock_event", 1, 100);
  outbox("credit_note", 1, 100);
  movement(1, "MANUAL", 150);
  // A sale's movement is left out, so the stock entry has count 1 and its oldest time is the
  // manual movement's 150.
  movement(1, "SALE", 160);
  exec("INSERT INTO suppliers (name, is_synced, updated_at) VALUES ('S', 0, 40)");
  exec("INSERT INTO credit_notes (number, bill_id, amount_paise, created_at, is_synced, updated_at) "
       "VALUES ('CN1', 0, 5, 30, 0, 30)");
  exec("INSERT OR REPLACE INTO owner (id, is_synced, updated_at) VALUES (1, 0, 77)");
  set("shop_settings_dirty", "1");
  const json s = status();
  std::vector<std::string> kinds;
  for (const auto& w : s["waiting"]) kinds.push_back(w["kind"]);
  EXPECT_EQ(kinds, (std::vector<std::string>{"bill", "customer", "stock", "supplier", "cn", "shop", "settings"}));
  // Bill 1 has three outbox rows and bill 2 has one, which makes two bills. The oldest time is
  // 200, the highest attempts figure is 3, and the error shown is the one that is not empty.
  EXPECT_EQ(s["waiting"][0], json::parse(R"({"kind":"bill","count":2,"oldestMs":200,"attempts":3,"lastError":"x"})"));
  EXPECT_EQ(s["waiting"][2], json::parse(R"({"kind":"stock","count":1,"oldestMs":150,"attempts":0,"lastError":""})"));
  EXPECT_EQ(s["waiting"][5]["oldestMs"], 77);
  // Two bills and one each of the six other kinds make 8.
  EXPECT_EQ(s["total"], 8);
  // Just the exact text "1" marks the settings as changed; with these values their entry goes and
  // the total falls to 7.
  for (const char* v : {"0", "true", "11"}) {
    set("shop_settings_dirty", v);
    EXPECT_EQ(status()["total"], 7) << v;
  }
}

// A sale's own stock goes with its bill; a change by hand is a stock event.
TEST_F(UploadStatus, ASavedBillAndStockChangesCountOnce) {
  const int64_t a = item({.name = "Tea", .price_paise = 100, .stock = 10, .track = true});
  const int64_t b = item({.name = "Salt", .price_paise = 50, .stock = 10, .track = true});
  ASSERT_TRUE(call("save_bill", {{"draft", test::bill_draft({test::bill_line(a, "Tea", 100, 1, 100),
                                                              test::bill_line(b, "Salt", 50, 2, 100)})}}).ok);
  for (int64_t id : {a, b})
    ASSERT_TRUE(call("adjust_stock", {{"change", {{"productId", id}, {"mode", "ADD"}, {"qty", 1}, {"note", ""}}}}).ok);
  // Each adjustment leaves both a stock_event row and a movement. Counting both would give 4 for
  // stock, so the total of 3 is one bill and two adjustments.
  ASSERT_EQ(count("SELECT count(*) FROM sync_outbox WHERE entity = 'stock_event'"), 2);
  std::map<std::string, int64_t> counts;
  const json s = status();
  for (const auto& w : s["waiting"]) counts[w["kind"].get<std::string>()] = w["count"].get<int64_t>();
  EXPECT_EQ(s["total"], 3) << "each change once";
  EXPECT_EQ(counts["bill"], 1);
  EXPECT_EQ(counts["stock"], 2);
  EXPECT_FALSE(counts.contains("stock_event"));
}

// The settings are put right one at a time, so the answers show the order of the checks: account,
// finished download for that same account, install id. The device code comes on top, since
// push_identity() already answers "" at a point where none is set.
TEST_F(UploadStatus, BlockedReasons) {
  EXPECT_EQ(*push_identity(conn(), ""), "not_logged_in");
  set("account_uid", "u1");
  EXPECT_EQ(*push_identity(conn(), "u2"), "not_logged_in");
  EXPECT_EQ(*push_identity(conn(), "u1"), "first_download");
  set("restore_state", "done");
  set("restore_uid", "u2");
  EXPECT_EQ(*push_identity(conn(), "u1"), "first_download");
  set("restore_uid", "u1");
  set("install_id", "");
  EXPECT_EQ(*push_identity(conn(), "u1"), "no_install_id");
  set("install_id", "abc");
  EXPECT_EQ(*push_identity(conn(), "u1"), "");
  // The upload's own refusal is the reason while the PC has no device code.
  for (const char* code : {"", "c2", "M1234567"}) {
    set("device_code", code);
    EXPECT_EQ(status()["blocked"], kNoDeviceCode) << code;
    EXPECT_EQ(test::error_message(call("push_prepare", {{"uid", "u1"}, {"limit", 10}})), kNoDeviceCode) << code;
  }
  set("device_code", "C2");
  EXPECT_EQ(status()["blocked"], "");
}

TEST_F(UploadStatus, TheStockWatermark) {
  movement(1, "MANUAL", 100);
  movement(1, "RESTOCK", 200);
  movement(1, "REMOTE", 300);
  movement(9, "MANUAL", 400);  // an item row that is gone still counts
  // With nothing stored and no restore time, the first call settles on 0 and writes it down.
  EXPECT_EQ(*stock_watermark(conn()), 0);
  EXPECT_EQ(setting("push_stock_after"), "0");
  // The REMOTE movement is not pending, which leaves three of the four.
  EXPECT_EQ(stock_events_pending(conn())->count, 3);
  set("push_stock_after", "abc");
  set("restore_at", "250");
  // A stored value that is not a number is worked out again from the restore time. The last
  // movement up to 250 has id 2, so of the later two just the manual one at 400 is pending.
  EXPECT_EQ(*stock_watermark(conn()), 2);
  const auto pending = *stock_events_pending(conn());
  EXPECT_EQ(pending.count, 1);
  EXPECT_EQ(pending.earliest_ms, 400);
  set("restore_at", "50");
  // A restore time of 50 lies before the first movement and would give 0 if the mark were worked
  // out again.
  EXPECT_EQ(*stock_watermark(conn()), 2) << "once stored, it stays";
}

TEST_F(UploadStatus, LocalRecords) {
  bill({.timestamp = 1'000, .total_paise = 500});
  bill({.timestamp = 1'000, .total_paise = 300, .deleted = true});
  bill({.timestamp = 1'000, .kind = "return", .total_paise = -100});
  exec("UPDATE bills SET cloud_id = 'bill_D1_1' WHERE id = 1");
  exec("INSERT INTO udhaar_transactions (customer_id, type, amount_paise, timestamp) VALUES (1, 'TAKE', 70, 1000), "
       "(1, 'GIVE', 20, 1000)");
  // The start time is inclusive: records at exactly 1,000 are listed, and 1,001 finds none. The
  // return is left out, the deleted bill is listed with its flag, and a record without a cloud id
  // gets an empty one.
  EXPECT_EQ(test::ok_body(call("local_records", {{"sinceMs", 1'000}})), json::parse(R"({"bills":[
      {"cloudId":"bill_D1_1","paise":500,"deleted":false,"kind":""},{"cloudId":"","paise":300,"deleted":true,"kind":""}],
      "entries":[{"cloudId":"","paise":70,"deleted":false,"kind":"TAKE"},{"cloudId":"","paise":20,"deleted":false,"kind":"GIVE"}]})"));
  EXPECT_EQ(call("local_records", {{"sinceMs", 1'001}}).json, R"({"bills":[],"entries":[]})");
}

}  // namespace
}  // namespace tv
