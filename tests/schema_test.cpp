// The schema as a whole: what each migration leaves behind, the seeds, the
// triggers, and a dump of sqlite_master that makes any change visible.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "db/migrations.h"
#include "platform/clock.h"
#include "support.h"

namespace tv {
namespace {

using test::TempDir;

// A keyed connection that runs no migration, to build a file at an older
// version. The key text is the raw-key form open_db uses.
sqlite3* open_unmigrated(const fs::path& path, const DbKey& key) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string hex;
  // Each byte becomes two hex digits, high half first, so 0xA3 gives A3.
  for (uint8_t b : key) {
    hex += kHex[b >> 4];
    hex += kHex[b & 15];
  }
  sqlite3* conn = nullptr;
  EXPECT_EQ(sqlite3_open(path.c_str(), &conn), SQLITE_OK);
  EXPECT_TRUE(exec_batch(conn, ("PRAGMA key = 'x''" + hex + "'''").c_str()));
  // The caller owns the connection and closes it before open_db opens the same file.
  return conn;
}

std::vector<std::string_view> first(size_t n) {
  // Only the views are copied, not the SQL. first(14) holds migrations 1 to 14, so running it
  // stops the file at version 14; n must not be above the size of MIGRATIONS.
  return {MIGRATIONS.begin(), MIGRATIONS.begin() + n};
}

void exec(sqlite3* conn, const std::string& sql) {
  auto st = exec_batch(conn, sql.c_str());
  // An assertion in a helper leaves only the helper, so the test goes on after a failed statement
  // and later checks may fail because of it.
  ASSERT_TRUE(st) << sql << ": " << st.error().message();
}

int64_t num(sqlite3* conn, const std::string& sql) {
  auto r = query_int(conn, sql);
  EXPECT_TRUE(r) << sql << ": " << r.error().message();
  // -1 stands for a failed query, a value no count here gives, so the caller's comparison fails
  // too instead of reading an empty result.
  return r ? *r : -1;
}

std::string text(sqlite3* conn, const std::string& sql) {
  auto s = Stmt::prepare(conn, sql);
  EXPECT_TRUE(s) << sql;
  if (!s) return "<error>";
  auto row = s->step();
  EXPECT_TRUE(row && *row) << sql;
  return row && *row ? s->col_text(0) : "<no row>";
}

std::string setting(sqlite3* conn, const char* key) {
  auto v = setting_get(conn, key);
  EXPECT_TRUE(v);
  return v && *v ? **v : "<missing>";
}

bool has_column(sqlite3* conn, const std::string& table, const std::string& column) {
  return num(conn, "SELECT count(*) FROM pragma_table_info('" + table + "') WHERE name = '" + column + "'") == 1;
}

bool has_object(sqlite3* conn, const std::string& name) {
  return num(conn, "SELECT count(*) FROM sqlite_master WHERE name = '" + name + "'") == 1;
}

// A time stamped by the schema: SQLite's whole seconds times 1000.
void expect_trigger_time(const std::string& text, int64_t before_ms, int64_t after_ms) {
  int64_t t = std::stoll(text);
  EXPECT_EQ(t % 1000, 0) << text;
  // The lower bound is cut to a whole second because the stamp is: with before at 5900 and a write
  // at 5950 the stamp is 5000, which is below 5900 but right.
  EXPECT_GE(t, before_ms / 1000 * 1000);
  EXPECT_LE(t, after_ms);
}

std::string schema_dump(sqlite3* conn) {
  std::ostringstream out;
  out << "-- user_version " << num(conn, "PRAGMA user_version") << "\n\n";
  // A fixed order makes the text the same on each run of the same migrations, so it can be
  // compared byte for byte.
  auto s = Stmt::prepare(conn, "SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY rowid");
  EXPECT_TRUE(s);
  while (*s->step()) {
    // Indexes SQLite makes by itself for UNIQUE and PRIMARY KEY have no SQL text; a comment line
    // keeps them in the dump.
    if (s->col_null(3)) {
      out << "-- " << s->col_text(0) << " " << s->col_text(1) << " on " << s->col_text(2) << "\n\n";
    } else {
      out << s->col_text(3) << ";\n\n";
    }
  }
  return out.str();
}

TEST(Schema, MatchesCheckedInDump) {
  test::TestDb t;
  const std::string dump = schema_dump(t.conn());
  const fs::path expected_path = fs::path(TAVRELON_SOURCE_DIR) / "tests" / "data" / "schema.sql";
  // With the variable set the file is written first and then read back, so this run passes
  // whatever changed; the diff of schema.sql is then the only check.
  if (std::getenv("TAVRELON_WRITE_SCHEMA_DUMP")) {
    std::ofstream(expected_path, std::ios::binary) << dump;
  }
  std::ifstream in(expected_path, std::ios::binary);
  ASSERT_TRUE(in) << expected_path;
  std::stringstream expected;
  expected << in.rdbuf();
  EXPECT_EQ(dump, expected.str())
      << "the created schema differs from tests/data/schema.sql; if the change is meant, "
         "rerun with TAVRELON_WRITE_SCHEMA_DUMP=1 and review the diff";
}

TEST(Schema, NewFileEndsAtTheLastVersionWithSeeds) {
  test::TestDb t;
  sqlite3* c = t.conn();
  EXPECT_EQ(*schema_version(c), kSchemaVersion);

  auto tiers = *Stmt::prepare(c, "SELECT id, name, min_spend_paise, multiplier, perks, color FROM loyalty_tiers ORDER BY id");
  struct Tier { int64_t id; const char* name; int64_t min; double mult; const char* color; };
  for (const Tier& want : {Tier{1, "Silver", 0, 1.0, "silver"}, Tier{2, "Gold", 1500000, 1.25, "gold"},
                           Tier{3, "Platinum", 4000000, 1.5, "platinum"}}) {
    ASSERT_TRUE(*tiers.step());
    EXPECT_EQ(tiers.col_int(0), want.id);
    EXPECT_EQ(tiers.col_text(1), want.name);
    EXPECT_EQ(tiers.col_int(2), want.min);
    EXPECT_EQ(tiers.col_double(3), want.mult);
    EXPECT_EQ(tiers.col_text(4), "");
    EXPECT_EQ(tiers.col_text(5), want.color);
  }
  EXPECT_FALSE(*tiers.step());

  // The three loyalty values are the only settings a new file has, so a migration that seeds
  // another one has to change this count.
  EXPECT_EQ(num(c, "SELECT count(*) FROM settings"), 3);
  EXPECT_EQ(setting(c, "loyalty.cfg_rev"), "0");
  EXPECT_EQ(setting(c, "loyalty.cfg_synced"), "0");
  EXPECT_EQ(setting(c, "loyalty.cfg_at"), "0");
  // The empty tables also show that seeding the tiers queued no member and left no tombstone.
  for (const char* table : {"loyalty_txns", "loyalty_members", "loyalty_offers", "coupons", "coupon_uses",
                            "loyalty_tombstones", "loyalty_points_dirty"}) {
    EXPECT_EQ(num(c, std::string("SELECT count(*) FROM ") + table), 0) << table;
  }
}

// Builds a file in steps, with rows that later migrations must carry over,
// then opens it as the program does.
TEST(Schema, OlderFileIsUpgradedWithItsRows) {
  TempDir dir;
  const auto path = dir / "tavrelon.db";
  const auto key = test::test_key();
  sqlite3* c = open_unmigrated(path, key);

  auto to2 = first(2);
  ASSERT_TRUE(run_migrations(c, to2));
  // Paid 4200 differs from the total 5000, so the later check can tell which of the two became the
  // loyalty spend.
  exec(c, "INSERT INTO bills (id, timestamp, subtotal_paise, total_paise, amount_paid_paise, payment_mode) "
          "VALUES (1, 1000, 5000, 5000, 4200, 'CASH');"
          "INSERT INTO bill_items (bill_id, item_name, price_paise, qty, total_paise) VALUES (1, 'Tea', 5000, 1, 5000);");

  auto to14 = first(14);
  ASSERT_TRUE(run_migrations(c, to14));
  // One earned row with a bill, one whose bill 99 does not exist and one of another kind that does
  // have a bill: the three cases whose spend is checked below as 4200, 0 and 0.
  exec(c, "INSERT INTO loyalty_txns (customer_id, bill_id, points, at, note) VALUES"
          " (1, 1, 42, 1000, 'earned'), (1, 99, 5, 1000, 'earned'), (1, 1, 10, 1000, 'birthday');"
          "INSERT INTO settings (key, value) VALUES ('loyalty.json', '{}');");

  // The clock is read on both sides of migrations 15 to 20, since the revision made for
  // loyalty.json is stamped while they run.
  const int64_t before = platform::now_ms();
  auto to20 = first(20);
  ASSERT_TRUE(run_migrations(c, to20));
  const int64_t after = platform::now_ms();
  // Members from before the points triggers: only those 'in' are queued.
  exec(c, "INSERT INTO loyalty_members (customer_id, status) VALUES (1, 'in'), (2, 'out');"
          "INSERT INTO bills (id, timestamp, subtotal_paise, total_paise, payment_mode, credit_paise, is_deleted) "
          "VALUES (2, 2000, 700, 700, 'UPI', 5, 1), (3, 86400005, 300, 300, 'UPI', 100, 0);"
          "INSERT INTO customers (id, name, cloud_id) VALUES (1, 'Asha', NULL), (2, 'Ravi', 'customer_C2_2');");
  sqlite3_close(c);

  auto opened = open_db(path, key);
  ASSERT_TRUE(opened) << opened.error().message();
  c = *opened;
  EXPECT_EQ(*schema_version(c), kSchemaVersion);

  // Only bill 1 meets this, as bills 2 and 3 were inserted with a credit; the row from version 2
  // got the defaults of the columns added later. Bill 3, at 86400005 ms, is 5 ms into day 1 of the
  // totals checked below.
  EXPECT_EQ(num(c, "SELECT count(*) FROM bills WHERE kind = 'sale' AND return_of IS NULL AND credit_paise = 0"), 1);
  EXPECT_EQ(num(c, "SELECT count(*) FROM bill_items WHERE returned_item_id IS NULL AND rate_paise = 0"), 1);
  // The day totals start from the bills already there, the deleted left out.
  EXPECT_EQ(text(c, "SELECT group_concat(day || ':' || payment_mode || ':' || bills || ':' || total_paise || ':' || "
                    "credit_paise || ':' || credit_note_paise, ' ') FROM bill_day_totals"),
            "0:CASH:1:5000:0:0 1:UPI:1:300:100:100");

  // Earned rows take their bill's paid amount, 0 without a bill; other kinds 0.
  EXPECT_EQ(text(c, "SELECT group_concat(spend_paise, ',') FROM (SELECT spend_paise FROM loyalty_txns ORDER BY id)"),
            "4200,0,0");
  // Old rows come out as changed and never uploaded: rev 1 against synced_rev 0, with no cloud id
  // yet.
  EXPECT_EQ(num(c, "SELECT count(*) FROM loyalty_txns WHERE rev = 1 AND synced_rev = 0 AND cloud_id IS NULL"), 3);

  // The seed tiers of 15 predate the tier triggers: only loyalty.json counts.
  EXPECT_EQ(num(c, "SELECT count(*) FROM loyalty_tiers"), 3);
  EXPECT_EQ(setting(c, "loyalty.cfg_rev"), "1");
  EXPECT_EQ(setting(c, "loyalty.cfg_synced"), "0");
  expect_trigger_time(setting(c, "loyalty.cfg_at"), before, after);

  EXPECT_EQ(text(c, "SELECT group_concat(customer_id || ':' || n) FROM loyalty_points_dirty"), "1:1");
  // A customer never uploaded sends its whole profile first; one from the cloud does not.
  EXPECT_EQ(text(c, "SELECT group_concat(id || ':' || profile_dirty) FROM (SELECT * FROM customers ORDER BY id)"),
            "1:1,2:0");
  sqlite3_close_v2(c);
}

// Khata payments from before the mode had a column of its own keep the mode
// their note was written with; a bill's entry, a debt and a note typed to
// look like one keep none.
TEST(Schema, OldKhataPaymentsTakeTheModeOfTheirNote) {
  TempDir dir;
  const auto path = dir / "tavrelon.db";
  sqlite3* c = open_unmigrated(path, test::test_key());
  auto to40 = first(40);
  ASSERT_TRUE(run_migrations(c, to40));
  // Rows 1 to 3 end in a mode in brackets. Row 2 also has a lower-case type and a bill id of 0,
  // which counts as no bill. Row 5 has a real bill, row 6 is a debt, and rows 4 and 7 have no
  // bracketed mode.
  exec(c, "INSERT INTO udhaar_transactions (id, customer_id, amount_paise, type, timestamp, note, bill_id) VALUES "
          "(1, 1, 100, 'GIVE', 1, 'Payment received (UPI)', NULL), (2, 1, 100, 'give', 1, 'advance (Other)', 0), "
          "(3, 1, 100, 'GIVE', 1, 'Payment received (Cash)', NULL), (4, 1, 100, 'GIVE', 1, 'Payment received', NULL), "
          "(5, 1, 100, 'GIVE', 1, 'Previous due (UPI)', 7), (6, 1, 100, 'TAKE', 1, 'sugar (UPI)', NULL), "
          "(7, 1, 100, 'GIVE', 1, 'by UPI', NULL)");
  sqlite3_close(c);

  auto opened = open_db(path, test::test_key());
  ASSERT_TRUE(opened) << opened.error().message();
  // The words in brackets are stored in capitals, so Other becomes OTHER. The rows that take no
  // mode hold an empty text; with NULL they would drop out of this list.
  EXPECT_EQ(text(*opened, "SELECT group_concat(id || ':' || mode, ' ') FROM "
                          "(SELECT id, mode FROM udhaar_transactions ORDER BY id)"),
            "1:UPI 2:OTHER 3:CASH 4: 5: 6: 7:");
  sqlite3_close_v2(*opened);
}

TEST(Schema, FailureInsideMigration20LeavesVersion19) {
  TempDir dir;
  const auto path = dir / "tavrelon.db";
  sqlite3* c = open_unmigrated(path, test::test_key());
  // The failing statement comes last, after 20's own changes have run.
  const std::string broken = std::string(MIGRATIONS[19]) + "\nINSERT INTO no_such_table VALUES (1);";
  // Migration 20 is at index 19. The list holds views, so broken has to live as long as the list
  // is used.
  std::vector<std::string_view> list(MIGRATIONS.begin(), MIGRATIONS.end());
  list[19] = broken;
  auto st = run_migrations(c, list);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().kind, ErrorKind::Db);
  // A migration's changes and its version number go in together or not at all: version 19 stands,
  // automations from before is there, and none of the objects checked from 20 is.
  EXPECT_EQ(*schema_version(c), 19);
  EXPECT_TRUE(has_object(c, "automations"));
  EXPECT_FALSE(has_column(c, "automations", "reward_kind"));
  EXPECT_FALSE(has_column(c, "campaign_recipients", "ref_id"));
  EXPECT_FALSE(has_column(c, "customers", "referred_by"));
  EXPECT_FALSE(has_object(c, "feedback"));
  EXPECT_FALSE(has_object(c, "loyalty_points_dirty"));
  sqlite3_close(c);

