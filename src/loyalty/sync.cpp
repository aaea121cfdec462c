/*
 * Turns the loyalty tables into cloud documents and applies documents pulled from the cloud. A row
 * waits for upload while `rev` is above `synced_rev`; loyalty_sync_push first gives ids to rows
 * without one, then runs its steps in a fixed order into one Batch until it is full. On download,
 * apply_cloud_loyalty_doc picks a handler by collection. Those that store a row skip it while a
 * local change is unsent, turn cloud ids into local ones and leave both revisions equal, so the
 * row isn't sent back. Delete markers and points lines wait in queues of their own.
 */
#include "loyalty/sync.h"

#include <algorithm>
#include <cstdio>

#include "base/dates.h"
#include "db/outbox.h"
#include "db/settings.h"
#include "db/sqlite.h"
#include "ipc/cloud_read.h"
#include "ipc/stored_settings.h"
#include "loyalty/member.h"
#include "loyalty/programme.h"
#include "loyalty/settings.h"
#include "platform/clock.h"

namespace tv {

namespace {

using ipc::ojson;

// The programme has no row of its own to carry revisions, so these settings do: it waits for
// upload while `cfg_rev` is above `cfg_synced`. `cfg_at` is the edit time, sent as `editedAt` and
// compared by apply_programme.
constexpr std::string_view kCfgRev = "loyalty.cfg_rev";
constexpr std::string_view kCfgSynced = "loyalty.cfg_synced";
constexpr std::string_view kCfgAt = "loyalty.cfg_at";
constexpr std::string_view kLoyaltyJson = "loyalty.json";

// Rupees as the documents carry them: not rounded.
double rupees(int64_t paise) { return static_cast<double>(paise) / 100.0; }

ojson text_or_null(const std::optional<std::string>& s) { return s ? ojson(*s) : ojson(nullptr); }

// Every row the statement gives, each made by `make`: a step reads all of its
// rows before it builds any document.
template <class Make>
auto read_rows(Stmt& st, Make&& make) -> Result<std::vector<decltype(make(st))>> {
  std::vector<decltype(make(st))> out;
  for (;;) {
    TV_TRY(bool row, st.step());
    if (!row) return out;
    out.push_back(make(st));
  }
}

// The bill's cloud id as it is now; the one stored with the row when the
// bill has none (or there is no bill).
Result<std::string> bill_cloud_id_now(sqlite3* conn, std::optional<int64_t> bill_id, std::string stored) {
  // A ledger row or coupon use may be stored here before its bill is. It then has no local bill,
  // and the stored id is what keeps the link when the row is uploaded again.
  TV_TRY(std::optional<std::string> now, cloud_id_by_local_id(conn, CloudTable::Bills, bill_id));
  return now ? std::move(*now) : std::move(stored);
}

// The list is sent whole, and as an empty array when there are no offers: apply_programme replaces
// the receiver's offers with any array, so an empty one clears them.
Result<ojson> offers_json(sqlite3* conn) {
  TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT id, name, kind, value, min_bill_paise, days, starts_at, ends_at, "
                                      "min_tier_id, active, created_at FROM loyalty_offers ORDER BY id"));
  ojson out = ojson::array();
  for (;;) {
    TV_TRY(bool row, st.step());
    if (!row) return out;
    ojson o = ojson::object();
    o["id"] = st.col_int(0);
    o["name"] = st.col_text(1);
    o["kind"] = st.col_text(2);
    o["value"] = st.col_double(3);
    o["minBill"] = rupees(st.col_int(4));
    o["days"] = st.col_int(5);
    o["startsAt"] = st.col_int(6);
    o["endsAt"] = st.col_int(7);
    o["minTierId"] = st.col_int(8);
    o["active"] = st.col_int(9) != 0;
    o["createdAt"] = st.col_int(10);
    out.push_back(std::move(o));
  }
}

// Ids are given in one transaction: a long backlog (every row waits after
// the upgrade that added the ids) is one commit, not one per row.
Status give_cloud_ids(sqlite3* conn, std::string_view device) {
  struct Row {
    int64_t id;
    std::string note;
    int64_t at;
    std::optional<std::string> customer;
  };
  // A row without a cloud id has never been uploaded, so it waits: the
  // waiting index finds it (the cloud-id index holds only rows with one).
  TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT t.id, t.note, t.at, c.cloud_id FROM loyalty_txns t "
                                      "LEFT JOIN customers c ON c.id = t.customer_id "
                                      "WHERE t.cloud_id IS NULL AND t.rev > t.synced_rev ORDER BY t.id"));
  // All rows are read before the first update. The updates change `cloud_id`, which the query
  // filters on, and SQLite leaves open what a running query sees of such changes.
  TV_TRY(std::vector<Row> rows, read_rows(st, [](const Stmt& r) {
           return Row{r.col_int(0), r.col_text(1), r.col_int(2), r.col_text_opt(3)};
         }));
  TV_TRY(Tx tx, Tx::begin(conn));
  for (const Row& r : rows) {
    // The row id is unique in this database and the device code sets it apart from other PCs'
    // rows: row 57 on device A1 becomes "lt_A1_57".
    std::string id = "lt_" + std::string(device) + "_" + std::to_string(r.id);
    // An expiry is named by customer and day instead, without the device. Two PCs that expire the
    // same customer's points on the same day then arrive at one document, not at two deductions.
    if (r.note == "expired" && r.customer && !r.customer->empty()) {
      std::string candidate = expiry_cloud_id(*r.customer, r.at);
      TV_TRY(Stmt taken, Stmt::prepare(tx, "SELECT 1 FROM loyalty_txns WHERE cloud_id = ?1"));
      // The shared id may already belong to another row here, such as a pulled one or an earlier
      // expiry of that day. This row then keeps the id made from the device.
      TV_TRY(bool used, taken.bind(1, candidate).step());
      if (!used) id = std::move(candidate);
    }
    TV_TRY(Stmt set, Stmt::prepare(tx, "UPDATE loyalty_txns SET cloud_id = ?1 WHERE id = ?2"));
    TV_CHECK(set.bind(1, id).bind(2, r.id).exec());
  }
  // For coupons and their uses the row id and device are enough, so a single statement names all
  // that have no id yet.
  TV_TRY(Stmt coupons, Stmt::prepare(tx, "UPDATE coupons SET cloud_id = 'cpn_' || ?1 || '_' || id WHERE cloud_id IS NULL"));
  TV_CHECK(coupons.bind(1, device).exec());
  TV_TRY(Stmt uses, Stmt::prepare(tx, "UPDATE coupon_uses SET cloud_id = 'cu_' || ?1 || '_' || id WHERE cloud_id IS NULL"));
  TV_CHECK(uses.bind(1, device).exec());
  return tx.commit();
}

