// The loyalty programme's side of the cloud copy, upload half: the documents
// that carry the loyalty rows waiting for upload, for the batch builder
// (cloud/push_collect.h) to hand to the front end.
//
// A row waits while its `rev` is above its `synced_rev` (the triggers of
// migration 18 raise `rev`; the acknowledgement, cloud/push_ack.h, raises
// `synced_rev`). Deleted rows wait in `loyalty_tombstones`, members' points
// lines in `loyalty_points_dirty`, the programme (`loyalty.json`, tiers,
// offers) while `loyalty.cfg_rev` is above `loyalty.cfg_synced`.
//
// Writes only the `cloud_id` of `loyalty_txns`, `coupons` and `coupon_uses`
// (loyalty_sync_push, in one transaction of its own); the builders read
// only. Call with `Db` locked and no transaction open.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sqlite3.h>

#include "base/error.h"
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
// "ly_pts:<customer>:<n>". A customer still without a cloud id is passed
// over and stays queued. The balance is read as it stands: nothing is
// expired on the way.
Result<std::vector<PushDoc>> points_push_docs(sqlite3* conn, uint64_t limit, std::string_view install_id);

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

}  // namespace tv