  // With the real list the same file upgrades to the end, so the failed try left nothing that a
  // second one trips over.
  auto again = open_db(path, test::test_key());
  ASSERT_TRUE(again) << again.error().message();
  EXPECT_EQ(*schema_version(*again), kSchemaVersion);
  EXPECT_TRUE(has_object(*again, "feedback_customer"));
  EXPECT_TRUE(has_column(*again, "customers", "referred_by"));
  sqlite3_close_v2(*again);
}

TEST(Schema, LaterVersionOpensWithoutMigration) {
  TempDir dir;
  const auto path = dir / "tavrelon.db";
  sqlite3* c = open_unmigrated(path, test::test_key());
  exec(c, "PRAGMA user_version = " + std::to_string(kSchemaVersion + 1));
  sqlite3_close(c);

  auto opened = open_db(path, test::test_key());
  ASSERT_TRUE(opened) << opened.error().message();
  EXPECT_EQ(*schema_version(*opened), kSchemaVersion + 1);
  // Still no object at all, which shows that open_db ran no migration on a version above its own
  // and left the number alone.
  EXPECT_EQ(num(*opened, "SELECT count(*) FROM sqlite_master"), 0);
  sqlite3_close_v2(*opened);
}

std::string fts_ids(sqlite3* conn, const char* query) {
  // The inner query sorts before the ids are joined. With no match group_concat gives NULL, which
  // the tests read as an empty text.
  auto s = *Stmt::prepare(conn, "SELECT group_concat(rowid) FROM (SELECT rowid FROM items_fts WHERE items_fts MATCH ?1 ORDER BY rowid)");
  s.bind(1, query);
  EXPECT_TRUE(*s.step());
  return s.col_text(0);
}

