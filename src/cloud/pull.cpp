/*
 * Applies downloaded cloud documents to the local tables, one page of a collection at a time. The
 * collection's record supplies the step for a document; the loop around it sorts out own uploads,
 * unusable documents and ones to keep for later, then moves the cursor if asked. Where the record
 * allows it, a page is one transaction with a savepoint per document, so one bad document does not
 * undo its neighbours. The shop profile and settings take a separate path that respects local
 * changes not yet uploaded.
 */
#include "cloud/pull.h"

#include <algorithm>

#include "cloud/pull_appliers.h"
#include "cloud/pull_docs.h"
#include "db/settings.h"
#include "db/sqlite.h"
#include "ipc/cloud_read.h"
#include "khata/customers.h"
#include "platform/clock.h"
#include "shop/business.h"
#include "shop/profile.h"

namespace tv {

namespace {

using ipc::json;

// One document with its step, in a savepoint of the page's transaction, with
// the kept-documents table brought in line inside it. A commit a document
// wrote the document's pages to the log each time.
Result<DocOutcome> apply_in_savepoint(Tx& page, const SyncedRecord& r, std::string_view collection,
                                      const CloudDoc& doc, int64_t synced_at, int64_t now) {
  TV_CHECK(exec_batch(page, "SAVEPOINT pull_doc"));
  // The lambda catches the early returns of TV_TRY and TV_CHECK, so the savepoint is closed below
  // on failure too.
  Result<DocOutcome> outcome = [&]() -> Result<DocOutcome> {
    TV_TRY(DocOutcome o, r.pull(page, collection, doc));
    if (o == DocOutcome::Kept) TV_CHECK(keep_pulled_doc(page, collection, doc.id, synced_at, now));
    else TV_CHECK(release_kept_doc(page, collection, doc.id));
    return o;
  }();
  // ROLLBACK TO undoes the writes but leaves the savepoint open, so a RELEASE must follow before
  // the next document reuses the name.
  if (outcome) TV_CHECK(exec_batch(page, "RELEASE pull_doc"));
  else (void)exec_batch(page, "ROLLBACK TO pull_doc; RELEASE pull_doc");
  return outcome;
}

}  // namespace

Status pull_gate(sqlite3* conn) {
  TV_TRY(std::string account, setting_or(conn, setting_key::kAccountUid));
  if (account.empty()) return AppError::invalid(std::string(kNotLinked));
  TV_TRY(std::optional<std::string> state, setting_get(conn, "restore_state"));
  TV_TRY(std::string restore_uid, setting_or(conn, "restore_uid"));
  // A download finished for an account linked earlier does not count for the present one.
  if (state != "done" || restore_uid != account) return AppError::invalid(std::string(kFirstDownloadPending));
  return {};
}

namespace {

// The page's documents, then the stale kept ones and the cursor. `page` is
// the page's transaction; none for a record whose appliers open their own.
Status apply_page(sqlite3* conn, Tx* page, const SyncedRecord& r, std::string_view collection,
                  const std::vector<CloudDoc>& docs, bool move_cursor, PullResult& out) {
  const int64_t now = now_ms_or_zero();
  TV_TRY(OwnUploadCheck own_check, own_upload_check(conn));
  int64_t newest_own = 0;
  for (const CloudDoc& doc : docs) {
    const int64_t synced_at = json_i64(doc.data, "syncedAt");
    // Taken before the checks, so skipped and kept documents move the cursor as well: `syncedAt`
    // values 100, 300 and 200 give 300, even if the 300 one is skipped.
    out.newest_synced_at = std::max(out.newest_synced_at, synced_at);
    if (Status named = check_doc_id(doc); !named) {
      TV_CHECK(log_skipped_doc(conn, collection, doc.id, named.error(), now));
      ++out.skipped;
      continue;
    }
    TV_TRY(bool own, is_own_upload(conn, own_check, r, doc));
    if (own) {
      newest_own = std::max(newest_own, synced_at);
      TV_CHECK(release_kept_doc(conn, collection, doc.id));
      ++out.skipped;
      continue;
    }
    Result<DocOutcome> outcome = DocOutcome::Skipped;
    if (!page) {
      outcome = r.pull_alone(conn, collection, doc);
      if (outcome) {
        if (*outcome == DocOutcome::Kept) TV_CHECK(keep_pulled_doc(conn, collection, doc.id, synced_at, now));
        else TV_CHECK(release_kept_doc(conn, collection, doc.id));
      }
    } else {
      outcome = apply_in_savepoint(*page, r, collection, doc, synced_at, now);
    }
    // A contents error costs only this document; any other error returns before the cursor
    // statement below, so the cursor stays behind this page.
    if (!outcome) {
      // The document's writes are rolled back by now.
      if (!is_contents_error(outcome.error())) return outcome.error();
      TV_CHECK(log_skipped_doc(conn, collection, doc.id, outcome.error(), now));
      TV_CHECK(release_kept_doc(conn, collection, doc.id));
      ++out.skipped;
      continue;
    }
    if (*outcome == DocOutcome::Applied) ++out.applied;
    else ++out.skipped;
  }
  TV_CHECK(drop_stale_kept(conn, collection, now));
  TV_TRY(out.deleted_bills, take_deleted_bill_notices(conn));
  if (newest_own > 0) TV_CHECK(saw_cloud_time(conn, newest_own, now, true));
  if (out.newest_synced_at > 0) TV_CHECK(saw_cloud_time(conn, out.newest_synced_at, now, false));
  // The upsert does not move a cursor back: with 500 stored, a page whose newest is 300 leaves
  // 500. A page with no positive time writes no cursor.
  if (move_cursor && out.newest_synced_at > 0) {
    TV_TRY(Stmt st, Stmt::prepare(conn, "INSERT INTO sync_cursors (collection, synced_at_ms) VALUES (?1, ?2) "
                                        "ON CONFLICT(collection) DO UPDATE SET synced_at_ms = "
                                        "MAX(synced_at_ms, excluded.synced_at_ms)"));
    TV_CHECK(st.bind(1, collection).bind(2, out.newest_synced_at).exec());
  }
  return {};
}

}  // namespace

Result<PullResult> apply_pulled_docs(sqlite3* conn, const SyncedRecords& records, const BillDues& dues,
                                     std::string_view collection, const std::vector<CloudDoc>& docs,
                                     bool move_cursor) {
  const SyncedRecord* r = records.pulled(collection);
  if (!r) return AppError::invalid("unknown collection " + std::string(collection));
  PullResult out;
  // These steps open their own transactions, and SQLite refuses a BEGIN inside another, so none is
  // opened here.
  if (r->pull_alone) {
    TV_CHECK(apply_page(conn, nullptr, *r, collection, docs, move_cursor, out));
    return out;
  }
  // One transaction for the page. A failure that ends the call still keeps
  // the documents applied before it, as their own commits did.
  TV_TRY(Tx page, Tx::begin(conn));
  if (Status st = apply_page(conn, &page, *r, collection, docs, move_cursor, out); !st) {
    // SQLite ends the transaction itself on some errors; autocommit is then back on and nothing is
    // left to commit. The commit's own result is dropped so that the caller gets the first error.
    if (!sqlite3_get_autocommit(conn)) (void)page.commit();
    return st.error();
  }
  // Once for each customer the page touched, with all its rows in.
  TV_CHECK(recount_marked_customers(page, dues));
  TV_CHECK(page.commit());
  return out;
}

Result<std::vector<std::pair<std::string, int64_t>>> sync_cursor_rows(sqlite3* conn, const SyncedRecords& records) {
  std::vector<std::pair<std::string, int64_t>> out;
  TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT COALESCE((SELECT synced_at_ms FROM sync_cursors WHERE collection = ?1), "
                                      "0), (SELECT MIN(synced_at_ms) FROM pull_kept WHERE collection = ?1)"));
  for (const SyncedRecord* r : records.pull_order()) {
    const std::string_view c = r->collection;
    TV_CHECK(st.reset());
    TV_TRY(bool row, st.bind(1, c).step());
    int64_t at = row ? st.col_int(0) : 0;
    // MIN over no rows is NULL, hence the check. A cursor of 900 with a kept document from 400
    // answers 400, so a download started there can meet that document again.
    if (row && !st.col_null(1)) at = std::min(at, st.col_int(1));
    out.emplace_back(std::string(c), at);
  }
  return out;
}

