/*
 * Keeps a bill's earlier states as rows and lists them for the screens. The phone writer passes
 * through the unnamed one, which drops changes that leave the hashed content equal, and both end
 * in record_bill_version, which adds the row. The caller must take the old bill and its hashed
 * content before it writes, since afterwards the tables hold just the new state.
 */
#include "billing/versions.h"
#include "platform/clock.h"

#include "billing/chain.h"
#include "db/mod.h"

namespace tv {

Status record_bill_version(Tx& tx, const VersionEntry& v) {
  // Read through the caller's transaction, so it sees the new content before it is committed. If
  // each caller passes the content it found, a second change's before_content hashes to the first
  // row's after_digest, which links the two.
  TV_TRY(std::string after, load_bill_hash_content(tx, v.bill_id));
  TV_TRY(ThisDevice device, this_device(tx));
  const std::string& device_id = device.install_id;
  std::string before_json;
  ipc::saved_bill_to_json(v.before, before_json);
  TV_TRY(Stmt st, Stmt::prepare(tx,
                                "INSERT INTO bill_versions (bill_id, at, kind, by_name, device_id, before_json, "
                                "before_content, after_digest, reason) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)"));
  return st.bind(1, v.bill_id)
      .bind(2, v.at)
      .bind(3, v.kind)
      .bind(4, v.by_name)
      .bind(5, device_id)
      .bind(6, before_json)
      .bind(7, v.before_content)
      .bind(8, sha256_hex({}, after))
      .bind(9, std::string(v.reason))  // never NULL, also when no reason was given
      .exec();
}

Status record_phone_bill_change(Tx& tx, int64_t bill_id, const SavedBill& before, std::string_view before_content) {
  return record_unnamed_bill_change(tx, bill_id, "phone", before, before_content);
}

Status record_unnamed_bill_change(Tx& tx, int64_t bill_id, std::string_view kind, const SavedBill& before,
                                  std::string_view before_content) {
  TV_TRY(std::string now, load_bill_hash_content(tx, bill_id));
  // Equal digests mean nothing the hash covers has changed, so downloading the same bill again
  // adds no row.
  if (sha256_hex({}, now) == sha256_hex({}, before_content)) return {};
  return record_bill_version(tx, VersionEntry{.bill_id = bill_id,
                                              .kind = kind,
                                              .by_name = "",
                                              .before = before,
                                              .before_content = before_content,
                                              .at = platform::now_ms()});
}

// Ordered by id rather than by time, so versions stay in the order they were added even if two
// share a millisecond or the PC's clock was set back.
Result<std::vector<BillVersion>> list_bill_versions(sqlite3* conn, int64_t bill_id) {
  TV_TRY(Stmt st, Stmt::prepare(conn,
                                "SELECT at, kind, by_name, before_json, reason FROM bill_versions WHERE bill_id = ?1 AND "
                                "kind <> 'cloud_id' ORDER BY id DESC"));
  st.bind(1, bill_id);
  std::vector<BillVersion> out;
  for (;;) {
    TV_TRY(bool row, st.step());
    if (!row) return out;
    auto before = ipc::saved_bill_from_text(st.col_text(3));
    if (!before) continue;  // a damaged snapshot must not hide the others
    out.push_back(BillVersion{.at = st.col_int(0),
                              .kind = st.col_text(1),
                              .by_name = st.col_text(2),
                              .before = std::move(*before),
                              .reason = st.col_text(4)});
  }
}

}  // namespace tv