void expect_fts_consistent(sqlite3* conn) {
  // With rank 1 the check compares the index with the items table itself.
  exec(conn, "INSERT INTO items_fts (items_fts, rank) VALUES ('integrity-check', 1)");
}

TEST(Schema, ItemSearchFollowsItems) {
  test::TestDb t;
  sqlite3* c = t.conn();
  // Each of the six searched columns has its own word in row 1, so the queries below can show that
  // each is indexed.
  exec(c, "INSERT INTO items (id, name, variant, aliases, barcode, sku, category) VALUES"
          " (1, 'Café Noir', '500 g', 'kaapi', '8901234', 'CN-7', 'Beverages'),"
          " (2, 'Masala Chai', '', '', '', '', 'Beverages');");
  struct Case { const char* query; const char* ids; };
  // c* finds both rows, through Café or CN-7 in the one and Chai in the other. Case and accents
  // are ignored: cafe, café and CAFE* all find Café. Without the star the whole word must match.
  for (const Case& k : {Case{"c*", "1,2"}, Case{"ca*", "1"}, Case{"caf*", "1"}, Case{"cafe", "1"}, Case{"café", "1"},
                        Case{"CAFE*", "1"}, Case{"noir", "1"}, Case{"500", "1"}, Case{"kaap*", "1"},
                        Case{"8901*", "1"}, Case{"cn*", "1"}, Case{"beverages", "1,2"}, Case{"mas*", "2"}}) {
    EXPECT_EQ(fts_ids(c, k.query), k.ids) << k.query;
  }
  expect_fts_consistent(c);

  // The old words have to leave the index as the new ones enter; a missed removal would find row 1
  // under noir.
  exec(c, "UPDATE items SET name = 'Filter Coffee', category = 'Coffee' WHERE id = 1");
  EXPECT_EQ(fts_ids(c, "caf*"), "");
  EXPECT_EQ(fts_ids(c, "fi*"), "1");
  EXPECT_EQ(fts_ids(c, "noir"), "");
  EXPECT_EQ(fts_ids(c, "beverages"), "2");
  EXPECT_EQ(fts_ids(c, "coffee"), "1");
  // A change outside the six columns leaves the index as it is.
  exec(c, "UPDATE items SET price_paise = 9900, stock = 3, is_deleted = 1 WHERE id = 1");
  // The row is marked deleted and still found: the index does not look at is_deleted, so a search
  // that must hide deleted items has to filter them.
  EXPECT_EQ(fts_ids(c, "fi*"), "1");
  expect_fts_consistent(c);

  exec(c, "DELETE FROM items WHERE id = 1");
  EXPECT_EQ(fts_ids(c, "fi*"), "");
  EXPECT_EQ(fts_ids(c, "beverages"), "2");
  expect_fts_consistent(c);
}

