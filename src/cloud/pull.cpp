#include "cloud/pull.h"

#include <algorithm>

#include "catalog/styles.h"
#include "cloud/pull_appliers.h"
#include "cloud/pull_docs.h"
#include "db/outbox.h"
#include "db/settings.h"
#include "db/sqlite.h"
#include "billing/chain.h"
#include "ipc/cloud_read.h"
#include "khata/customers.h"
#include "loyalty/phone_bills.h"
#include "loyalty/sync.h"
#include "platform/clock.h"
#include "shop/business.h"
#include "shop/profile.h"
#include "suppliers/cloud.h"

namespace tv {

namespace {

using ipc::json;

using Outcome = DocOutcome;

Outcome applied_or(bool applied, Outcome otherwise) { return applied ? Outcome::Applied : otherwise; }

int64_t now_or_zero() { return std::max<int64_t>(platform::now_ms(), 0); }

bool is_loyalty(std::string_view collection) { return collection.starts_with("loyalty_"); }

// --- customers --------------------------------------------------------------

Result<Outcome> customer_step(Tx& tx, const CloudDoc& doc) {
  std::optional<int64_t> id;
  bool synced = false;
  {
    TV_TRY(Stmt st, Stmt::prepare(tx, "SELECT id, is_synced FROM customers WHERE cloud_id = ?1"));
    TV_TRY(bool row, st.bind(1, doc.id).step());
    if (row) id = st.col_int(0), synced = st.col_int(1) != 0;
  }
  if (id && !synced) {
    TV_CHECK(mark_points_dirty(tx, doc.id, doc.data));
    return Outcome::Skipped;
  }
  if (id) {
    const std::string phone = json_str(doc.data, "phone");
    bool keep_phone = false;
    if (!phone.empty()) {
      TV_TRY(Stmt st, Stmt::prepare(tx, "SELECT 1 FROM customers WHERE phone = ?1 AND id <> ?2 LIMIT 1"));
      TV_TRY(bool taken, st.bind(1, phone).bind(2, *id).step());
      keep_phone = taken;
    }
    TV_TRY(Stmt st, Stmt::prepare(tx, "UPDATE customers SET name = ?1, phone = CASE WHEN ?2 THEN phone ELSE ?3 END, "
                                      "address = ?4, is_deleted = ?5, updated_at = ?6 WHERE id = ?7"));
    st.bind(1, json_str(doc.data, "name")).bind(2, keep_phone);
    if (phone.empty()) st.bind_null(3); else st.bind(3, phone);
    st.bind(4, json_str(doc.data, "address")).bind(5, json_bool(doc.data, "isDeleted")).bind(6, now_or_zero());
    TV_CHECK(st.bind(7, *id).exec());
    TV_CHECK(mark_points_dirty(tx, doc.id, doc.data));
    return Outcome::Applied;
  }
  CloudDoc copy = doc;
  if (const json* opening = json_field(doc.data, "opening"); opening && opening->is_number()) {
    const json* paid = json_field(doc.data, "openingPaid");
    copy.data["totalUdhaar"] = opening->get<double>();
    copy.data["totalPaid"] = paid && paid->is_number() ? paid->get<double>() : 0.0;
  }
  TV_TRY(bool applied, apply_cloud_customer(tx, copy));
  (void)applied;
  TV_CHECK(mark_points_dirty(tx, doc.id, doc.data));
  return Outcome::Applied;
}

// --- items ----------------------------------------------------------------

Result<Outcome> item_step(Tx& tx, const CloudDoc& doc) {
  std::optional<int64_t> id;
  bool synced = false;
  {
    TV_TRY(Stmt st, Stmt::prepare(tx, "SELECT id, is_synced FROM items WHERE cloud_id = ?1"));
    TV_TRY(bool row, st.bind(1, doc.id).step());
    if (row) id = st.col_int(0), synced = st.col_int(1) != 0;
  }
  if (id && !synced) return Outcome::Skipped;
  const json& d = doc.data;
  if (id) {
    auto number_or = [&](std::string_view key, double fallback) {
      const json* v = json_field(d, key);
      return v && v->is_number() ? json_f64(d, key) : fallback;
    };
    TV_TRY(Stmt st, Stmt::prepare(tx,
                                  "UPDATE items SET name = ?1, variant = ?2, category = ?3, "
                                  "barcode = CASE WHEN ?4 = '' THEN barcode ELSE ?4 END, "
                                  "unit = CASE WHEN ?5 = '' THEN unit ELSE ?5 END, price_paise = ?6, mrp_paise = ?7, "
                                  "purchase_price_paise = ?8, gst_rate = ?9, min_stock_alert = ?10, is_deleted = ?11, "
                                  "updated_at = ?12 WHERE id = ?13"));
    TV_TRY(const int64_t price, json_paise(d, "lastPrice"));
    TV_TRY(const int64_t mrp, json_paise(d, "mrp"));
    TV_TRY(const int64_t cost, json_paise(d, "purchasePrice"));
    st.bind(1, json_str(d, "name")).bind(2, json_str(d, "variant")).bind(3, json_str(d, "category"));
    st.bind(4, json_str(d, "barcode")).bind(5, json_str(d, "unit")).bind(6, price);
    st.bind(7, mrp).bind(8, cost).bind(9, number_or("gstRate", -1));
    st.bind(10, number_or("minStockAlert", 5)).bind(11, json_bool(d, "isDeleted")).bind(12, now_or_zero());
    TV_CHECK(st.bind(13, *id).exec());
    TV_CHECK(style_for_cloud_item(tx, doc.id));
    return Outcome::Applied;
  }
  CloudDoc copy = doc;
  if (const json* opening = json_field(d, "stockOpening"); opening && opening->is_number())
    copy.data["stockQuantity"] = opening->get<double>();
  TV_TRY(bool applied, apply_cloud_item(tx, copy));
  (void)applied;  // counted as applied either way
  TV_TRY(Stmt pin, Stmt::prepare(tx, "UPDATE items SET pin_rank = 0 WHERE cloud_id = ?1"));
  TV_CHECK(pin.bind(1, doc.id).exec());
  TV_CHECK(style_for_cloud_item(tx, doc.id));
  return Outcome::Applied;
}

// --- stock events -----------------------------------------------------------

Result<Outcome> stock_event_step(Tx& tx, const CloudDoc& doc) {
  const std::string note = "event " + doc.id;
  {
    TV_TRY(Stmt st, Stmt::prepare(tx, "SELECT 1 FROM stock_movements WHERE reason = 'REMOTE' AND note = ?1 LIMIT 1"));
    TV_TRY(bool seen, st.bind(1, note).step());
    if (seen) return Outcome::Skipped;
  }
  TV_TRY(std::optional<int64_t> item, local_id_by_cloud_id(tx, CloudTable::Items, json_str(doc.data, "itemCloudId")));
  if (!item) return Outcome::Kept;
  TV_TRY(Stmt st, Stmt::prepare(tx, "UPDATE items SET track_stock = 1 WHERE id = ?1"));
  TV_CHECK(st.bind(1, *item).exec());
  TV_CHECK(apply_remote_stock_change(tx, *item, json_f64(doc.data, "change"), std::nullopt, note));
  return Outcome::Applied;
}

// --- khata entries ------------------------------------------------------------

struct Entry {
  int64_t customer_id = 0;
  int64_t amount = 0;
  std::string type;
};

// Adds (way +1) or takes off (way -1) the entry's effect on its customer.
Status move_balance(Tx& tx, const Entry& e, int way) {
  const int sign = entry_sign(e.type);
  const int64_t udhaar = sign * e.amount * way;
  const int64_t paid = (sign == -1 ? e.amount : 0) * way;
  TV_TRY(Stmt st, Stmt::prepare(tx, "UPDATE customers SET udhaar_paise = udhaar_paise + ?1, "
                                    "paid_paise = paid_paise + ?2 WHERE id = ?3"));
  return st.bind(1, udhaar).bind(2, paid).bind(3, e.customer_id).exec();
}

Result<std::optional<Entry>> entry_by_cloud_id(sqlite3* conn, std::string_view cloud_id, bool* synced = nullptr,
                                               int64_t* row_id = nullptr) {
  TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT customer_id, amount_paise, type, is_synced, id FROM udhaar_transactions "
                                      "WHERE cloud_id = ?1"));
  TV_TRY(bool row, st.bind(1, cloud_id).step());
  if (!row) return std::optional<Entry>();
  if (synced) *synced = st.col_int(3) != 0;
  if (row_id) *row_id = st.col_int(4);
  return std::optional<Entry>(Entry{st.col_int(0), st.col_int(1), st.col_text(2)});
}

