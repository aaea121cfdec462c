// The GST views over billing's `bills` and `bill_items`: the summary per rate
// of a period, the business buyers seen on bills, the GST part of a bill's
// invoice view, and the change of a saved bill's invoice buyer.
//
// Owns no table; writes only `buyer_name`, `customer_gstin` and the tax split
// of a bill through store_invoice_buyer. Call with `Db` locked.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <sqlite3.h>

#include "base/error.h"
#include "db/sqlite.h"
#include "ipc/args_users.h"
#include "ipc/result_gst.h"

namespace tv {

// Taxable value and tax per GST rate of the period's lines that carry GST,
// and the count of taxed bills without such lines.
Result<GstSummary> gst_rate_summary(sqlite3* conn, int64_t from_ms, int64_t to_ms);

// Up to eight business buyers (name and GSTIN) whose name or GSTIN holds the
// text, the latest billed first.
Result<std::vector<GstParty>> gst_buyers_matching(sqlite3* conn, const std::string& query);

// The invoice view of the bill without its `bill` record (billing's loader
// fills that). Not found when no bill has the id.
Result<GstInvoice> invoice_gst_view(sqlite3* conn, int64_t bill_id);

// Whether the acting user may change the bill's buyer: the owner, a user who
// may change every bill, or one who may change own bills (within the own
// window for "own_recent"). `user_tag` is "user:<id>" or "". Not found when
// no bill has the id.
Status check_invoice_buyer_right(sqlite3* conn, const Perms& perms, std::string_view user_tag, int64_t bill_id);

// Sets the buyer's name and GSTIN on the bill, places its tax again when the
// buyer's state changes, writes the audit row and queues the bill for upload,
// all in the caller's transaction. Invalid "GSTIN is not correct (15
// characters, check the last one)" and not found write nothing.
Status store_invoice_buyer(Tx& tx, int64_t bill_id, std::string_view name, std::string_view gstin);

}  // namespace tv