// The one batch being filled: every step asks `room()` before each document.
class Batch {
 public:
  explicit Batch(uint64_t room) : room_(room) {}
  bool room() const { return docs.size() < room_; }
  // Unsigned, so it relies on `docs` not growing past `room_`; a step that adds without asking
  // `room()` could make it wrap to a huge number.
  uint64_t left() const { return room_ - docs.size(); }
  std::vector<PushDoc> docs;

 private:
  uint64_t room_;
};

// Doesn't ask for room: it runs first and adds at most one document, and loyalty_sync_push has
// already returned when the room is 0.
Status config_step(sqlite3* conn, std::string_view install_id, Batch& b) {
  TV_TRY(int64_t rev, setting_i64(conn, kCfgRev));
  TV_TRY(int64_t synced, setting_i64(conn, kCfgSynced));
  if (rev <= synced) return {};
  TV_TRY(std::optional<std::string> json, setting_get(conn, kLoyaltyJson));
  // Without stored JSON there is nothing to send, and the revision stays ahead. apply_programme
  // allows for this: it treats the programme as locally changed only if the JSON exists too.
  if (!json) return {};
  TV_TRY(ojson data, loyalty_config_doc(conn, install_id));
  b.docs.push_back(merge_push_doc(push_key("ly_cfg", "main", rev), "loyalty_config", "main", std::move(data)));
  return {};
}

Status members_step(sqlite3* conn, std::string_view install_id, Batch& b) {
  // In SQLite, CROSS JOIN fixes the order of the loops, so the members are the outer one and
  // customers are looked up for each. A member whose customer has no cloud id yet is left out and
  // goes on waiting.
  TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT m.customer_id, c.cloud_id, m.status, m.joined_at, m.changed_at, "
                                      "m.birthday, m.tier_id, m.rev FROM loyalty_members m "
                                      "CROSS JOIN customers c ON c.id = m.customer_id "
                                      "WHERE m.rev > m.synced_rev AND c.cloud_id IS NOT NULL AND c.cloud_id <> '' "
                                      "ORDER BY m.customer_id"));
  for (;;) {
    TV_TRY(bool row, st.step());
    if (!row || !b.room()) return {};
    // The customer's cloud id is also the document id, so a customer has one membership document
    // whichever PC writes it. apply_member falls back on this.
    std::string cloud_id = st.col_text(1);
    ojson d = ojson::object();
    d["customerCloudId"] = cloud_id;
    d["status"] = st.col_text(2);
    d["joinedAt"] = st.col_int(3);
    d["changedAt"] = st.col_int(4);
    d["birthday"] = st.col_text(5);
    d["tierId"] = st.col_int(6);
    d["uploadDevice"] = std::string(install_id);
    b.docs.push_back(merge_push_doc(push_key("ly_mem", st.col_int(0), st.col_int(7)), "loyalty_members",
                                    std::move(cloud_id), std::move(d)));
  }
}

Status coupons_step(sqlite3* conn, std::string_view install_id, Batch& b) {
  // `parent_id <> 0` is 0 for a coupon without a parent and 1 for one issued from a reward, so
  // rewards go up before the coupons that name them, even if the batch fills in between.
  TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT id FROM coupons WHERE rev > synced_rev AND cloud_id IS NOT NULL "
                                      "ORDER BY parent_id <> 0, id"));
  TV_TRY(std::vector<int64_t> ids, read_rows(st, [](const Stmt& r) { return r.col_int(0); }));
  for (int64_t id : ids) {
    if (!b.room()) return {};
    TV_TRY(std::optional<PushDoc> doc, coupon_push_doc(conn, id, install_id));
    if (doc) b.docs.push_back(std::move(*doc));
  }
  return {};
}

Status ledger_step(sqlite3* conn, std::string_view install_id, Batch& b) {
  struct Row {
    int64_t id;
    std::string cloud_id, customer;
    std::optional<int64_t> bill_id;
    std::string bill_cloud_id;
    int64_t points, at;
    std::string note;
    int64_t spend;
    std::string reason, by_user;
    int64_t rev;
  };
  // The plus in front of `cloud_id` keeps SQLite from using an index for that condition, which
  // leaves the choice to the revision condition. CROSS JOIN again makes the ledger the outer loop.
  TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT t.id, t.cloud_id, COALESCE(c.cloud_id, ''), t.bill_id, "
                                      "t.bill_cloud_id, t.points, t.at, t.note, t.spend_paise, t.reason, t.by_user, "
                                      "t.rev FROM loyalty_txns t CROSS JOIN customers c ON c.id = t.customer_id "
                                      "WHERE t.rev > t.synced_rev AND +t.cloud_id IS NOT NULL ORDER BY t.id"));
  TV_TRY(std::vector<Row> rows, read_rows(st, [](const Stmt& r) {
           return Row{r.col_int(0), r.col_text(1), r.col_text(2),  r.col_int_opt(3), r.col_text(4),  r.col_int(5),
                      r.col_int(6), r.col_text(7), r.col_int(8), r.col_text(9),    r.col_text(10), r.col_int(11)};
         }));
  for (Row& r : rows) {
    if (!b.room()) return {};
    // The customer has no cloud id to name yet. The row takes no room in the batch and keeps its
    // revisions, so a later push finds it again.
    if (r.customer.empty()) continue;
    ojson d = ojson::object();
    d["customerCloudId"] = std::move(r.customer);
    TV_TRY(std::string bill, bill_cloud_id_now(conn, r.bill_id, std::move(r.bill_cloud_id)));
    d["billCloudId"] = std::move(bill);
    d["points"] = r.points;
    d["at"] = r.at;
    d["note"] = std::move(r.note);
    d["spend"] = rupees(r.spend);
    d["reason"] = std::move(r.reason);
    d["byUser"] = std::move(r.by_user);
    d["uploadDevice"] = std::string(install_id);
    b.docs.push_back(merge_push_doc(push_key("ly_txn", r.id, r.rev), "loyalty_txns", std::move(r.cloud_id), std::move(d)));
  }
  return {};
}

