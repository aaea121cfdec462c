// Fixture of the report tests: the command fixture with items, bills and
// lines written by SQL the way the catalogue and billing store them, and a
// test clock.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/clock.h"
#include "shop_support.h"
#include "support.h"

namespace tv::test {

struct ItemSpec {
  std::string name = "Item";
  std::string variant;
  std::string category;
  std::string unit = "Pcs";
  int64_t price_paise = 0;
  int64_t cost_paise = 0;
  double stock = 0;
  bool track = false;
  bool loose = false;
  bool deleted = false;
};

class ReportTest : public CommandTest {
 protected:
  static constexpr int64_t kNow = 1'710'000'000'000;  // 9 Mar 2024 16:00 UTC
  static constexpr int64_t kHour = 3'600'000;
  static constexpr int64_t kDay = 86'400'000;

  ReportTest() { platform::set_test_clock([this] { return now; }); }
  ~ReportTest() override { platform::set_test_clock({}); }

  int64_t item(const ItemSpec& i) {
    auto st = Stmt::prepare(conn(),
                            "INSERT INTO items (name, variant, category, unit, price_paise, purchase_price_paise, "
                            "stock, track_stock, loose, is_deleted, is_synced) "
                            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, 1)");
    EXPECT_TRUE(st);
    st->bind(1, i.name).bind(2, i.variant).bind(3, i.category).bind(4, i.unit).bind(5, i.price_paise);
    st->bind(6, i.cost_paise).bind(7, i.stock).bind(8, i.track).bind(9, i.loose).bind(10, i.deleted);
    EXPECT_TRUE(st->exec());
    return sqlite3_last_insert_rowid(conn());
  }

  int64_t bill(const BillSpec& b) { return insert_bill(conn(), b); }
  // A sale bill of one line whose total is the bill's.
  int64_t sale(const LineSpec& l, int64_t timestamp = 1'000) {
    const int64_t id = bill({.timestamp = timestamp, .total_paise = l.total_paise});
    insert_line(conn(), id, l);
    return id;
  }
  int64_t line(int64_t bill_id, const LineSpec& l) { return insert_line(conn(), bill_id, l); }

  int64_t now = kNow;
};

}  // namespace tv::test