TEST(Schema, LoyaltyRevisionsRiseOnWatchedColumnsOnly) {
  struct Case {
    const char* table;
    const char* key;  // the row is found by it
    const char* insert;
    const char* watched;  // sets a watched column to the value it holds
    const char* unwatched;
  };
  const Case cases[] = {
      {"loyalty_txns", "id", "INSERT INTO loyalty_txns (id, customer_id, points, at) VALUES (1, 5, 10, 0)",
       "points = points", "cloud_id = 't1', bill_cloud_id = 'b1', synced_rev = 1"},
      {"loyalty_members", "customer_id", "INSERT INTO loyalty_members (customer_id) VALUES (1)",
       "birthday = birthday", "synced_rev = 1"},
      {"coupons", "id", "INSERT INTO coupons (id, code, kind) VALUES (1, 'C1', 'flat')", "active = active",
       "cloud_id = 'k1', created_at = 5, synced_rev = 1"},
      {"coupon_uses", "id",
       "INSERT INTO coupon_uses (id, coupon_id, bill_id, discount_paise, at) VALUES (1, 1, 1, 100, 0)",
       "reversed = reversed", "cloud_id = 'u1', bill_cloud_id = 'b1', synced_rev = 1"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.table);
    test::TestDb t;
    sqlite3* c = t.conn();
    const std::string table = k.table, where = std::string(" WHERE ") + k.key + " = 1";
    const std::string rev = "SELECT rev FROM " + table + where;
    exec(c, k.insert);
    EXPECT_EQ(num(c, rev), 1);
    // The value stays the same and rev still goes from 1 to 2: naming a watched column in the
    // UPDATE is enough.
    exec(c, "UPDATE " + table + " SET " + k.watched + where);
    EXPECT_EQ(num(c, rev), 2);
    // A statement that sets rev itself is left alone: 2 + 5 = 7, where one more rise would give 8.
    exec(c, "UPDATE " + table + " SET " + k.watched + ", rev = rev + 5" + where);
    EXPECT_EQ(num(c, rev), 7);
    // Neither a cloud id nor synced_rev raises rev. If writing synced_rev did, it could never
    // catch up with rev.
    exec(c, "UPDATE " + table + " SET " + k.unwatched + where);
    EXPECT_EQ(num(c, rev), 7);
  }
}