Status uses_step(sqlite3* conn, std::string_view install_id, Batch& b) {
  struct Row {
    int64_t id;
    std::string cloud_id;
    int64_t coupon_id;
    std::optional<int64_t> customer_id, bill_id;
    std::string bill_cloud_id;
    int64_t discount, at;
    bool reversed;
    int64_t rev;
  };
  TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT id, cloud_id, coupon_id, customer_id, bill_id, bill_cloud_id, "
                                      "discount_paise, at, reversed, rev FROM coupon_uses "
                                      "WHERE rev > synced_rev AND +cloud_id IS NOT NULL ORDER BY id"));
  TV_TRY(std::vector<Row> rows, read_rows(st, [](const Stmt& r) {
           return Row{r.col_int(0),     r.col_text(1), r.col_int(2), r.col_int_opt(3),     r.col_int_opt(4),
                      r.col_text(5),    r.col_int(6),  r.col_int(7), r.col_int(8) != 0, r.col_int(9)};
         }));
  for (Row& r : rows) {
    if (!b.room()) return {};
    TV_TRY(std::optional<std::string> coupon, cloud_id_by_local_id(conn, CloudTable::Coupons, r.coupon_id));
    // A use means nothing without its coupon, so it waits until the coupon has a cloud id. The
    // customer may be absent and is then sent as null.
    if (!coupon) continue;
    TV_TRY(std::optional<std::string> customer, cloud_id_by_local_id(conn, CloudTable::Customers, r.customer_id));
    TV_TRY(std::string bill, bill_cloud_id_now(conn, r.bill_id, std::move(r.bill_cloud_id)));
    ojson d = ojson::object();
    d["couponCloudId"] = std::move(*coupon);
    d["customerCloudId"] = text_or_null(customer);
    d["billCloudId"] = std::move(bill);
    d["discount"] = rupees(r.discount);
    d["at"] = r.at;
    d["reversed"] = r.reversed;
    d["uploadDevice"] = std::string(install_id);
    b.docs.push_back(
        merge_push_doc(push_key("ly_use", r.id, r.rev), "loyalty_coupon_uses", std::move(r.cloud_id), std::move(d)));
  }
  return {};
}

// Sends the deletions not yet acknowledged, oldest first. A deletion has no revision, so the stamp
// is 0 and deleted_ack goes by the id alone.
Status tombstones_step(sqlite3* conn, std::string_view install_id, Batch& b) {
  TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT collection, cloud_id FROM loyalty_tombstones WHERE is_synced = 0 ORDER BY at"));
  for (;;) {
    TV_TRY(bool row, st.step());
    if (!row || !b.room()) return {};
    std::string collection = st.col_text(0);
    std::string cloud_id = st.col_text(1);
    // The key joins the two parts with a bar, which deleted_ack splits again, while the document
    // id uses two underscores. Both are built before the strings are moved into the data below.
    PushDoc doc{.key = push_key("ly_del", collection + "|" + cloud_id, 0),
                .collection = "loyalty_deleted",
                .doc_id = collection + "__" + cloud_id,
                .op = "delete_mark"};
    doc.data["collection"] = std::move(collection);
    doc.data["cloudId"] = std::move(cloud_id);
    doc.data["uploadDevice"] = std::string(install_id);
    b.docs.push_back(std::move(doc));
  }
}

}  // namespace

// Built from nothing but the customer and the day, so that any PC gets the same id. Days are cut
// at midnight UTC, not local midnight: time 0 for customer c9 gives "lt_exp_c9_19700101".
std::string expiry_cloud_id(std::string_view customer_cloud_id, int64_t at_ms) {
  // The day number rounds toward minus infinity, so a time before 1970 is
  // dated the day it falls in.
  const int64_t day = floor_div(at_ms, kDayMs);
  // For -1 ms the day number is -1, which is 31 December 1969; plain division would give 0 and
  // date it a day late.
  const CivilTime d = civil_day(day);
  char date[32];
  std::snprintf(date, sizeof date, "%04lld%02d%02d", static_cast<long long>(d.year), d.month, d.day);
  return "lt_exp_" + std::string(customer_cloud_id) + "_" + date;
}

Result<ojson> loyalty_config_doc(sqlite3* conn, std::string_view install_id) {
  ojson d = ojson::object();
  TV_TRY(std::optional<std::string> stored, setting_get(conn, kLoyaltyJson));
  // Parsing is told not to throw: text that isn't JSON gives a discarded value, which the next
  // line turns into null. A receiver skips a document whose settings aren't an object, its tiers
  // and offers included.
  d["settings"] = stored ? ojson::parse(*stored, nullptr, false) : ojson(nullptr);
  if (d["settings"].is_discarded()) d["settings"] = nullptr;
  TV_TRY(std::vector<Tier> tiers, load_tiers(conn));
  ojson tier_list = ojson::array();
  for (const Tier& t : tiers) {
    ojson o = ojson::object();
    o["id"] = t.id;
    o["name"] = t.name;
    o["minSpend"] = rupees(t.min_spend_paise);
    o["multiplier"] = t.multiplier;
    o["perks"] = t.perks;
    o["color"] = t.color;
    tier_list.push_back(std::move(o));
  }
  d["tiers"] = std::move(tier_list);
  TV_TRY(d["offers"], offers_json(conn));
  TV_TRY(int64_t edited, setting_i64(conn, kCfgAt));
  d["editedAt"] = edited;
  d["uploadDevice"] = std::string(install_id);
  return d;
}

