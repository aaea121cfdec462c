/*
 * Builds the documents for items, for an item's stock alone and for single stock movements. One
 * column list drives the item SELECT, the snapshot stored in base_profile after a sync and the
 * reading of that snapshot, so the three stay in step. The item document carries the current
 * fields plus, when a valid snapshot exists, the fields as last synced. Stock is kept out of the
 * snapshot and is sent as a quantity and an opening figure worked out from the movements.
 */
#include <array>

#include "base/ids.h"
#include "catalog/stock.h"
#include "cloud/push_docs.h"
#include "cloud/push_values.h"

namespace tv {

using ipc::ojson;

namespace {

// Refers to the outer table as items, so the enclosing query must select from it without an alias.
// An item with no movements sums to 0.
constexpr const char* kMovementSum =
    "(SELECT COALESCE(SUM(m.change), 0) FROM stock_movements m WHERE m.item_id = items.id)";

}  // namespace

// Used for the current row and for the synced snapshot alike, so both sides have the same keys and
// units and can be compared field by field.
ojson item_doc_fields(const ItemDocRow& row, std::string_view cloud_id, const UploadIdentity& who) {
  ojson d = ojson::object();
  d["cloudId"] = std::string(cloud_id);
  d["name"] = row.name;
  d["variant"] = row.variant;
  d["category"] = row.category;
  d["aliases"] = row.aliases;
  d["barcode"] = row.barcode;
  d["sku"] = row.sku;
  d["unit"] = row.unit;
  d["lastPrice"] = rupees(row.price_paise);
  d["mrp"] = rupees(row.mrp_paise);
  d["purchasePrice"] = rupees(row.purchase_price_paise);
  d["gstRate"] = row.gst_rate;
  d["hsn"] = row.hsn;
  d["stockQuantity"] = round_stock(row.stock);
  // The opening is what remains once the movements are taken out: a stock of 12 with movements
  // summing to -8 gives an opening of 20.
  d["stockOpening"] = round_stock(row.stock - row.movement_sum);
  d["minStockAlert"] = row.min_stock_alert;
  d["trackStock"] = row.track_stock;
  d["discountValue"] = row.discount_value;
  d["discountType"] = row.discount_type;
  d["imageUrl"] = row.image_url;
  d["isAvailableOnline"] = row.is_available_online;
  d["isDeleted"] = row.is_deleted;
  d["uploadDevice"] = who.install_id;
  return d;
}

namespace {

// The row's columns an item document is made of, in the order they are read.
constexpr std::array<std::string_view, 20> kItemColumns = {
    "name", "variant", "category", "aliases", "barcode", "sku", "unit", "price_paise", "mrp_paise",
    "purchase_price_paise", "gst_rate", "hsn", "stock", "min_stock_alert", "track_stock", "discount_value",
    "discount_type", "image_url", "is_available_online", "is_deleted"};

// A wrap that returns an empty string drops that column and its comma. Dropping one shifts the
// positions after it, so a list that read_item_row reads has to keep all twenty.
template <typename Wrap>
std::string item_columns(Wrap wrap) {
  std::string out;
  for (std::string_view c : kItemColumns) {
    const std::string part = wrap(std::string(c));
    if (part.empty()) continue;
    if (!out.empty()) out += ", ";
    out += part;
  }
  return out;
}

// Leniently, as the columns from `at` on hold them; the stock apart.
void read_item_row(const ColumnReader& r, int at, ItemDocRow& row) {
  // The offsets follow the order of kItemColumns, so a change there must be made here too. Offset
  // 12, the stock, is skipped: item_doc reads it strictly.
  row.name = r.t_or(at, "");
  row.variant = r.t_or(at + 1, "");
  row.category = r.t_or(at + 2, "");
  row.aliases = r.t_or(at + 3, "");
  row.barcode = r.t_or(at + 4, "");
  row.sku = r.t_or(at + 5, "");
  row.unit = r.t_or(at + 6, "");
  row.price_paise = r.i_or(at + 7, 0);
  row.mrp_paise = r.i_or(at + 8, 0);
  row.purchase_price_paise = r.i_or(at + 9, 0);
  row.gst_rate = r.d_or(at + 10, -1);
  row.hsn = r.t_or(at + 11, "");
  row.min_stock_alert = r.d_or(at + 13, 5);
  row.track_stock = r.b_or(at + 14, false);
  row.discount_value = r.d_or(at + 15, 0);
  row.discount_type = r.t_or(at + 16, "PERCENTAGE");
  row.image_url = r.t_or(at + 17, "");
  row.is_available_online = r.b_or(at + 18, true);
  row.is_deleted = r.b_or(at + 19, false);
}

}  // namespace

// The text is static because only a view of it is returned, and the records' table keeps that
// view.
std::string_view item_synced_profile() {
  static const std::string set =
      "base_profile = json_object(" + item_columns([](const std::string& c) {
        // Stock is no profile field: it travels by its own merge and events.
        return c == "stock" ? std::string() : "'" + c + "', " + c;
      }) + ")";
  return set;
}

// Result columns: 0 is the cloud id, 1 to 20 the item's columns, 21 the movement sum, 22
// profile_at, 23 whether the snapshot is valid JSON, and 24 to 43 the snapshot's fields. A new
// item column moves every position from 21 on, and possibly the stock at 13.
Result<std::optional<BuiltDoc>> item_doc(sqlite3* conn, int64_t id, const UploadIdentity& who) {
  static const std::string sql =
      "SELECT cloud_id, " + item_columns([](const std::string& c) { return c; }) + ", " + kMovementSum +
      ", profile_at, coalesce(json_valid(base_profile), 0), " + item_columns([](const std::string& c) {
        // A stray text there must not stop the upload: it is no base.
        return "json_extract(CASE WHEN json_valid(base_profile) THEN base_profile END, '$." + c + "')";
      }) + " FROM items WHERE id = ?1";
  TV_TRY(Stmt st, Stmt::prepare(conn, sql));
  TV_TRY(bool found, st.bind(1, id).step());
  if (!found) return std::optional<BuiltDoc>();
  ColumnReader r(st);
  const std::optional<std::string> cloud_id = r.t_opt(0);
  ItemDocRow row;
  // A stock of the wrong type fails the document, whereas a bad profile field merely takes its
  // default: a made-up quantity would be uploaded as real stock.
  row.stock = r.d(13);
  row.movement_sum = r.d(21);
  TV_CHECK(r.status());
  if (!cloud_id || cloud_id->empty()) return std::optional<BuiltDoc>();
  read_item_row(r, 1, row);
  ojson d = item_doc_fields(row, *cloud_id, who);
  d["profileEditedAt"] = r.i_or(22, 0);
  // What this PC last knew the copy to hold: the upload keeps a field this
  // PC left alone, and one another device changed later than this edit.
  if (r.b_or(23, false)) {
    ItemDocRow synced;
    read_item_row(r, 24, synced);
    ojson base = item_doc_fields(synced, *cloud_id, who);
    // The snapshot row never had its stock read, so its stock keys hold no real figures and must
    // not be sent.
    for (const char* key : {"cloudId", "stockQuantity", "stockOpening", "uploadDevice"}) base.erase(key);
    d["profileBase"] = std::move(base);
  }
  return std::optional<BuiltDoc>(BuiltDoc{.id = *cloud_id, .data = std::move(d)});
}

Result<std::optional<BuiltDoc>> item_stock_doc(sqlite3* conn, int64_t id) {
  TV_TRY(Stmt st, Stmt::prepare(conn, std::string("SELECT cloud_id, stock, ") + kMovementSum +
                                          " FROM items WHERE id = ?1"));
  TV_TRY(bool found, st.bind(1, id).step());
  if (!found) return std::optional<BuiltDoc>();
  ColumnReader r(st);
  const std::optional<std::string> cloud_id = r.t_opt(0);
  const double stock = r.d(1), moved = r.d(2);
  TV_CHECK(r.status());
  if (!cloud_id || cloud_id->empty()) return std::optional<BuiltDoc>();
  ojson d = ojson::object();
  d["cloudId"] = *cloud_id;
  d["stockQuantity"] = round_stock(stock);
  d["stockOpening"] = round_stock(stock - moved);
  // No upload device: merged into a document another device wrote last, the
  // stock alone must not make that device's edit look like this PC's.
  return std::optional<BuiltDoc>(BuiltDoc{.id = *cloud_id, .data = std::move(d)});
}

// The document id is made from the device code and the movement's id, so sending a movement again
// produces the same id. Without a usable id or the item's cloud id there is no document. The key
// carries the movement's id, which stock_event_ack turns back into a watermark.
std::optional<PushDoc> stock_event_doc(const StockEventRow& move, const UploadIdentity& who) {
  std::optional<std::string> doc_id = bill_cloud_id("sm_", who.device_code, move.id);
  if (!doc_id || move.item_cloud_id.empty()) return std::nullopt;
  ojson d = ojson::object();
  d["itemCloudId"] = move.item_cloud_id;
  d["change"] = round_stock(move.change);
  d["reason"] = move.reason;
  d["timestamp"] = move.timestamp;
  d["uploadDevice"] = who.install_id;
  return merge_push_doc(push_key("sm", move.id, 0), "stock_events", std::move(*doc_id), std::move(d));
}

}  // namespace tv
