/*
 * Keeps the ledger in step with bills that come down from the phones. A bill is read back from
 * `bills`, compared with the "earned" row it left before, and, where customer or spend differ, its
 * rows are dropped and earned anew through `earn_points`. The rows then get cloud ids built from
 * the bill's own, by which a later download finds them again. Queueing a member for the points
 * upload is a separate path.
 */
#include "loyalty/phone_bills.h"

#include <algorithm>
#include <string>

#include "db/settings.h"
#include "loyalty/programme.h"
#include "loyalty/settings.h"

namespace tv {

namespace {

constexpr int64_t kPhoneBillReachMs = 1'209'600'000;  // 14 days

bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The bill's "earned" and "birthday" rows, by its local id or its cloud ids.
Status drop_phone_points(Tx& tx, int64_t bill_id, const std::string& earned_id, const std::string& bday_id) {
  // The welcome row is not matched, so a customer keeps that bonus when the bill that brought it
  // goes.
  TV_TRY(Stmt st, Stmt::prepare(tx,
                                "DELETE FROM loyalty_txns WHERE (bill_id = ?1 AND note IN ('earned', 'birthday')) "
                                "OR cloud_id IN (?2, ?3)"));
  return st.bind(1, bill_id).bind(2, earned_id).bind(3, bday_id).exec();
}

}  // namespace

bool is_phone_bill_id(std::string_view cloud_id) {
  if (!cloud_id.starts_with("bill_")) return false;
  const std::string_view rest = cloud_id.substr(5);
  const size_t cut = rest.find('_');
  if (cut == std::string_view::npos) return all_digits(rest);
  // "bill_M2_57" is cut to "M2_57", with the underscore at 2 and 'M' in front, and passes;
  // "bill_D1_57" fails on its 'D'.
  return cut > 0 && rest[0] == 'M';
}

Result<int64_t> phone_points_from(sqlite3* conn, int64_t now) {
  TV_TRY(auto stored, setting_get(conn, setting_key::kLoyaltyPhoneFrom));
  // A stored value that does not parse falls through and is replaced by a new start.
  if (stored)
    if (auto v = parse_setting_i64(*stored)) return *v;
  const int64_t from = now - kDayMs;
  TV_CHECK(setting_set(conn, setting_key::kLoyaltyPhoneFrom, std::to_string(from)));
  return from;
}

Result<bool> loyalty_from_cloud_bill(Tx& tx, int64_t bill_id, int64_t now) {
  TV_TRY(Stmt bill, Stmt::prepare(tx,
                                  "SELECT COALESCE(cloud_id, ''), customer_id, total_paise, amount_paid_paise, "
                                  "payment_mode, is_deleted, timestamp FROM bills WHERE id = ?1"));
  bill.bind(1, bill_id);
  TV_TRY(bool found, bill.step());
  if (!found) return false;
  const std::string cloud_id = bill.col_text(0);
  const auto customer = bill.col_int_opt(1);
  const int64_t total = bill.col_int(2);
  const int64_t paid = bill.col_int(3);
  const std::string mode = bill.col_text(4);
  const bool deleted = bill.col_int(5) != 0;
  const int64_t at = bill.col_int(6);
  if (!is_phone_bill_id(cloud_id)) return false;
  const std::string earned_id = "lt_bill_" + cloud_id;
  const std::string bday_id = "lt_bday_" + cloud_id;

  TV_TRY(Stmt prior, Stmt::prepare(tx,
                                   "SELECT customer_id, spend_paise FROM loyalty_txns WHERE note = 'earned' AND "
                                   "(bill_id = ?1 OR cloud_id = ?2) ORDER BY id LIMIT 1"));
  prior.bind(1, bill_id).bind(2, earned_id);
  TV_TRY(bool earned_before, prior.step());
  const int64_t prior_customer = earned_before ? prior.col_int(0) : 0;
  const int64_t prior_spend = earned_before ? prior.col_int(1) : 0;

  // A bill deleted on the phone, or one that lost its customer, keeps no
  // points, whatever the programme's settings say now.
  if (deleted || !customer) {
    if (!earned_before) return false;
    TV_CHECK(drop_phone_points(tx, bill_id, earned_id, bday_id));
    return true;
  }
  TV_TRY(LoyaltySettings s, loyalty_settings_get(tx));
  if (!s.enabled) return false;
  // The age limits hold only for a first earning. With no earlier row a bill 20 days old is
  // skipped, but one that has already earned is still corrected at that age.
  if (!earned_before) {
    TV_TRY(int64_t from, phone_points_from(tx, now));
    if (at < from || at < now - kPhoneBillReachMs) return false;
  }
  int64_t spend = total;
  // Only the paid part counts here: 20000 paid of 50000 gives 20000, and 60000 paid gives 50000.
  // The inner max keeps the upper bound at 0 or more, as std::clamp needs.
  if (mode == "UDHAAR" && !s.earn_on_udhaar) spend = std::clamp<int64_t>(paid, 0, std::max<int64_t>(total, 0));
  // The same bill downloaded again changes nothing; a new rate or offer alone does not re-earn it
  // either.
  if (earned_before && prior_customer == *customer && prior_spend == spend) return false;

  // The old rows must go first: `earn_points` sums the ledger, so the bill's old spend would count
  // towards its own tier, and its old birthday row would block the bonus.
  TV_CHECK(drop_phone_points(tx, bill_id, earned_id, bday_id));
  TV_TRY(EarnResult earned, earn_points(tx, s, *customer, bill_id, spend, at));
  // `earn_points` leaves cloud_id NULL, which picks out the rows just written.
  TV_TRY(Stmt ids, Stmt::prepare(tx,
                                 "UPDATE loyalty_txns SET cloud_id = CASE note WHEN 'earned' THEN ?2 ELSE ?3 END "
                                 "WHERE bill_id = ?1 AND note IN ('earned', 'birthday') AND cloud_id IS NULL"));
  TV_CHECK(ids.bind(1, bill_id).bind(2, earned_id).bind(3, bday_id).exec());
  if (earned.welcome_points > 0) {
    TV_TRY(Stmt cust, Stmt::prepare(tx, "SELECT COALESCE(cloud_id, '') FROM customers WHERE id = ?1"));
    cust.bind(1, *customer);
    TV_TRY(bool has_customer, cust.step());
    if (!has_customer) return AppError::invalid("customer not found");
    const std::string customer_cloud = cust.col_text(0);
    if (!customer_cloud.empty()) {
      // The welcome row has no bill id, so it is found by customer. If another row already holds
      // this cloud id, the new one stays without.
      TV_TRY(Stmt welcome, Stmt::prepare(tx,
                                         "UPDATE loyalty_txns SET cloud_id = ?2 WHERE customer_id = ?1 AND "
                                         "note = 'welcome' AND cloud_id IS NULL AND NOT EXISTS (SELECT 1 FROM "
                                         "loyalty_txns WHERE cloud_id = ?2)"));
      TV_CHECK(welcome.bind(1, *customer).bind(2, "lt_welcome_" + customer_cloud).exec());
    }
  }
  // The rows exist again under the same ids, so a delete marker for them would no longer be true.
  TV_TRY(Stmt marks, Stmt::prepare(tx,
                                   "DELETE FROM loyalty_tombstones WHERE collection = 'loyalty_txns' AND "
                                   "cloud_id IN (?1, ?2)"));
  TV_CHECK(marks.bind(1, earned_id).bind(2, bday_id).exec());
  return true;
}

Status mark_points_dirty(sqlite3* conn, std::string_view customer_cloud_id, const ipc::json& data) {
  if (data.is_object() && data.contains("loyaltyPoints") && !data["loyaltyPoints"].is_null()) return {};
  TV_TRY(LoyaltySettings s, loyalty_settings_get(conn));
  if (!s.enabled) return {};
  // An unknown cloud id or a member who is not 'in' selects no row and queues nothing. One already
  // queued gets a higher `n` instead of a second row.
  TV_TRY(Stmt st, Stmt::prepare(conn,
                                "INSERT INTO loyalty_points_dirty (customer_id) SELECT c.id FROM customers c "
                                "JOIN loyalty_members m ON m.customer_id = c.id WHERE c.cloud_id = ?1 AND "
                                "m.status = 'in' ON CONFLICT (customer_id) DO UPDATE SET n = n + 1"));
  return st.bind(1, customer_cloud_id).exec();
}

}  // namespace tv
