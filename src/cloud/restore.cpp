#include "cloud/restore.h"

#include <algorithm>

#include "billing/chain.h"
#include "catalog/search.h"
#include "catalog/styles.h"
#include "cloud/pull.h"
#include "cloud/pull_appliers.h"
#include "cloud/pull_docs.h"
#include "db/outbox.h"
#include "db/settings.h"
#include "db/sqlite.h"
#include "ipc/cloud_read.h"
#include "platform/clock.h"
#include "suppliers/cloud.h"

namespace tv {

namespace {

int64_t restore_now_ms() { return std::max<int64_t>(platform::now_ms(), 0); }

bool is_supplier_kind(std::string_view k) { return k == "suppliers" || k == "purchases" || k == "supplier_payments"; }

// --- the steps of a page applied in one transaction ---------------------------

Result<DocOutcome> applied_or(Result<bool> r, DocOutcome otherwise) {
  if (!r) return r.error();
  return *r ? DocOutcome::Applied : otherwise;
}

Result<DocOutcome> item_doc(Tx& tx, const CloudDoc& doc) {
  TV_TRY(bool applied, apply_cloud_item(tx, doc));
  if (!applied) return DocOutcome::Skipped;
  TV_CHECK(style_for_cloud_item(tx, doc.id));
  return DocOutcome::Applied;
}

Result<DocOutcome> return_doc(Tx& tx, const CloudDoc& doc) {
  TV_TRY(std::optional<int64_t> here, local_id_by_cloud_id(tx, CloudTable::Bills, doc.id));
  if (here) return DocOutcome::Skipped;  // a return is written once
  return applied_or(apply_cloud_bill_return(tx, doc), DocOutcome::Kept);  // else its sale is not here
}

using DocStep = Result<DocOutcome> (*)(Tx&, std::string_view kind, const CloudDoc&);

// The applier of each kind that runs in the page's transaction; none for
// the others.
DocStep step_of(std::string_view kind) {
  if (kind == "items") return [](Tx& tx, std::string_view, const CloudDoc& d) { return item_doc(tx, d); };
  if (kind == "bills")
    return [](Tx& tx, std::string_view, const CloudDoc& d) { return applied_or(apply_cloud_bill(tx, d), DocOutcome::Skipped); };
  if (kind == "customers")
    return [](Tx& tx, std::string_view, const CloudDoc& d) {
      return applied_or(apply_cloud_customer(tx, d), DocOutcome::Skipped);
    };
  if (kind == "transactions")  // not applied: its customer is not here
    return [](Tx& tx, std::string_view, const CloudDoc& d) {
      return applied_or(apply_cloud_transaction(tx, d), DocOutcome::Kept);
    };
  if (kind == "bill_returns") return [](Tx& tx, std::string_view, const CloudDoc& d) { return return_doc(tx, d); };
  if (kind == "credit_notes")  // not applied: its return is not here
    return [](Tx& tx, std::string_view, const CloudDoc& d) {
      return applied_or(apply_cloud_credit_note(tx, d), DocOutcome::Kept);
    };
  return nullptr;
}

// Undoes the document's writes and leaves its savepoint; the page goes on.
Status roll_back_doc(sqlite3* conn) { return exec_batch(conn, "ROLLBACK TO restore_doc; RELEASE restore_doc"); }

Result<RestoreResult> apply_docs_in_transaction(sqlite3* conn, std::string_view kind, const std::vector<CloudDoc>& docs,
                                                DocStep step) {
  RestoreResult out;
  const int64_t now = restore_now_ms();
  TV_TRY(Tx tx, Tx::begin(conn));
  for (const CloudDoc& doc : docs) {
    TV_CHECK(exec_batch(tx, "SAVEPOINT restore_doc"));
    Result<DocOutcome> outcome = step(tx, kind, doc);
    const int64_t synced_at = json_i64(doc.data, "syncedAt");
    if (!outcome) {
      if (!is_contents_error(outcome.error())) return outcome.error();
      TV_CHECK(roll_back_doc(tx));
      TV_CHECK(log_skipped_doc(tx, kind, doc.id, outcome.error(), now));
      TV_CHECK(release_kept_doc(tx, kind, doc.id));
      ++out.skipped;
      continue;
    }
    if (*outcome == DocOutcome::Kept) TV_CHECK(keep_pulled_doc(tx, kind, doc.id, synced_at, now));
    else TV_CHECK(release_kept_doc(tx, kind, doc.id));
    TV_CHECK(exec_batch(tx, "RELEASE restore_doc"));
    if (*outcome == DocOutcome::Applied) {
      ++out.saved;
      out.newest_synced_at = std::max(out.newest_synced_at, synced_at);
    } else {
      ++out.skipped;
    }
  }
  TV_CHECK(tx.commit());
  return out;
}

// Each document by itself, as the suppliers' appliers write it (a purchase
// is a transaction of its own): one whose contents fail is skipped and
// logged, as a page of the other collections does.
Result<RestoreResult> apply_supplier_docs(sqlite3* conn, std::string_view kind, const std::vector<CloudDoc>& docs) {
  RestoreResult out;
  const int64_t now = restore_now_ms();
  for (const CloudDoc& doc : docs) {
    const std::vector<CloudDoc> one{doc};
    Result<CloudApplied> r = kind == "suppliers"   ? apply_cloud_supplier(conn, one)
                             : kind == "purchases" ? apply_cloud_purchase(conn, one)
                                                   : apply_cloud_supplier_payment(conn, one);
    if (!r) {
      if (!is_contents_error(r.error())) return r.error();
      TV_CHECK(log_skipped_doc(conn, kind, doc.id, r.error(), now));
      ++out.skipped;
      continue;
    }
    out.saved += uint64_t(r->applied);
    out.skipped += uint64_t(r->skipped);
  }
  return out;
}

Result<RestoreResult> apply_owner_page(sqlite3* conn, const std::vector<CloudDoc>& docs) {
  RestoreResult out;
  if (docs.empty()) return out;
  const auto profile = std::find_if(docs.begin(), docs.end(), [](const CloudDoc& d) { return d.id == "profile"; });
  if (profile != docs.end()) TV_CHECK(apply_cloud_owner_profile(conn, profile->data));
  out.saved = 1;
  return out;
}

// A restore needs the linked account, and overwrites rows whatever their
// `is_synced`: once done, a run would throw away changes not yet uploaded.
Status restore_gate(sqlite3* conn, bool taken_after_done) {
  TV_TRY(std::string account, setting_or(conn, setting_key::kAccountUid));
  if (account.empty()) return AppError::invalid(std::string(kNotLinked));
  if (taken_after_done) return {};
  TV_TRY(bool needed, restore_needed_for(conn, account));
  if (!needed) return AppError::invalid(std::string(kAlreadyRestored));
  return {};
}

}  // namespace

Result<bool> restore_needed_for(sqlite3* conn, std::string_view uid) {
  TV_TRY(std::optional<std::string> state, setting_get(conn, "restore_state"));
  TV_TRY(std::optional<std::string> restored, setting_get(conn, "restore_uid"));
  return !(state == "done" && restored == uid);
}

Status begin_restore(sqlite3* conn) {
  TV_CHECK(restore_gate(conn, false));
  TV_TRY(std::optional<std::string> seeded, setting_get(conn, "demo_seeded"));
  if (seeded == "1") {
    TV_TRY(Tx tx, Tx::begin(conn));
    for (std::string_view table : kSampleTables) TV_CHECK(exec_batch(tx, ("DELETE FROM " + std::string(table)).c_str()));
    TV_CHECK(rebuild_items_fts(tx));
    TV_CHECK(setting_set(tx, "demo_seeded", "0"));
    TV_CHECK(tx.commit());
  }
  return setting_set(conn, "restore_state", "running");
}

Result<RestoreResult> apply_restore_page(sqlite3* conn, std::string_view kind, const std::vector<CloudDoc>& docs) {
  const DocStep step = step_of(kind);
  if (!step && kind != "owner" && !is_supplier_kind(kind))
    return AppError::invalid("unknown collection " + std::string(kind));
  TV_CHECK(restore_gate(conn, is_supplier_kind(kind)));
  if (kind == "owner") return apply_owner_page(conn, docs);
  if (is_supplier_kind(kind)) return apply_supplier_docs(conn, kind, docs);
  return apply_docs_in_transaction(conn, kind, docs, step);
}

Status finish_restore(sqlite3* conn, std::string_view uid, const std::vector<SyncCursor>& cursors) {
  TV_TRY(std::string account, setting_or(conn, setting_key::kAccountUid));
  if (account.empty()) return AppError::invalid(std::string(kNotLinked));
  if (account != uid) return AppError::invalid(std::string(kOtherAccount));
  TV_CHECK(rechain_all_bills(conn));
  // The cursors and the mark of done stand or fall together.
  TV_TRY(Tx tx, Tx::begin(conn));
  TV_TRY(Stmt st, Stmt::prepare(tx, "INSERT INTO sync_cursors (collection, synced_at_ms) VALUES (?1, ?2) "
                                    "ON CONFLICT(collection) DO UPDATE SET synced_at_ms = "
                                    "MAX(synced_at_ms, excluded.synced_at_ms)"));
  for (const SyncCursor& c : cursors) {
    TV_CHECK(st.reset());
    TV_CHECK(st.bind(1, c.collection).bind(2, c.synced_at).exec());
  }
  TV_CHECK(setting_set(tx, "restore_state", "done"));
  TV_CHECK(setting_set(tx, "restore_uid", uid));
  TV_CHECK(setting_set(tx, "restore_at", std::to_string(restore_now_ms())));
  return tx.commit();
}

}  // namespace tv
