// Earlier states of saved bills. Every change of a stored bill's content
// (an edit, a deletion, a change made on the phone and downloaded, the
// cloud id given by the upload) adds one row holding the bill as it was,
// its hashed content before and the digest of its hashed content after, so
// the bills screen can show the history and the hash chain still leads
// from the content a bill was saved with to the content it has now.
//
// Owns: `bill_versions` (rows are only added). Call with `Db` locked; the
// writers take the changing command's `Tx&` and must run after the bill's
// new content is written.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <sqlite3.h>

#include "base/error.h"
#include "db/sqlite.h"
#include "ipc/record.h"
#include "ipc/stored_bill.h"

namespace tv {

// One earlier state as the screens receive it.
struct BillVersion {
  int64_t at = 0;
  std::string kind;     // "edit", "delete" or "phone"
  std::string by_name;  // who made an edit or a deletion
  SavedBill before;
  std::string reason;  // why a bill was deleted; empty when none was given
};

struct VersionEntry {
  int64_t bill_id = 0;
  std::string_view kind;  // "edit", "delete", "phone" or "cloud_id"
  std::string_view by_name;
  const SavedBill& before;
  std::string_view before_content;  // the hashed content before the change
  int64_t at = 0;
  std::string_view reason;
};

// Adds the row; its `after_digest` is taken from the bill as stored now.
Status record_bill_version(Tx& tx, const VersionEntry& v);

// After the cloud download replaced a bill already here: a "phone" version,
// only when the hashed content changed.
Status record_phone_bill_change(Tx& tx, int64_t bill_id, const SavedBill& before, std::string_view before_content);
// The same for a change of `kind` made by nobody (the upload's "cloud_id").
Status record_unnamed_bill_change(Tx& tx, int64_t bill_id, std::string_view kind, const SavedBill& before,
                                  std::string_view before_content);

// Newest first, "cloud_id" rows left out, and a row whose stored bill no
// longer reads back skipped.
Result<std::vector<BillVersion>> list_bill_versions(sqlite3* conn, int64_t bill_id);

}  // namespace tv

namespace tv::ipc {
template <>
struct Record<BillVersion> {
  static constexpr std::string_view name = "BillVersion";
  static constexpr auto fields = std::tuple{req("at", &BillVersion::at), req("kind", &BillVersion::kind),
                                            req("byName", &BillVersion::by_name),
                                            req("before", &BillVersion::before),
                                            req("reason", &BillVersion::reason)};
};
}  // namespace tv::ipc
