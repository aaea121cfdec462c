/*
 * Changes a customer's points by hand, for a reward coupon or for a credit note, and takes such a
 * note back. Each of the four writers checks its input first, then opens one transaction for the
 * ledger change, whatever the points bought and the audit entry, so that they are committed
 * together. Points taken are negative ledger rows, and the balance is the sum. A redemption runs
 * redeem_check before its transaction, which expires old points and asks usable_points for the
 * limit; unredeem_note finds the ledger row again by the note's number.
 */
#include "loyalty/spending.h"

#include <algorithm>
#include <cstdlib>

#include "base/money.h"
#include "base/text.h"
#include "db/audit.h"
#include "db/sqlite.h"
#include "ipc/read.h"
#include "loyalty/coupons.h"
#include "loyalty/member.h"
#include "loyalty/programme.h"
#include "loyalty/settings.h"
#include "platform/clock.h"

namespace tv {

namespace {

constexpr int64_t kMaxAdjust = 1'000'000;

Status audit(Tx& tx, std::string_view action, int64_t customer_id, const ipc::json& detail) {
  const std::string text = detail.dump();  // keys come out in byte order
  return audit_write(tx, {.action = action, .entity = "customer", .entity_id = customer_id, .detail_json = text});
}

// Unlike insert_loyalty_txn, this records who made the change and names neither a bill nor a
// spend.
Status insert_by(sqlite3* conn, int64_t customer_id, int64_t points, int64_t at, std::string_view note,
                 std::string_view reason, std::string_view by) {
  TV_TRY(Stmt st, Stmt::prepare(conn,
                                "INSERT INTO loyalty_txns (customer_id, points, at, note, reason, by_user) "
                                "VALUES (?1, ?2, ?3, ?4, ?5, ?6)"));
  return st.bind(1, customer_id).bind(2, points).bind(3, at).bind(4, note).bind(5, reason).bind(6, by).exec();
}

}  // namespace

Result<LoyaltyMember> loyalty_adjust_points(sqlite3* conn, int64_t customer_id, int64_t points,
                                            std::string_view reason, std::string_view by) {
  const std::string why(trim_white_space(reason));
  // The limit is on one change, not on the balance: 1,000,000 and -1,000,000 both pass.
  if (points == 0 || points > kMaxAdjust || points < -kMaxAdjust)
    return AppError::invalid("points to add or take away");
  if (why.empty()) return AppError::invalid("write why");
  TV_TRY(Stmt cust, Stmt::prepare(conn, "SELECT 1 FROM customers WHERE id = ?1"));
  cust.bind(1, customer_id);
  TV_TRY(bool known, cust.step());
  if (!known) return AppError::invalid("customer not found");
  const int64_t now = platform::now_ms();
  TV_TRY(Tx tx, Tx::begin(conn));
  // The ledger keeps the first 200 characters of the reason; the audit entry below gets all of it.
  TV_CHECK(insert_by(tx, customer_id, points, now, points > 0 ? "bonus" : "adjust", truncate_chars(why, 200), by));
  TV_CHECK(audit(tx, "points.adjust", customer_id, {{"by", std::string(by)}, {"points", points}, {"reason", why}}));
  // Read inside the transaction and after the insert, so the card's balance includes the new row.
  TV_TRY(LoyaltyMember card, loyalty_member_view(tx, customer_id));
  TV_CHECK(tx.commit());
  return card;
}

// A reward is a coupon row with a price in points. Buying one copies its terms into a new coupon
// tied to the customer and takes the price off as a negative ledger row.
Result<Coupon> issue_reward(sqlite3* conn, int64_t customer_id, int64_t reward_id, std::string_view by,
                            const platform::RandomSource& random) {
  TV_TRY(LoyaltySettings s, loyalty_settings_get(conn));
  if (!s.enabled) return AppError::invalid("loyalty points are off");
  TV_TRY(Coupon reward, coupon_by_id(conn, reward_id));
  if (reward.reward_points <= 0 || !reward.active) return AppError::invalid("this reward isn't available");
  const int64_t now = platform::now_ms();
  // An `ends_at` of 0 means no end, and the reward can still be bought in the very millisecond it
  // ends.
  if (reward.ends_at > 0 && now > reward.ends_at) return AppError::invalid("this reward has ended");
  TV_TRY(LoyaltyMember m, loyalty_member_view(conn, customer_id));
  if (m.status != "in") return AppError::invalid("only loyalty members can get rewards");
  if (reward.min_tier_id >= 1) {
    TV_TRY(auto tiers, load_tiers(conn));
    auto need = std::find_if(tiers.begin(), tiers.end(), [&](const Tier& t) { return t.id == reward.min_tier_id; });
    // Tiers are compared by minimum spend, not by id, so a member of a higher tier passes too. A
    // member without a tier counts as -1, which is below even a tier that starts at 0. When the
    // reward's tier no longer exists, there is no tier limit.
    const int64_t level = m.tier ? m.tier->min_spend_paise : -1;
    if (need != tiers.end() && level < need->min_spend_paise)
      return AppError::invalid("this reward is for " + need->name + " members and above");
  }
  if (m.balance < reward.reward_points)
    return AppError::invalid("needs " + std::to_string(reward.reward_points) + " points; " + m.name + " has " +
                             std::to_string(m.balance));
  TV_TRY(std::string code, new_coupon_code(conn, "RW", random));

  // A `valid_days` of 30 gives 2,592,000,000 ms. A product too large for 64 bits becomes the
  // largest value, and add_sat below joins it to `now` without wrapping round.
  int64_t ends = 0;
  if (__builtin_mul_overflow(reward.valid_days, kDayMs, &ends)) ends = INT64_MAX;
  TV_TRY(Tx tx, Tx::begin(conn));
  // The fixed values make it a coupon for one use by this one member. Its `reward_points` is 0, so
  // the check above won't accept it as a reward to buy, and `parent_id` keeps the link to the
  // reward. ?8 serves as both start and creation time.
  TV_TRY(Stmt ins, Stmt::prepare(tx,
                                 "INSERT INTO coupons (code, title, kind, percent, flat_paise, max_discount_paise, "
                                 "min_bill_paise, starts_at, ends_at, max_uses, per_customer, customer_id, "
                                 "members_only, min_tier_id, reward_points, valid_days, parent_id, source, active, "
                                 "created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, 1, 1, ?10, 1, 0, 0, ?11, "
                                 "?12, 'reward', 1, ?8)"));
  TV_CHECK(ins.bind(1, code).bind(2, reward.title).bind(3, reward.kind).bind(4, reward.percent)
               .bind(5, reward.flat_paise).bind(6, reward.max_discount_paise).bind(7, reward.min_bill_paise)
               .bind(8, now).bind(9, add_sat(now, ends)).bind(10, customer_id).bind(11, reward.valid_days)
               .bind(12, reward.id).exec());
  // Must be read before insert_by, whose own insert replaces the last row id.
  const int64_t coupon_id = sqlite3_last_insert_rowid(tx);
  TV_CHECK(insert_by(tx, customer_id, -reward.reward_points, now, "reward", reward.title + " (" + code + ")", by));
  TV_CHECK(audit(tx, "points.reward", customer_id,
                 {{"by", std::string(by)}, {"code", code}, {"points", reward.reward_points}, {"reward", reward.title}}));
  TV_TRY(Coupon issued, coupon_by_id(tx, coupon_id));
  TV_CHECK(tx.commit());
  return issued;
}

// With 800 points, a bill of 100000 paise, a 50 percent limit and points worth 100 paise, the
// share is 50000 paise and 500 points are usable. A bill of 9000 paise allows 45, which becomes 0
// if `min_redeem` is 50. A bill of 0 or less sets no limit, leaving just the balance and the
// minimum.
int64_t usable_points(const LoyaltySettings& s, int64_t balance, int64_t bill_paise) {
  int64_t usable = std::max<int64_t>(balance, 0);
  if (bill_paise > 0 && s.point_value_paise >= 1) {
    // The product is taken in 128 bits, so a huge bill can't overflow before the division.
    const auto share = static_cast<int64_t>(static_cast<__int128>(bill_paise) * s.max_redeem_pct / 100);
    usable = std::min(usable, share / s.point_value_paise);
  }
  return usable < s.min_redeem ? 0 : usable;
}

Status require_bill_amount(int64_t bill_paise) {
  if (bill_paise < 1) return AppError::invalid("give the bill's amount to use points on it");
  return {};
}

Result<LoyaltySettings> redeem_check(sqlite3* conn, int64_t customer_id, int64_t points, int64_t bill_paise) {
  TV_TRY(LoyaltySettings s, loyalty_settings_get(conn));
  if (!s.enabled) return AppError::invalid("loyalty points are off");
  // This check writes: due points must be expired before the sum below, or they could still be
  // spent.
  TV_CHECK(expire_points(conn, s, customer_id, platform::now_ms()));
  TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT status FROM loyalty_members WHERE customer_id = ?1"));
  st.bind(1, customer_id);
  TV_TRY(bool has_row, st.step());
  // A customer without a member row passes; only one marked as having left is refused.
  if (has_row && st.col_text(0) == "out") return AppError::invalid("this customer has left the loyalty programme");
  TV_TRY(Stmt bal, Stmt::prepare(conn, "SELECT COALESCE(SUM(points), 0) FROM loyalty_txns WHERE customer_id = ?1"));
  bal.bind(1, customer_id);
  TV_TRY(bool got, bal.step());
  const int64_t usable = usable_points(s, got ? bal.col_int(0) : 0, bill_paise);
  if (points <= usable && points >= s.min_redeem) return s;
  // A `usable` above 0 is at least `min_redeem`, so the range in the message can't run backwards.
  if (usable > 0)
    return AppError::invalid("can use " + std::to_string(s.min_redeem) + " to " + std::to_string(usable) +
                             " points on this bill");
  return AppError::invalid("needs at least " + std::to_string(s.min_redeem) + " points");
}

Result<CreditNote> redeem_to_credit_note(sqlite3* conn, int64_t customer_id, int64_t points, int64_t bill_paise,
                                         std::string_view by, bool with_otp) {
  TV_TRY(LoyaltySettings s, redeem_check(conn, customer_id, points, bill_paise));
  const int64_t now = platform::now_ms();
  int64_t amount = 0;
  if (__builtin_mul_overflow(points, s.point_value_paise, &amount)) return AppError::invalid("points to add or take away");
  TV_TRY(Tx tx, Tx::begin(conn));
  // The reason is empty at first because the note's number is made from this row's id: row 812
  // becomes "PTS-812". The id has to be read before the credit note's insert replaces it.
  TV_CHECK(insert_by(tx, customer_id, -points, now, "redeemed", "", by));
  const int64_t row_id = sqlite3_last_insert_rowid(tx);
  const std::string number = "PTS-" + std::to_string(row_id);
  TV_TRY(Stmt name, Stmt::prepare(tx, "UPDATE loyalty_txns SET reason = ?1 WHERE id = ?2"));
  TV_CHECK(name.bind(1, number).bind(2, row_id).exec());
  TV_TRY(Stmt note, Stmt::prepare(tx,
                                  "INSERT INTO credit_notes (number, customer_id, bill_id, amount_paise, created_at, "
                                  "updated_at) VALUES (?1, ?2, 0, ?3, ?4, ?4)"));
  TV_CHECK(note.bind(1, number).bind(2, customer_id).bind(3, amount).bind(4, now).exec());
  const int64_t note_id = sqlite3_last_insert_rowid(tx);
  TV_CHECK(audit(tx, "points.redeem", customer_id,
                 {{"amount", amount}, {"by", std::string(by)}, {"note", number}, {"otp", with_otp}, {"points", points}}));
  TV_CHECK(tx.commit());
  return CreditNote{.id = note_id,
                    .number = number,
                    .customer_id = customer_id,
                    .amount_paise = amount,
                    .used_paise = 0,
                    .created_at = now};
}

Status unredeem_note(sqlite3* conn, int64_t credit_note_id) {
  TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT number, customer_id, used_paise FROM credit_notes WHERE id = ?1"));
  st.bind(1, credit_note_id);
  TV_TRY(bool found, st.step());
  if (!found) return {};
  const std::string number = st.col_text(0);
  const auto customer = st.col_int_opt(1);
  if (!customer || !number.starts_with("PTS-") || st.col_int(2) != 0) return {};
  // The row holds a negative number; the minus gives the audit entry the points as a positive one.
  TV_TRY(Stmt red, Stmt::prepare(conn,
                                 "SELECT -points FROM loyalty_txns WHERE note = 'redeemed' AND reason = ?1 AND "
                                 "customer_id = ?2 ORDER BY id LIMIT 1"));
  red.bind(1, number).bind(2, *customer);
  TV_TRY(bool redeemed, red.step());
  if (!redeemed) return {};
  const int64_t points = red.col_int(0);
  TV_TRY(Tx tx, Tx::begin(conn));
  TV_TRY(Stmt del, Stmt::prepare(tx, "DELETE FROM credit_notes WHERE id = ?1 AND used_paise = 0"));
  TV_CHECK(del.bind(1, credit_note_id).exec());
  // The balance is a sum over the ledger, so deleting the negative row restores it without an
  // opposite entry.
  TV_TRY(Stmt back, Stmt::prepare(tx,
                                  "DELETE FROM loyalty_txns WHERE note = 'redeemed' AND reason = ?1 AND customer_id = ?2"));
  TV_CHECK(back.bind(1, number).bind(2, *customer).exec());
  TV_CHECK(audit(tx, "points.unredeem", *customer, {{"note", number}, {"points", points}}));
  return tx.commit();
}

}  // namespace tv