Result<std::optional<PushDoc>> coupon_push_doc(sqlite3* conn, int64_t coupon_id, std::string_view install_id) {
  TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT code, title, kind, percent, flat_paise, max_discount_paise, "
                                      "min_bill_paise, starts_at, ends_at, max_uses, per_customer, members_only, "
                                      "min_tier_id, reward_points, valid_days, source, active, created_at, "
                                      "COALESCE(cloud_id, ''), customer_id, parent_id, rev FROM coupons WHERE id = ?1"));
  TV_TRY(bool row, st.bind(1, coupon_id).step());
  // The coupon may be gone by the time it is asked for; that is an empty answer, not an error, and
  // coupons_step passes over it.
  if (!row) return std::optional<PushDoc>{};
  ojson d = ojson::object();
  d["code"] = st.col_text(0);
  d["title"] = st.col_text(1);
  d["kind"] = st.col_text(2);
  d["percent"] = st.col_double(3);
  d["flat"] = rupees(st.col_int(4));
  d["maxDiscount"] = rupees(st.col_int(5));
  d["minBill"] = rupees(st.col_int(6));
  d["startsAt"] = st.col_int(7);
  d["endsAt"] = st.col_int(8);
  d["maxUses"] = st.col_int(9);
  d["perCustomer"] = st.col_int(10);
  d["membersOnly"] = st.col_int(11) != 0;
  d["minTierId"] = st.col_int(12);
  d["rewardPoints"] = st.col_int(13);
  d["validDays"] = st.col_int(14);
  d["source"] = st.col_text(15);
  d["active"] = st.col_int(16) != 0;
  d["createdAt"] = st.col_int(17);
  d["uploadDevice"] = std::string(install_id);
  std::string cloud_id = st.col_text(18);
  const std::optional<int64_t> customer_id = st.col_int_opt(19);
  const int64_t parent_id = st.col_int(20);
  // This revision becomes the key's stamp and later the row's `synced_rev`. It must come from the
  // same read as the columns above, or an edit in between could be marked as sent.
  const int64_t rev = st.col_int(21);
  TV_TRY(std::optional<std::string> customer, cloud_id_by_local_id(conn, CloudTable::Customers, customer_id));
  TV_TRY(std::optional<std::string> parent, cloud_id_by_local_id(conn, CloudTable::Coupons, parent_id));
  d["customerCloudId"] = text_or_null(customer);
  d["parentCloudId"] = text_or_null(parent);
  return std::optional<PushDoc>(
      merge_push_doc(push_key("ly_cpn", coupon_id, rev), "loyalty_coupons", std::move(cloud_id), std::move(d)));
}

// Writes each queued customer's balance, its worth and the tier name for the customer's own
// document. The figures are worked out now, not when the line was queued, so several changes need
// just one document.
Result<std::vector<PushDoc>> points_push_docs(sqlite3* conn, uint64_t limit) {
  std::vector<PushDoc> out;
  if (limit == 0) return out;
  struct Row {
    int64_t customer_id, n;
    std::string cloud_id;
  };
  TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT d.customer_id, d.n, COALESCE(c.cloud_id, '') FROM loyalty_points_dirty d "
                                      "JOIN customers c ON c.id = d.customer_id WHERE c.is_deleted = 0 "
                                      "ORDER BY d.customer_id LIMIT ?1"));
  // SQLite takes a negative LIMIT as no limit, which is what a larger unsigned value would turn
  // into without this cap.
  st.bind(1, static_cast<int64_t>(std::min<uint64_t>(limit, INT64_MAX)));
  TV_TRY(std::vector<Row> rows,
         read_rows(st, [](const Stmt& r) { return Row{r.col_int(0), r.col_int(1), r.col_text(2)}; }));
  if (rows.empty()) return out;
  TV_TRY(LoyaltySettings s, loyalty_settings_get(conn));
  TV_TRY(std::vector<Tier> tiers, load_tiers(conn));
  const int64_t window_start = tier_window_start(platform::now_ms(), s.tier_window_days);
  for (Row& r : rows) {
    if (r.cloud_id.empty()) continue;
    TV_TRY(std::optional<MemberRow> member, member_row(conn, r.customer_id, window_start));
    ojson d = ojson::object();
    // Starts from nulls and sends them for a customer who isn't in the programme, or when it is
    // off. Fields left out of a merge would keep the old figures in the customer's document.
    d["loyaltyPoints"] = nullptr;
    d["loyaltyValue"] = nullptr;
    d["loyaltyTier"] = nullptr;
    if (member) {
      const LoyaltyMember card = member_view_from_row(s, tiers, *member, 0);
      if (s.enabled && card.status == "in") {
        d["loyaltyPoints"] = card.balance;
        d["loyaltyValue"] = rupees(card.value_paise);
        // A member below the first tier gets an empty name, which stays distinct from the null of
        // a customer who isn't a member.
        d["loyaltyTier"] = card.tier ? card.tier->name : std::string();
      }
    }
    // No upload device: merged into the customer's document, the points
    // alone must not make another device's profile edit look like this PC's.
    out.push_back(merge_push_doc(push_key("ly_pts", r.customer_id, r.n), "customers", std::move(r.cloud_id), std::move(d)));
  }
  return out;
}

