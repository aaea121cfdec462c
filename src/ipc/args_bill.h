// The bill draft: the finished cart that `save_bill` and `update_bill`
// receive, with its lines, GST lines, GST totals and extras. `BillLine` is
// also the line of a saved bill. The reader checks JSON kinds and presence
// and each number's range (ipc/range.h) only; the bill check of the billing
// module tests the values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ipc/record.h"

namespace tv {

// Carries a cart sent for saving as plain structs and, below them, the `Record` tables that tie
// each JSON key to a member and many of the numbers to a range. `BillDraft` is the root: its table
// reaches the lines, GST lines, totals and extras, and each of those is read by its own table.
// Money is whole paise, so 12.50 rupees is 1250, while quantities, rates and discounts are
// doubles. The sums arrive as separate inputs and nothing here recomputes or compares them.
struct BillLine {
  int64_t product_id = 0;
  std::string name;
  std::string variant;  // empty when the line carries a typed name
  int64_t price_paise = 0;
  double qty = 0;
  // Means nothing without `discount_type`: on a price of 10000 paise, 5 with "PERCENTAGE" and 500
  // with "FIXED" both take 500 paise off each unit.
  double discount = 0;        // percent, or paise off each unit
  std::string discount_type;  // "PERCENTAGE" or "FIXED"
  int64_t total_paise = 0;
  bool operator==(const BillLine&) const = default;
};

// The tax is carried as sent, not worked out from the rate: 18 percent on 10000 taxable paise is
// 1800, but another figure in range still reads.
struct GstLineIn {
  double rate = 0;
  int64_t taxable_paise = 0;
  int64_t tax_paise = 0;
  bool operator==(const GstLineIn&) const = default;
};

// Under Indian GST a sale within a state splits its tax into CGST and SGST, and one between states
// carries IGST: 1800 paise of tax is 900 plus 900, or 1800 in `igst_paise`. Reading does not test
// the split.
struct GstTotals {
  int64_t taxable_paise = 0;
  int64_t cgst_paise = 0;
  int64_t sgst_paise = 0;
  int64_t igst_paise = 0;
  bool operator==(const GstTotals&) const = default;
};

struct BillExtras {
  int64_t paid_now_paise = 0;
  int64_t prev_due_paise = 0;
  std::optional<int64_t> bill_date;  // none: now
  // Reading does not tie this flag to `BillDraft::gst_totals`; a draft can arrive with the two
  // disagreeing.
  bool gst_off = false;
  std::string buyer_name;
  std::string buyer_gstin;
  std::string note;
  std::string coupon_code;
  int64_t coupon_discount_paise = 0;
  bool operator==(const BillExtras&) const = default;
};

// The ids are optional so that "none" stays apart from 0; the two also compare unequal.
struct BillDraft {
  std::optional<int64_t> customer_id;
  std::vector<BillLine> lines;
  int64_t subtotal_paise = 0;
  int64_t discount_paise = 0;
  int64_t tax_paise = 0;
  int64_t added_tax_paise = 0;
  int64_t round_off_paise = 0;
  int64_t total_paise = 0;
  std::string payment_mode;  // "CASH", "CARD", "UPI" or "UDHAAR"
  int64_t cash_given_paise = 0;
  std::optional<int64_t> salesman_id;
  std::optional<int64_t> credit_note_id;
  int64_t credit_paise = 0;
  std::vector<GstLineIn> gst_lines;
  std::optional<GstTotals> gst_totals;  // none when GST is off
  BillExtras extra;
  bool operator==(const BillDraft&) const = default;
};

}  // namespace tv

namespace tv::ipc {

// The tables of the nested structs stand above `Record<BillDraft>`, since a specialization must be
// declared before a use that would instantiate it.
template <>
struct Record<BillLine> {
  static constexpr std::string_view name = "BillLine";
  // `variant` is required though it may be empty: a line with a typed name sends an empty string
  // and does not drop the key. `discount` cannot take the `kPercent` range, because it may hold
  // paise.
  static constexpr auto fields = std::tuple{
      req("productId", &BillLine::product_id), req("name", &BillLine::name),
      req("variant", &BillLine::variant),      req("pricePaise", &BillLine::price_paise, kAmount),
      req("qty", &BillLine::qty, kLineQuantity),      req("discount", &BillLine::discount, kAmountUp),
      req("discountType", &BillLine::discount_type), req("totalPaise", &BillLine::total_paise, kAmount)};
};

template <>
struct Record<GstLineIn> {
  static constexpr std::string_view name = "GstLineIn";
  static constexpr auto fields = std::tuple{req("rate", &GstLineIn::rate, kPercent),
                                            req("taxablePaise", &GstLineIn::taxable_paise, kAmount),
                                            req("taxPaise", &GstLineIn::tax_paise, kAmount)};
};

template <>
struct Record<GstTotals> {
  static constexpr std::string_view name = "GstTotals";
  static constexpr auto fields = std::tuple{
      req("taxablePaise", &GstTotals::taxable_paise, kAmount), req("cgstPaise", &GstTotals::cgst_paise, kAmount),
      req("sgstPaise", &GstTotals::sgst_paise, kAmount), req("igstPaise", &GstTotals::igst_paise, kAmount)};
};

template <>
struct Record<BillExtras> {
  static constexpr std::string_view name = "BillExtras";
  // `extra` as a whole may be missing from a draft, but once it is sent its `req` keys must be
  // there: an object with only `note` fails for want of `paidNowPaise`.
  static constexpr auto fields = std::tuple{
      req("paidNowPaise", &BillExtras::paid_now_paise, kAmount),
      req("prevDuePaise", &BillExtras::prev_due_paise, kAmount),
      opt("billDate", &BillExtras::bill_date),
      req("gstOff", &BillExtras::gst_off),
      req("buyerName", &BillExtras::buyer_name),
      req("buyerGstin", &BillExtras::buyer_gstin),
      def("note", &BillExtras::note),
      def("couponCode", &BillExtras::coupon_code),
      def("couponDiscountPaise", &BillExtras::coupon_discount_paise, kAmount)};
};

template <>
struct Record<BillDraft> {
  static constexpr std::string_view name = "BillDraft";
  // From `salesmanId` on, every key has a default, so a draft without them reads as no credit
  // note, 0 credit, no GST lines or totals, and fresh extras.
  static constexpr auto fields = std::tuple{
      opt("customerId", &BillDraft::customer_id),
      req("lines", &BillDraft::lines),
      req("subtotalPaise", &BillDraft::subtotal_paise, kAmount),
      req("discountPaise", &BillDraft::discount_paise, kAmount),
      req("taxPaise", &BillDraft::tax_paise, kAmount),
      req("addedTaxPaise", &BillDraft::added_tax_paise, kAmount),
      req("roundOffPaise", &BillDraft::round_off_paise, kAmount),
      req("totalPaise", &BillDraft::total_paise, kAmount),
      req("paymentMode", &BillDraft::payment_mode),
      req("cashGivenPaise", &BillDraft::cash_given_paise, kAmount),
      def("salesmanId", &BillDraft::salesman_id),
      def("creditNoteId", &BillDraft::credit_note_id),
      def("creditPaise", &BillDraft::credit_paise, kAmount),
      def("gstLines", &BillDraft::gst_lines),
      def("gstTotals", &BillDraft::gst_totals),
      def("extra", &BillDraft::extra)};
};

}  // namespace tv::ipc
