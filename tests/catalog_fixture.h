// A catalogue on a real database: products made through the store, bills
// written as rows, counts of what a change left behind.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "catalog/products.h"
#include "db/sqlite.h"
#include "support.h"

namespace tv::test {

class CatalogDb : public ::testing::Test {
 protected:
  sqlite3* conn() const { return t.conn(); }

  ProductForm form(std::string name, int64_t price = 1000) {
    ProductForm f;
    f.name = std::move(name);
    f.unit = "Pcs";
    f.price_paise = price;
    f.min_stock_alert = 5;
    return f;
  }
  // Stores the form and answers the new id; fails the test on a refusal.
  int64_t add(const ProductForm& f) {
    auto r = save_product_form(conn(), f);
    EXPECT_TRUE(r) << (r ? "" : r.error().message());
    return r && r->id ? *r->id : 0;
  }
  int64_t add(std::string name, int64_t price = 1000) { return add(form(std::move(name), price)); }

  int64_t count(const std::string& sql) const {
    auto n = query_int(conn(), sql);
    EXPECT_TRUE(n) << sql;
    return n ? *n : -1;
  }
  std::string text(const std::string& sql) const {
    auto st = Stmt::prepare(conn(), sql);
    EXPECT_TRUE(st) << sql;
    if (!st || !*st->step()) return "<no row>";
    return st->col_text(0);
  }
  double number(const std::string& sql) const {
    auto st = Stmt::prepare(conn(), sql);
    EXPECT_TRUE(st) << sql;
    if (!st || !*st->step()) return -12345;
    return st->col_double(0);
  }
  void exec(const std::string& sql) const { ASSERT_TRUE(exec_batch(conn(), sql.c_str())) << sql; }

  // A bill of one line; answers the bill id.
  int64_t bill(int64_t item_id, double qty, int64_t ts, const char* kind = "sale", bool deleted = false) {
    auto st = Stmt::prepare(conn(),
                            "INSERT INTO bills (timestamp, subtotal_paise, total_paise, payment_mode, kind, "
                            "is_deleted) VALUES (?1, 0, 0, 'CASH', ?2, ?3)");
    EXPECT_TRUE(st && st->bind(1, ts).bind(2, kind).bind(3, deleted).exec());
    const int64_t id = sqlite3_last_insert_rowid(conn());
    auto line = Stmt::prepare(conn(),
                              "INSERT INTO bill_items (bill_id, product_id, item_name, price_paise, qty, "
                              "total_paise) VALUES (?1, ?2, 'x', 0, ?3, 0)");
    EXPECT_TRUE(line && line->bind(1, id).bind(2, item_id).bind(3, qty).exec());
    return id;
  }

  TestDb t;
};

}  // namespace tv::test
