/*
 * Writes audit rows through audit_write, each in a transaction the fixture commits, and reads them
 * back newest first through audit_log_page or the `audit_log` command. The tests pin what a row
 * looks like when answered, how limit and offset are bounded, and that an insert the database
 * refuses comes back to the caller as an error.
 */
#include <gtest/gtest.h>

#include "db/audit.h"
#include "users/users.h"
#include "support.h"

namespace tv {
namespace {

using ipc::json;

class AuditTest : public test::CommandTest {
 protected:
  // A failed read is recorded but does not stop the test, and yields an empty page; check the size
  // before indexing into the result.
  std::vector<AuditEntry> page(int64_t limit, int64_t offset) {
    auto r = audit_log_page(t.conn(), limit, offset);
    EXPECT_TRUE(r) << (r ? "" : r.error().message());
    return r ? *r : std::vector<AuditEntry>{};
  }
  // ASSERT leaves only this helper, so the calling test runs on after a failed write.
  void write(const AuditRow& row) {
    auto tx = Tx::begin(t.conn());
    ASSERT_TRUE(tx);
    ASSERT_TRUE(audit_write(*tx, row));
    ASSERT_TRUE(tx->commit());
  }
};

TEST_F(AuditTest, RowsAndTheirNames) {
  ASSERT_TRUE(exec_batch(t.conn(), "INSERT INTO counter_users (id, name, role, pin_hash, pin_salt, is_active, created_at) "
                                   "VALUES (3, 'Ravi', 'cashier', '', '', 0, 0)"));
  ASSERT_TRUE(setting_set(t.conn(), setting_key::kInstallId, "0a1b2c3d4e5f6071"));
  write({.action = "drawer.open", .entity = "drawer"});
  write({.action = "bill.create", .entity = "bill", .entity_id = 3, .detail_json = R"({"total":100})", .device = true});
  write({.action = "user.pin_wrong", .entity = "counter_user", .entity_id = 3});
  write({.action = "user.pin_wrong", .entity = "counter_user", .entity_id = 99});

  auto rows = page(50, 0);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].entity_id, 99);
  EXPECT_EQ(rows[0].user, "");  // never existed
  EXPECT_EQ(rows[1].user, "Ravi");  // inactive users keep their name
  EXPECT_EQ(rows[2].action, "bill.create");
  EXPECT_EQ(rows[2].user, "");  // names only for "user." actions
  // An entity id that was not given is answered as null, and a missing detail as "{}".
  EXPECT_EQ(ipc::ojson(rows[3]).dump(),
            R"({"id":1,"timestamp":)" + std::to_string(rows[3].timestamp) +
                R"(,"action":"drawer.open","entity":"drawer","entityId":null,"detail":"{}","user":""})");
  EXPECT_GT(rows[3].timestamp, 0);
  EXPECT_EQ(*query_int(t.conn(), "SELECT COUNT(*) FROM audit_log WHERE device_id = '0a1b2c3d4e5f6071' AND "
                                 "action = 'bill.create'"),
            1);
  // Ravi's row counts here too: its stored user column is blank, so the name in the page is found
  // at read time.
  EXPECT_EQ(*query_int(t.conn(), "SELECT COUNT(*) FROM audit_log WHERE device_id = '' AND user = ''"), 3);
}

TEST_F(AuditTest, Paging) {
  for (int i = 0; i < 501; ++i) write({.action = "item.stock", .entity = "item", .entity_id = i});
  // The limit is held to 1..500 and a negative offset counts as 0. With ids 1 to 501, offset 3
  // skips 501, 500 and 499, and offset 496 leaves five rows.
  EXPECT_EQ(page(0, 0).size(), 1u);
  EXPECT_EQ(page(-9, 0).size(), 1u);
  EXPECT_EQ(page(1000, 0).size(), 500u);
  EXPECT_EQ(page(1, -5).front().id, 501);
  EXPECT_EQ(page(1, 3).front().id, 498);
  EXPECT_EQ(page(50, 496).size(), 5u);
  EXPECT_TRUE(page(50, 501).empty());

  auto r = h.call("audit_log", {{"limit", 2}, {"offset", 0}});
  ASSERT_TRUE(r.ok) << r.json;
  EXPECT_EQ(test::body(r).size(), 2u);
  EXPECT_EQ(test::body(r)[0]["id"], 501);
  auto bad = h.call("audit_log", {{"limit", 2.5}, {"offset", 0}});
  EXPECT_EQ(test::body(bad), json("invalid args `limit` for command `audit_log`: invalid type: floating point `2.5`, "
                                  "expected i64"));
}

TEST_F(AuditTest, AFailedWriteFailsTheCaller) {
  ASSERT_TRUE(exec_batch(t.conn(), "CREATE TEMP TRIGGER no_audit BEFORE INSERT ON audit_log "
                                   "BEGIN SELECT RAISE(ABORT, 'read-only'); END"));
  auto tx = Tx::begin(t.conn());
  ASSERT_TRUE(tx);
  auto st = audit_write(*tx, {.action = "drawer.open", .entity = "drawer"});
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "database: read-only");
}

}  // namespace
}  // namespace tv
