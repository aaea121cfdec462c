// The bills' hash chain: the exact bytes hashed, the check and its breaks,
// and what the back-fill and the re-chain may and may not rewrite.
#include <gtest/gtest.h>

#include <atomic>

#include "billing/chain.h"
#include "db/mod.h"
#include "support.h"

namespace tv {
namespace {

BillLine tea() {
  return BillLine{.product_id = 3, .name = "Tea", .variant = "", .price_paise = 450, .qty = 1, .discount = 0,
                  .discount_type = "FIXED", .total_paise = 450};
}

// Key order and spelling are part of the digest: a renamed or moved key, or 1 in place of 1.0,
// would make the digests of bills already stored fail.
constexpr std::string_view kTeaContent =
    R"({"id":7,"cloud_id":"","timestamp":900,"customer_id":null,"total_paise":450,"discount_paise":0,)"
    R"("payment_mode":"CASH","lines":[{"productId":3,"name":"Tea","variant":"","pricePaise":450,"qty":1.0,)"
    R"("discount":0.0,"discountType":"FIXED","totalPaise":450}]})";

TEST(BillHashContent, GoldenBytes) {
  const BillHashFields tea_bill{.id = 7, .cloud_id = "", .timestamp = 900, .customer_id = std::nullopt,
                                .total_paise = 450, .discount_paise = 0, .payment_mode = "CASH"};
  const BillLine lines[] = {tea()};
  const std::string content = bill_hash_content(tea_bill, lines);
  EXPECT_EQ(content, kTeaContent);
  // The first argument is the previous bill's digest; it is empty for the first bill of a chain.
  EXPECT_EQ(sha256_hex("", content), "531af4d6459e1928ecf33bc1dd05df88f4d135d1de90dc4a3dbe4e1a89ea4a8c");

  // A quote is escaped, Devanagari goes as its raw UTF-8 bytes, the slash as it is.
  const BillHashFields ret{.id = 12, .cloud_id = "bill_B2_12", .timestamp = 1'700'000'000'000, .customer_id = 4,
                           .total_paise = -900, .discount_paise = 0, .payment_mode = "UDHAAR"};
  const BillLine chai[] = {BillLine{.product_id = 0, .name = "Chai \"Masala\" \xE0\xA4\x9A\xE0\xA4\xBE\xE0\xA4\xAF",
                                    .variant = "\xE0\xA4\xAC\xE0\xA4\xA1\xE0\xA4\xBC\xE0\xA4\xBE/1", .price_paise = 450,
                                    .qty = -2, .discount = 0.25, .discount_type = "PERCENTAGE", .total_paise = -900}};
  const std::string c2 = bill_hash_content(ret, chai);
  EXPECT_EQ(c2,
            "{\"id\":12,\"cloud_id\":\"bill_B2_12\",\"timestamp\":1700000000000,\"customer_id\":4,\"total_paise\":-900,"
            "\"discount_paise\":0,\"payment_mode\":\"UDHAAR\",\"lines\":[{\"productId\":0,\"name\":\"Chai "
            "\\\"Masala\\\" \xE0\xA4\x9A\xE0\xA4\xBE\xE0\xA4\xAF\",\"variant\":\"\xE0\xA4\xAC\xE0\xA4\xA1\xE0\xA4\xBC"
            "\xE0\xA4\xBE/1\",\"pricePaise\":450,\"qty\":-2.0,\"discount\":0.25,\"discountType\":\"PERCENTAGE\","
            "\"totalPaise\":-900}]}");
  // Chained on the tea bill's digest, so this value holds only when bill 12 directly follows bill
  // 7. TheWalkHashesTheStoredRowsAsTheirLines inserts them in that order and pins the same two
  // digests.
  EXPECT_EQ(sha256_hex("531af4d6459e1928ecf33bc1dd05df88f4d135d1de90dc4a3dbe4e1a89ea4a8c", c2),
            "133f6421eebf5eb8cf2134fb8a4cd3c8a05f031f59e61ca5d43da308903d5ac1");

  // Control bytes, a byte that is not UTF-8, and quantities far from 1.
  const BillHashFields upi{.id = 40, .cloud_id = "bill_M1_40", .timestamp = 1'700'000'000'000,
                           .total_paise = 1250, .discount_paise = 50, .payment_mode = "UPI"};
  const BillLine odd[] = {BillLine{.product_id = 9, .name = "A\tB\x01\xFF", .price_paise = 100, .qty = 1e-7,
                                   .discount = 12.5, .discount_type = "PERCENTAGE"},
                          BillLine{.product_id = 10, .name = "Rice", .variant = "5 kg", .price_paise = 30000,
                                   .qty = 3e16, .discount = -0.0, .discount_type = "FIXED", .total_paise = 1250}};
  const std::string c3 = bill_hash_content(upi, odd);
  EXPECT_EQ(c3,
            "{\"id\":40,\"cloud_id\":\"bill_M1_40\",\"timestamp\":1700000000000,\"customer_id\":null,"
            "\"total_paise\":1250,\"discount_paise\":50,\"payment_mode\":\"UPI\",\"lines\":[{\"productId\":9,"
            "\"name\":\"A\\tB\\u0001\xEF\xBF\xBD\",\"variant\":\"\",\"pricePaise\":100,\"qty\":1e-7,\"discount\":12.5,"
            "\"discountType\":\"PERCENTAGE\",\"totalPaise\":0},{\"productId\":10,\"name\":\"Rice\",\"variant\":\"5 kg\","
            "\"pricePaise\":30000,\"qty\":3e16,\"discount\":-0.0,\"discountType\":\"FIXED\",\"totalPaise\":1250}]}");
  EXPECT_EQ(sha256_hex("", c3), "7b5f9505c068438573337f9e5b479951e877d81eae248692cff8a1d6caed97b1");

  // A bill without lines still has its `lines` key, as an empty array, and a missing customer is
  // null rather than 0.
  const BillHashFields empty{.id = 1, .payment_mode = "CASH"};
  EXPECT_EQ(bill_hash_content(empty, {}),
            R"({"id":1,"cloud_id":"","timestamp":0,"customer_id":null,"total_paise":0,"discount_paise":0,)"
            R"("payment_mode":"CASH","lines":[]})");
}

class BillChain : public ::testing::Test {
 protected:
  sqlite3* conn() const { return t.conn(); }
  void exec(const std::string& sql) { ASSERT_TRUE(exec_batch(conn(), sql.c_str())) << sql; }
  // Gives the first column of the first row as text, which is why counts are compared with "0" as
  // strings.
  std::string text(const std::string& sql) {
    auto st = Stmt::prepare(conn(), sql);
    EXPECT_TRUE(st && *st->step()) << sql;
    return st ? st->col_text(0) : "";
  }
  // Two layers: the outer result says whether the check could run, the inner optional names the
  // first broken bill, with nullopt for a whole chain. An error is turned into -1, which is no
  // bill's id, so it cannot pass for a whole chain.
  std::optional<int64_t> verify() {
    auto r = verify_bill_chain(conn());
    EXPECT_TRUE(r);
    return r ? *r : std::optional<int64_t>{-1};
  }

