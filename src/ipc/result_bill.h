// Result records of bills, returns and credit notes: the bill list and its
// rows, takings by payment mode, the sale bill a return is made against,
// credit notes and the outcome of a return.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ipc/stored_bill.h"
#include "ipc/writer.h"

namespace tv::ipc {

struct BillRow {
  int64_t id = 0;
  std::string label;
  int64_t timestamp = 0;
  std::string customer_name;
  int64_t item_count = 0;
  int64_t total_paise = 0;
  std::string payment_mode;
  std::string kind;
  int64_t balance_paise = 0;
  int64_t paid_paise = 0;
  bool edited = false;
};

// Takings of one payment mode ("CREDIT_NOTE": what credit notes paid).
struct ModeTotal {
  std::string mode;
  int64_t count = 0;
  int64_t total_paise = 0;
};

struct BillPage {
  std::vector<BillRow> rows;
  int64_t total = 0;
  int64_t total_paise = 0;
  std::vector<ModeTotal> by_mode;
};

struct ReturnSourceLine {
  int64_t item_id = 0;
  int64_t product_id = 0;
  std::string name;
  std::string variant;
  double qty = 0;
  double returned_qty = 0;
  int64_t total_paise = 0;
};

struct ReturnSource {
  int64_t bill_id = 0;
  std::string label;
  int64_t timestamp = 0;
  std::optional<Customer> customer;
  int64_t subtotal_paise = 0;
  int64_t total_paise = 0;
  int64_t refunded_paise = 0;
  std::vector<ReturnSourceLine> lines;
};

struct CreditNote {
  int64_t id = 0;
  std::string number;
  std::optional<int64_t> customer_id;
  int64_t amount_paise = 0;
  int64_t used_paise = 0;
  int64_t created_at = 0;
};

struct ReturnResult {
  SavedBill bill;
  std::optional<CreditNote> credit_note;
};

void to_json(ojson& j, const BillRow& r);
void to_json(ojson& j, const ModeTotal& m);
void to_json(ojson& j, const BillPage& p);
void to_json(ojson& j, const ReturnSourceLine& l);
void to_json(ojson& j, const ReturnSource& s);
void to_json(ojson& j, const CreditNote& n);
void to_json(ojson& j, const ReturnResult& r);

}  // namespace tv::ipc
