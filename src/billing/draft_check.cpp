/*
 * Decides whether a bill draft may be stored, by recomputing its amounts and comparing them with
 * the ones sent. check_draft runs the pure arithmetic first, then loads the customer, salesman and
 * credit note and checks the draft against them. The later checks subtract and compare amounts
 * without overflow tests of their own, because validate_bill has already bounded them. Nothing is
 * written here: the loaded records go back to the caller in DraftFacts.
 */
#include "billing/draft_check.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/text.h"
#include "billing/credit_notes.h"
#include "khata/customers.h"
#include "loyalty/settings.h"
#include "shop/gst.h"
#include "shop/salesmen.h"

namespace tv {

namespace {

AppError refuse(const char* text) { return AppError::invalid(text); }

// The match is exact, so "cash" in lower case is refused.
bool is_sale_mode(std::string_view m) { return m == "CASH" || m == "CARD" || m == "UPI" || m == "UDHAAR"; }

}  // namespace

std::optional<int64_t> expected_line_total(const BillLine& line) {
  // The same steps as the cart's lineTotal: the exact gross, then the
  // discount, rounded once.
  const int64_t gross = std::max<int64_t>(0, price_times_qty(line.price_paise, line.qty));
  int64_t total = 0;
  if (line.discount_type == "FIXED") {
    // FIXED is money off each unit, held between 0 and the price: price 10000, discount 500,
    // quantity 2 gives 9500 × 2 = 19000. With 0.0 as the first argument of std::max, a NaN
    // discount counts as 0.
    const int64_t off = round_paise(std::min(static_cast<double>(line.price_paise), std::max(0.0, line.discount)));
    total = price_times_qty(line.price_paise - off, line.qty);
  } else if (line.discount_type == "PERCENTAGE") {
    const double pct = std::min(100.0, std::max(0.0, line.discount));
    // The discount is rounded, not the total: 10% off 999 is 99.9, rounded to 100, which leaves
    // 899.
    total = gross - round_paise(static_cast<double>(gross) * pct / 100);
  } else {
    return std::nullopt;
  }
  return total < 1 ? 0 : total;
}

int64_t line_item_discount(const BillLine& line) {
  const int64_t gross = price_times_qty(line.price_paise, line.qty);
  int64_t off = 0;
  // The difference itself can overflow on a line that was not validated; a positive gross then
  // saturates and a negative one counts as no discount.
  if (__builtin_sub_overflow(gross, line.total_paise, &off)) return gross > 0 ? std::numeric_limits<int64_t>::max() : 0;
  return std::max<int64_t>(off, 0);
}

int64_t bill_item_discount(const BillDraft& d) {
  int64_t sum = 0;
  for (const auto& line : d.lines)
    if (__builtin_add_overflow(sum, line_item_discount(line), &sum)) return std::numeric_limits<int64_t>::max();
  return sum;
}

Status validate_bill(const BillDraft& d) {
  if (d.lines.empty()) return refuse("the bill has no items");
  if (!is_sale_mode(d.payment_mode)) return refuse("unknown payment mode");
  int64_t sum = 0;
  bool sum_overflow = false;
  for (const auto& line : d.lines) {
    // The quantity test is written as a negated range so that NaN, which fails every comparison,
    // is refused too.
    if (!(line.qty > 0 && line.qty <= kMaxLineQty) || line.price_paise < 0 || trim_white_space(line.name).empty())
      return refuse("an item has a wrong quantity or price");
    const auto expected = expected_line_total(line);
    if (!expected) return refuse("unknown discount type");
    if (*expected != line.total_paise) return refuse("an item total doesn't match its price and quantity");
    // Once the sum has overflowed nothing more is added, but the loop goes on, so a wrong later
    // line is still reported before the subtotal.
    sum_overflow = sum_overflow || __builtin_add_overflow(sum, *expected, &sum);
  }
  if (sum_overflow || sum != d.subtotal_paise) return refuse("subtotal doesn't match the items");
  if (d.discount_paise < 0 || d.discount_paise > sum) return refuse("discount can't be more than the bill");
  // Only added_tax_paise enters the total below; the rest of tax_paise leaves it unchanged.
  if (d.tax_paise < 0 || d.added_tax_paise < 0 || d.added_tax_paise > d.tax_paise) return refuse("wrong GST amount");
  // Half a rupee may go up but not down: 12350 reaches 12400 with +50, 12349 reaches 12300 with
  // -49.
  if (d.round_off_paise < -49 || d.round_off_paise > 50) return refuse("round off must be under one rupee");
  // sum - discount is in range (0 <= discount <= sum); the two additions may not be.
  int64_t total = sum - d.discount_paise;
  // For example 20000 - 1000 + 950 + 50 must equal a total of 20000.
  const bool total_overflow = __builtin_add_overflow(total, d.added_tax_paise, &total) ||
                              __builtin_add_overflow(total, d.round_off_paise, &total);
  if (d.total_paise < 0 || total_overflow || total != d.total_paise) return refuse("total doesn't add up");
  if (d.payment_mode == "UDHAAR" && !d.customer_id) return refuse("add a customer to give udhaar");
  // A note id and a non-zero credit must come together; either one alone is refused.
  if (d.credit_paise < 0 || d.credit_paise > d.total_paise || d.credit_note_id.has_value() != (d.credit_paise != 0))
    return refuse("wrong credit note amount");
  // Zero cash given passes as not entered. Otherwise it must cover what the credit leaves: 15000
  // is enough for a total of 20000 with 5000 credit.
  if (d.payment_mode == "CASH" && d.cash_given_paise != 0 && d.cash_given_paise < d.total_paise - d.credit_paise)
    return refuse("cash received is less than the bill");
  return {};
}

Status check_bill_date(std::optional<int64_t> bill_date, int64_t now) {
  if (!bill_date) return {};
  // Both limits are inclusive: a date exactly kBillDateAheadMs ahead still passes.
  if (*bill_date > now + kBillDateAheadMs) return refuse("bill date can't be in the future");
  if (*bill_date < now - kBillDateBackMs) return refuse("bill date is more than a year back");
  return {};
}

Status check_paid_now(const BillDraft& d) {
  const int64_t paid = d.extra.paid_now_paise;
  const int64_t due = d.total_paise - d.credit_paise;  // validate_bill keeps both in range
  if (paid < 0 || (d.payment_mode != "UDHAAR" && paid != 0) || (d.payment_mode == "UDHAAR" && paid > due))
    return refuse("paid-now amount is wrong");
  return {};
}

Status check_prev_due(int64_t prev_due_paise, const std::optional<Customer>& customer) {
  if (prev_due_paise < 0) return refuse("previous due amount is wrong");
  // The customer's balance is an upper limit, not an exact match, so a smaller previous due
  // passes; zero needs no customer.
  if (prev_due_paise > 0 && (!customer || prev_due_paise > customer->udhaar_paise))
    return refuse("previous due is more than the customer owes");
  return {};
}

Result<std::string> clean_buyer_gstin(std::string_view typed) {
  std::string gstin = ascii_upper(concat_pieces(typed));
  if (!gstin.empty() && !gstin_check_char(gstin)) return refuse("buyer GSTIN is not correct");
  return gstin;
}

Result<DraftFacts> check_draft(sqlite3* conn, const BillDraft& d, int64_t now, const DraftRoad& road) {
  TV_CHECK(validate_bill(d));
  TV_CHECK(check_bill_gst(d.gst_lines, d.lines.size(), d.tax_paise));
  // An empty std::function throws when called, so a road without its own checks is skipped.
  if (road.own_checks) TV_CHECK(road.own_checks());
  DraftFacts f;
  if (d.customer_id) {
    TV_TRY(f.customer, customer_by_id(conn, *d.customer_id));
    if (!f.customer) return refuse("customer not found");
  }
  if (d.salesman_id && road.active_salesman) {
    TV_TRY(f.salesman, active_salesman_name(conn, *d.salesman_id));
  }
  TV_CHECK(check_bill_date(d.extra.bill_date, now));
  TV_CHECK(check_paid_now(d));
  // Needs f.customer, so the customer must be loaded before this.
  TV_CHECK(check_prev_due(d.extra.prev_due_paise, f.customer));
  TV_TRY(f.buyer_gstin, clean_buyer_gstin(d.extra.buyer_gstin));
  if (d.credit_note_id) {
    TV_TRY(CreditNote note, credit_note_by_id(conn, *d.credit_note_id));
    const int64_t left = note.amount_paise - note.used_paise;
    if (left < d.credit_paise)
      return AppError::invalid("credit note " + note.number + " has only " + std::to_string(left) + " paise left");
    if (note.number.starts_with("PTS-")) {
      // Points pay no more of a bill than the programme allows.
      TV_TRY(LoyaltySettings s, loyalty_settings_get(conn));
      // Multiplying both sides avoids a rounded limit, and 128 bits keep the products from
      // overflowing. At 10% of a 999 bill, 99 passes (9900 against 9990) and 100 is refused
      // (10000).
      if (static_cast<__int128>(d.credit_paise) * 100 > static_cast<__int128>(d.total_paise) * s.max_redeem_pct)
        return AppError::invalid("points can pay at most " + std::to_string(s.max_redeem_pct) + "% of the bill");
    }
    f.credit_note = std::move(note);
  }
  return f;
}

}  // namespace tv