  // A bill row with one line, hashed (as the download does) unless `hashed` is false.
  int64_t add_bill(std::optional<std::string> cloud_id, int64_t total = 450, bool hashed = true) {
    auto st = Stmt::prepare(conn(),
                            "INSERT INTO bills (cloud_id, timestamp, subtotal_paise, total_paise, payment_mode) "
                            "VALUES (?1, 900, ?2, ?2, 'CASH')");
    EXPECT_TRUE(st && st->bind(1, cloud_id).bind(2, total).exec());
    // Read before the line is inserted: SQLite keeps one last rowid per connection, and the
    // bill_items insert below would replace it.
    const int64_t id = sqlite3_last_insert_rowid(conn());
    auto line = Stmt::prepare(conn(),
                              "INSERT INTO bill_items (bill_id, product_id, item_name, price_paise, qty, total_paise) "
                              "VALUES (?1, 3, 'Tea', ?2, 1, ?2)");
    EXPECT_TRUE(line && line->bind(1, id).bind(2, total).exec());
    if (hashed) {
      // Runs after the line is stored, because the line is part of the hashed content. Without
      // this step the bill keeps an empty hash, which is the state the back-fill looks for.
      auto tx = Tx::begin(conn());
      EXPECT_TRUE(tx && chain_pulled_bill_hash(*tx, id) && tx->commit());
    }
    return id;
  }
  // A change made through the program: its version row leads from the old
  // content to the new one.
  void change_total_with_version(int64_t id, int64_t total) {
    // The old content must be loaded before the UPDATE. The bill's own hash is left as it was, so
    // the check has to go from that hash through the versions to the present content. Changing 450
    // to 999 and then 1000 gives two rows: the first holds the 450 text and the digest of the 999
    // text, the second the 999 text and the digest of the 1000 text. The after digest is taken
    // with an empty previous hash, so it does not depend on the bill's place in the chain.
    auto before = load_bill_hash_content(conn(), id);
    ASSERT_TRUE(before);
    exec("UPDATE bills SET total_paise = " + std::to_string(total) + " WHERE id = " + std::to_string(id));
    auto after = load_bill_hash_content(conn(), id);
    ASSERT_TRUE(after);
    auto st = Stmt::prepare(conn(),
                            "INSERT INTO bill_versions (bill_id, at, kind, before_json, before_content, after_digest) "
                            "VALUES (?1, 1, 'edit', '{}', ?2, ?3)");
    ASSERT_TRUE(st && st->bind(1, id).bind(2, *before).bind(3, sha256_hex("", *after)).exec());
  }
  std::string hash_of(int64_t id) { return text("SELECT hash FROM bills WHERE id = " + std::to_string(id)); }

