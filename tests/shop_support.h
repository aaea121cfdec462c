// Fixture of the shop command tests: a real database, the login session, the
// dispatcher, and bills written by SQL the way billing stores them.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "db/sqlite.h"
#include "ipc/writer.h"
#include "support.h"
#include "users/users.h"

namespace tv::test {

// What a test may set on a bill; the defaults describe a plain cash sale. Tests fill it with
// designated initializers, which must follow the declaration order, so moving a field can break
// callers.
struct BillSpec {
  int64_t timestamp = 1'000;
  std::string kind = "sale";
  std::string payment_mode = "CASH";
  int64_t total_paise = 0;
  int64_t tax_paise = 0;
  // The part of the total covered by a credit note; the shift tests expect it to be taken off the
  // cash received.
  int64_t credit_paise = 0;
  int64_t amount_paid_paise = 0;
  int64_t balance_paise = 0;
  // Empty unless set, which the shift tests treat as belonging to no PC. A bill meant for a shift
  // needs the install id here.
  std::string device_id;
  bool deleted = false;
  std::optional<int64_t> salesman_id;
  std::string gst_invoice_no;
  std::string buyer_name;
  std::string customer_gstin;
  std::string shop_gstin;
  int64_t taxable_paise = 0, cgst_paise = 0, sgst_paise = 0, igst_paise = 0;
  std::string created_by;
  int64_t updated_at = 0;
  std::optional<int64_t> return_of;
  int64_t discount_paise = 0;  // the discount on the whole bill
};

// Writes the bill as billing stores it; answers its id.
inline int64_t insert_bill(sqlite3* conn, const BillSpec& b) {
  // The total is bound once as ?4 and fills both the subtotal and the total, so a discount does
  // not make them differ. The row is written as already synced.
  auto st = Stmt::prepare(conn,
                          "INSERT INTO bills (timestamp, kind, payment_mode, subtotal_paise, total_paise, tax_paise, "
                          "credit_paise, amount_paid_paise, balance_paise, device_id, is_deleted, salesman_id, "
                          "gst_invoice_no, buyer_name, customer_gstin, shop_gstin, taxable_paise, cgst_paise, "
                          "sgst_paise, igst_paise, created_by, updated_at, is_synced, return_of, discount_paise) "
                          "VALUES (?1, ?2, ?3, ?4, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, "
                          "?18, ?19, ?20, ?21, 1, ?22, ?23)");
  EXPECT_TRUE(st);
  st->bind(1, b.timestamp).bind(2, b.kind).bind(3, b.payment_mode).bind(4, b.total_paise).bind(5, b.tax_paise);
  st->bind(6, b.credit_paise).bind(7, b.amount_paid_paise).bind(8, b.balance_paise).bind(9, b.device_id);
  st->bind(10, b.deleted).bind(11, b.salesman_id).bind(12, b.gst_invoice_no).bind(13, b.buyer_name);
  st->bind(14, b.customer_gstin).bind(15, b.shop_gstin).bind(16, b.taxable_paise).bind(17, b.cgst_paise);
  st->bind(18, b.sgst_paise).bind(19, b.igst_paise).bind(20, b.created_by).bind(21, b.updated_at);
  // The numbers passed to bind match the ?N marks, not the column positions, so a new column needs
  // its own number in both places.
  st->bind(22, b.return_of).bind(23, b.discount_paise);
  // EXPECT is used because ASSERT would return without a value, which only a void function allows.
  EXPECT_TRUE(st->exec());
  // SQLite keeps this id per connection, so it must be read before another insert on the same one.
  return sqlite3_last_insert_rowid(conn);
}

// A bill line with what the reports read of it.
struct LineSpec {
  // Zero is stored as it is, for a line not tied to a product.
  int64_t product_id = 0;
  std::string name = "Item";
  std::string variant;
  int64_t price_paise = 0;
  double qty = 1;
  double discount = 0;
  std::string discount_type = "FIXED";
  int64_t total_paise = 0;
  int64_t rate_paise = 0;
  // Left unset it is bound as an empty optional, which marks the line as a sale and not a return.
  std::optional<int64_t> returned_item_id;  // a return line: the sold line it takes back
  int64_t taxable_paise = 0, tax_paise = 0;  // the line's GST detail
};

// Answers the line's id.
inline int64_t insert_line(sqlite3* conn, int64_t bill_id, const LineSpec& l) {
  auto st = Stmt::prepare(conn,
                          "INSERT INTO bill_items (bill_id, product_id, item_name, variant, price_paise, qty, "
                          "discount, discount_type, total_paise, rate_paise, returned_item_id, taxable_paise, "
                          "tax_paise) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)");
  EXPECT_TRUE(st);
  st->bind(1, bill_id).bind(2, l.product_id).bind(3, l.name).bind(4, l.variant).bind(5, l.price_paise);
  st->bind(6, l.qty).bind(7, l.discount).bind(8, l.discount_type).bind(9, l.total_paise).bind(10, l.rate_paise);
  st->bind(11, l.returned_item_id).bind(12, l.taxable_paise).bind(13, l.tax_paise);
  EXPECT_TRUE(st->exec());
  return sqlite3_last_insert_rowid(conn);
}

// Gives each test its own database, session and dispatcher. Tests act through h as the counter
// does, and use conn, exec, count and text to prepare or inspect rows behind the commands.
class ShopFixture : public ::testing::Test {
 protected:
  ShopFixture() {
    // The commands reach the same database and session objects the test holds, so rows written
    // through conn are visible to them.
    states.put(t.db);
    states.put(session);
    put_hand_ins(states);
  }
  sqlite3* conn() const { return t.conn(); }
  // The statement text is printed on failure. ASSERT ends only this helper, so the test itself
  // goes on after a failed statement.
  void exec(const std::string& sql) { ASSERT_TRUE(exec_batch(conn(), sql.c_str())) << sql; }
  // Reads one whole number from the first row; it serves for single columns as well as for COUNT
  // queries.
  int64_t count(const std::string& sql) { return *query_int(conn(), sql); }
  std::string text(const std::string& sql) {
    // The query must yield at least one row; only the first column of the first row is read.
    auto st = Stmt::prepare(conn(), sql);
    EXPECT_TRUE(st && *st->step()) << sql;
    return st->col_text(0);
  }

