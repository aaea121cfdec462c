// The saved bill as the core hands it out (`get_bill`, `save_bill`,
// `update_bill`, `bills_since`, nested in other answers) and as the snapshot
// kept in `bill_versions.before_json`, the one bill text read back.
//
// The BillLine text is also part of the bills' hash chain: its key order and
// number forms decide every stored hash.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/error.h"
#include "ipc/writer.h"

namespace tv::ipc {

// A customer with the amount owed; also `add_customer`, `search_customers`.
struct Customer {
  int64_t id = 0;
  std::string name;
  std::string phone;
  int64_t udhaar_paise = 0;
  bool operator==(const Customer&) const = default;
};

struct BillLine {
  int64_t product_id = 0;
  std::string name;
  std::string variant;
  int64_t price_paise = 0;
  double qty = 0;
  double discount = 0;         // percent for "PERCENTAGE", paise per unit for "FIXED"
  std::string discount_type;
  int64_t total_paise = 0;
  bool operator==(const BillLine&) const = default;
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

void to_json(ojson& j, const Customer& c);
void to_json(ojson& j, const BillLine& l);
void to_json(ojson& j, const SavedExtras& e);
void to_json(ojson& j, const SavedBill& b);

// Appends the compact text (the snapshot stored by `record_bill_version`).
void saved_bill_to_json(const SavedBill& b, std::string& out);
void bill_line_to_json(const BillLine& l, std::string& out);

}  // namespace tv::ipc
