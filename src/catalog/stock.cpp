/*
 * Keeps an item's stored stock and its movement log in step. Each of the three stock changers
 * reads the current count, adds a signed change, rounds the sum, updates the item and logs a
 * movement that carries the new balance. Manual and purchase changes log through
 * record_stock_movement, which also queues the upload; bill changes insert their own row and queue
 * nothing. All of it runs in the caller's transaction, so item and movement are kept or dropped
 * together. stock_history_rows reads the log back with bill labels.
 */
#include "catalog/stock.h"
#include "platform/clock.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "base/ids.h"
#include "base/text.h"
#include "catalog/products.h"
#include "db/mod.h"
#include "db/outbox.h"

namespace tv {

// Takes out the binary drift that repeated additions leave behind: 0.1 + 0.2 gives
// 0.30000000000000004, which is stored as 0.3.
double round_stock(double v) { return std::round(v * 1000.0) / 1000.0; }

Status record_stock_movement(Tx& tx, const StockMove& m) {
  TV_TRY(Stmt st, Stmt::prepare(tx,
                                "INSERT INTO stock_movements (item_id, change, balance_after, reason, bill_id, "
                                "purchase_id, note, timestamp) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)"));
  st.bind(1, m.item_id).bind(2, m.change).bind(3, m.balance_after).bind(4, m.reason);
  st.bind(5, m.bill_id).bind(6, m.purchase_id).bind(7, m.note).bind(8, platform::now_ms());
  TV_CHECK(st.exec());
  // The row id has to be taken before outbox_add runs, because an insert there would replace the
  // connection's last row id.
  if (m.upload) TV_CHECK(outbox_add(tx, "stock_event", sqlite3_last_insert_rowid(tx)));
  return {};
}

Result<double> change_stock(Tx& tx, const StockChange& c) {
  // The finite test has to stand on its own: NaN compares false with everything, so the size limit
  // would let it pass.
  if (!std::isfinite(c.qty) || std::fabs(c.qty) > 10'000'000) return AppError::invalid("wrong quantity");
  TV_TRY(Stmt read, Stmt::prepare(tx, "SELECT stock FROM items WHERE id = ?1 AND is_deleted = 0"));
  read.bind(1, c.product_id);
  TV_TRY(bool row, read.step());
  if (!row) return AppError::not_found();
  const double current = read.col_double(0);

  double change = 0;
  std::string_view reason;
  // Adding 0 is refused, but setting to 0 is allowed, since that is how a count is emptied. An
  // unknown mode ends in the same error as a bad quantity.
  if (c.mode == "ADD" && c.qty > 0) {
    change = c.qty;
    reason = "RESTOCK";
  } else if (c.mode == "SET" && c.qty >= 0) {
    // A new count is logged as the difference from the old one: SET 12 on a stock of 15 gives a
    // change of -3.
    change = c.qty - current;
    reason = "MANUAL";
  } else {
    return AppError::invalid("enter a quantity above zero");
  }
  const double next = round_stock(current + change);
  // Returning here also leaves track_stock as it was, so setting an untracked item to the number
  // it already holds does not switch counting on.
  if (std::fabs(change) < kStockEpsilon) return current;

  TV_TRY(Stmt up, Stmt::prepare(tx,
                                "UPDATE items SET stock = ?1, track_stock = 1, is_synced = 0, updated_at = ?2 "
                                "WHERE id = ?3"));
  TV_CHECK(up.bind(1, next).bind(2, platform::now_ms()).bind(3, c.product_id).exec());
  // StockMove holds views, so the trimmed note needs a named string that lives until the movement
  // is written.
  const std::string note(trim_white_space(c.note));
  TV_CHECK(record_stock_movement(
      tx, StockMove{.item_id = c.product_id, .change = change, .balance_after = next, .reason = reason, .note = note}));
  TV_CHECK(write_item_audit(tx, "item.stock", c.product_id,
                            nlohmann::json{{"from", current}, {"reason", reason}, {"to", next}}));
  return next;
}

Status apply_bill_stock(Tx& tx, const BillStock& m) {
  if (m.item_id <= 0 || std::fabs(m.change) < 0.00001) return {};
  TV_TRY(Stmt read, Stmt::prepare(tx, "SELECT track_stock, stock FROM items WHERE id = ?1"));
  read.bind(1, m.item_id);
  TV_TRY(bool row, read.step());
  // A sale counts the item's use in the same write as its stock.
  const bool used = m.change < 0 && m.reason == "SALE";
  // A missing or untracked item skips this block and can still reach the sale counter below.
  if (row && read.col_int(0) == 1) {
    // The balance is not held at zero: selling 3 from a stock of 2 stores -1.
    const double next = round_stock(read.col_double(1) + m.change);
    std::string sql = "UPDATE items SET stock = ?1";
    if (m.mark_unsynced) sql += ", is_synced = 0";
    // ?3 exists in the statement only for a sale, so its bind below must stay under the same
    // condition.
    if (used) sql += ", use_count = use_count + 1, last_used = ?3";
    TV_TRY(Stmt up, Stmt::prepare(tx, sql + " WHERE id = ?2"));
    up.bind(1, next).bind(2, m.item_id);
    if (used) up.bind(3, m.now_ms);
    TV_CHECK(up.exec());
    // Inserted here and not through record_stock_movement, so the row carries the caller's now_ms
    // and no outbox row is added.
    TV_TRY(Stmt mv, Stmt::prepare(tx,
                                  "INSERT INTO stock_movements (item_id, change, balance_after, reason, bill_id, "
                                  "timestamp) VALUES (?1, ?2, ?3, ?4, ?5, ?6)"));
    TV_CHECK(mv.bind(1, m.item_id).bind(2, m.change).bind(3, next).bind(4, m.reason).bind(5, m.bill_id)
                 .bind(6, m.now_ms).exec());
    return {};
  }
  if (used) {
    TV_TRY(Stmt st, Stmt::prepare(tx, "UPDATE items SET use_count = use_count + 1, last_used = ?1 WHERE id = ?2"));
    TV_CHECK(st.bind(1, m.now_ms).bind(2, m.item_id).exec());
  }
  return {};
}

Status apply_purchase_stock(Tx& tx, const PurchaseStock& m) {
  if (std::fabs(m.change) < 0.00001) return {};
  TV_TRY(Stmt read, Stmt::prepare(tx, "SELECT stock FROM items WHERE id = ?1"));
  read.bind(1, m.item_id);
  TV_TRY(bool row, read.step());
  // A vanished item counts as success, so it does not stop the caller's purchase from being saved
  // or deleted.
  if (!row) return {};
  const double next = round_stock(read.col_double(0) + m.change);
  TV_TRY(Stmt up, Stmt::prepare(tx,
                                "UPDATE items SET stock = ?1, track_stock = 1, is_synced = 0, updated_at = ?2 "
                                "WHERE id = ?3"));
  TV_CHECK(up.bind(1, next).bind(2, m.now_ms).bind(3, m.item_id).exec());
  TV_CHECK(record_stock_movement(tx, StockMove{.item_id = m.item_id,
                                               .change = m.change,
                                               .balance_after = next,
                                               .reason = m.reason,
                                               .note = m.note,
                                               .purchase_id = m.purchase_id}));
  return queue_item_upload(tx, m.item_id);
}

Result<std::vector<StockEntry>> stock_history_rows(sqlite3* conn, int64_t item_id) {
  TV_TRY(ThisDevice pc, this_device(conn));
  const auto& device = pc.code;
  // The left join keeps movements that have no bill, such as a restock. The note falls back to
  // empty text because bill movements are inserted without one.
  TV_TRY(Stmt st, Stmt::prepare(conn,
                                "SELECT m.timestamp, m.reason, m.change, m.balance_after, COALESCE(m.note, ''), "
                                "m.bill_id, b.cloud_id FROM stock_movements m LEFT JOIN bills b ON b.id = m.bill_id "
                                "WHERE m.item_id = ?1 ORDER BY m.timestamp DESC, m.id DESC LIMIT 100"));
  st.bind(1, item_id);
  std::vector<StockEntry> out;
  for (;;) {
    TV_TRY(bool row, st.step());
    if (!row) break;
    StockEntry e{.timestamp = st.col_int(0),
                 .reason = st.col_text(1),
                 .change = st.col_double(2),
                 .balance_after = st.col_double(3),
                 .note = st.col_text(4)};
    // The label depends on the movement's own bill_id, so a movement whose bill row is gone still
    // gets one, built without a cloud id.
    if (auto bill = st.col_int_opt(5)) {
      const auto cloud = st.col_text_opt(6);
      e.bill_label = bill_label(cloud ? std::optional<std::string_view>(*cloud) : std::nullopt, *bill,
                                device ? std::optional<std::string_view>(*device) : std::nullopt);
    }
    out.push_back(std::move(e));
  }
  return out;
}

}  // namespace tv