TEST(Schema, DeletedLoyaltyRowsWithCloudIdLeaveOneTombstone) {
  struct Case { const char* table; const char* insert; const char* collection; };
  const Case cases[] = {
      {"loyalty_txns", "INSERT INTO loyalty_txns (id, customer_id, points, at, cloud_id) VALUES (1, 5, 10, 0, ?1)",
       "loyalty_txns"},
      {"coupons", "INSERT INTO coupons (id, code, kind, cloud_id) VALUES (1, 'C1', 'flat', ?1)", "loyalty_coupons"},
      {"coupon_uses",
       "INSERT INTO coupon_uses (id, coupon_id, bill_id, discount_paise, at, cloud_id) VALUES (1, 1, 1, 100, 0, ?1)",
       "loyalty_coupon_uses"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.table);
    test::TestDb t;
    sqlite3* c = t.conn();
    auto insert = [&](std::optional<std::string> cloud_id) {
      auto s = *Stmt::prepare(c, k.insert);
      s.bind(1, cloud_id);
      ASSERT_TRUE(s.exec());
    };
    const std::string del = std::string("DELETE FROM ") + k.table;

    // A row without a cloud id has no cloud document to remove, so its deletion leaves nothing to
    // send.
    insert(std::nullopt);
    exec(c, del);
    EXPECT_EQ(num(c, "SELECT count(*) FROM loyalty_tombstones"), 0);

    const int64_t before = platform::now_ms();
    insert("cid-1");
    exec(c, del);
    // Marks the tombstone as sent. Deleting the same id again must use that one row and set
    // is_synced back to 0, or the second deletion would pass for already sent.
    exec(c, "UPDATE loyalty_tombstones SET is_synced = 1");
    insert("cid-1");
    exec(c, del);
    EXPECT_EQ(text(c, "SELECT collection || '|' || cloud_id || '|' || is_synced FROM loyalty_tombstones"),
              std::string(k.collection) + "|cid-1|0");
    EXPECT_EQ(num(c, "SELECT count(*) FROM loyalty_tombstones"), 1);
    expect_trigger_time(text(c, "SELECT at FROM loyalty_tombstones"), before, platform::now_ms());
  }
  test::TestDb t;
  exec(t.conn(), "INSERT INTO loyalty_members (customer_id) VALUES (1); DELETE FROM loyalty_members;");
  EXPECT_EQ(num(t.conn(), "SELECT count(*) FROM loyalty_tombstones"), 0);
}