Result<std::vector<PushDoc>> loyalty_sync_push(sqlite3* conn, std::string_view device_code,
                                               std::string_view install_id, uint64_t room) {
  Batch b(room);
  if (room == 0) return std::move(b.docs);
  // Goes first because the ledger, coupon and use steps select only rows that have a cloud id.
  // Without a device code no ids can be made; rows that already have one are still sent.
  if (!device_code.empty()) TV_CHECK(give_cloud_ids(conn, device_code));
  using Step = Status (*)(sqlite3*, std::string_view, Batch&);
  // Coupons come before their uses, so a receiver can find the coupon a use names. Points lines
  // aren't a step: they fill whatever room the others leave, and a full batch returns before they
  // are worked out.
  for (Step step : {config_step, members_step, coupons_step, ledger_step, uses_step, tombstones_step}) {
    TV_CHECK(step(conn, install_id, b));
    if (!b.room()) return std::move(b.docs);
  }
  TV_TRY(std::vector<PushDoc> points, points_push_docs(conn, b.left()));
  for (PushDoc& d : points) b.docs.push_back(std::move(d));
  return std::move(b.docs);
}

// --- download ---------------------------------------------------------------

namespace {

using ipc::json;

Result<std::optional<int64_t>> customer_by_cloud_id(sqlite3* conn, std::string_view cloud_id) {
  return local_id_by_cloud_id(conn, CloudTable::Customers, cloud_id);
}

// Stores a pulled row in step with the cloud: the row with the cloud id (the
// parameter after the columns') gets the columns and `rev` and `synced_rev`
// both one above its old `rev` (setting `rev` keeps the revision trigger
// quiet); without one, a row is inserted at 1/1. `table` and `columns` come
// from the code.
template <class Bind>
Status store_in_step(sqlite3* conn, std::string_view table, std::initializer_list<std::string_view> columns,
                     Bind&& bind) {
  // For two columns a and b this gives "a = ?1, b = ?2, " for the update and "?1, ?2, " for the
  // insert, with the cloud id as ?3 in both. One `bind` can therefore serve either statement.
  std::string set, names, values;
  int i = 0;
  for (std::string_view c : columns) {
    const std::string p = "?" + std::to_string(++i);
    set += std::string(c) + " = " + p + ", ";
    names += std::string(c) + ", ";
    values += p + ", ";
  }
  const std::string id = "?" + std::to_string(i + 1);
  // SQL reads the right-hand sides from the row as it was, so both revisions get the same number:
  // a row at 4 and 4 goes to 5 and 5.
  TV_TRY(Stmt up, Stmt::prepare(conn, "UPDATE " + std::string(table) + " SET " + set +
                                          "rev = rev + 1, synced_rev = rev + 1 WHERE cloud_id = " + id));
  bind(up);
  TV_CHECK(up.exec());
  // The count covers rows matched by the update, even when no value differs, and leaves out
  // changes made by triggers. It has to be read before another statement runs on the connection.
  if (sqlite3_changes(conn) > 0) return {};
  TV_TRY(Stmt in, Stmt::prepare(conn, "INSERT INTO " + std::string(table) + " (" + names + "cloud_id, rev, synced_rev) "
                                          "VALUES (" + values + id + ", 1, 1)"));
  // `bind` can run a second time here, so it must not move its values away.
  bind(in);
  return in.exec();
}

Result<LoyaltyApplied> apply_ledger_row(sqlite3* conn, const CloudDoc& doc) {
  TV_TRY(std::optional<bool> pending, loyalty_row_pending(conn, "loyalty_txns", doc.id));
  // An unsent local change wins over the cloud's row. No answer means the row isn't here yet, and
  // it goes on to be inserted.
  if (pending.value_or(false)) return LoyaltyApplied::Skipped;
  const json& d = doc.data;
  TV_TRY(std::optional<int64_t> customer, customer_by_cloud_id(conn, json_str(d, "customerCloudId")));
  if (!customer) return LoyaltyApplied::Missing;
  const std::string bill_cloud_id = json_str(d, "billCloudId");
  // A bill that isn't here doesn't hold the row back: `bill_id` is stored as null and the bill's
  // cloud id as text, from which bill_cloud_id_now can still answer.
  TV_TRY(std::optional<int64_t> bill, local_id_by_cloud_id(conn, CloudTable::Bills, bill_cloud_id));
  // Amounts that can fail to read are read before anything is written, so a bad document leaves
  // the table as it was.
  TV_TRY(const int64_t spend, json_paise(d, "spend"));
  TV_TRY(const int64_t points, json_i64(d, "points", ipc::kPoints));
  const auto bind_values = [&](Stmt& st) {
    // The numbers follow the column list given to store_in_step below, with the cloud id last; a
    // column added there moves those after it.
    st.bind(1, *customer).bind(2, bill).bind(3, points).bind(4, json_i64(d, "at"));
    st.bind(5, json_str(d, "note")).bind(6, spend).bind(7, json_str(d, "reason"));
    st.bind(8, json_str(d, "byUser")).bind(9, bill_cloud_id).bind(10, doc.id);
  };
  TV_CHECK(store_in_step(conn, "loyalty_txns",
                         {"customer_id", "bill_id", "points", "at", "note", "spend_paise", "reason", "by_user",
                          "bill_cloud_id"},
                         bind_values));
  return LoyaltyApplied::Applied;
}

// Doesn't use store_in_step, because a member row is found by the local customer id and not by a
// cloud id of its own. The rule for the revisions is the same.
Result<LoyaltyApplied> apply_member(sqlite3* conn, const CloudDoc& doc) {
  const json& d = doc.data;
  std::string cloud_id = json_str(d, "customerCloudId");
  if (cloud_id.empty()) cloud_id = doc.id;
  TV_TRY(std::optional<int64_t> customer, customer_by_cloud_id(conn, cloud_id));
  if (!customer) return LoyaltyApplied::Missing;
  bool exists = false;
  {
    TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT rev, synced_rev FROM loyalty_members WHERE customer_id = ?1"));
    TV_TRY(bool row, st.bind(1, *customer).step());
    if (row && st.col_int(0) > st.col_int(1)) return LoyaltyApplied::Skipped;
    exists = row;
  }
  // Any value but "out" counts as a member, a missing one included.
  const std::string status = json_str(d, "status") == "out" ? "out" : "in";
  // Both statements use ?1 to ?6 for the same values, so the binding below fits whichever was
  // chosen.
  TV_TRY(Stmt st, Stmt::prepare(conn, exists ? "UPDATE loyalty_members SET status = ?2, joined_at = ?3, changed_at = ?4, "
                                               "birthday = ?5, tier_id = ?6, rev = rev + 1, "
                                               "synced_rev = rev + 1 WHERE customer_id = ?1"
                                             : "INSERT INTO loyalty_members (customer_id, status, joined_at, "
                                               "changed_at, birthday, tier_id, rev, synced_rev) "
                                               "VALUES (?1, ?2, ?3, ?4, ?5, ?6, 1, 1)"));
  st.bind(1, *customer).bind(2, status).bind(3, json_i64(d, "joinedAt")).bind(4, json_i64(d, "changedAt"));
  TV_CHECK(st.bind(5, json_str(d, "birthday")).bind(6, json_i64(d, "tierId")).exec());
  return LoyaltyApplied::Applied;
}

Result<LoyaltyApplied> apply_coupon_use(sqlite3* conn, const CloudDoc& doc) {
  TV_TRY(std::optional<bool> pending, loyalty_row_pending(conn, "coupon_uses", doc.id));
  if (pending.value_or(false)) return LoyaltyApplied::Skipped;
  const json& d = doc.data;
  TV_TRY(std::optional<int64_t> coupon, local_id_by_cloud_id(conn, CloudTable::Coupons, json_str(d, "couponCloudId")));
  // The coupon is required, while the customer and bill are not: an unknown customer is stored as
  // null and an unknown bill as 0, with the bill's cloud id kept beside it.
  if (!coupon) return LoyaltyApplied::Missing;
  const std::string bill_cloud_id = json_str(d, "billCloudId");
  TV_TRY(std::optional<int64_t> bill, local_id_by_cloud_id(conn, CloudTable::Bills, bill_cloud_id));
  TV_TRY(std::optional<int64_t> customer, customer_by_cloud_id(conn, json_str(d, "customerCloudId")));
  const json* reversed = json_field(d, "reversed");
  TV_TRY(const int64_t discount, json_paise(d, "discount"));
  const auto bind_values = [&](Stmt& st) {
    st.bind(1, *coupon).bind(2, customer).bind(3, bill.value_or(0)).bind(4, discount);
    st.bind(5, json_i64(d, "at")).bind(6, reversed && reversed->is_boolean() && reversed->get<bool>());
    st.bind(7, bill_cloud_id).bind(8, doc.id);
  };
  TV_CHECK(store_in_step(conn, "coupon_uses",
                         {"coupon_id", "customer_id", "bill_id", "discount_paise", "at", "reversed", "bill_cloud_id"},
                         bind_values));
  return LoyaltyApplied::Applied;
}

struct MarkedTable {
  std::string_view collection, table;
};
// Maps the collection named in a marker to its local table. The table name in the SQL below is
// taken from here and not from the document; a marker for a collection outside this list is
// skipped.
constexpr MarkedTable kMarkedTables[] = {
    {"loyalty_txns", "loyalty_txns"}, {"loyalty_coupons", "coupons"}, {"loyalty_coupon_uses", "coupon_uses"}};

Result<LoyaltyApplied> apply_delete_marker(sqlite3* conn, const CloudDoc& doc) {
  const std::string collection = json_str(doc.data, "collection");
  const std::string cloud_id = json_str(doc.data, "cloudId");
  const MarkedTable* marked = nullptr;
  for (const auto& t : kMarkedTables)
    if (t.collection == collection) marked = &t;
  if (!marked || cloud_id.empty()) return LoyaltyApplied::Skipped;
  const std::string table(marked->table);
  int64_t id = 0;
  {
    TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT id FROM " + table + " WHERE cloud_id = ?1"));
    TV_TRY(bool row, st.bind(1, cloud_id).step());
    // The row was deleted here already or hasn't been stored on this PC, so there is nothing to
    // remove.
    if (!row) return LoyaltyApplied::Skipped;
    id = st.col_int(0);
  }
  // Without its cloud id the row leaves no tombstone: the marker is the
  // other PC's, not ours to send again.
  TV_TRY(Stmt unname, Stmt::prepare(conn, "UPDATE " + table + " SET cloud_id = NULL WHERE id = ?1"));
  TV_CHECK(unname.bind(1, id).exec());
  TV_TRY(Stmt del, Stmt::prepare(conn, "DELETE FROM " + table + " WHERE id = ?1"));
  TV_CHECK(del.bind(1, id).exec());
  return LoyaltyApplied::Applied;
}

bool flag_or(const json& d, std::string_view key, bool fallback) {
  const json* v = json_field(d, key);
  return v && v->is_boolean() ? v->get<bool>() : fallback;
}

// Replaces the whole list and keeps the ids from the cloud, because members, offers and coupons
// refer to tiers by id. A number that can't be read ends this after the delete, so the caller must
// hold a transaction that can undo it; loyalty_step passes its `Tx`.
Status store_tiers(sqlite3* conn, const json& tiers) {
  TV_CHECK(exec_batch(conn, "DELETE FROM loyalty_tiers"));
  TV_TRY(Stmt st, Stmt::prepare(conn, "INSERT INTO loyalty_tiers (id, name, min_spend_paise, multiplier, perks, color) "
                                      "VALUES (?1, ?2, ?3, ?4, ?5, ?6)"));
  for (const json& t : tiers) {
    TV_TRY(const int64_t min_spend, json_paise(t, "minSpend"));
    TV_TRY(const double multiplier, json_f64(t, "multiplier", ipc::kPercent));
    // One statement serves all rows, and SQLite refuses new values on a statement that has run
    // until it is reset.
    TV_CHECK(st.reset());
    st.bind(1, json_i64(t, "id")).bind(2, json_str(t, "name")).bind(3, min_spend);
    // A multiplier below 1 is raised to 1, so 0.5 is stored as 1.0 and a tier can't lower the
    // points earned.
    st.bind(4, std::max(multiplier, 1.0)).bind(5, json_str(t, "perks")).bind(6, json_str(t, "color"));
    TV_CHECK(st.exec());
  }
  return {};
}

// Replaces the list as store_tiers does, with the same need for a transaction around it. An offer
// that doesn't say whether it is active is taken as active.
Status store_offers(sqlite3* conn, const json& offers) {
  TV_CHECK(exec_batch(conn, "DELETE FROM loyalty_offers"));
  TV_TRY(Stmt st, Stmt::prepare(conn, "INSERT INTO loyalty_offers (id, name, kind, value, min_bill_paise, days, "
                                      "starts_at, ends_at, min_tier_id, active, created_at) "
                                      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)"));
  for (const json& o : offers) {
    TV_TRY(const int64_t min_bill, json_paise(o, "minBill"));
    TV_TRY(const double value, json_f64(o, "value", ipc::kAmount));
    TV_TRY(const int64_t days, json_i64(o, "days", ipc::kCount));  // weekday bits
    TV_CHECK(st.reset());
    st.bind(1, json_i64(o, "id")).bind(2, json_str(o, "name")).bind(3, json_str(o, "kind"));
    st.bind(4, value).bind(5, min_bill).bind(6, days);
    st.bind(7, json_i64(o, "startsAt")).bind(8, json_i64(o, "endsAt")).bind(9, json_i64(o, "minTierId"));
    TV_CHECK(st.bind(10, flag_or(o, "active", true)).bind(11, json_i64(o, "createdAt")).exec());
  }
  return {};
}

Result<LoyaltyApplied> apply_programme(sqlite3* conn, const CloudDoc& doc) {
  const json& d = doc.data;
  TV_TRY(int64_t rev, setting_i64(conn, kCfgRev));
  TV_TRY(int64_t synced, setting_i64(conn, kCfgSynced));
  TV_TRY(std::optional<std::string> stored, setting_get(conn, kLoyaltyJson));
  // An unsent local edit wins, but only if there are stored settings to send. A PC whose revision
  // is ahead with no JSON still accepts the cloud's programme.
  if (rev > synced && stored) return LoyaltyApplied::Skipped;
  const int64_t edited = json_i64(d, "editedAt");
  TV_TRY(int64_t local_at, setting_i64(conn, kCfgAt));
  // Only a strictly newer edit is applied. A programme this PC uploaded itself comes back with an
  // equal time and is skipped here.
  if (edited <= local_at) return LoyaltyApplied::Skipped;
  const json* settings = json_field(d, "settings");
  if (!settings || !settings->is_object()) return LoyaltyApplied::Skipped;
  Result<LoyaltySettings> decoded = ipc::loyalty_settings_from_doc(*settings);
  if (!decoded) return AppError::invalid("loyalty settings: " + decoded.error().message());
  // Pulled settings pass the same range checks as typed ones, and numbers outside them fail the
  // document before tiers and offers are touched.
  TV_CHECK(loyalty_settings_save(conn, std::move(*decoded)));
  // An empty tier list is ignored and leaves the local tiers alone, whereas an empty list of
  // offers deletes the local ones.
  if (const json* tiers = json_field(d, "tiers"); tiers && tiers->is_array() && !tiers->empty())
    TV_CHECK(store_tiers(conn, *tiers));
  if (const json* offers = json_field(d, "offers"); offers && offers->is_array()) TV_CHECK(store_offers(conn, *offers));
  // The revision is read again because the writes above may have raised it. Marking that newer
  // number as synced keeps the pulled programme from being uploaded again, and `cfg_at` takes the
  // cloud's edit time for the next comparison.
  TV_TRY(int64_t now_rev, setting_i64(conn, kCfgRev));
  TV_CHECK(setting_set(conn, kCfgSynced, std::to_string(now_rev)));
  TV_CHECK(setting_set(conn, kCfgAt, std::to_string(edited)));
  return LoyaltyApplied::Applied;
}

using PointsQueue = std::vector<std::pair<int64_t, int64_t>>;

Result<PointsQueue> read_points_queue(sqlite3* conn) {
  TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT customer_id, n FROM loyalty_points_dirty"));
  return read_rows(st, [](const Stmt& r) { return std::pair{r.col_int(0), r.col_int(1)}; });
}

// The document's own writes queue points lines through the triggers; the
// uploading PC sends those lines itself, so the queue goes back as it was.
Status put_back_points_queue(sqlite3* conn, const PointsQueue& before) {
  TV_TRY(PointsQueue now, read_points_queue(conn));
  if (now == before) return {};
  TV_CHECK(exec_batch(conn, "DELETE FROM loyalty_points_dirty"));
  TV_TRY(Stmt st, Stmt::prepare(conn, "INSERT INTO loyalty_points_dirty (customer_id, n) VALUES (?1, ?2)"));
  // `n` goes back with its old value, so a points line already on its way still matches when
  // points_ack looks for it.
  for (const auto& [customer, n] : before) {
    TV_CHECK(st.reset());
    TV_CHECK(st.bind(1, customer).bind(2, n).exec());
  }
  return {};
}

}  // namespace

// Has three answers: none when no row has this cloud id, false when the row is in step with the
// cloud, true when a local change is still unsent.
Result<std::optional<bool>> loyalty_row_pending(sqlite3* conn, std::string_view table, std::string_view cloud_id) {
  TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT rev > synced_rev FROM " + std::string(table) + " WHERE cloud_id = ?1"));
  TV_TRY(bool row, st.bind(1, cloud_id).step());
  if (!row) return std::optional<bool>();
  return std::optional<bool>(st.col_int(0) != 0);
}

Result<bool> coupon_code_taken(sqlite3* conn, std::string_view code, std::string_view cloud_id) {
  // The COALESCE counts coupons that have no cloud id yet. Compared as NULL they would drop out of
  // the result, and their codes would look free.
  TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT 1 FROM coupons WHERE code = ?1 AND COALESCE(cloud_id, '') <> ?2"));
  return st.bind(1, code).bind(2, cloud_id).step();
}

Result<LoyaltyApplied> apply_cloud_coupon(sqlite3* conn, std::string_view cloud_id, const ipc::json& data) {
  TV_TRY(std::optional<bool> pending, loyalty_row_pending(conn, "coupons", cloud_id));
  if (pending.value_or(false)) return LoyaltyApplied::Skipped;
  const json& d = data;
  const std::string customer_cloud_id = json_str(d, "customerCloudId");
  TV_TRY(std::optional<int64_t> customer, customer_by_cloud_id(conn, customer_cloud_id));
  // Stored without its customer, a coupon meant for one would be open to all.
  if (!customer_cloud_id.empty() && !customer) return LoyaltyApplied::Missing;
  TV_TRY(std::optional<int64_t> parent, local_id_by_cloud_id(conn, CloudTable::Coupons, json_str(d, "parentCloudId")));
  std::string code = json_str(d, "code");
  if (code.empty()) return LoyaltyApplied::Skipped;
  TV_TRY(bool taken, coupon_code_taken(conn, code, cloud_id));
  if (taken) {
    // Two PCs can give different coupons the same code. The pulled one then gets the end of its
    // cloud id added: "SAVE10" from "cpn_A1_42" is stored as "SAVE10-42". An id without an
    // underscore is added whole.
    const size_t cut = cloud_id.rfind('_');
    code += "-" + std::string(cut == std::string_view::npos ? cloud_id : cloud_id.substr(cut + 1));
  }
  TV_TRY(const int64_t flat, json_paise(d, "flat"));
  TV_TRY(const int64_t max_discount, json_paise(d, "maxDiscount"));
  TV_TRY(const int64_t min_bill, json_paise(d, "minBill"));
  TV_TRY(const double percent, json_f64(d, "percent", ipc::kPercent));
  TV_TRY(const int64_t max_uses, json_i64(d, "maxUses", ipc::kCount));
  TV_TRY(const int64_t per_customer, json_i64(d, "perCustomer", ipc::kCount));
  TV_TRY(const int64_t reward_points, json_i64(d, "rewardPoints", ipc::kPoints));
  TV_TRY(const int64_t valid_days, json_i64(d, "validDays", ipc::kDays));
  const auto bind_values = [&](Stmt& st) {
    // A kind other than "flat" is stored as "percent"; in the same way, any source but "reward"
    // becomes "manual" below.
    st.bind(1, code).bind(2, json_str(d, "title")).bind(3, json_str(d, "kind") == "flat" ? "flat" : "percent");
    st.bind(4, percent).bind(5, flat).bind(6, max_discount);
    st.bind(7, min_bill).bind(8, json_i64(d, "startsAt")).bind(9, json_i64(d, "endsAt"));
    st.bind(10, max_uses).bind(11, per_customer).bind(12, customer);
    st.bind(13, flag_or(d, "membersOnly", false)).bind(14, json_i64(d, "minTierId"));
    // At least one day, so that a reward bought by issue_reward doesn't end the moment it is
    // issued.
    st.bind(15, reward_points).bind(16, std::max<int64_t>(valid_days, 1));
    // A parent that isn't here doesn't hold the coupon back; it is stored as 0, the value for no
    // parent.
    st.bind(17, parent.value_or(0)).bind(18, json_str(d, "source") == "reward" ? "reward" : "manual");
    st.bind(19, flag_or(d, "active", true)).bind(20, json_i64(d, "createdAt")).bind(21, cloud_id);
  };
  TV_CHECK(store_in_step(conn, "coupons",
                         {"code", "title", "kind", "percent", "flat_paise", "max_discount_paise", "min_bill_paise",
                          "starts_at", "ends_at", "max_uses", "per_customer", "customer_id", "members_only",
                          "min_tier_id", "reward_points", "valid_days", "parent_id", "source", "active", "created_at"},
                         bind_values));
  return LoyaltyApplied::Applied;
}

Result<LoyaltyApplied> apply_cloud_loyalty_doc(sqlite3* conn, std::string_view collection, const CloudDoc& doc) {
  using Handler = Result<LoyaltyApplied> (*)(sqlite3*, const CloudDoc&);
  // The plus turns the lambda into a plain function pointer, which gives the branches of this
  // choice a common type. Coupons need the lambda because apply_cloud_coupon takes the id and data
  // separately.
  Handler handler = collection == "loyalty_txns"          ? apply_ledger_row
                    : collection == "loyalty_members"     ? apply_member
                    : collection == "loyalty_coupon_uses" ? apply_coupon_use
                    : collection == "loyalty_deleted"     ? apply_delete_marker
                    : collection == "loyalty_config"      ? apply_programme
                    : collection == "loyalty_coupons"
                        ? +[](sqlite3* c, const CloudDoc& d) { return apply_cloud_coupon(c, d.id, d.data); }
                        : nullptr;
  if (!handler) return AppError::invalid("unknown collection " + std::string(collection));
  // The queue is copied before the handler writes and compared afterwards. A handler that fails
  // returns before it is put back, so undoing its writes and the queue is left to the caller's
  // transaction.
  TV_TRY(PointsQueue before, read_points_queue(conn));
  TV_TRY(LoyaltyApplied outcome, handler(conn, doc));
  TV_CHECK(put_back_points_queue(conn, before));
  return outcome;
}

}  // namespace tv
