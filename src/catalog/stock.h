// Stock of the catalogue's items and the append-only movement log.
//
// Owns: `stock_movements` (rows are only inserted, never changed or removed)
// and the `stock`, `use_count` and `last_used` columns of `items`. Billing,
// purchases and the cloud download write their movements through the
// writers here, inside their own transaction.
//
// Everything takes the caller's `Tx&` (writers) or a connection (readers),
// with `Db` locked; nothing here begins or commits a transaction.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sqlite3.h>

#include "base/error.h"
#include "db/sqlite.h"
#include "ipc/args_catalog.h"
#include "ipc/record.h"

namespace tv {

// A change smaller than this in magnitude counts as none.
inline constexpr double kStockEpsilon = 0.0005;

// Three decimals, halves away from zero.
double round_stock(double v);

// One row of the log. `change` is signed; `balance_after` is the stock the
// caller has already written. `upload` adds the 'stock_event' outbox row
// (catalogue and purchase movements; a bill's movements travel with the bill).
struct StockMove {
  int64_t item_id = 0;
  double change = 0;
  double balance_after = 0;
  std::string_view reason;  // "RESTOCK", "MANUAL", "SALE", "RETURN", ...
  std::string_view note;
  std::optional<int64_t> bill_id;
  std::optional<int64_t> purchase_id;
  bool upload = true;
};

// Inserts the movement stamped now; changes no item column.
Status record_stock_movement(Tx& tx, const StockMove& m);

// The manual stock operation: mode "ADD" adds `qty`, "SET" sets the count.
// Switches stock counting on, writes the movement, its upload row and the
// "item.stock" audit row. Returns the stock after it (the stored stock when
// the change is below kStockEpsilon, with nothing written).
Result<double> change_stock(Tx& tx, const StockChange& c);

// The stock of one item moved by a bill (sale, bill edit, bill deletion,
// return). Does nothing for an item id of 0 or less or a change below
// 0.00001; for a missing item nothing but the sale counter is skipped too.
// A tracked item gets its new stock and one movement with `bill_id`; an
// untracked one keeps its stock. Reason "SALE" with a negative change adds 1
// to `use_count` and sets `last_used`. `mark_unsynced` also sets
// `is_synced` = 0 on a tracked item (returns). No outbox row is written.
struct BillStock {
  int64_t item_id = 0;
  double change = 0;  // negative takes stock out
  int64_t bill_id = 0;
  std::string_view reason;
  int64_t now_ms = 0;
  bool mark_unsynced = false;
};
Status apply_bill_stock(Tx& tx, const BillStock& m);

// The stock of one item moved by a purchase bill (save, edit, deletion).
// Does nothing for a change below 0.00001 or an item id with no row (a
// deleted item is moved). Switches counting on, marks the item unsynced,
// writes the movement with `purchase_id` and its upload row, and the 'item'
// outbox row.
struct PurchaseStock {
  int64_t item_id = 0;
  double change = 0;
  int64_t purchase_id = 0;
  std::string_view reason;  // "PURCHASE", "PURCHASE_RETURN", "PURCHASE_EDIT" or "PURCHASE_DELETE"
  std::string_view note;
  int64_t now_ms = 0;
};
Status apply_purchase_stock(Tx& tx, const PurchaseStock& m);

// One row of an item's history.
struct StockEntry {
  int64_t timestamp = 0;
  std::string reason;
  double change = 0;
  double balance_after = 0;
  std::string note;
  std::string bill_label;  // the printed number of the movement's bill, or ""
};

// Newest first (then newest id), at most 100; a deleted or unknown item is
// not refused.
Result<std::vector<StockEntry>> stock_history_rows(sqlite3* conn, int64_t item_id);

}  // namespace tv

namespace tv::ipc {
template <>
struct Record<StockEntry> {
  static constexpr std::string_view name = "StockEntry";
  static constexpr auto fields =
      std::tuple{req("timestamp", &StockEntry::timestamp),       req("reason", &StockEntry::reason),
                 req("change", &StockEntry::change),             req("balanceAfter", &StockEntry::balance_after),
                 req("note", &StockEntry::note),                 req("billLabel", &StockEntry::bill_label)};
};
}  // namespace tv::ipc