Result<Outcome> transaction_step(Tx& tx, const CloudDoc& doc) {
  bool synced = true;
  TV_TRY(std::optional<Entry> old, entry_by_cloud_id(tx, doc.id, &synced));
  if (old && !synced) return Outcome::Skipped;
  TV_TRY(bool applied, apply_cloud_transaction(tx, doc));
  if (!applied) return Outcome::Kept;  // its customer is not here yet
  TV_TRY(std::optional<Entry> now, entry_by_cloud_id(tx, doc.id));
  if (!now) return AppError::db("the khata entry just written is missing");
  if (old && old->customer_id == now->customer_id && old->amount == now->amount && old->type == now->type)
    return Outcome::Applied;
  if (old) TV_CHECK(move_balance(tx, *old, -1));
  TV_CHECK(move_balance(tx, *now, +1));
  return Outcome::Applied;
}

Result<Outcome> deleted_entry_step(Tx& tx, const CloudDoc& doc) {
  int64_t row_id = 0;
  TV_TRY(std::optional<Entry> entry, entry_by_cloud_id(tx, doc.id, nullptr, &row_id));
  if (!entry) return Outcome::Skipped;
  TV_CHECK(move_balance(tx, *entry, -1));
  TV_TRY(Stmt st, Stmt::prepare(tx, "DELETE FROM udhaar_transactions WHERE id = ?1"));
  TV_CHECK(st.bind(1, row_id).exec());
  return Outcome::Applied;
}

