/*
 * Exercises the two ways stock changes, by hand through change_stock and by bill through
 * apply_bill_stock, and the history that stock_history_rows reads back. Each change runs inside a
 * transaction, and the tests then query the items, movements, audit and outbox tables to see what
 * was written. The fixture's helpers clear the traces of creating an item first, so exact row
 * counts hold.
 */
#include <gtest/gtest.h>

#include "catalog/stock.h"
#include "catalog_fixture.h"

namespace tv {
namespace {

class Stock : public test::CatalogDb {
 protected:
  int64_t item(double stock, bool tracked = true) {
    auto f = form("Rice");
    f.track_stock = true;
    f.stock = stock;
    const int64_t id = add(f);
    // Tracking goes off only after the item was added with it on, which gives an untracked item
    // that still has a stock figure, such as the 7 in the bill test.
    if (!tracked) exec("UPDATE items SET track_stock = 0 WHERE id = " + std::to_string(id));
    // Without this, rows written while adding the item could mix with those the test counts.
    exec("DELETE FROM stock_movements; DELETE FROM audit_log; DELETE FROM sync_outbox");
    return id;
  }
  // Commits only when change_stock succeeds; on an error the transaction goes out of scope
  // uncommitted. The value handed back is the balance after the change.
  Result<double> change(int64_t id, const char* mode, double qty, std::string note = "") {
    auto tx = Tx::begin(conn());
    if (!tx) return tx.error();
    auto r = change_stock(*tx, StockChange{.product_id = id, .mode = mode, .qty = qty, .note = std::move(note)});
    if (r) {
      EXPECT_TRUE(tx->commit());
    }
    return r;
  }
  std::string last_move() {
    return text("SELECT reason || ' ' || change || ' ' || balance_after || ' [' || note || ']' FROM stock_movements "
                "ORDER BY id DESC");
  }
};

TEST_F(Stock, AddAndSetWriteOneMovementWithItsUploadAndAudit) {
  const int64_t id = item(2.5);
  EXPECT_EQ(*change(id, "ADD", 5, "  from van "), 7.5);
  EXPECT_EQ(last_move(), "RESTOCK 5.0 7.5 [from van]");
  EXPECT_EQ(text("SELECT detail_json FROM audit_log WHERE action = 'item.stock'"),
            "{\"from\":2.5,\"reason\":\"RESTOCK\",\"to\":7.5}");
  // The upload is queued as a stock event and not as an item, even though the item itself is
  // marked unsynced.
  EXPECT_EQ(count("SELECT count(*) FROM sync_outbox WHERE entity = 'stock_event'"), 1);
  EXPECT_EQ(count("SELECT count(*) FROM sync_outbox WHERE entity = 'item'"), 0);
  EXPECT_EQ(count("SELECT is_synced FROM items"), 0);

  // Raw SQL leaves no movement behind, so SET 10 is measured from 12 and recorded as -2. SET also
  // accepts 0, which ADD refuses.
  exec("UPDATE items SET stock = 12");
  EXPECT_EQ(*change(id, "SET", 10), 10);
  EXPECT_EQ(last_move(), "MANUAL -2.0 10.0 []");
  EXPECT_EQ(*change(id, "SET", 0), 0);
}

TEST_F(Stock, ChangesBelowHalfAThousandthWriteNothing) {
  const int64_t id = item(4);
  // The gap is 0.0004, under the 0.0005 limit, so the call succeeds and returns the old balance of
  // 4.
  EXPECT_EQ(*change(id, "SET", 4.0004), 4);
  EXPECT_EQ(*change(id, "ADD", 0.0004), 4);
  EXPECT_EQ(count("SELECT count(*) FROM stock_movements"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM audit_log"), 0);
}

TEST_F(Stock, RoundsTheBalanceButRecordsTheChangeAsGiven) {
  const int64_t id = item(0);
  // The balance is kept to three decimals, 0.333, while the movement row keeps all the digits of
  // the quantity.
  EXPECT_EQ(*change(id, "ADD", 0.3333333), 0.333);
  EXPECT_EQ(number("SELECT change FROM stock_movements"), 0.3333333);
}

TEST_F(Stock, RefusesBadQuantitiesModesAndMissingItems) {
  const int64_t id = item(1);
  struct Case { int64_t id; const char* mode; double qty; const char* message; };
  // Modes are case-sensitive, and "add" gets the quantity message even with a good quantity of 3.
  // NaN is refused as a wrong quantity, not as one below zero. The upper limit is inclusive:
  // 10,000,000 passes after the loop and one more fails.
  for (const auto& c : std::initializer_list<Case>{
           {id, "ADD", 0, "enter a quantity above zero"},
           {id, "ADD", -1, "enter a quantity above zero"},
           {id, "SET", -1, "enter a quantity above zero"},
           {id, "add", 3, "enter a quantity above zero"},
           {id, "ADD", 10'000'001, "wrong quantity"},
           {id, "ADD", std::nan(""), "wrong quantity"},
           {id + 100, "ADD", 1, "not found"},
       }) {
    auto r = change(c.id, c.mode, c.qty);
    ASSERT_FALSE(r) << c.mode << " " << c.qty;
    EXPECT_EQ(r.error().message(), c.message);
  }
  EXPECT_TRUE(change(id, "ADD", 10'000'000));
}

TEST_F(Stock, AManualChangeTurnsCountingOn) {
  const int64_t id = item(0, false);
  ASSERT_TRUE(change(id, "ADD", 2));
  EXPECT_EQ(count("SELECT track_stock FROM items"), 1);
}

TEST_F(Stock, HistoryIsNewestFirstCappedAtAHundredWithBillLabels) {
  const int64_t id = item(0);
  // i / 2 gives neighbours the same timestamp: 148 and 149 both get 1074, so their order depends
  // on the id. The cap keeps the newest hundred, balances 149 down to 50.
  for (int i = 0; i < 150; ++i)
    exec("INSERT INTO stock_movements (item_id, change, balance_after, reason, timestamp) VALUES (" +
         std::to_string(id) + ", 1, " + std::to_string(i) + ", 'RESTOCK', " + std::to_string(1000 + i / 2) + ")");
  auto rows = stock_history_rows(conn(), id);
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 100u);
  EXPECT_EQ(rows->front().balance_after, 149);  // same timestamp as 148: newer id first
  EXPECT_EQ((*rows)[1].balance_after, 148);
  EXPECT_EQ(rows->front().bill_label, "");

  exec("DELETE FROM stock_movements");
  const int64_t b = bill(id, 1, 5000);
  // The label comes from the bill's cloud id: the part after "bill_", with a dash in place of the
  // underscore. A movement with no bill has an empty label.
  exec("UPDATE bills SET cloud_id = 'bill_C2_" + std::to_string(b) + "'");
  exec("INSERT INTO stock_movements (item_id, change, balance_after, reason, bill_id, timestamp) VALUES (" +
       std::to_string(id) + ", -1, -1, 'SALE', " + std::to_string(b) + ", 9)");
  rows = stock_history_rows(conn(), id);
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_EQ(rows->front().bill_label, "C2-" + std::to_string(b));
}

TEST_F(Stock, BillStockMovesTrackedItemsAndCountsEverySaleLine) {
  const int64_t tracked = item(1.1);
  const int64_t loose = item(7, false);
  auto tx = Tx::begin(conn());
  ASSERT_TRUE(tx);
  auto sell = [&](int64_t id, double change, const char* reason = "SALE") {
    // A failed ASSERT inside a lambda leaves only the lambda, so the test would carry on with the
    // next sell.
    ASSERT_TRUE(apply_bill_stock(*tx, BillStock{.item_id = id, .change = change, .bill_id = 42, .reason = reason,
                                                .now_ms = 777}));
  };
  sell(tracked, -0.25);
  sell(loose, -1);
  sell(loose, -1);
  // A change this small writes no movement, which is why BILL_EDIT is missing from the expected
  // list.
  sell(tracked, 0.000001, "BILL_EDIT");
  sell(tracked, 0.25, "BILL_DELETE");
  // Item id 0 is accepted and moves nothing.
  sell(0, -1);
  ASSERT_TRUE(tx->commit());
  // 1.1 - 0.25 = 0.85, and deleting the bill adds 0.25 back. The balance must return to exactly
  // 1.1, with no floating-point residue.
  EXPECT_EQ(number("SELECT stock FROM items WHERE id = " + std::to_string(tracked)), 1.1);
  EXPECT_EQ(number("SELECT stock FROM items WHERE id = " + std::to_string(loose)), 7);
  EXPECT_EQ(text("SELECT group_concat(reason || ' ' || change || ' ' || balance_after || ' ' || bill_id, '; ') "
                 "FROM stock_movements"),
            "SALE -0.25 0.85 42; BILL_DELETE 0.25 1.1 42");
  // Only SALE lines raise use_count: the edit and the delete leave the tracked item at 1, while
  // the loose one reaches 2 though its stock never moved.
  EXPECT_EQ(count("SELECT use_count FROM items WHERE id = " + std::to_string(tracked)), 1);
  EXPECT_EQ(count("SELECT use_count FROM items WHERE id = " + std::to_string(loose)), 2);
  EXPECT_EQ(count("SELECT last_used FROM items WHERE id = " + std::to_string(loose)), 777);
  // Unlike a change by hand, stock moved by a bill queues no upload of its own here.
  EXPECT_EQ(count("SELECT count(*) FROM sync_outbox"), 0);
}

}  // namespace
}  // namespace tv