TEST(Schema, ProgrammeChangesRaiseTheConfigRevision) {
  test::TestDb t;
  sqlite3* c = t.conn();
  exec(c, "INSERT INTO loyalty_members (customer_id, status) VALUES (1, 'in'), (2, 'out')");
  const std::string marks = "SELECT group_concat(customer_id || ':' || n) FROM loyalty_points_dirty";
  EXPECT_EQ(text(c, marks), "1:1,2:1");

  const int64_t before = platform::now_ms();
  ASSERT_TRUE(setting_set(c, "loyalty.json", R"({"enabled":true})"));
  EXPECT_EQ(setting(c, "loyalty.cfg_rev"), "1");
  expect_trigger_time(setting(c, "loyalty.cfg_at"), before, platform::now_ms());
  EXPECT_EQ(text(c, marks), "1:1,2:1");  // the first insert marks no member

  // Sets the stamp to 0 so that the next write would show if it touched it. Saving the same text
  // again must raise nothing.
  exec(c, "UPDATE settings SET value = '0' WHERE key = 'loyalty.cfg_at'");
  ASSERT_TRUE(setting_set(c, "loyalty.json", R"({"enabled":true})"));
  EXPECT_EQ(setting(c, "loyalty.cfg_rev"), "1");
  EXPECT_EQ(setting(c, "loyalty.cfg_at"), "0");
  EXPECT_EQ(text(c, marks), "1:1,2:1");

  // Another text raises the revision from 1 to 2 and marks both members once more.
  ASSERT_TRUE(setting_set(c, "loyalty.json", R"({"enabled":false})"));
  EXPECT_EQ(setting(c, "loyalty.cfg_rev"), "2");
  EXPECT_NE(setting(c, "loyalty.cfg_at"), "0");
  EXPECT_EQ(text(c, marks), "1:2,2:2");  // every member, whatever its status

  // Every write of a tier or an offer counts, even one that changes nothing.
  const char* writes[] = {
      "INSERT INTO loyalty_tiers (name) VALUES ('Diamond')",
      "UPDATE loyalty_tiers SET name = name WHERE id = 1",
      "DELETE FROM loyalty_tiers WHERE name = 'Diamond'",
      "INSERT INTO loyalty_offers (id, name, kind, value) VALUES (1, 'Sunday', 'multiplier', 2)",
      "UPDATE loyalty_offers SET value = value",
      "DELETE FROM loyalty_offers",
  };
  // Starts from the 2 reached above; the six writes take it to 8, one each.
  int rev = 2;
  for (const char* sql : writes) {
    exec(c, sql);
    EXPECT_EQ(setting(c, "loyalty.cfg_rev"), std::to_string(++rev)) << sql;
  }
  ASSERT_TRUE(setting_set(c, "other", "x"));
  EXPECT_EQ(setting(c, "loyalty.cfg_rev"), std::to_string(rev));
}

