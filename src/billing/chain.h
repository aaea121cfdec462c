// The bills' tamper-evident hash chain. Every bill row carries the SHA-256
// of the previous bill's `hash` followed by its own hash content (a fixed
// selection of its columns and lines as compact JSON), so a bill changed in
// the database by any other means than the program breaks the chain at that
// bill. The program's own changes to a saved bill never rewrite its digest:
// each leaves a `bill_versions` row whose `before_content` / `after_digest`
// lead from the content hashed at save time to the content stored now.
//
// Writes only `bills.hash` and `bills.prev_hash`. Call with `Db` locked;
// the reads (verify_bill_chain, first_bill_to_backfill) may run on a
// snapshot of db/snapshot.h instead.
// new_bill_link and chain_pulled_bill_hash run inside the caller's
// transaction; backfill_bill_hashes and rechain_all_bills open their own.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <sqlite3.h>

#include "base/error.h"
#include "db/sqlite.h"
#include "ipc/args_bill.h"

namespace tv {

// What expected_bill_hash answers for a bill whose versions don't link. It
// is never stored as a digest.
inline constexpr std::string_view kVersionsBroken = "versions-broken";

// Lower-case hex SHA-256 of `a` followed by `b`.
std::string sha256_hex(std::string_view a, std::string_view b);

// The bill columns that enter the hash content.
struct BillHashFields {
  int64_t id = 0;
  std::string cloud_id;  // "" when NULL
  int64_t timestamp = 0;
  std::optional<int64_t> customer_id;
  int64_t total_paise = 0;
  int64_t discount_paise = 0;
  std::string payment_mode;
};

// One row of the chain: the hashed columns and the stored link.
struct BillChainRow {
  BillHashFields fields;
  std::string hash;
  std::string prev_hash;
};

// The compact JSON text whose bytes are hashed: id, cloud_id, timestamp,
// customer_id, total_paise, discount_paise, payment_mode, lines.
std::string bill_hash_content(const BillHashFields& f, std::span<const BillLine> lines);

// The bill's lines in ascending line id; empty when it has none.
Result<std::vector<BillLine>> read_bill_lines(sqlite3* conn, int64_t bill_id);
// The hash content of the bill as stored now; a missing bill is the Db
// error of a query that returned no row.
Result<std::string> load_bill_hash_content(sqlite3* conn, int64_t bill_id);

// The `hash` and `prev_hash` a new bill is inserted with: computed from the
// values it will store (lines in insertion order) before its row exists, so
// the row is written once.
struct BillLink {
  std::string hash;
  std::string prev_hash;
};
Result<BillLink> new_bill_link(sqlite3* conn, const BillHashFields& f, std::span<const BillLine> lines);
// The same, for a bill row added by the cloud download (content read back).
Status chain_pulled_bill_hash(Tx& tx, int64_t bill_id);

// Every bill in ascending id, held at once: for a few bills only.
Result<std::vector<BillChainRow>> read_bill_chain_rows(sqlite3* conn);
// The digest the bill must carry after `prev`, rebuilt through its versions
// to the content it was saved with; kVersionsBroken when they don't link.
Result<std::string> expected_bill_hash(sqlite3* conn, std::string_view prev, const BillChainRow& row);

// The id of the first bill whose link or digest does not match, or none.
// Steps one scan of the chain, holding one bill at a time. A `stop` that
// turns true ends the walk early with an Invalid error.
Result<std::optional<int64_t>> verify_bill_chain(sqlite3* conn, const std::atomic<bool>* stop = nullptr);

// Gives a digest to bills that arrived from other devices without one, and
// re-links every bill after the first of them. This PC's own bills (cloud id
// exactly this PC's for that row) are never the starting point, and a bill
// whose stored digest no longer matches its own content keeps it (a back-fill
// must not make a tampered bill pass). True when bills were re-hashed.
Result<bool> backfill_bill_hashes(sqlite3* conn);
// The bill backfill_bill_hashes would start from, among the bills from
// `from_id` on; none when it has nothing to do there. Reads only.
Result<std::optional<int64_t>> first_bill_to_backfill(sqlite3* conn, int64_t from_id = INT64_MIN);
// Gives every bill a fresh chain from the first (after a restore). A bill
// whose versions don't link keeps its stored digest.
Status rechain_all_bills(sqlite3* conn);

}  // namespace tv
