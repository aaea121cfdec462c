/*
 * Writes pages of downloaded documents into the local tables, then settles the figures that depend
 * on all pages together. A page passes the gate and goes to whichever step its record defines, and
 * the two page loops here count each document as saved or skipped. Between pages, customers and
 * items can carry an opening in their `restore_*` columns; finishing adds the restored entries,
 * stock events and bills to it and sets those columns to NULL. Progress lives in the settings
 * rows, so the calls must come as begin, pages, finish.
 */
#include "cloud/restore.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "base/money.h"
#include "billing/chain.h"
#include "catalog/search.h"
#include "catalog/stock.h"
#include "cloud/pull.h"
#include "cloud/pull_appliers.h"
#include "cloud/pull_docs.h"
#include "db/settings.h"
#include "db/sqlite.h"
#include "ipc/cloud_read.h"
#include "khata/customers.h"
#include "platform/clock.h"

namespace tv {

namespace {

// A clock before the epoch gives 0, so `restore_at` and the log times are never negative.
int64_t restore_now_ms() { return std::max<int64_t>(platform::now_ms(), 0); }

// Undoes the document's writes and leaves its savepoint; the page goes on.
Status roll_back_doc(sqlite3* conn) { return exec_batch(conn, "ROLLBACK TO restore_doc; RELEASE restore_doc"); }

// A document without an id is a contents error of its own.
template <typename Step, typename Conn>
Result<DocOutcome> named_step(Step step, Conn& conn, std::string_view kind, const CloudDoc& doc) {
  TV_CHECK(check_doc_id(doc));
  return step(conn, kind, doc);
}

// Only applied documents raise `newest_synced_at`. Applied at 100, kept at 300 and applied at 200
// give saved 2, skipped 1 and newest 200.
Result<RestoreResult> apply_docs_in_transaction(sqlite3* conn, std::string_view kind, const std::vector<CloudDoc>& docs,
                                                DocStep step) {
  RestoreResult out;
  const int64_t now = restore_now_ms();
  TV_TRY(Tx tx, Tx::begin(conn));
  for (const CloudDoc& doc : docs) {
    TV_CHECK(exec_batch(tx, "SAVEPOINT restore_doc"));
    Result<DocOutcome> outcome = named_step(step, tx, kind, doc);
    const int64_t synced_at = json_i64(doc.data, "syncedAt");
    if (!outcome) {
      // Any other error leaves before the commit, so the documents already written by this page go
      // too.
      if (!is_contents_error(outcome.error())) return outcome.error();
      // The rollback comes before the log: a log row written inside the savepoint would be undone
      // along with the document.
      TV_CHECK(roll_back_doc(tx));
      TV_CHECK(log_skipped_doc(tx, kind, doc.id, outcome.error(), now));
      TV_CHECK(release_kept_doc(tx, kind, doc.id));
      ++out.skipped;
      continue;
    }
    // A kept document counts as skipped below, but its savepoint is released, not rolled back, so
    // the row noting it stays with the page.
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

// Each document by itself, as its record's appliers write it (a purchase
// is a transaction of its own): one whose contents fail is skipped and
// logged, as a page of the other collections does.
Result<RestoreResult> apply_docs_alone(sqlite3* conn, std::string_view kind, const std::vector<CloudDoc>& docs,
                                       LoneDocStep step) {
  // No transaction spans this loop, so an error that ends the page does not undo the documents
  // before it. `newest_synced_at` keeps its initial value here.
  RestoreResult out;
  const int64_t now = restore_now_ms();
  for (const CloudDoc& doc : docs) {
    Result<DocOutcome> r = named_step(step, conn, kind, doc);
    if (!r) {
      if (!is_contents_error(r.error())) return r.error();
      TV_CHECK(log_skipped_doc(conn, kind, doc.id, r.error(), now));
      ++out.skipped;
      continue;
    }
    if (*r == DocOutcome::Applied) ++out.saved;
    else ++out.skipped;
  }
  return out;
}

// A restore needs the linked account, and overwrites rows whatever their
// `is_synced`: once done, a run would throw away changes not yet uploaded.
Status restore_gate(sqlite3* conn, bool taken_after_done) {
  // The account is checked even for records taken after the restore; only the check for a finished
  // restore is passed over for them.
  TV_TRY(std::string account, setting_or(conn, setting_key::kAccountUid));
  if (account.empty()) return AppError::invalid(std::string(kNotLinked));
  if (taken_after_done) return {};
  TV_TRY(bool needed, restore_needed_for(conn, account));
  if (!needed) return AppError::invalid(std::string(kAlreadyRestored));
  return {};
}

// A customer restored with his opening owes it plus what his restored
// entries say, also those written after his document was read.
Status balances_from_openings(Tx& tx) {
  struct Balance {
    int64_t id, owed, paid;
  };
  // The sums are gathered in full before any update, so the SELECT is closed by the time its own
  // table is written.
  std::vector<Balance> worked;
  {
    // The LEFT JOIN keeps a customer without entries, who then gets his bare opening. The order by
    // id puts one customer's rows side by side, which the grouping below relies on.
    TV_TRY(Stmt sum, Stmt::prepare(tx, "SELECT c.id, c.restore_opening_paise, c.restore_opening_paid_paise, t.type, "
                                       "t.amount_paise FROM customers c LEFT JOIN udhaar_transactions t "
                                       "ON t.customer_id = c.id WHERE c.restore_opening_paise IS NOT NULL "
                                       "ORDER BY c.id"));
    for (;;) {
      TV_TRY(bool row, sum.step());
      if (!row) break;
      const int64_t id = sum.col_int(0);
      if (worked.empty() || worked.back().id != id) worked.push_back({id, sum.col_int(1), sum.col_int(2)});
      // A null type is the LEFT JOIN's empty row: there is no entry to add.
      if (sum.col_null(3)) continue;
      const std::string type = sum.col_text(3);
      const int64_t amount = sum.col_int(4);
      worked.back().owed = add_sat(worked.back().owed, entry_change(type, amount));
      // Only entries of negative sign count as paid: a paid opening of 1000 and such an entry of
      // 2000 give 3000.
      if (entry_sign(type) < 0) worked.back().paid = add_sat(worked.back().paid, amount);
    }
  }
  // Clearing the openings in the same statement keeps a second finish from adding the entries
  // twice, since the SELECT above takes only customers with an opening.
  TV_TRY(Stmt set, Stmt::prepare(tx, "UPDATE customers SET udhaar_paise = ?2, paid_paise = ?3, "
                                     "restore_opening_paise = NULL, restore_opening_paid_paise = NULL, "
                                     "restore_counted_until = NULL WHERE id = ?1"));
  for (const Balance& b : worked) {
    TV_CHECK(set.reset());
    TV_CHECK(set.bind(1, b.id).bind(2, b.owed).bind(3, b.paid).exec());
    TV_CHECK(mark_dues_stale(tx, b.id));
  }
  return {};
}

// A restored item with its opening holds it plus every restored stock event
// less what the live bills take, also those written after its document was
// read. One movement makes up the rest, so its stock less its movements stays
// the opening its uploads send.
Status stock_from_openings(Tx& tx) {
  // `events` sums only the movements that came from stock events, while `moved` sums every
  // movement of the item, those events included.
  struct Stock {
    double opening, events, moved, sold = 0;
  };
  std::map<int64_t, Stock> items;
  {
    TV_TRY(Stmt st, Stmt::prepare(tx, "SELECT i.id, i.restore_stock_opening, COALESCE(SUM(CASE WHEN m.reason = "
                                      "'REMOTE' AND m.note LIKE 'event %' THEN m.change END), 0), "
                                      "COALESCE(SUM(m.change), 0) FROM items i LEFT JOIN stock_movements m "
                                      "ON m.item_id = i.id WHERE i.restore_stock_opening IS NOT NULL GROUP BY i.id"));
    for (;;) {
      TV_TRY(bool row, st.step());
      if (!row) break;
      items[st.col_int(0)] = Stock{st.col_double(1), st.col_double(2), st.col_double(3)};
    }
  }
  if (items.empty()) return {};
  std::vector<int64_t> bills;
  {
    // DISTINCT matters: a bill with two lines of such items would otherwise be listed twice, and
    // its quantities taken off twice. The query needs the openings still set, so it runs before
    // the update that clears them.
    TV_TRY(Stmt st, Stmt::prepare(tx, "SELECT DISTINCT b.id FROM bills b JOIN bill_items l ON l.bill_id = b.id "
                                      "JOIN items i ON i.id = l.product_id WHERE b.kind = 'sale' AND b.is_deleted = 0 "
                                      "AND i.restore_stock_opening IS NOT NULL ORDER BY b.id"));
    for (;;) {
      TV_TRY(bool row, st.step());
      if (!row) break;
      bills.push_back(st.col_int(0));
    }
  }
  for (const int64_t bill : bills) {
    TV_TRY(auto taken, bill_stock_quantities(tx, bill));
    // A bill may also hold items restored without an opening; their stock is left alone.
    for (const auto& [item, qty] : taken)
      if (auto it = items.find(item); it != items.end()) it->second.sold += qty;
  }
  TV_TRY(Stmt set, Stmt::prepare(tx, "UPDATE items SET stock = ?2, restore_stock_opening = NULL WHERE id = ?1"));
  for (const auto& [id, s] : items) {
    // With opening 10, events +5 and 3 sold, stock is 12. If the events are the only movements,
    // the rest is 12 - 10 - 5 = -3, and stock less movements is 12 - (5 - 3) = 10, the opening
    // again.
    const double stock = round_stock(s.opening + s.events - s.sold);
    TV_CHECK(set.reset());
    TV_CHECK(set.bind(1, id).bind(2, stock).exec());
    const double rest = stock - s.opening - s.moved;
    // Fractional quantities can leave a tiny remainder, which is no real movement.
    if (std::fabs(rest) < kStockEpsilon) continue;
    // The reason REMOTE keeps this movement out of the pending stock events, and its note does not
    // match 'event %', so it is never summed as an event.
    TV_CHECK(record_stock_movement(tx, StockMove{.item_id = id, .change = rest, .balance_after = stock,
                                                 .reason = "REMOTE", .note = "restore", .upload = false}));
  }
  return {};
}

}  // namespace

// A missing setting equals nothing, so a database without these keys needs a restore.
Result<bool> restore_needed_for(sqlite3* conn, std::string_view uid) {
  TV_TRY(std::optional<std::string> state, setting_get(conn, "restore_state"));
  TV_TRY(std::optional<std::string> restored, setting_get(conn, "restore_uid"));
  return !(state == "done" && restored == uid);
}

// May be called again while the state is "running": only "done" for the linked account refuses it.
Status begin_restore(sqlite3* conn) {
  TV_CHECK(restore_gate(conn, false));
  TV_TRY(std::optional<std::string> seeded, setting_get(conn, "demo_seeded"));
  if (seeded == "1") {
    // The deletes and the flag commit together, so a failure leaves the sample data whole and
    // still marked for clearing.
    TV_TRY(Tx tx, Tx::begin(conn));
    for (std::string_view table : kSampleTables) TV_CHECK(exec_batch(tx, ("DELETE FROM " + std::string(table)).c_str()));
    // The search index is rebuilt because `items` was emptied by plain SQL.
    TV_CHECK(rebuild_items_fts(tx));
    TV_CHECK(setting_set(tx, "demo_seeded", "0"));
    TV_CHECK(tx.commit());
  }
  return setting_set(conn, "restore_state", "running");
}

// The first step the record defines wins: a whole-page step, then a lone-document step, then the
// in-transaction step.
Result<RestoreResult> apply_restore_page(sqlite3* conn, const SyncedRecords& records, std::string_view kind,
                                         const std::vector<CloudDoc>& docs) {
  const SyncedRecord* r = records.restored(kind);
  if (!r) return AppError::invalid("unknown collection " + std::string(kind));
  TV_CHECK(restore_gate(conn, r->restore_after_done));
  if (r->restore_page) return r->restore_page(conn, docs);
  if (r->restore_alone) return apply_docs_alone(conn, kind, docs, r->restore_alone);
  return apply_docs_in_transaction(conn, kind, docs, r->restore);
}

// Does not ask whether the restore is already done. If the second transaction fails, the state is
// not set to done and the call can be repeated.
Status finish_restore(sqlite3* conn, const BillDues& dues, std::string_view uid,
                      const std::vector<SyncCursor>& cursors) {
  TV_TRY(std::string account, setting_or(conn, setting_key::kAccountUid));
  if (account.empty()) return AppError::invalid(std::string(kNotLinked));
  if (account != uid) return AppError::invalid(std::string(kOtherAccount));
  TV_CHECK(rechain_all_bills(conn));
  // The dues, the cursors and the mark of done stand or fall together.
  TV_TRY(Tx tx, Tx::begin(conn));
  // Both opening steps come before the recount, because working out a balance marks its customer's
  // dues stale.
  TV_CHECK(balances_from_openings(tx));
  TV_CHECK(stock_from_openings(tx));
  TV_CHECK(recount_marked_customers(tx, dues));
  TV_TRY(Stmt st, Stmt::prepare(tx, "INSERT INTO sync_cursors (collection, synced_at_ms) VALUES (?1, ?2) "
                                    "ON CONFLICT(collection) DO UPDATE SET synced_at_ms = "
                                    "MAX(synced_at_ms, excluded.synced_at_ms)"));
  // A stored cursor of 500 stays 500 when 300 is given and becomes 900 when 900 is given.
  for (const SyncCursor& c : cursors) {
    TV_CHECK(st.reset());
    TV_CHECK(st.bind(1, c.collection).bind(2, c.synced_at).exec());
  }
  TV_CHECK(setting_set(tx, "restore_state", "done"));
  TV_CHECK(setting_set(tx, "restore_uid", uid));
  // The stock watermark, when it has no stored value, starts from this time.
  TV_CHECK(setting_set(tx, "restore_at", std::to_string(restore_now_ms())));
  return tx.commit();
}

}  // namespace tv
