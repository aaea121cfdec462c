/*
 * Writes the shop's supplier, purchase bill and supplier payment documents into the local tables.
 * Each applier goes through its documents in order, finds the local rows a document refers to by
 * cloud id or by the phone's row number, and upserts the row on `cloud_id`. The upsert changes an
 * existing row just when `is_synced` is 1, which is what protects an unsent local change. A bill
 * or payment whose supplier is not found is skipped, so suppliers need to be applied before them.
 * A reader or database error ends the batch at that document.
 */
#include "suppliers/cloud.h"

#include <cmath>
#include <limits>
#include <optional>

#include "base/text.h"
#include "ipc/cloud_read.h"
#include "db/sqlite.h"
#include "suppliers/purchases.h"

namespace tv {

namespace {

using json = nlohmann::json;

// The cloud download's readers under the names this file uses.
const json* field(const json& doc, const char* key) { return json_field(doc, key); }
std::string text(const json& doc, const char* key) { return json_str(doc, key); }
int64_t whole(const json& doc, const char* key) { return json_i64(doc, key); }
Result<int64_t> money(const json& doc, const char* key) { return json_paise(doc, key); }
bool flag(const json& doc, const char* key) { return json_bool(doc, key); }

// Says how one kind of reference is looked up: the table to search, and the two keys under which a
// document may carry the cloud id and the phone's row number.
struct Ref {
  const char* table;
  const char* id_key;
  const char* number_key;
  const char* prefix;
  bool by_number;  // also look the phone's row number up in `remote_id`
};
constexpr Ref kSupplierRef{"suppliers", "supplierCloudId", "supplierId", "supplier_", true};
constexpr Ref kBillRef{"purchases", "purchaseCloudId", "purchaseId", "purchase_", true};
// Items are matched by `cloud_id` alone; their row number is never tried against `remote_id`.
constexpr Ref kItemRef{"items", "itemCloudId", "itemId", "item_", false};

// Table and column names are joined into the SQL, as they cannot be bound, so pass constants from
// the code and never text from a document. An empty optional means no such row, while a database
// failure comes back as the error.
Result<std::optional<int64_t>> id_where(sqlite3* conn, const char* table, const char* column, auto value) {
  TV_TRY(Stmt st, Stmt::prepare(conn, std::string("SELECT id FROM ") + table + " WHERE " + column + " = ?1"));
  st.bind(1, value);
  TV_TRY(bool row, st.step());
  if (!row) return std::optional<int64_t>();
  return std::optional<int64_t>(st.col_int(0));
}

// Tries the cloud id first and falls back to the row number when that finds nothing. A result
// without an id is not an error: the callers decide whether to skip the document or leave the link
// empty.
Result<std::optional<int64_t>> resolve_cloud_ref(sqlite3* conn, const json& doc, const Ref& ref) {
  const int64_t number = whole(doc, ref.number_key);
  const std::string cloud = json_cloud_ref(doc, ref.id_key, ref.number_key, ref.prefix);
  if (!cloud.empty()) {
    TV_TRY(auto found, id_where(conn, ref.table, "cloud_id", cloud));
    if (found) return found;
  }
  // Row numbers start at 1, so 0 or less is taken as no reference and not searched for.
  if (ref.by_number && number >= 1) return id_where(conn, ref.table, "remote_id", number);
  return std::optional<int64_t>();
}

}  // namespace

// Opens no transaction of its own, so suppliers written before a failing document stay written
// unless the caller holds one. A document without a name is skipped.
Result<CloudApplied> apply_cloud_supplier(sqlite3* conn, const std::vector<CloudDoc>& docs) {
  CloudApplied out;
  for (const auto& d : docs) {
    const json& j = d.data;
    const bool deleted = flag(j, "isDeleted");
    const std::string name = text(j, "name");
    if (name.empty()) {
      ++out.skipped;
      continue;
    }
    // The deletion of a supplier this PC never had is skipped, so no deleted row is created for
    // it. A known one goes through the upsert, which sets `is_deleted` and keeps the row for the
    // bills that point to it.
    if (deleted) {
      TV_TRY(auto known, id_where(conn, "suppliers", "cloud_id", d.id));
      if (!known) {
        ++out.skipped;
        continue;
      }
    }
    // On a conflict `remote_id` and `created_at` keep their first values, and a row with
    // `is_synced` = 0 is left untouched by the closing WHERE. That is no error, so such a document
    // still counts as applied.
    TV_TRY(Stmt st, Stmt::prepare(conn,
                                  "INSERT INTO suppliers (cloud_id, remote_id, name, contact_person, phone, gstin, "
                                  "address, category, credit_days, opening_paise, notes, created_at, updated_at, "
                                  "upi_id, is_deleted, is_synced) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, "
                                  "?11, ?12, ?13, ?14, ?15, 1) ON CONFLICT(cloud_id) DO UPDATE SET name = "
                                  "excluded.name, contact_person = excluded.contact_person, phone = excluded.phone, "
                                  "gstin = excluded.gstin, address = excluded.address, category = excluded.category, "
                                  "credit_days = excluded.credit_days, opening_paise = excluded.opening_paise, "
                                  "notes = excluded.notes, upi_id = excluded.upi_id, updated_at = "
                                  "excluded.updated_at, is_deleted = excluded.is_deleted WHERE suppliers.is_synced = 1"));
    TV_TRY(const int64_t opening, money(j, "openingBalance"));
    TV_TRY(const int64_t credit_days, json_i64(j, "creditDays", ipc::kDays));
    st.bind(1, d.id).bind(2, whole(j, "id")).bind(3, name).bind(4, text(j, "contactPerson")).bind(5, text(j, "phone"));
    st.bind(6, text(j, "gstin")).bind(7, text(j, "address")).bind(8, text(j, "category"));
    st.bind(9, credit_days).bind(10, opening).bind(11, text(j, "notes"));
    st.bind(12, whole(j, "createdAt")).bind(13, whole(j, "updatedAt")).bind(14, text(j, "upiId"));
    TV_CHECK(st.bind(15, deleted).exec());
    ++out.applied;
  }
  return out;
}

// Writes a bill's header and its lines in one transaction per document. The supplier and the
// header amounts are read before it begins, so a document that fails there has written nothing,
// while the bills before it are already committed.
Result<CloudApplied> apply_cloud_purchase(sqlite3* conn, const std::vector<CloudDoc>& docs) {
  CloudApplied out;
  for (const auto& d : docs) {
    const json& j = d.data;
    TV_TRY(auto supplier, resolve_cloud_ref(conn, j, kSupplierRef));
    if (!supplier) {
      ++out.skipped;
      continue;
    }
    TV_TRY(const int64_t subtotal, money(j, "subtotal"));
    TV_TRY(const int64_t tax, money(j, "taxAmount"));
    TV_TRY(const int64_t discount, money(j, "discount"));
    TV_TRY(const int64_t other, money(j, "otherCharges"));
    TV_TRY(const int64_t total, money(j, "totalAmount"));
    TV_TRY(Tx tx, Tx::begin(conn));
    // Makes the same test as the upsert's WHERE below: a bill with an unsent change keeps its
    // header, so its lines must be kept too. A bill not stored yet has no row here and counts as
    // sent, which lets its lines be written.
    bool unsent = false;
    {
      TV_TRY(Stmt st, Stmt::prepare(tx, "SELECT is_synced FROM purchases WHERE cloud_id = ?1"));
      st.bind(1, d.id);
      TV_TRY(bool row, st.step());
      unsent = row && st.col_int(0) == 0;
    }
    // The placeholders are not in column order: `stock_applied` takes ?17 between ?12 and ?13.
    // Bind by number and keep both lists in step when a column is added. Setting `stock_applied`
    // records what the document says and moves no stock.
    TV_TRY(Stmt st, Stmt::prepare(tx,
                                  "INSERT INTO purchases (cloud_id, remote_id, supplier_id, type, bill_number, "
                                  "bill_date, due_date, subtotal_paise, tax_paise, discount_paise, "
                                  "other_charges_paise, total_paise, stock_applied, note, created_at, updated_at, "
                                  "is_deleted, is_synced) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, "
                                  "?17, ?13, ?14, ?15, ?16, 1) ON CONFLICT(cloud_id) DO UPDATE SET supplier_id = "
                                  "excluded.supplier_id, type = excluded.type, bill_number = excluded.bill_number, "
                                  "bill_date = excluded.bill_date, due_date = excluded.due_date, subtotal_paise = "
                                  "excluded.subtotal_paise, tax_paise = excluded.tax_paise, discount_paise = "
                                  "excluded.discount_paise, other_charges_paise = excluded.other_charges_paise, "
                                  "total_paise = excluded.total_paise, stock_applied = excluded.stock_applied, note = "
                                  "excluded.note, updated_at = excluded.updated_at, is_deleted = excluded.is_deleted "
                                  "WHERE purchases.is_synced = 1"));
    st.bind(1, d.id).bind(2, whole(j, "id")).bind(3, *supplier);
    // Whatever is not exactly "RETURN" is stored as a purchase, so the row holds one of the two
    // types that the ledger tells apart.
    st.bind(4, text(j, "type") == "RETURN" ? "RETURN" : "PURCHASE").bind(5, text(j, "billNumber"));
    st.bind(6, whole(j, "billDate")).bind(7, whole(j, "dueDate")).bind(8, subtotal);
    st.bind(9, tax).bind(10, discount).bind(11, other);
    st.bind(12, total).bind(13, text(j, "note")).bind(14, whole(j, "createdAt"));
    st.bind(15, whole(j, "updatedAt")).bind(16, flag(j, "isDeleted")).bind(17, flag(j, "stockApplied"));
    TV_CHECK(st.exec());
    // The stored lines are replaced as a whole: the old ones are deleted and the document's are
    // inserted, so a line removed in the cloud disappears here too.
    if (!unsent) {
      // The id is looked up because the upsert may have updated an existing bill, and SQLite's
      // last insert rowid does not change on an update.
      TV_TRY(auto bill, id_where(tx, "purchases", "cloud_id", d.id));
      if (!bill) return AppError::db("the bill just written is missing");
      TV_TRY(Stmt del, Stmt::prepare(tx, "DELETE FROM purchase_lines WHERE purchase_id = ?1"));
      TV_CHECK(del.bind(1, *bill).exec());
      const json* lines = field(j, "lines");
      // When "lines" is missing or not an array the bill ends up without lines, since the old ones
      // are already deleted.
      if (lines && lines->is_array()) {
        TV_TRY(Stmt ins, Stmt::prepare(tx,
                                       "INSERT INTO purchase_lines (purchase_id, item_id, item_name, unit, qty, "
                                       "rate_paise, tax_pct, line_total_paise, selling_price_paise) "
                                       "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)"));
        for (const json& l : *lines) {
          // An item that is not found does not drop the line: it is stored with an empty `item_id`
          // and still has its name, unit and amounts.
          TV_TRY(auto item, resolve_cloud_ref(tx, l, kItemRef));
          TV_TRY(const int64_t rate, money(l, "rate"));
          TV_TRY(const int64_t line_total, money(l, "lineTotal"));
          TV_TRY(const int64_t selling, money(l, "sellingPrice"));
          TV_TRY(const double qty, json_f64(l, "quantity", ipc::kQuantity));
          TV_TRY(const double tax_pct, json_f64(l, "taxPercent", ipc::kPercent));
          // One prepared insert serves all the lines, and SQLite refuses new bindings on a
          // statement that has been stepped and not reset.
          TV_CHECK(ins.reset());
          ins.bind(1, *bill).bind(2, item).bind(3, text(l, "itemName")).bind(4, text(l, "unit"));
          ins.bind(5, qty).bind(6, rate).bind(7, tax_pct);
          TV_CHECK(ins.bind(8, line_total).bind(9, selling).exec());
        }
      }
    }
    // Reached after the last line is in, so a header is never committed with part of its lines.
    TV_CHECK(tx.commit());
    ++out.applied;
  }
  return out;
}

// Each payment is a single upsert with no transaction opened here. As with bills, a payment whose
// supplier is not found is skipped.
Result<CloudApplied> apply_cloud_supplier_payment(sqlite3* conn, const std::vector<CloudDoc>& docs) {
  CloudApplied out;
  for (const auto& d : docs) {
    const json& j = d.data;
    TV_TRY(auto supplier, resolve_cloud_ref(conn, j, kSupplierRef));
    if (!supplier) {
      ++out.skipped;
      continue;
    }
    std::optional<int64_t> bill;
    // A payment that names a bill not found here is still stored, with an empty `purchase_id`, so
    // the money counts in the supplier's balance. Applying the document again once the bill is
    // there fills the link, as long as the row has no unsent change.
    if (whole(j, "purchaseId") >= 1 || !text(j, "purchaseCloudId").empty()) {
      TV_TRY(auto found, resolve_cloud_ref(conn, j, kBillRef));
      bill = found;
    }
    std::string mode = text(j, "mode");
    if (mode.empty()) mode = "CASH";
    TV_TRY(Stmt st, Stmt::prepare(conn,
                                  "INSERT INTO supplier_payments (cloud_id, remote_id, supplier_id, purchase_id, "
                                  "amount_paise, mode, reference, payment_date, note, created_at, updated_at, "
                                  "is_deleted, is_synced) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, "
                                  "1) ON CONFLICT(cloud_id) DO UPDATE SET supplier_id = excluded.supplier_id, "
                                  "purchase_id = excluded.purchase_id, amount_paise = excluded.amount_paise, mode = "
                                  "excluded.mode, reference = excluded.reference, payment_date = "
                                  "excluded.payment_date, note = excluded.note, updated_at = excluded.updated_at, "
                                  "is_deleted = excluded.is_deleted WHERE supplier_payments.is_synced = 1"));
    TV_TRY(const int64_t amount, money(j, "amount"));
    st.bind(1, d.id).bind(2, whole(j, "id")).bind(3, *supplier).bind(4, bill).bind(5, amount);
    st.bind(6, mode).bind(7, text(j, "reference")).bind(8, whole(j, "paymentDate")).bind(9, text(j, "note"));
    st.bind(10, whole(j, "createdAt")).bind(11, whole(j, "updatedAt")).bind(12, flag(j, "isDeleted"));
    TV_CHECK(st.exec());
    ++out.applied;
  }
  return out;
}

}  // namespace tv