// --- returns ----------------------------------------------------------------

Result<Outcome> return_step(Tx& tx, const CloudDoc& doc) {
  TV_TRY(std::optional<int64_t> here, local_id_by_cloud_id(tx, CloudTable::Bills, doc.id));
  if (here) return Outcome::Skipped;  // written once, never updated
  TV_TRY(bool applied, apply_cloud_bill_return(tx, doc));
  if (!applied) return Outcome::Kept;  // its sale is not here yet
  TV_TRY(std::optional<int64_t> id, local_id_by_cloud_id(tx, CloudTable::Bills, doc.id));
  if (!id) return AppError::db("the return just written is missing");
  TV_CHECK(chain_pulled_bill_hash(tx, *id));
  return Outcome::Applied;
}

// --- loyalty ------------------------------------------------------------------

Result<Outcome> loyalty_step(Tx& tx, std::string_view collection, const CloudDoc& doc) {
  TV_TRY(LoyaltyApplied a, apply_cloud_loyalty_doc(tx, collection, doc));
  switch (a) {
    case LoyaltyApplied::Applied: return Outcome::Applied;
    case LoyaltyApplied::Missing: return Outcome::Kept;
    case LoyaltyApplied::Skipped: break;
  }
  return Outcome::Skipped;
}

Result<Outcome> run_step(Tx& tx, std::string_view collection, const CloudDoc& doc) {
  if (is_loyalty(collection)) return loyalty_step(tx, collection, doc);
  if (collection == "customers") return customer_step(tx, doc);
  if (collection == "items") return item_step(tx, doc);
  if (collection == "bills") {
    TV_TRY(bool applied, apply_pulled_bill(tx, doc));
    return applied_or(applied, Outcome::Skipped);
  }
  if (collection == "stock_events") return stock_event_step(tx, doc);
  if (collection == "transactions") return transaction_step(tx, doc);
  if (collection == "deleted_txns") return deleted_entry_step(tx, doc);
  if (collection == "bill_returns") return return_step(tx, doc);
  if (collection == "credit_notes") {
    TV_TRY(bool applied, apply_cloud_credit_note(tx, doc));
    return applied_or(applied, Outcome::Kept);  // its return is not here yet
  }
  return AppError::invalid("unknown collection " + std::string(collection));
}