  test::TestDb t;
};

TEST_F(BillChain, WholeChainAndItsBreaks) {
  EXPECT_EQ(verify(), std::nullopt);  // no bills
  // Re-chaining an empty table is a success, not an error.
  ASSERT_TRUE(rechain_all_bills(conn()));

  // Initialisers in one declaration run left to right, so a, b and c get ids 1, 2 and 3, and the
  // queries on literal ids rely on that.
  const int64_t a = add_bill(std::nullopt), b = add_bill("bill_C4_9"), c = add_bill(std::nullopt, 700);
  EXPECT_EQ(text("SELECT prev_hash FROM bills WHERE id = 1"), "");
  auto content = load_bill_hash_content(conn(), a);
  ASSERT_TRUE(content);
  EXPECT_EQ(hash_of(a), sha256_hex("", *content));
  EXPECT_EQ(verify(), std::nullopt);

  // A total changed by hand breaks the chain at that bill; the same change
  // made with its version passes.
  exec("UPDATE bills SET total_paise = 451 WHERE id = " + std::to_string(b));
  EXPECT_EQ(verify(), b);
  exec("UPDATE bills SET total_paise = 450 WHERE id = " + std::to_string(b));
  // The total is put back to 450 first: the version's old content must be the one the stored hash
  // was made from, or the edit would itself count as a break.
  change_total_with_version(b, 999);
  EXPECT_EQ(verify(), std::nullopt);
  change_total_with_version(b, 1000);  // two versions that link
  EXPECT_EQ(verify(), std::nullopt);
  exec("UPDATE bill_versions SET after_digest = 'x' WHERE id = 1");  // the first no longer leads to the second
  EXPECT_EQ(verify(), b);
  // Mends the joint by giving version 1 the digest of the very text version 2 starts from.
  exec("UPDATE bill_versions SET after_digest = '" + sha256_hex("", text("SELECT before_content FROM bill_versions "
                                                                          "WHERE id = 2")) +
       "' WHERE id = 1");
  EXPECT_EQ(verify(), std::nullopt);

  // A wrong link is a break even when the bill's own digest is right.
  exec("UPDATE bills SET prev_hash = 'abc' WHERE id = " + std::to_string(c));
  EXPECT_EQ(verify(), c);
  exec("UPDATE bills SET prev_hash = '" + hash_of(b) + "' WHERE id = " + std::to_string(c));
  // Deleted bills and returns stay in the chain.
  exec("UPDATE bills SET is_deleted = 1, kind = 'return' WHERE id = " + std::to_string(a));
  // `is_deleted` and `kind` are not among the hashed fields, so changing them leaves the digest
  // valid; the item name changed next is one of them.
  EXPECT_EQ(verify(), std::nullopt);
  exec("UPDATE bill_items SET item_name = 'Coffee' WHERE bill_id = " + std::to_string(a));
  EXPECT_EQ(verify(), a);
}

// The walk builds each bill's text from its rows: the same bytes as from its
// lines, so the pinned digests of the golden bills still pass.
TEST_F(BillChain, TheWalkHashesTheStoredRowsAsTheirLines) {
  // The customer that bill 12 refers to.
  exec("INSERT INTO customers (id, name) VALUES (4, 'Asha')");
  // One set of raw values feeds both the SQL insert and the BillLine, so a differing digest can
  // only come from how the two texts are built.
  struct Line {
    int64_t product;
    std::string name, variant;
    int64_t price;
    double qty, discount;
    const char* type;
    int64_t total;
  };
  // A null `digest` means the value is not pinned; such a bill is still compared through verify().
  struct Bill {
    int64_t id;
    std::optional<std::string> cloud_id;
    int64_t timestamp;
    std::optional<int64_t> customer;
    int64_t total, discount;
    const char* mode;
    std::vector<Line> lines;
    const char* digest;
  };
  // The ids have gaps (7, 12, 40, 41), so the previous bill is the next lower id present, not id -
  // 1. Bill 40 has more lines than its golden namesake and follows bill 12, hence no pinned
  // digest. Bill 41 has no lines, which the walk must not skip or join to its neighbour.
  const std::vector<Bill> bills = {
      {7, std::nullopt, 900, std::nullopt, 450, 0, "CASH", {{3, "Tea", "", 450, 1, 0, "FIXED", 450}},
       "531af4d6459e1928ecf33bc1dd05df88f4d135d1de90dc4a3dbe4e1a89ea4a8c"},
      {12, "bill_B2_12", 1'700'000'000'000, 4, -900, 0, "UDHAAR",
       {{0, "Chai \"Masala\" \xE0\xA4\x9A\xE0\xA4\xBE\xE0\xA4\xAF", "\xE0\xA4\xAC\xE0\xA4\xA1\xE0\xA4\xBC\xE0\xA4\xBE/1",
         450, -2, 0.25, "PERCENTAGE", -900}},
       "133f6421eebf5eb8cf2134fb8a4cd3c8a05f031f59e61ca5d43da308903d5ac1"},
      {40, "bill_M1_40", 1'700'000'000'000, std::nullopt, 1250, 50, "UPI",
       {{9, "A\tB\x01\xFF", "", 100, 1e-7, 12.5, "PERCENTAGE", 0},
        {10, "Rice", "5 kg", 30000, 3e16, 0, "FIXED", 1250},
        {11, "Kesar", "", 30'000'000, 0.0033333, 0, "FIXED", 99'999},
        {12, std::string(600, 'x'), "", 100, -0.5, 1e300, "FIXED", 0}},
       nullptr},
      {41, std::nullopt, 1'700'000'000'001, std::nullopt, 0, 0, "CASH", {}, nullptr},
  };
  std::string prev;
  for (const Bill& b : bills) {
    auto st = Stmt::prepare(conn(),
                            "INSERT INTO bills (id, cloud_id, timestamp, customer_id, subtotal_paise, total_paise, "
                            "discount_paise, payment_mode) VALUES (?1, ?2, ?3, ?4, ?5, ?5, ?6, ?7)");
    ASSERT_TRUE(st && st->bind(1, b.id).bind(2, b.cloud_id).bind(3, b.timestamp).bind(4, b.customer).bind(5, b.total)
                          .bind(6, b.discount).bind(7, std::string(b.mode)).exec());
    std::vector<BillLine> lines;
    for (const Line& l : b.lines) {
      auto li = Stmt::prepare(conn(),
                              "INSERT INTO bill_items (bill_id, product_id, item_name, variant, price_paise, qty, "
                              "discount, discount_type, total_paise) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
      ASSERT_TRUE(li && li->bind(1, b.id).bind(2, l.product).bind(3, l.name).bind(4, l.variant).bind(5, l.price)
                            .bind(6, l.qty).bind(7, l.discount).bind(8, std::string(l.type)).bind(9, l.total).exec());
      lines.push_back(BillLine{.product_id = l.product, .name = l.name, .variant = l.variant, .price_paise = l.price,
                               .qty = l.qty, .discount = l.discount, .discount_type = l.type, .total_paise = l.total});
    }
    // A NULL cloud id in the table is hashed as an empty string, while a NULL customer stays null.
    const BillHashFields f{.id = b.id, .cloud_id = b.cloud_id.value_or(""), .timestamp = b.timestamp,
                           .customer_id = b.customer, .total_paise = b.total, .discount_paise = b.discount,
                           .payment_mode = b.mode};
    const std::string h = sha256_hex(prev, bill_hash_content(f, lines));
    if (b.digest) {
      EXPECT_EQ(h, b.digest) << b.id;
    }
    // The links are stored straight from bill_hash_content's digests, not by the re-chain, so
    // verify() is measured against the text built from lines.
    auto link = Stmt::prepare(conn(), "UPDATE bills SET hash = ?1, prev_hash = ?2 WHERE id = ?3");
    ASSERT_TRUE(link && link->bind(1, h).bind(2, prev).bind(3, b.id).exec());
    prev = h;
  }
  EXPECT_EQ(verify(), std::nullopt);
  // One trailing space in the third of bill 40's four lines is enough. Bill 41 still links to the
  // stored hash of 40, so 40 is the bill reported.
  exec("UPDATE bill_items SET item_name = 'Kesar ' WHERE item_name = 'Kesar'");
  EXPECT_EQ(verify(), 40);
}

TEST_F(BillChain, BackfillStartsAtTheFirstForeignBillWithoutADigest) {
  // The device code decides which bills are this PC's own. In LIKE, `_` stands for any one
  // character: in "bill_B2_%" it would take the 3 of "bill_B23_5", so the prefix must be compared
  // literally.
  ASSERT_TRUE(setting_set(conn(), setting_key::kDeviceCode, "B2"));
  const int64_t own = add_bill("bill_B2_1");
  // False means there was nothing to fill and no bill was rewritten.
  EXPECT_FALSE(*backfill_bill_hashes(conn()));  // nothing unhashed

  // A bill of device B23 is foreign although "bill_B2_%" would match it.
  const int64_t foreign = add_bill("bill_B23_5", 450, false);
  const int64_t later = add_bill("bill_B2_3");  // saved after it, linked to its empty hash
  EXPECT_EQ(verify(), foreign);
  const std::string own_hash = hash_of(own), later_hash = hash_of(later);
  // Bills before the first foreign one without a digest are not touched. From there on the links
  // are made anew, and since a digest covers the previous hash, the later bill's digest changes
  // although its content did not.
  ASSERT_TRUE(*backfill_bill_hashes(conn()));
  EXPECT_EQ(hash_of(own), own_hash);
  EXPECT_NE(hash_of(foreign), "");
  EXPECT_NE(hash_of(later), later_hash);  // re-linked to the new digest
  EXPECT_EQ(verify(), std::nullopt);
  // A second run finds nothing left to do, so repeating the back-fill is harmless.
  EXPECT_FALSE(*backfill_bill_hashes(conn()));
}

TEST_F(BillChain, BackfillLeavesOwnUnhashedBillsAlone) {
  ASSERT_TRUE(setting_set(conn(), setting_key::kDeviceCode, "B2"));
  add_bill("bill_B2_1", 450, false);  // exactly this PC's id for row 1
  // An own bill without a digest does not start the back-fill and keeps its empty hash. Ownership
  // needs both the device code and the row id to match, so "bill_B2_7" on row 1 counts as foreign.
  EXPECT_FALSE(*backfill_bill_hashes(conn()));
  EXPECT_EQ(hash_of(1), "");
  // A cloud id of this device for another row is not this PC's.
  exec("UPDATE bills SET cloud_id = 'bill_B2_7' WHERE id = 1");
  EXPECT_TRUE(*backfill_bill_hashes(conn()));
  EXPECT_EQ(verify(), std::nullopt);
}

TEST_F(BillChain, BackfillDoesNotLaunderATamperedBill) {
  ASSERT_TRUE(setting_set(conn(), setting_key::kDeviceCode, "B2"));
  add_bill("bill_B2_1");
  // The unhashed foreign bill is row 2, so the back-fill starts there and must pass over the
  // tampered row 3 on its way to row 4.
  const int64_t foreign = add_bill("bill_C1_8", 450, false);
  const int64_t tampered = add_bill("bill_B2_3");
  const int64_t after = add_bill("bill_B2_4");
  // Row 3's digest was made over a total of 450. Hashing the changed row afresh would make the
  // total of 1 look genuine, so the old digest has to stay.
  exec("UPDATE bills SET total_paise = 1 WHERE id = " + std::to_string(tampered));
  const std::string tampered_hash = hash_of(tampered);
  ASSERT_TRUE(*backfill_bill_hashes(conn()));
  EXPECT_NE(hash_of(foreign), "");
  EXPECT_EQ(hash_of(tampered), tampered_hash);
  EXPECT_EQ(verify(), tampered);  // still reported
  // The next bill links to the digest as stored, not to one computed from the changed content, so
  // the chain past the break still holds together.
  EXPECT_EQ(text("SELECT prev_hash FROM bills WHERE id = " + std::to_string(after)), tampered_hash);
}

TEST_F(BillChain, BrokenVersionsAreNeverStoredAsADigest) {
  add_bill(std::nullopt);
  const int64_t broken = add_bill("bill_D1_2");
  const int64_t next = add_bill(std::nullopt);
  change_total_with_version(broken, 5);
  // The version now leads to a digest that the bill's present content does not have.
  exec("UPDATE bill_versions SET after_digest = 'nope'");
  const std::string stored = hash_of(broken);
  ASSERT_TRUE(rechain_all_bills(conn()));
  EXPECT_EQ(hash_of(broken), stored);
  // The text 'versions-broken' is an answer for the caller and must not reach either hash column,
  // where a later bill would be chained on it.
  EXPECT_EQ(text("SELECT COUNT(*) FROM bills WHERE hash = 'versions-broken' OR prev_hash = 'versions-broken'"), "0");
  EXPECT_EQ(text("SELECT prev_hash FROM bills WHERE id = " + std::to_string(next)), stored);
  EXPECT_EQ(verify(), broken);

  auto row = read_bill_chain_rows(conn());
  ASSERT_TRUE(row);
  // Index 1 is the second bill, as the rows come in id order. The marker is returned although the
  // previous hash passed in is empty.
  EXPECT_EQ(*expected_bill_hash(conn(), "", (*row)[1]), kVersionsBroken);
}

TEST_F(BillChain, RechainAndWalkCarryTheLinkAcrossManyBills) {
  // Past the re-chain's page of rows: a row lost or read twice at a page's
  // edge would leave a bill unhashed or linked to the wrong bill.
  exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2500) "
       "INSERT INTO bills (id, timestamp, subtotal_paise, total_paise, payment_mode) "
       "SELECT i, 900 + i, 450, 450, 'CASH' FROM n;"
       "INSERT INTO bill_items (bill_id, product_id, item_name, price_paise, qty, total_paise) "
       "SELECT id, 3, 'Tea', 450, 1, 450 FROM bills");
  ASSERT_TRUE(rechain_all_bills(conn()));
  // Ids run without gaps here, so id - 1 is the bill before. Bill 1 has none, and COALESCE turns
  // that into the empty link it must hold.
  EXPECT_EQ(text("SELECT COUNT(*) FROM bills b WHERE hash = '' OR prev_hash <> "
                 "COALESCE((SELECT hash FROM bills p WHERE p.id = b.id - 1), '')"),
            "0");
  EXPECT_EQ(verify(), std::nullopt);
  exec("UPDATE bills SET total_paise = 1 WHERE id = 2001");
  EXPECT_EQ(verify(), 2001);

  // With the flag already set, the check ends in an error rather than an empty answer, so a
  // stopped run cannot be read as a whole chain.
  std::atomic<bool> stop = true;
  auto stopped = verify_bill_chain(conn(), &stop);
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().kind, ErrorKind::Invalid);
}

// Digests are checked some bills behind the reads, a batch of them at a
// time: whichever kinds of break a chain holds, and wherever they fall, the
// first bill broken is answered, and bills edited through the program pass.
TEST_F(BillChain, TheFirstBreakIsAnsweredWhereverItFalls) {
  exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1100) "
       "INSERT INTO bills (id, timestamp, subtotal_paise, total_paise, payment_mode) "
       "SELECT i, 900 + i, 450, 450, 'CASH' FROM n;"
       "INSERT INTO bill_items (bill_id, product_id, item_name, price_paise, qty, total_paise) "
       "SELECT id, 3, 'Tea', 450, 1, 450 FROM bills");
  ASSERT_TRUE(rechain_all_bills(conn()));
  // kDigest changes a total under its stored hash, kLink spoils the stored previous hash, and
  // kVersions adds a version that fits neither the old nor the present content. kEdited is no
  // break: it changes the total along with a proper version.
  enum Kind { kDigest, kLink, kVersions, kEdited };
  struct Break {
    Kind kind;
    int64_t id;
  };
  struct Case {
    std::vector<Break> breaks;
    std::optional<int64_t> first;
  };
  // The ids lie on both sides of 512 and 1024 and at both ends of the table. In the mixed cases
  // the kinds are found at different moments: with a changed total at 130 and a bad link at 140,
  // the link can be seen while digest 130 is still waiting, yet 130 must be answered. The reverse,
  // a link at 30 before a digest at 50, must give 30.
  const std::vector<Case> cases = {
      {{{kDigest, 1}}, 1},
      {{{kDigest, 512}}, 512},
      {{{kDigest, 513}}, 513},
      {{{kDigest, 1100}}, 1100},
      {{{kDigest, 70}, {kDigest, 90}}, 70},
      {{{kDigest, 130}, {kLink, 140}}, 130},
      {{{kDigest, 1024}, {kLink, 1025}}, 1024},
      {{{kDigest, 100}, {kLink, 300}}, 100},
      {{{kLink, 30}, {kDigest, 50}}, 30},
      {{{kDigest, 100}, {kVersions, 101}}, 100},
      {{{kVersions, 3}, {kDigest, 5}}, 3},
      {{{kVersions, 1099}}, 1099},
      {{{kEdited, 5}, {kDigest, 400}}, 400},
      {{{kEdited, 512}, {kEdited, 513}, {kEdited, 1100}}, std::nullopt},
  };
  for (const Case& c : cases) {
    // Each case is made and checked inside one open transaction, and the ROLLBACK returns to the
    // re-chained table, so breaks do not pile up from case to case. The check reads on the same
    // connection and therefore sees the uncommitted changes. add_bill would not fit in here, as it
    // begins a transaction of its own.
    exec("BEGIN");
    for (const Break& b : c.breaks) {
      const std::string id = std::to_string(b.id);
      if (b.kind == kDigest) exec("UPDATE bills SET total_paise = 1 WHERE id = " + id);
      if (b.kind == kLink) exec("UPDATE bills SET prev_hash = 'x' WHERE id = " + id);
      if (b.kind == kVersions)
        exec("INSERT INTO bill_versions (bill_id, at, kind, before_json, before_content, after_digest) VALUES (" +
             id + ", 1, 'edit', '{}', '{}', 'nope')");
      if (b.kind == kEdited) change_total_with_version(b.id, 1234);
    }
    // The message shows 0 when no break is expected.
    EXPECT_EQ(verify(), c.first) << "first break expected at " << c.first.value_or(0);
    exec("ROLLBACK");
  }
  // Confirms that the rollbacks left nothing behind, so each case started from a whole chain.
  EXPECT_EQ(verify(), std::nullopt);
}

}  // namespace
}  // namespace tv