// --- pull_shop ----------------------------------------------------------------

namespace {

constexpr int64_t kLockMinutes[] = {0, 60, 1440, 10080, 43200};

// The shop profile as its JSON text; none when it does not read.
std::optional<std::string> profile_picture(sqlite3* conn) {
  auto p = read_shop_profile(conn);
  if (!p) return std::nullopt;
  ipc::ojson j;
  to_json(j, *p);
  return ipc::write_compact(j);
}

}  // namespace

// No transaction spans both documents here, so a failure in the settings can leave the profile
// applied.
Result<bool> pull_shop_docs(sqlite3* conn, const std::optional<ipc::json>& profile,
                            const std::optional<ipc::json>& settings) {
  bool changed = false;
  if (profile && !profile->is_null()) {
    // The phone is stored even when the owner row still waits for upload, and does not count as a
    // change.
    if (const json* phone = json_field(*profile, "phone");
        phone && phone->is_string() && !phone->get_ref<const std::string&>().empty())
      TV_CHECK(setting_set(conn, "cloud_owner_phone", phone->get_ref<const std::string&>()));
    bool unsynced = false;
    {
      TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT is_synced FROM owner WHERE id = 1"));
      TV_TRY(bool row, st.step());
      // A missing owner row does not count as unsynced, so a PC without one takes the cloud's
      // profile.
      unsynced = row && st.col_int(0) == 0;
    }
    if (!unsynced) {
      const std::optional<std::string> before = profile_picture(conn);
      TV_CHECK(apply_cloud_owner_profile(conn, *profile));
      const std::optional<std::string> after = profile_picture(conn);
      // Compared as text, so applying the same profile again reports no change; unreadable both
      // before and after also counts as unchanged.
      changed = before != after;
    }
  }
  if (settings && !settings->is_null()) {
    TV_TRY(std::optional<std::string> dirty, setting_get(conn, setting_key::kShopSettingsDirty));
    if (dirty != "1") {
      TV_TRY(Tx tx, Tx::begin(conn));
      TV_TRY(bool business, apply_cloud_business_profile(tx, *settings));
      TV_CHECK(tx.commit());
      changed = changed || business;
    }
    TV_TRY(std::optional<std::string> dirty_again, setting_get(conn, setting_key::kShopSettingsDirty));
    if (dirty_again == "1") return changed;
    const json* lock = json_field(*settings, "billEditLockMinutes");
    // is_number_integer() is true for unsigned values too, and one above INT64_MAX would not fit
    // the int64_t read below. A missing, fractional or too large value leaves the setting alone.
    const bool fits = lock && (lock->is_number_integer() &&
                               (!lock->is_number_unsigned() || lock->get<uint64_t>() <= uint64_t(INT64_MAX)));
    if (fits) {
      const int64_t asked = lock->get<int64_t>();
      const bool allowed = std::find(std::begin(kLockMinutes), std::end(kLockMinutes), asked) != std::end(kLockMinutes);
      // 60 is taken as it is; 45 is not in the list and becomes 0.
      const int64_t wanted = allowed ? asked : 0;
      TV_TRY(int64_t current, bill_edit_lock_minutes(conn));
      if (wanted != current) {
        TV_CHECK(setting_set(conn, setting_key::kBillEditLockMin, std::to_string(wanted)));
        changed = true;
      }
    }
  }
  return changed;
}

}  // namespace tv
