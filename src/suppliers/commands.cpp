// The supplier and purchase commands. Each takes `Db` once and checks the
// acting user before it reads anything. Whatever shows buying prices or pays
// a supplier needs both `inventory` and `cost`, so a locked counter, which
// passes no test, is refused all of them.
#include "suppliers/commands.h"

#include <filesystem>

#include "command/bind.h"
#include "command/states.h"
#include "platform/clock.h"
#include "platform/documents.h"
#include "shop/upi.h"
#include "suppliers/ledger.h"
#include "suppliers/photo.h"
#include "suppliers/purchases.h"
#include "suppliers/report.h"
#include "suppliers/sheets.h"
#include "users/snapshot_gate.h"
#include "users/users.h"

namespace tv {

namespace {

constexpr std::string_view kSuppliers = "suppliers";
constexpr std::string_view kPayments = "supplier payments";
constexpr std::string_view kReports = "supplier reports";
constexpr std::string_view kBills = "purchase bills";
constexpr std::string_view kPurchases = "purchases";

// For the gates that need two permissions at once, where a single `Perms` member pointer is not
// enough. A user with `inventory` but without `cost` passes the supplier list and fails here.
bool stock_and_cost(const Perms& p) { return p.inventory && p.cost; }

// Seconds to add to UTC for local time, 19800 at UTC+05:30. The callers hand it on so that dates
// are worked out by the shop's clock and not by UTC.
int64_t offset_now(int64_t now) { return platform::standard_utc_offset_s(now); }

// The lock is a local and lives until the return, so the search and the ledger it loads for each
// match see no write by another command in between.
Result<std::vector<SupplierRow>> list_suppliers(Db& db, CounterSession& session, const std::string& query) {
  TV_TRY(DbLock conn, lock_for(db, session, kSuppliers, &Perms::inventory));
  return search_suppliers(conn, query, platform::now_ms());
}

// The record's own id decides between a new supplier and an edit; the answer is the row as read
// back after the commit.
Result<Supplier> save_supplier(Db& db, CounterSession& session, const Supplier& supplier) {
  TV_TRY(DbLock conn, lock_for(db, session, kSuppliers, &Perms::inventory));
  return save_supplier_record(conn, supplier);
}

Result<SupplierLedger> supplier_ledger(Db& db, CounterSession& session, int64_t id) {
  TV_TRY(DbLock conn, lock_for(db, session, kSuppliers, &Perms::inventory));
  return load_supplier_ledger(conn, id, platform::now_ms());
}

// The payment date is always the present moment, as the caller has no argument for it. The ledger
// is read back under the same lock, so the answer already contains the new payment and its share
// on the bills.
Result<SupplierLedger> pay_supplier(Db& db, CounterSession& session, int64_t supplier_id,
                                    std::optional<int64_t> purchase_id, int64_t amount_paise, const std::string& mode,
                                    const std::string& reference, const std::string& note) {
  TV_TRY(DbLock conn, lock_for(db, session, kPayments, stock_and_cost));
  TV_CHECK(record_supplier_payment(conn, SupplierPayment{.supplier_id = supplier_id,
                                                         .purchase_id = purchase_id,
                                                         .amount_paise = amount_paise,
                                                         .mode = mode,
                                                         .reference = reference,
                                                         .payment_date = platform::now_ms(),
                                                         .note = note}));
  return load_supplier_ledger(conn, supplier_id, platform::now_ms());
}

// An empty string means there is no QR to show, either for want of a usable id or because the
// amount is 0 or less. A supplier that is missing or deleted is an error instead.
Result<std::string> supplier_upi_qr(Db& db, CounterSession& session, int64_t supplier_id, int64_t amount_paise) {
  TV_TRY(DbLock conn, lock_for(db, session, kPayments, stock_and_cost));
  TV_TRY(Supplier s, load_supplier(conn, supplier_id));
  // A cloud document's id is stored unchecked: never put it in a link unchecked.
  if (s.upi_id.empty() || amount_paise <= 0 || !valid_upi_id(s.upi_id)) return std::string();
  // The note is added after `upi_uri` and is already escaped; run through `percent_encode_into`,
  // its "%20" would become "%2520".
  return payment_qr_svg(upi_uri(s.upi_id, s.name, amount_paise) + "&tn=Supplier%20payment");
}

// Reads from a snapshot inside `long_read` instead of under the `DbLock` the shorter commands
// take. The permission test comes with the snapshot, so it too runs inside the lambda.
Result<SupplierReport> supplier_report(Db& db, CounterSession& session, int64_t from_ms, int64_t to_ms) {
  return long_read([&]() -> Result<SupplierReport> {
    TV_TRY(Snapshot conn, snapshot_for(db, session, kReports, &Perms::cost));
    // One `now` gives both the report's time and its offset, so the two cannot come from different
    // moments.
    const int64_t now = platform::now_ms();
    return supplier_report_data(conn, from_ms, to_ms, now, offset_now(now));
  });
}

Result<std::vector<std::string>> export_supplier_csv(Db& db, CounterSession& session, int64_t from_ms,
                                                     int64_t to_ms) {
  // The documents folder is found before the snapshot is taken, so a failure there costs no
  // database work.
  TV_TRY(std::filesystem::path docs, platform::documents_dir());
  TV_TRY(Snapshot conn, snapshot_for(db, session, kReports, &Perms::cost));
  const int64_t now = platform::now_ms();
  return supplier_csv(conn, docs / "Tavrelon", from_ms, to_ms, now, offset_now(now));
}

Result<int64_t> save_purchase(Db& db, CounterSession& session, const PurchaseForm& form) {
  TV_TRY(DbLock conn, lock_for(db, session, kBills, stock_and_cost));
  return save_purchase_bill(conn, form, offset_now(platform::now_ms()));
}

Status update_purchase(Db& db, CounterSession& session, int64_t id, const PurchaseForm& form) {
  TV_TRY(DbLock conn, lock_for(db, session, kPurchases, &Perms::inventory));
  return edit_purchase_bill(conn, id, form, offset_now(platform::now_ms()));
}

// Whether stock is reversed is the caller's choice for each deletion and is passed on unchanged.
Status delete_purchase(Db& db, CounterSession& session, int64_t id, bool reverse_stock) {
  TV_TRY(DbLock conn, lock_for(db, session, kPurchases, &Perms::inventory));
  return delete_purchase_bill(conn, id, reverse_stock);
}

Result<PurchaseDetail> purchase_detail(Db& db, CounterSession& session, int64_t id) {
  TV_TRY(DbLock conn, lock_for(db, session, kBills, stock_and_cost));
  return read_purchase_detail(conn, id);
}

Result<std::vector<PurchaseLineRow>> purchase_lines(Db& db, CounterSession& session, int64_t purchase_id) {
  TV_TRY(DbLock conn, lock_for(db, session, kBills, stock_and_cost));
  return purchase_line_rows(conn, purchase_id);
}

Result<std::string> purchase_photo(Db& db, CounterSession& session, int64_t id) {
  TV_TRY(DbLock conn, lock_for(db, session, kBills, stock_and_cost));
  return read_purchase_photo(conn, id);
}

// One folder for every shop on this PC, beside shops.json.
Status set_purchase_photo(Db& db, CounterSession& session, RootDir& root, int64_t id, const std::string& data_url) {
  // Joined to an empty root, "purchase_docs" would be a relative path and land in whatever the
  // working directory is. The test stands before the lock because it needs nothing from the
  // database.
  if (root.path.empty()) return AppError::invalid("no app folder: unknown path");
  const auto folder = root.path / "purchase_docs";
  TV_TRY(DbLock conn, lock_for(db, session, kPurchases, &Perms::inventory));
  return set_purchase_photo_file(conn, folder, id, data_url);
}

}  // namespace

// Ties each command name to its function. The argument names go by position to the parameters that
// follow the state ones (`Db`, `CounterSession`, `RootDir`), which are not named here. Two names
// of the same type put in the wrong order still compile: "toMs" before "fromMs" would silently
// turn the report's period around. Renaming a string changes what the caller must send.
void register_supplier_commands(CommandTable& t) {
  t.define("list_suppliers", bound(list_suppliers, "query"));
  t.define("save_supplier", bound(save_supplier, "supplier"));
  t.define("supplier_ledger", bound(supplier_ledger, "id"));
  // The amount carries a range here, ahead of the test for at least 1 paisa in
  // `record_supplier_payment`.
  t.define("pay_supplier",
           bound(pay_supplier, "supplierId", "purchaseId", ranged("amountPaise", ipc::kAmount), "mode",
                 "reference", "note"));
  t.define("supplier_upi_qr", bound(supplier_upi_qr, "supplierId", ranged("amountPaise", ipc::kAmountUp)));
  t.define("supplier_report", bound(supplier_report, "fromMs", "toMs"));
  t.define("export_supplier_csv", bound(export_supplier_csv, "fromMs", "toMs"));
  t.define("save_purchase", bound(save_purchase, "purchase"));
  t.define("update_purchase", bound(update_purchase, "id", "form"));
  t.define("delete_purchase", bound(delete_purchase, "id", "reverseStock"));
  t.define("purchase_detail", bound(purchase_detail, "id"));
  t.define("purchase_lines", bound(purchase_lines, "purchaseId"));
  t.define("purchase_photo", bound(purchase_photo, "id"));
  t.define("set_purchase_photo", bound(set_purchase_photo, "id", "dataUrl"));
}

}  // namespace tv
