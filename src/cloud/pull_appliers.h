// The appliers of the cloud download: one
// pulled document written into the local tables by its id as `cloud_id`,
// with `is_synced` 1. The download's steps (cloud/pull_steps.h) call them.
//
// Writes, from cloud documents and by cloud id, rows that other subsystems
// own (their headers say so): `bills` and `bill_items` and `credit_notes`
// (billing), `items` and `stock_movements` (catalogue; movements through
// `record_stock_movement`), `customers` and `udhaar_transactions` (khata),
// and the `owner` row with the settings key `cloud_owner_phone` (shop setup).
//
// Every applier takes its caller's open transaction, answers applied (true),
// not applied (false) or a database error, and never commits or rolls back.
// Call with `Db` locked.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string_view>

#include "base/error.h"
#include "db/sqlite.h"
#include "ipc/args_cloud.h"

namespace tv {

// --- bills ------------------------------------------------

// Writes the bill and its lines; a `timestamp` outside the shop's range
// (pulled_date, cloud/pull_docs.h) is a contents error.
// Without a `lines` array the bill keeps the lines this PC holds, with
// their `subtotal_paise` and `item_discount_paise` (a new bill has none).
// `paymentMode` is upper-cased ("CASH" when empty); a `pcPaymentMode` whose
// upload mapping (CASH, UDHAAR, else UPI) equals it is taken instead, so a
// PC's card or split bill comes back as it was.
Result<bool> apply_cloud_bill(Tx& tx, const CloudDoc& doc);
// The pull's bill step: leaves a bill changed here and not uploaded,
// reconnects lines to this PC's items by name and variant, chains a bill new
// here or records a 'phone' version of a changed one, moves stock by the
// difference the document makes ('REMOTE' movements) and gives the points.
Result<bool> apply_pulled_bill(Tx& tx, const CloudDoc& doc);
// Item row id → the quantity the bill takes of each stock-tracked item; a
// deleted bill takes none; a weighed phone line counts its weight. A missing
// bill is an error.
Result<std::map<int64_t, double>> bill_stock_quantities(sqlite3* conn, int64_t bill_id);
// Moves the item's stock by `change` (rounded to 3 decimals) with one
// 'REMOTE' movement that keeps the change as given; nothing below
// kStockEpsilon. A missing item is an error. No upload row.
Status apply_remote_stock_change(Tx& tx, int64_t item_id, double change, std::optional<int64_t> bill_id,
                                 std::string_view note);

// --- items ------------------------------------------------

// Not applied for an empty name. A barcode another live item holds is
// stored empty; `loose` follows `unit_is_fractional` of the unit.
Result<bool> apply_cloud_item(Tx& tx, const CloudDoc& doc);

// --- customers and khata entries --------------------------

// Always applied; a phone another customer holds is stored as NULL.
Result<bool> apply_cloud_customer(Tx& tx, const CloudDoc& doc);
// Not applied when its customer is not here. An amount below 0 or with a
// part of a paisa, or a `timestamp` outside the shop's range, is a contents
// error. Moves no balance: the pull's step does. `device_id` and
// `created_by` keep their first values.
Result<bool> apply_cloud_transaction(Tx& tx, const CloudDoc& doc);

// --- returns and credit notes -----------------------------

// Not applied when the return is here already or its sale is not.
Result<bool> apply_cloud_bill_return(Tx& tx, const CloudDoc& doc);
// Not applied when its return bill is not here. A number another note holds
// fails with the uniqueness constraint (a contents error for the pull).
Result<bool> apply_cloud_credit_note(Tx& tx, const CloudDoc& doc);

// --- the shop profile -------------------------------------

// Writes `cloud_owner_phone` and owner row 1 from the profile document's
// data; a blank pulled phone keeps a local one and leaves the row unsynced.
// Opens no transaction: each statement stands by itself.
Status apply_cloud_owner_profile(sqlite3* conn, const ipc::json& data);

}  // namespace tv