  int64_t add_bill(const BillSpec& b) { return insert_bill(conn(), b); }

  // For tests that need a GST rate and HSN code, which LineSpec lacks. Price and total are stored
  // as 0, so the line carries meaning only in its tax figures.
  void add_line(int64_t bill_id, double rate, int64_t taxable, int64_t tax, const std::string& hsn = "") {
    auto st = Stmt::prepare(conn(),
                            "INSERT INTO bill_items (bill_id, item_name, price_paise, qty, total_paise, gst_rate, hsn, "
                            "taxable_paise, tax_paise) VALUES (?1, 'Item', 0, 1, 0, ?2, ?3, ?4, ?5)");
    EXPECT_TRUE(st);
    st->bind(1, bill_id).bind(2, rate).bind(3, hsn).bind(4, taxable).bind(5, tax);
    EXPECT_TRUE(st->exec());
  }

  int64_t add_user(const char* name, const Perms& p, const char* pin) { return save_counter_user(h, name, p, pin); }
  // An owner and a user with the given rights, that user logged in.
  int64_t login_as(const Perms& p) { return owner_and_user_at_counter(h, p); }

  // The order of these members matters: h is built from states, so states must come first.
  // Destruction runs in reverse, so the dispatcher goes before the session and the database.
  TestDb t;
  std::shared_ptr<CounterSession> session = std::make_shared<CounterSession>();
  States states;
  Harness h{states};
};

}  // namespace tv::test