TEST(Schema, PointsChangesMarkTheirCustomers) {
  test::TestDb t;
  sqlite3* c = t.conn();
  const std::string marks = "SELECT ifnull(group_concat(customer_id || ':' || n), '') FROM "
                            "(SELECT * FROM loyalty_points_dirty ORDER BY customer_id)";
  struct Step { const char* sql; const char* marks; };
  // The marks add up from step to step. Changing points counts twice, 1 to 3, as both the old and
  // the new customer are marked and they are the same. Moving the row from 7 to 8 marks each of
  // them once. Note, reason, birthday and joined_at mark nobody.
  const Step steps[] = {
      {"INSERT INTO loyalty_txns (id, customer_id, points, at) VALUES (1, 7, 10, 0)", "7:1"},
      {"UPDATE loyalty_txns SET points = 12", "7:3"},  // same customer, queued twice
      {"UPDATE loyalty_txns SET note = 'expired', reason = 'x'", "7:3"},
      {"UPDATE loyalty_txns SET customer_id = 8", "7:4,8:1"},
      {"DELETE FROM loyalty_txns", "7:4,8:2"},
      {"INSERT INTO loyalty_members (customer_id) VALUES (9)", "7:4,8:2,9:1"},
      {"UPDATE loyalty_members SET birthday = '01-31', joined_at = 5", "7:4,8:2,9:1"},
      {"UPDATE loyalty_members SET status = 'out'", "7:4,8:2,9:2"},
      {"UPDATE loyalty_members SET tier_id = 2", "7:4,8:2,9:3"},
  };
  for (const Step& s : steps) {
    exec(c, s.sql);
    EXPECT_EQ(text(c, marks), s.marks) << s.sql;
  }
}

