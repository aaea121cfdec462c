/*
 * Keeps two tables in step with a bill: coupon_uses, which holds the coupon it used, and
 * loyalty_txns, the ledger of points. Saving clears the bill's old coupon use, checks and records
 * the draft's, then earns points; a redo first drops the points earned before and goes down the
 * same path. Deletion marks the coupon use reversed and removes the earned rows. A return adds a
 * negative ledger row, and later returns of the same sale read those rows to learn what is already
 * taken back. The last function only reads, to show the result with the bill.
 */
#include "loyalty/bill_hooks.h"
#include "platform/clock.h"

#include <algorithm>
#include <string>

#include "base/money.h"
#include "base/text.h"
#include "db/mod.h"
#include "loyalty/coupons.h"
#include "loyalty/programme.h"

namespace tv {

namespace {

// Answers both a coupon now worth another amount and a bill discount too small to contain the
// coupon's.
constexpr const char* kCouponChanged = "the coupon's discount has changed: apply the coupon again";

// The draft's coupon and the discount it gives the bill now.
Result<CouponFit> bill_coupon(Tx& tx, std::optional<Coupon> kept, std::optional<int64_t> customer_id,
                              int64_t bill_id, const BillDraft& d, int64_t at) {
  // A coupon the bill already had skips validate_coupon: only its minimum is tested again, and the
  // discount is worked out from the present subtotal. With a minimum of 50000 paise, a bill edited
  // down to 45000 is refused.
  if (kept) {
    if (d.subtotal_paise < kept->min_bill_paise)
      return AppError::invalid("coupon " + kept->code + " needs a bill of " + rupee_text(kept->min_bill_paise) +
                               " or more");
    // Worked out before the return, because the move there empties `kept`.
    const int64_t off = coupon_discount(*kept, d.subtotal_paise);
    return CouponFit{std::move(*kept), off};
  }
  return validate_coupon(tx, trim_white_space(d.extra.coupon_code), customer_id, d.subtotal_paise, bill_id, at);
}

// Removes only the 'earned' and 'birthday' rows, so a 'return' row written under the same bill id
// survives a redo or a deletion.
Status drop_earned_points(Tx& tx, int64_t bill_id) {
  TV_TRY(Stmt st, Stmt::prepare(tx, "DELETE FROM loyalty_txns WHERE bill_id = ?1 AND note IN ('earned', 'birthday')"));
  return st.bind(1, bill_id).exec();
}

}  // namespace

Result<EarnResult> loyalty_on_bill_saved(Tx& tx, std::optional<int64_t> customer_id, int64_t bill_id, const BillDraft& d,
                             int64_t udhaar_paise, int64_t at) {
  // Asked before the delete below, while the bill's own coupon_uses rows can still be read.
  // Swapping the two would hide the coupon the bill already holds.
  TV_TRY(auto kept, kept_coupon(tx, bill_id, d.extra.coupon_code));
  TV_TRY(Stmt del, Stmt::prepare(tx, "DELETE FROM coupon_uses WHERE bill_id = ?1"));
  TV_CHECK(del.bind(1, bill_id).exec());

  // With a blank code the delete above is all that happens to the coupon, so taking the coupon off
  // a bill needs no step of its own.
  if (trim_white_space(d.extra.coupon_code).empty()) {
    if (d.extra.coupon_discount_paise != 0) return AppError::invalid("coupon discount without a coupon");
  } else {
    TV_TRY(CouponFit fit, bill_coupon(tx, std::move(kept), customer_id, bill_id, d, at));
    // The draft must carry exactly the discount found here, and the bill's whole discount must
    // contain it. For a coupon worth 5000 paise, a bill discount of 7000 passes and 4000 is
    // refused.
    if (fit.discount_paise != d.extra.coupon_discount_paise || d.discount_paise < fit.discount_paise)
      return AppError::invalid(kCouponChanged);
    TV_TRY(Stmt use, Stmt::prepare(tx,
                                   "INSERT INTO coupon_uses (coupon_id, customer_id, bill_id, discount_paise, at) "
                                   "VALUES (?1, ?2, ?3, ?4, ?5)"));
    TV_CHECK(use.bind(1, fit.coupon.id).bind(2, customer_id).bind(3, bill_id).bind(4, fit.discount_paise).bind(5, at)
                 .exec());
  }

  if (!customer_id) return EarnResult{};  // walk-in bills use coupons but earn nothing
  TV_TRY(LoyaltySettings s, loyalty_settings_get(tx));
  // Credit never earns, and udhaar earns only if the settings say so. A total of 100000 paise with
  // 20000 credit and 30000 udhaar counts as 50000, or as 80000 with `earn_on_udhaar`.
  const int64_t spend = d.total_paise - d.credit_paise - (s.earn_on_udhaar ? 0 : udhaar_paise);
  return earn_points(tx, s, *customer_id, bill_id, spend, at);
}

Result<EarnResult> loyalty_bill_redo(Tx& tx, std::optional<int64_t> customer_id, int64_t bill_id, const BillDraft& draft,
                         int64_t udhaar_paise, int64_t at) {
  // The old rows must go first, or the edited bill would hold its points twice.
  TV_CHECK(drop_earned_points(tx, bill_id));
  return loyalty_on_bill_saved(tx, customer_id, bill_id, draft, udhaar_paise, at);
}

Status loyalty_bill_deleted(Tx& tx, int64_t bill_id) {
  // The row is kept but marked, and bill_loyalty_info passes over reversed uses.
  TV_TRY(Stmt st, Stmt::prepare(tx, "UPDATE coupon_uses SET reversed = 1 WHERE bill_id = ?1"));
  TV_CHECK(st.bind(1, bill_id).exec());
  return drop_earned_points(tx, bill_id);
}

Result<int64_t> loyalty_on_return(Tx& tx, int64_t customer_id, int64_t return_bill_id, int64_t sale_bill_id,
                                  int64_t refund_paise) {
  TV_TRY(LoyaltySettings s, loyalty_settings_get(tx));
  if (refund_paise < 1) return int64_t{0};
  // The return rows of a sale name it only by this reason text.
  const std::string reason = "bill " + std::to_string(sale_bill_id);
  // One pass sums what the sale earned and what its earlier returns took. Return rows hold
  // negative numbers, so the minus signs make `taken` and `taken_spend` positive. The count tells
  // a sale with no earned row from one whose points add up to 0.
  TV_TRY(Stmt st, Stmt::prepare(tx,
                                "SELECT COALESCE(SUM(CASE WHEN note = 'earned' AND bill_id = ?2 THEN points END), 0), "
                                "COALESCE(SUM(CASE WHEN note = 'earned' AND bill_id = ?2 THEN spend_paise END), 0), "
                                "COUNT(CASE WHEN note = 'earned' AND bill_id = ?2 THEN 1 END), "
                                "COALESCE(-SUM(CASE WHEN note = 'return' AND reason = ?3 THEN points END), 0), "
                                "COALESCE(-SUM(CASE WHEN note = 'return' AND reason = ?3 THEN spend_paise END), 0) "
                                "FROM loyalty_txns WHERE customer_id = ?1"));
  st.bind(1, customer_id).bind(2, sale_bill_id).bind(3, reason);
  TV_TRY(bool row, st.step());
  const int64_t earned = row ? st.col_int(0) : 0;
  const int64_t earned_spend = row ? st.col_int(1) : 0;
  const bool has_earned = row && st.col_int(2) > 0;
  const int64_t taken = row ? st.col_int(3) : 0;
  const int64_t taken_spend = row ? st.col_int(4) : 0;

  int64_t spend_back = 0;
  int64_t points_back = 0;
  // With spend on record the share is exact: 10 points on 100000 paise and a refund of 33000 keep
  // 67000 * 10 / 100000 = 6, so 4 go back. Returning the other 67000 keeps 0 and takes 10 - 4 = 6,
  // so rounding never adds up to more than was earned.
  if (earned_spend > 0) {
    // Capped at the spend not yet returned: with 80000 of 100000 already taken, a refund of 50000
    // counts as 20000.
    spend_back = std::max<int64_t>(0, std::min(refund_paise, earned_spend - taken_spend));
    // Points the sale keeps for the spend still not returned; the product
    // can pass 64 bits.
    const auto kept = static_cast<int64_t>(static_cast<__int128>(earned_spend - taken_spend - spend_back) * earned /
                                           earned_spend);
    points_back = std::max<int64_t>(0, earned - taken - kept);
  } else if (s.enabled && has_earned) {
    // The sale's points carry no spend: take back what the refund would
    // earn, never more than the sale still holds.
    points_back = std::clamp<int64_t>(points_for_spend(s.rupees_per_point, refund_paise), 0,
                                      std::max<int64_t>(0, earned - taken));
  }
  // A row with 0 points but some spend is still written, since the next return must see that spend
  // as used.
  if (spend_back == 0 && points_back == 0) return int64_t{0};
  TV_CHECK(insert_loyalty_txn(tx, customer_id, return_bill_id, -points_back, platform::now_ms(), "return", -spend_back, reason));
  return points_back;
}

Status bill_loyalty_info(sqlite3* conn, int64_t bill_id, std::optional<int64_t> customer_id, SavedExtras& extra,
                         const EarnResult* just_earned) {
  TV_TRY(Stmt use, Stmt::prepare(conn,
                                 "SELECT k.code, u.discount_paise FROM coupon_uses u JOIN coupons k ON k.id = u.coupon_id "
                                 "WHERE u.bill_id = ?1 AND u.reversed = 0 LIMIT 1"));
  use.bind(1, bill_id);
  TV_TRY(bool has_use, use.step());
  if (has_use) {
    extra.coupon_code = use.col_text(0);
    extra.coupon_discount_paise = use.col_int(1);
  }
  // Without a customer the points fields stay as the caller left them.
  if (!customer_id) return {};
  if (just_earned) {
    // A new bill's rows are his newest: the earned row and its birthday row.
    extra.points_earned = just_earned->balance_after ? add_sat(just_earned->points, just_earned->birthday_points) : 0;
    if (just_earned->balance_after) extra.points_balance = just_earned->balance_after;
    return {};
  }
  // The bill's own rows by the bill index, then his balance up to the last
  // of them from his index alone.
  TV_TRY(Stmt pts, Stmt::prepare(conn,
                                 "SELECT b.earned, (SELECT SUM(points) FROM loyalty_txns WHERE customer_id = ?2 AND "
                                 "id <= b.top), b.top IS NOT NULL FROM (SELECT COALESCE(SUM(CASE WHEN note IN "
                                 "('earned', 'birthday', 'return') THEN points END), 0) AS earned, MAX(id) AS top "
                                 "FROM loyalty_txns WHERE bill_id = ?1 AND +customer_id = ?2) b"));
  // The balance is the one that stood after the bill's last row, not today's. With rows 4 (+20), 5
  // (+10, this bill) and 9 (+5), `top` is 5 and the balance 30. The plus sign before customer_id
  // keeps SQLite from using an index on that column for the inner query.
  pts.bind(1, bill_id).bind(2, *customer_id);
  TV_TRY(bool got, pts.step());
  extra.points_earned = got ? pts.col_int(0) : 0;
  const bool has_rows = got && pts.col_int(2) != 0;
  if (has_rows) extra.points_balance = pts.col_int(1);
  return {};
}

}  // namespace tv
