// The loyalty programme's side of the cloud copy: the documents that carry
// the loyalty rows waiting for upload, for the batch builder to hand to the
// front end, and the download that stores the documents other PCs uploaded.
// loyalty/records.cpp puts them in the synced records' table.
//
// A row waits while its `rev` is above its `synced_rev` (the triggers of
// migration 18 raise `rev`; the acknowledgement, loyalty/records.cpp,
// raises `synced_rev`). Deleted rows wait in `loyalty_tombstones`, members' points
// lines in `loyalty_points_dirty`, the programme (`loyalty.json`, tiers,
// offers) while `loyalty.cfg_rev` is above `loyalty.cfg_synced`.
//
// The upload writes only the `cloud_id` of `loyalty_txns`, `coupons` and
// `coupon_uses` (loyalty_sync_push, in one transaction of its own); the
// builders read only. Call those with `Db` locked and no transaction open.
//
// The download writes `loyalty_txns`, `loyalty_members`, `coupons`,
// `coupon_uses`, `loyalty_tiers`, `loyalty_offers` and the programme's
// settings keys, inside its caller's transaction (it never begins one).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sqlite3.h>

#include "base/error.h"
#include "ipc/args_cloud.h"
#include "ipc/push.h"

namespace tv {

// The "loyalty_config"/"main" document's data: the stored `loyalty.json`
// as it reads (null when it does not), the tiers by spend, the offers by id,
// `editedAt` and `uploadDevice`.
Result<ipc::ojson> loyalty_config_doc(sqlite3* conn, std::string_view install_id);

// The coupon's document, keyed "ly_cpn:<id>:<rev>"; none when no row has
// the id. The coupon must have its cloud id.
Result<std::optional<PushDoc>> coupon_push_doc(sqlite3* conn, int64_t coupon_id, std::string_view install_id);

// The points lines of the first `limit` queued customers that exist and are
// not deleted, merged onto their "customers" documents and keyed
// "ly_pts:<customer>:<n>", with no upload device (the profile's writer keeps
// the document). A customer still without a cloud id is passed
// over and stays queued. The balance is read as it stands: nothing is
// expired on the way.
Result<std::vector<PushDoc>> points_push_docs(sqlite3* conn, uint64_t limit);

// The cloud id of an "expired" ledger row: "lt_exp_<customer>_<YYYYMMDD>",
// the row's date in UTC.
std::string expiry_cloud_id(std::string_view customer_cloud_id, int64_t at_ms);

// At most `room` documents for one batch, in this order: the programme,
// members, coupons (templates before the coupons issued from them), ledger
// rows, coupon uses, delete markers, points lines; it stops at the first
// that finds no room. Before that it gives cloud ids to the ledger rows,
// coupons and coupon uses that have none, unless `device_code` is empty or
// `room` is 0. Rows whose references have no cloud id yet wait.
Result<std::vector<PushDoc>> loyalty_sync_push(sqlite3* conn, std::string_view device_code,
                                               std::string_view install_id, uint64_t room);

// --- download ---------------------------------------------------------------

// What a pulled loyalty document came to. `Missing`: it names a record that
// is not here (a ledger row's or member's customer, a coupon use's coupon, a
// coupon's customer); it was skipped and may apply once that record comes.
enum class LoyaltyApplied { Applied, Skipped, Missing };

// One document of "loyalty_config", "loyalty_members", "loyalty_coupons",
// "loyalty_txns", "loyalty_coupon_uses" or "loyalty_deleted" (any other name
// is "invalid"). A row with a change not yet uploaded wins over the document;
// a row written here is in step with the cloud (`synced_rev` = `rev`); the
// points queue `loyalty_points_dirty` ends as it was before. Programme
// settings that do not decode or are out of range fail as "invalid"; a
// lengthened coupon code that is taken too fails with the uniqueness error.
Result<LoyaltyApplied> apply_cloud_loyalty_doc(sqlite3* conn, std::string_view collection, const CloudDoc& doc);

// A "loyalty_coupons" document by its id. A code another coupon holds
// (letter case aside) is stored as the code, "-" and the id's part after its
// last "_". Leaves the points queue to its caller.
Result<LoyaltyApplied> apply_cloud_coupon(sqlite3* conn, std::string_view cloud_id, const ipc::json& data);

// Whether the row of `loyalty_txns`, `coupons` or `coupon_uses` (a name
// from the code) with this cloud id waits for upload; none without such a row.
Result<std::optional<bool>> loyalty_row_pending(sqlite3* conn, std::string_view table, std::string_view cloud_id);

// Whether a coupon other than the one with this cloud id holds the code.
Result<bool> coupon_code_taken(sqlite3* conn, std::string_view code, std::string_view cloud_id);

}  // namespace tv