// One document of a collection with a step, in a savepoint of the page's
// transaction, with the kept-documents table brought in line inside it. A
// commit a document wrote the document's pages to the log each time.
Result<Outcome> apply_in_savepoint(Tx& page, std::string_view collection, const CloudDoc& doc, int64_t synced_at,
                                   int64_t now) {
  TV_CHECK(exec_batch(page, "SAVEPOINT pull_doc"));
  Result<Outcome> outcome = [&]() -> Result<Outcome> {
    TV_TRY(Outcome o, run_step(page, collection, doc));
    if (o == Outcome::Kept) TV_CHECK(keep_pulled_doc(page, collection, doc.id, synced_at, now));
    else TV_CHECK(release_kept_doc(page, collection, doc.id));
    return o;
  }();
  if (outcome) TV_CHECK(exec_batch(page, "RELEASE pull_doc"));
  else (void)exec_batch(page, "ROLLBACK TO pull_doc; RELEASE pull_doc");
  return outcome;
}

// The suppliers' appliers run outside any transaction of the pull; a
// purchase or payment they skip has no supplier here.
Result<Outcome> apply_supplier_doc(sqlite3* conn, std::string_view collection, const CloudDoc& doc) {
  const std::vector<CloudDoc> one{doc};
  Result<CloudApplied> r = collection == "suppliers"   ? apply_cloud_supplier(conn, one)
                           : collection == "purchases" ? apply_cloud_purchase(conn, one)
                                                       : apply_cloud_supplier_payment(conn, one);
  if (!r) return r.error();
  if (r->applied != 0) return Outcome::Applied;
  return collection == "suppliers" ? Outcome::Skipped : Outcome::Kept;
}

bool is_supplier_collection(std::string_view c) {
  return c == "suppliers" || c == "purchases" || c == "supplier_payments";
}

}  // namespace

Status pull_gate(sqlite3* conn) {
  TV_TRY(std::string account, setting_or(conn, setting_key::kAccountUid));
  if (account.empty()) return AppError::invalid(std::string(kNotLinked));
  TV_TRY(std::optional<std::string> state, setting_get(conn, "restore_state"));
  TV_TRY(std::string restore_uid, setting_or(conn, "restore_uid"));
  if (state != "done" || restore_uid != account) return AppError::invalid(std::string(kFirstDownloadPending));
  return {};
}

namespace {

// The page's documents, then the stale kept ones and the cursor. `page` is
// the page's transaction; none for the suppliers' collections, whose appliers
// open their own.
Status apply_page(sqlite3* conn, Tx* page, std::string_view collection, const std::vector<CloudDoc>& docs,
                  bool move_cursor, PullResult& out) {
  const int64_t now = now_or_zero();
  TV_TRY(OwnUploadCheck own_check, own_upload_check(conn));
  for (const CloudDoc& doc : docs) {
    const int64_t synced_at = json_i64(doc.data, "syncedAt");
    out.newest_synced_at = std::max(out.newest_synced_at, synced_at);
    TV_TRY(bool own, is_own_upload(conn, own_check, collection, doc));
    if (own) {
      TV_CHECK(release_kept_doc(conn, collection, doc.id));
      ++out.skipped;
      continue;
    }
    Result<Outcome> outcome = Outcome::Skipped;
    if (!page) {
      outcome = apply_supplier_doc(conn, collection, doc);
      if (outcome) {
        if (*outcome == Outcome::Kept) TV_CHECK(keep_pulled_doc(conn, collection, doc.id, synced_at, now));
        else TV_CHECK(release_kept_doc(conn, collection, doc.id));
      }
    } else {
      outcome = apply_in_savepoint(*page, collection, doc, synced_at, now);
    }
    if (!outcome) {
      // The document's writes are rolled back by now.
      if (!is_contents_error(outcome.error())) return outcome.error();
      TV_CHECK(log_skipped_doc(conn, collection, doc.id, outcome.error(), now));
      TV_CHECK(release_kept_doc(conn, collection, doc.id));
      ++out.skipped;
      continue;
    }
    if (*outcome == Outcome::Applied) ++out.applied;
    else ++out.skipped;
  }
  TV_CHECK(drop_stale_kept(conn, collection, now));
  if (move_cursor && out.newest_synced_at > 0) {
    TV_TRY(Stmt st, Stmt::prepare(conn, "INSERT INTO sync_cursors (collection, synced_at_ms) VALUES (?1, ?2) "
                                        "ON CONFLICT(collection) DO UPDATE SET synced_at_ms = "
                                        "MAX(synced_at_ms, excluded.synced_at_ms)"));
    TV_CHECK(st.bind(1, collection).bind(2, out.newest_synced_at).exec());
  }
  return {};
}

}  // namespace

