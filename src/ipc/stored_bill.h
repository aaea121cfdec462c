// The saved bill as the core hands it out (`get_bill`, `save_bill`,
// `update_bill`, `bills_since`, nested in other answers) and as the snapshot
// kept in `bill_versions.before_json`, the one bill text read back.
//
// Its lines are the `BillLine` of the bill draft; the line text is also part
// of the bills' hash chain, so its key order and number forms decide every
// stored hash.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "ipc/args_bill.h"
#include "ipc/record.h"

namespace tv {

// A customer with the amount owed; also `add_customer`, `search_customers`.
struct Customer {
  int64_t id = 0;
  std::string name;
  std::string phone;
  int64_t udhaar_paise = 0;
  bool operator==(const Customer&) const = default;
};

struct SavedExtras {
  int64_t paid_now_paise = 0;
  int64_t prev_due_before_paise = 0;
  int64_t prev_due_paid_paise = 0;
  std::string buyer_name;
  std::string buyer_gstin;
  bool back_dated = false;
  std::string made_by;
  bool deleted = false;
  std::vector<int64_t> line_mrps;
  std::string coupon_code;
  int64_t coupon_discount_paise = 0;
  int64_t points_earned = 0;
  std::optional<int64_t> points_balance;
  bool operator==(const SavedExtras&) const = default;
};

struct SavedBill {
  int64_t id = 0;
  std::string cloud_id;
  std::string label;
  int64_t timestamp = 0;
  std::optional<Customer> customer;
  std::vector<BillLine> lines;
  int64_t subtotal_paise = 0;
  int64_t discount_paise = 0;
  int64_t tax_paise = 0;
  int64_t round_off_paise = 0;
  int64_t total_paise = 0;
  std::string payment_mode;
  int64_t cash_given_paise = 0;
  std::string salesman;
  std::string kind;
  std::string credit_note;
  int64_t credit_paise = 0;
  SavedExtras extra;
  bool operator==(const SavedBill&) const = default;
};

}  // namespace tv

namespace tv::ipc {

// Appends the compact text: the answer form and the stored snapshot.
void saved_bill_to_json(const SavedBill& b, std::string& out);
void bill_line_to_json(const BillLine& l, std::string& out);

// Reads a stored snapshot (strict: a repeated key, a wrong kind, a missing
// required key or anything after the value fails the whole text).
Result<SavedBill> saved_bill_from_text(std::string_view text);

template <>
struct Record<Customer> {
  static constexpr std::string_view name = "Customer";
  static constexpr auto fields = std::tuple{req("id", &Customer::id), req("name", &Customer::name),
                                            req("phone", &Customer::phone),
                                            req("udhaarPaise", &Customer::udhaar_paise)};
};

template <>
struct Record<SavedExtras> {
  static constexpr std::string_view name = "SavedExtras";
  static constexpr auto fields = std::tuple{
      req("paidNowPaise", &SavedExtras::paid_now_paise),
      req("prevDueBeforePaise", &SavedExtras::prev_due_before_paise),
      req("prevDuePaidPaise", &SavedExtras::prev_due_paid_paise),
      req("buyerName", &SavedExtras::buyer_name),
      req("buyerGstin", &SavedExtras::buyer_gstin),
      req("backDated", &SavedExtras::back_dated),
      def("madeBy", &SavedExtras::made_by),
      def("deleted", &SavedExtras::deleted),
      def("lineMrps", &SavedExtras::line_mrps),
      def("couponCode", &SavedExtras::coupon_code),
      def("couponDiscountPaise", &SavedExtras::coupon_discount_paise),
      def("pointsEarned", &SavedExtras::points_earned),
      def("pointsBalance", &SavedExtras::points_balance)};
};

template <>
struct Record<SavedBill> {
  static constexpr std::string_view name = "SavedBill";
  static constexpr auto fields = std::tuple{
      req("id", &SavedBill::id),
      req("cloudId", &SavedBill::cloud_id),
      req("label", &SavedBill::label),
      req("timestamp", &SavedBill::timestamp),
      opt("customer", &SavedBill::customer),
      req("lines", &SavedBill::lines),
      req("subtotalPaise", &SavedBill::subtotal_paise),
      req("discountPaise", &SavedBill::discount_paise),
      req("taxPaise", &SavedBill::tax_paise),
      req("roundOffPaise", &SavedBill::round_off_paise),
      req("totalPaise", &SavedBill::total_paise),
      req("paymentMode", &SavedBill::payment_mode),
      req("cashGivenPaise", &SavedBill::cash_given_paise),
      req("salesman", &SavedBill::salesman),
      req("kind", &SavedBill::kind),
      req("creditNote", &SavedBill::credit_note),
      req("creditPaise", &SavedBill::credit_paise),
      def("extra", &SavedBill::extra)};
};

}  // namespace tv::ipc
