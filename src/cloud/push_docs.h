// The cloud documents of this PC's records, one builder per kind. Each takes
// the record's local row id and answers nothing (no document this time: the
// record's traces stay for a later batch), its document id and fields, or a
// database error. They only read; call with `Db` locked.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <sqlite3.h>

#include "base/error.h"
#include "db/sqlite.h"
#include "ipc/push.h"

namespace tv {

// --- customers and khata ------------------------------------------------

// The full profile when it changed here or the cloud id was minted on this
// PC; otherwise the counters alone, so a profile edited on a phone stays.
Result<std::optional<BuiltDoc>> customer_doc(sqlite3* conn, int64_t id, const UploadIdentity& who);

// The SET clauses that note a row's profile as the one the copy holds, on an
// acknowledged whole upload and on a pulled document: an edit here starts
// from it, and the upload sends it as `profileBase`.
inline constexpr std::string_view kCustomerSyncedProfile =
    "base_name = name, base_phone = phone, base_address = address, base_deleted = is_deleted";
std::string_view item_synced_profile();

// Waits (nothing) while the entry's customer has no cloud id.
Result<std::optional<BuiltDoc>> txn_doc(sqlite3* conn, int64_t id, const UploadIdentity& who);

// A deleted khata entry: "tomb:<cloud id>:0", op "delete_txn".
PushDoc tombstone_doc(std::string_view cloud_id, std::string_view install_id);

// --- bills ----------------------------------------------------------------

// The bill's kind ("sale", "return", ...); none when the row is gone.
Result<std::optional<std::string>> bill_kind(sqlite3* conn, int64_t id);

// A sale bill with its lines.
Result<std::optional<BuiltDoc>> bill_doc(sqlite3* conn, int64_t id, const UploadIdentity& who);

// What a sale bill still owes, merged into its document: `balance` and
// `status`, and no upload device, so the due alone does not make another
// device's bill look like this PC's.
Result<std::optional<BuiltDoc>> bill_due_doc(sqlite3* conn, int64_t id, const UploadIdentity& who);

// The name on the bill's newest edit or deletion; "" for none or "Owner".
Result<std::string> bill_history_by(sqlite3* conn, int64_t bill_id);

// Paise refunded on the sale by its live return bills (positive).
Result<int64_t> sale_returned_total(sqlite3* conn, int64_t sale_id);

// One `bill_items` row of the line query.
struct BillLineRow {
  std::string cloud_id;  // "" when NULL
  int64_t product_id = 0;
  std::string item_name;
  std::string variant;
  std::string unit;
  int64_t price_paise = 0;
  double qty = 0;
  double discount = 0;
  std::string discount_type;
  int64_t total_paise = 0;
  double gst_rate = 0;
  std::string hsn;
  int64_t taxable_paise = 0;
  int64_t tax_paise = 0;
  int64_t mrp_paise = 0;
  int64_t rate_paise = 0;
};

// The line query's columns, in the order bill_line_row reads them.
inline constexpr const char* kBillLineColumns =
    "cloud_id, product_id, item_name, variant, unit, price_paise, qty, discount, discount_type, total_paise, "
    "gst_rate, hsn, taxable_paise, tax_paise, mrp_paise, rate_paise";
Result<BillLineRow> bill_line_row(const Stmt& st);

// A line counts pieces in the cloud: a weighed line goes as one piece at its
// gross amount, its weight in the variant text.
Result<ipc::ojson> bill_line_json(sqlite3* conn, const BillLineRow& line);

// A return bill against a sale that has a cloud id.
Result<std::optional<BuiltDoc>> bill_return_doc(sqlite3* conn, int64_t id, const UploadIdentity& who);
// One line of the return query (bill_return_doc's) as the cloud line.
Result<ipc::ojson> return_line_json(const Stmt& st);
// One live return of a sale as an element of `pcReturns`.
Result<ipc::ojson> sale_return_json(const Stmt& st);
// The returns merged onto a sale made on another device.
Result<std::optional<BuiltDoc>> sale_returns_doc(sqlite3* conn, int64_t sale_id, const UploadIdentity& who);

// --- items and stock ------------------------------------------------------

// An `items` row as the item document reads it; columns of the wrong type
// already replaced by their defaults.
struct ItemDocRow {
  std::string name, variant, category, aliases, barcode, sku, unit;
  int64_t price_paise = 0, mrp_paise = 0, purchase_price_paise = 0;
  double gst_rate = -1;
  std::string hsn;
  double stock = 0;
  double movement_sum = 0;
  double min_stock_alert = 5;
  bool track_stock = false;
  double discount_value = 0;
  std::string discount_type = "PERCENTAGE";
  std::string image_url;
  bool is_available_online = true;
  bool is_deleted = false;
};

Result<std::optional<BuiltDoc>> item_doc(sqlite3* conn, int64_t id, const UploadIdentity& who);
ipc::ojson item_doc_fields(const ItemDocRow& row, std::string_view cloud_id, const UploadIdentity& who);

// Only the stock, merged into the item's document.
Result<std::optional<BuiltDoc>> item_stock_doc(sqlite3* conn, int64_t id);

struct StockEventRow {
  int64_t id = 0;  // the movement's
  std::string item_cloud_id;
  double change = 0;
  std::string reason;
  int64_t timestamp = 0;
};
// "sm:<id>:0" under the document id "sm_" + device + id; none when that id
// cannot be made.
std::optional<PushDoc> stock_event_doc(const StockEventRow& move, const UploadIdentity& who);

// --- the shop -------------------------------------------------------------

// The unsynced `owner` row's document with its `updated_at`; none when synced.
Result<std::optional<std::pair<int64_t, ipc::ojson>>> owner_profile_doc(sqlite3* conn, std::string_view install_id);

// The owner's phone as the profile document sends it; none when the cloud
// already holds it or nothing is known of the cloud's number.
std::optional<std::string> owner_cloud_phone(std::string_view local_phone, const std::optional<std::string>& cloud_phone);

// The shop settings document, whole with its key, while `shop_settings_dirty`
// is "1"; none otherwise.
Result<std::optional<PushDoc>> shop_settings_doc(sqlite3* conn, std::string_view install_id);

// --- suppliers and credit notes ---------------------------------------------

Result<std::optional<BuiltDoc>> supplier_doc(sqlite3* conn, int64_t id, const UploadIdentity& who);
// Waits while the supplier has no cloud id.
Result<std::optional<BuiltDoc>> purchase_doc(sqlite3* conn, int64_t id, const UploadIdentity& who);
// One row of purchase_doc's line query.
Result<ipc::ojson> purchase_line_json(const Stmt& st);
// Waits while the supplier, or the purchase it pays, has no cloud id.
Result<std::optional<BuiltDoc>> supplier_payment_doc(sqlite3* conn, int64_t id, const UploadIdentity& who);
// Never waits for its references: a missing one goes as null.
Result<std::optional<BuiltDoc>> credit_note_doc(sqlite3* conn, int64_t id, std::string_view install_id);

}  // namespace tv
