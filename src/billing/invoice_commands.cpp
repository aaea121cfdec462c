// The GST invoice view of a saved bill and the change of its buyer: the GST
// part comes from the shop's GST views, the bill itself from billing's loader.
#include <string>

#include "command/bind.h"
#include "billing/commands.h"
#include "billing/bills.h"
#include "db/mod.h"
#include "shop/gst_summary.h"
#include "users/users.h"

namespace tv {

namespace {

Result<GstInvoice> invoice_data(sqlite3* conn, int64_t bill_id) {
  TV_TRY(auto bill, read_saved_bill(conn, bill_id));
  if (!bill) return AppError::not_found();
  TV_TRY(GstInvoice inv, invoice_gst_view(conn, bill_id));
  inv.bill = std::move(*bill);
  return inv;
}

Result<GstInvoice> bill_invoice(Db& db, int64_t bill_id) {
  TV_TRY(DbLock conn, lock_db(db));
  return invoice_data(conn, bill_id);
}

// Changing the buyer changes a saved bill, so it takes the right to change
// that bill; the change is audited and uploaded like any other bill change.
Result<GstInvoice> set_invoice_buyer(Db& db, CounterSession& session, int64_t bill_id, const std::string& name,
                                     const std::string& gstin) {
  TV_TRY(DbLock conn, lock_db(db));
  TV_TRY(Perms perms, session_perms(session, conn));
  TV_CHECK(check_invoice_buyer_right(conn, perms, session_user_id_text(session), bill_id));
  TV_TRY(Tx tx, Tx::begin(conn));
  TV_CHECK(store_invoice_buyer(tx, bill_id, name, gstin));
  TV_CHECK(tx.commit());
  return invoice_data(conn, bill_id);
}

}  // namespace

void register_invoice_commands(CommandTable& t) {
  t.define("bill_invoice", bound(bill_invoice, "billId"));
  t.define("set_invoice_buyer", bound(set_invoice_buyer, "billId", "name", "gstin"));
}

}  // namespace tv