TEST(Schema, DeletingACampaignKeepsItsRecipients) {
  test::TestDb t;
  sqlite3* c = t.conn();
  exec(c, "INSERT INTO campaigns (id, created_at) VALUES (1, 0);"
          "INSERT INTO campaign_recipients (campaign_id, customer_id, sent_at) VALUES (1, 1, 0), (1, 2, 0);"
          "DELETE FROM campaigns;");
  // The recipients keep pointing at a campaign that is gone, so code that joins them to campaigns
  // must allow for a missing row.
  EXPECT_EQ(num(c, "SELECT count(*) FROM campaign_recipients WHERE campaign_id = 1"), 2);
}

TEST(Schema, Constraints) {
  struct Case { const char* sql; bool ok; };
  // Salesman codes are unique among the active only: A1 passes with one active and two inactive,
  // while B1 fails because both rows take the default. Coupon codes clash without regard to case.
  // Missing phones and cloud ids may repeat; a phone or a loyalty cloud id that is given may not.
  const Case cases[] = {
      {"INSERT INTO owner (id) VALUES (1)", true},
      {"INSERT INTO owner (id) VALUES (2)", false},
      {"INSERT INTO customers (name) VALUES ('a'), ('b')", true},  // many without a phone
      {"INSERT INTO customers (name, phone) VALUES ('a', '9876543210'), ('b', '9876543210')", false},
      {"INSERT INTO bills (timestamp, subtotal_paise, total_paise, payment_mode) VALUES (0, 0, 0, 'CASH'), (0, 0, 0, 'CASH')",
       true},  // cloud ids not yet assigned
      {"INSERT INTO credit_notes (number, bill_id, amount_paise, created_at) VALUES ('CN-1', 1, 1, 0), ('CN-1', 2, 1, 0)",
       false},
      {"INSERT INTO salesmen (code, name, is_active) VALUES ('A1', 'x', 1), ('A1', 'y', 0), ('A1', 'z', 0)", true},
      {"INSERT INTO salesmen (code, name) VALUES ('B1', 'x'), ('B1', 'y')", false},
      {"INSERT INTO coupons (code, kind) VALUES ('DIWALI', 'flat'), ('diwali', 'flat')", false},
      {"INSERT INTO loyalty_txns (customer_id, points, at) VALUES (1, 1, 0), (1, 1, 0)", true},
      {"INSERT INTO loyalty_txns (customer_id, points, at, cloud_id) VALUES (1, 1, 0, 'x'), (1, 1, 0, 'x')", false},
  };
  for (const Case& k : cases) {
    // A new database for each case, so rows from one cannot clash with the next.
    test::TestDb t;
    EXPECT_EQ(static_cast<bool>(exec_batch(t.conn(), k.sql)), k.ok) << k.sql;
  }
}

}  // namespace
}  // namespace tv
