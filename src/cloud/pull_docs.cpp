/*
 * Decides what becomes of a pulled document apart from writing its record: whether its id and date
 * can be used, whether this PC sent it up itself, and whether an error lies in its contents.
 * own_upload_check reads the settings once, and is_own_upload then tests documents against that
 * result. Documents waiting for another record enter the table through keep_pulled_doc and leave
 * through release_kept_doc, with a problem log line when they waited too long. Notices of deleted
 * bills gather in one setting until they are taken, which empties it.
 */
#include "cloud/pull_docs.h"

#include <algorithm>

#include "app/problems.h"
#include "base/ids.h"
#include "base/text.h"
#include "db/outbox.h"
#include "db/settings.h"
#include "db/sqlite.h"
#include "ipc/cloud_read.h"
#include "platform/clock.h"

namespace tv {

int64_t now_ms_or_zero() { return std::max<int64_t>(platform::now_ms(), 0); }

Result<double> number_or(const ipc::json& data, std::string_view key, double fallback, const ipc::Range& range) {
  const ipc::json* v = json_field(data, key);
  // A missing field and one of another type, such as text, both give the fallback; the range
  // applies to real numbers alone.
  if (!v || !v->is_number()) return fallback;
  return json_f64(data, key, range);
}

Status check_doc_id(const CloudDoc& doc) {
  size_t i = 0;
  // One character that is not white space is enough. An empty id skips the loop and reaches the
  // error.
  while (i < doc.id.size())
    if (!is_white_space(next_char(doc.id, i))) return {};
  return AppError::invalid("the document has no id");
}

Result<int64_t> pulled_date(const CloudDoc& doc, std::string_view key) {
  constexpr int64_t kDayMs = 24LL * 60 * 60 * 1000;
  const int64_t at = json_i64(doc.data, key);
  const int64_t stored = json_i64(doc.data, "syncedAt");
  // A `syncedAt` before any shop's records is no time of the cloud's.
  const int64_t cloud_now = stored >= kEarliestDateMs ? stored : now_ms_or_zero();
  // The lower bound is tested first, so taking a day off cannot overflow, whereas adding a day to
  // a huge syncedAt could. A document stored at noon on the 10th may carry a date up to noon on
  // the 11th.
  if (at < kEarliestDateMs || at - kDayMs > cloud_now) return AppError::invalid(ipc::out_of_range(key));
  return at;
}

namespace {

Status log_dropped(sqlite3* conn, std::string_view collection, std::string_view cloud_id, int64_t now) {
  const std::string line = "cloud " + std::string(collection) + "/" + std::string(cloud_id) +
                           " dropped: what it names did not come within 7 days";
  return log_problem_entry(conn, line, now);
}

}  // namespace

Result<OwnUploadCheck> own_upload_check(sqlite3* conn) {
  OwnUploadCheck out;
  TV_TRY(std::optional<std::string> install, setting_get(conn, setting_key::kInstallId));
  if (!install || install->empty()) return out;
  out.install_id = std::move(*install);
  TV_TRY(std::optional<std::string> code, setting_get(conn, setting_key::kDeviceCode));
  out.device_code = code.value_or("");
  return out;
}

Result<bool> is_own_upload(sqlite3* conn, const OwnUploadCheck& check, const SyncedRecord& record,
                           const CloudDoc& doc) {
  // Comes first because a document that names no device must not match an empty install id.
  if (check.install_id.empty()) return false;
  if (json_str(doc.data, "uploadDevice") != check.install_id && json_str(doc.data, "device") != check.install_id)
    return false;
  // For these records the device alone decides, and holds_content is not asked.
  if (!record.own_ids) return true;
  TV_TRY(bool own_id, [&]() -> Result<bool> {
    const std::string& code = check.device_code;
    if (code.empty()) return true;
    if (cloud_id_of_device(doc.id, code)) return true;
    // The main PC's ids carry no device part: the id must be the one this PC
    // gives the row that holds it.
    TV_TRY(std::optional<int64_t> row, local_id_by_cloud_id(conn, record.table_id, doc.id));
    // An id with no local row cannot be shown to come from here, so the document is treated as
    // another device's and gets applied.
    return row && minted_here(doc.id, record.prefix, code, *row);
  }());
  if (!own_id || !record.holds_content) return own_id;
  return record.holds_content(conn, doc);
}

Result<bool> is_own_upload(sqlite3* conn, const SyncedRecords& records, std::string_view collection,
                           const CloudDoc& doc) {
  TV_TRY(OwnUploadCheck check, own_upload_check(conn));
  static const SyncedRecord kNone;
  const SyncedRecord* r = records.pulled(collection);
  return is_own_upload(conn, check, r ? *r : kNone, doc);
}

bool is_contents_error(const AppError& e) {
  if (e.kind == ErrorKind::Invalid) return true;
  if (e.kind != ErrorKind::Db) return false;
  // Other constraint failures, a foreign key's among them, count as failures of the database.
  switch (e.sqlite_code) {
    case SQLITE_CONSTRAINT_UNIQUE:
    case SQLITE_CONSTRAINT_PRIMARYKEY:
    case SQLITE_CONSTRAINT_NOTNULL:
    case SQLITE_CONSTRAINT_CHECK: return true;
    default: return false;
  }
}

Status log_skipped_doc(sqlite3* conn, std::string_view collection, std::string_view cloud_id, const AppError& why,
                       int64_t now) {
  const std::string line =
      "cloud " + std::string(collection) + "/" + std::string(cloud_id) + " skipped: " + why.message();
  return log_problem_entry(conn, line, now);
}

namespace {

constexpr std::string_view kDeletedBillNotices = "deleted_bill_notices";

Result<ipc::json> deleted_bill_notices(sqlite3* conn) {
  TV_TRY(std::string text, setting_or(conn, kDeletedBillNotices, "[]"));
  // Parsing is told not to throw, so damaged text gives a value that is no array and the list
  // starts empty.
  ipc::json list = ipc::json::parse(text, nullptr, false);
  return list.is_array() ? list : ipc::json::array();
}

}  // namespace

Status add_deleted_bill_notice(sqlite3* conn, std::string_view label) {
  TV_TRY(ipc::json list, deleted_bill_notices(conn));
  list.push_back(std::string(label));
  return setting_set(conn, kDeletedBillNotices, list.dump(-1, ' ', false, ipc::json::error_handler_t::replace));
}

Result<std::vector<std::string>> take_deleted_bill_notices(sqlite3* conn) {
  TV_TRY(ipc::json list, deleted_bill_notices(conn));
  std::vector<std::string> out;
  for (const auto& v : list)
    if (v.is_string()) out.push_back(v.get<std::string>());
  // Skips the write when there is nothing to clear. Entries that are not text are left out of the
  // answer but cleared as well.
  if (!list.empty()) TV_CHECK(setting_set(conn, kDeletedBillNotices, "[]"));
  return out;
}

Status keep_pulled_doc(sqlite3* conn, std::string_view collection, std::string_view cloud_id, int64_t synced_at,
                       int64_t now) {
  TV_TRY(Stmt find, Stmt::prepare(conn, "SELECT kept_at FROM pull_kept WHERE collection = ?1 AND cloud_id = ?2"));
  TV_TRY(bool kept, find.bind(1, collection).bind(2, cloud_id).step());
  // Exactly 7 days still counts as waiting. Past that the document leaves and is not kept again by
  // this call, even if it brings a newer syncedAt.
  if (kept && now - find.col_int(0) > kKeptForMs) {
    TV_CHECK(release_kept_doc(conn, collection, cloud_id));
    return log_dropped(conn, collection, cloud_id, now);
  }
  if (synced_at <= 0) return {};
  // A document that comes again changes just its synced_at_ms. Were kept_at renewed too, its wait
  // would start over and it might never leave.
  TV_TRY(Stmt st, Stmt::prepare(conn,
                                "INSERT INTO pull_kept (collection, cloud_id, synced_at_ms, kept_at) "
                                "VALUES (?1, ?2, ?3, ?4) ON CONFLICT(collection, cloud_id) DO UPDATE SET "
                                "synced_at_ms = excluded.synced_at_ms"));
  return st.bind(1, collection).bind(2, cloud_id).bind(3, synced_at).bind(4, now).exec();
}

Status release_kept_doc(sqlite3* conn, std::string_view collection, std::string_view cloud_id) {
  TV_TRY(Stmt st, Stmt::prepare(conn, "DELETE FROM pull_kept WHERE collection = ?1 AND cloud_id = ?2"));
  return st.bind(1, collection).bind(2, cloud_id).exec();
}

Status drop_stale_kept(sqlite3* conn, std::string_view collection, int64_t now) {
  // The ids are gathered first so that the deletes below do not run while a query is still reading
  // the same table.
  std::vector<std::string> stale;
  {
    // The same limit as in keep_pulled_doc, written the other way round: exactly 7 days stays.
    TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT cloud_id FROM pull_kept WHERE collection = ?1 AND kept_at < ?2 "
                                        "ORDER BY cloud_id"));
    st.bind(1, collection).bind(2, now - kKeptForMs);
    for (;;) {
      TV_TRY(bool row, st.step());
      if (!row) break;
      stale.push_back(st.col_text(0));
    }
  }
  for (const auto& id : stale) {
    TV_CHECK(release_kept_doc(conn, collection, id));
    TV_CHECK(log_dropped(conn, collection, id, now));
  }
  return {};
}

}  // namespace tv