Result<PullResult> apply_pulled_docs(sqlite3* conn, std::string_view collection, const std::vector<CloudDoc>& docs,
                                     bool move_cursor) {
  if (std::find(kPullCollections.begin(), kPullCollections.end(), collection) == kPullCollections.end())
    return AppError::invalid("unknown collection " + std::string(collection));
  PullResult out;
  if (is_supplier_collection(collection)) {
    TV_CHECK(apply_page(conn, nullptr, collection, docs, move_cursor, out));
    return out;
  }
  // One transaction for the page. A failure that ends the call still keeps
  // the documents applied before it, as their own commits did.
  TV_TRY(Tx page, Tx::begin(conn));
  if (Status st = apply_page(conn, &page, collection, docs, move_cursor, out); !st) {
    if (!sqlite3_get_autocommit(conn)) (void)page.commit();
    return st.error();
  }
  TV_CHECK(page.commit());
  return out;
}

Result<std::vector<std::pair<std::string, int64_t>>> sync_cursor_rows(sqlite3* conn) {
  std::vector<std::pair<std::string, int64_t>> out;
  TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT COALESCE((SELECT synced_at_ms FROM sync_cursors WHERE collection = ?1), "
                                      "0), (SELECT MIN(synced_at_ms) FROM pull_kept WHERE collection = ?1)"));
  for (std::string_view c : kPullCollections) {
    TV_CHECK(st.reset());
    TV_TRY(bool row, st.bind(1, c).step());
    int64_t at = row ? st.col_int(0) : 0;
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

Result<bool> pull_shop_docs(sqlite3* conn, const std::optional<ipc::json>& profile,
                            const std::optional<ipc::json>& settings) {
  bool changed = false;
  if (profile && !profile->is_null()) {
    if (const json* phone = json_field(*profile, "phone");
        phone && phone->is_string() && !phone->get_ref<const std::string&>().empty())
      TV_CHECK(setting_set(conn, "cloud_owner_phone", phone->get_ref<const std::string&>()));
    bool unsynced = false;
    {
      TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT is_synced FROM owner WHERE id = 1"));
      TV_TRY(bool row, st.step());
      unsynced = row && st.col_int(0) == 0;
    }
    if (!unsynced) {
      const std::optional<std::string> before = profile_picture(conn);
      TV_CHECK(apply_cloud_owner_profile(conn, *profile));
      const std::optional<std::string> after = profile_picture(conn);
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
    const bool fits = lock && (lock->is_number_integer() &&
                               (!lock->is_number_unsigned() || lock->get<uint64_t>() <= uint64_t(INT64_MAX)));
    if (fits) {
      const int64_t asked = lock->get<int64_t>();
      const bool allowed = std::find(std::begin(kLockMinutes), std::end(kLockMinutes), asked) != std::end(kLockMinutes);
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
