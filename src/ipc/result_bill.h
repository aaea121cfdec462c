// Result records of bills, returns and credit notes: the bill list and its
// rows, takings by payment mode, the sale bill a return is made against,
// credit notes and the outcome of a return.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ipc/stored_bill.h"
#include "ipc/record.h"

namespace tv {

// One line of the bill list. Money is held as whole paise, a hundredth of a rupee, so 12550 is
// 125.50 rupees and adding amounts never rounds.
struct BillRow {
  int64_t id = 0;
  std::string label;
  int64_t timestamp = 0;
  std::string customer_name;
  // A whole number, unlike the quantities of ReturnSourceLine, which may be fractions.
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

// A stretch of the bill list with its figures. The totals are stored apart from the rows, so
// whoever fills the page must set them too; they do not follow when rows change.
struct BillPage {
  std::vector<BillRow> rows;
  int64_t total = 0;
  int64_t total_paise = 0;
  std::vector<ModeTotal> by_mode;
};

// A deleted bill of the bills screen: what it was, who deleted it, when and
// why (from its newest "delete" version; a bill deleted on the phone has
// none, and its last change stands for when).
struct DeletedBill {
  int64_t id = 0;
  std::string label;
  std::string invoice_no;
  int64_t timestamp = 0;
  std::string customer_name;
  int64_t total_paise = 0;
  int64_t deleted_at = 0;
  std::string by_name;
  std::string reason;
};

// One line of the sale bill a return is made against. Both quantities are doubles, so goods sold
// by weight fit, such as 0.75 sold with 0.25 already returned.
struct ReturnSourceLine {
  int64_t item_id = 0;
  int64_t product_id = 0;
  std::string name;
  std::string variant;
  double qty = 0;
  double returned_qty = 0;
  int64_t total_paise = 0;
};

// The sale bill as a return needs it: the amounts of the whole bill beside its lines, each line
// carrying its own returned quantity.
struct ReturnSource {
  int64_t bill_id = 0;
  std::string label;
  int64_t timestamp = 0;
  // Left without a value when there is no customer, which is not the same as a customer with empty
  // fields.
  std::optional<Customer> customer;
  int64_t subtotal_paise = 0;
  int64_t total_paise = 0;
  int64_t refunded_paise = 0;
  std::vector<ReturnSourceLine> lines;
};

// A credit note keeps its full amount and the used part separately, not a remainder: 50000 with
// 20000 used leaves 30000 paise, or 300 rupees.
struct CreditNote {
  int64_t id = 0;
  std::string number;
  // An optional and not a 0, so that a note without a customer cannot be taken for one of customer
  // 0.
  std::optional<int64_t> customer_id;
  int64_t amount_paise = 0;
  int64_t used_paise = 0;
  int64_t created_at = 0;
};

struct ReturnResult {
  SavedBill bill;
  // Has no value when the return came with no credit note; the bill is present either way.
  std::optional<CreditNote> credit_note;
};


}  // namespace tv

namespace tv::ipc {

// Ties each JSON key to the member it stands for. The keys are plain strings, so renaming a member
// does not rename its key. For BillRow they match those of to_json in result_bill.cpp, in spelling
// and order, so change both places together. A member added to the struct but not to this list is
// unknown to the record.
template <>
struct Record<BillRow> {
  static constexpr std::string_view name = "BillRow";
  static constexpr auto fields = std::tuple{
      req("id", &BillRow::id),
      req("label", &BillRow::label),
      req("timestamp", &BillRow::timestamp),
      req("customerName", &BillRow::customer_name),
      req("itemCount", &BillRow::item_count),
      req("totalPaise", &BillRow::total_paise),
      req("paymentMode", &BillRow::payment_mode),
      req("kind", &BillRow::kind),
      req("balancePaise", &BillRow::balance_paise),
      req("paidPaise", &BillRow::paid_paise),
      req("edited", &BillRow::edited)};
};

// Here label and invoiceNo are two keys, while a BillRow has the label alone.
template <>
struct Record<DeletedBill> {
  static constexpr std::string_view name = "DeletedBill";
  static constexpr auto fields = std::tuple{
      req("id", &DeletedBill::id),
      req("label", &DeletedBill::label),
      req("invoiceNo", &DeletedBill::invoice_no),
      req("timestamp", &DeletedBill::timestamp),
      req("customerName", &DeletedBill::customer_name),
      req("totalPaise", &DeletedBill::total_paise),
      req("deletedAt", &DeletedBill::deleted_at),
      req("byName", &DeletedBill::by_name),
      req("reason", &DeletedBill::reason)};
};

template <>
struct Record<ModeTotal> {
  static constexpr std::string_view name = "ModeTotal";
  static constexpr auto fields = std::tuple{
      req("mode", &ModeTotal::mode),
      req("count", &ModeTotal::count),
      req("totalPaise", &ModeTotal::total_paise)};
};

// The keys rows and byMode hold lists of records that have their own mappings above.
template <>
struct Record<BillPage> {
  static constexpr std::string_view name = "BillPage";
  static constexpr auto fields = std::tuple{
      req("rows", &BillPage::rows),
      req("total", &BillPage::total),
      req("totalPaise", &BillPage::total_paise),
      req("byMode", &BillPage::by_mode)};
};

template <>
struct Record<ReturnSourceLine> {
  static constexpr std::string_view name = "ReturnSourceLine";
  static constexpr auto fields = std::tuple{
      req("itemId", &ReturnSourceLine::item_id),
      req("productId", &ReturnSourceLine::product_id),
      req("name", &ReturnSourceLine::name),
      req("variant", &ReturnSourceLine::variant),
      req("qty", &ReturnSourceLine::qty),
      req("returnedQty", &ReturnSourceLine::returned_qty),
      req("totalPaise", &ReturnSourceLine::total_paise)};
};

// The customer is the one key listed with opt, in step with its optional member.
template <>
struct Record<ReturnSource> {
  static constexpr std::string_view name = "ReturnSource";
  static constexpr auto fields = std::tuple{
      req("billId", &ReturnSource::bill_id),
      req("label", &ReturnSource::label),
      req("timestamp", &ReturnSource::timestamp),
      opt("customer", &ReturnSource::customer),
      req("subtotalPaise", &ReturnSource::subtotal_paise),
      req("totalPaise", &ReturnSource::total_paise),
      req("refundedPaise", &ReturnSource::refunded_paise),
      req("lines", &ReturnSource::lines)};
};

template <>
struct Record<CreditNote> {
  static constexpr std::string_view name = "CreditNote";
  static constexpr auto fields = std::tuple{
      req("id", &CreditNote::id),
      req("number", &CreditNote::number),
      opt("customerId", &CreditNote::customer_id),
      req("amountPaise", &CreditNote::amount_paise),
      req("usedPaise", &CreditNote::used_paise),
      req("createdAt", &CreditNote::created_at)};
};

// The bill's own keys come from the mapping of SavedBill, not from this list.
template <>
struct Record<ReturnResult> {
  static constexpr std::string_view name = "ReturnResult";
  static constexpr auto fields = std::tuple{
      req("bill", &ReturnResult::bill),
      opt("creditNote", &ReturnResult::credit_note)};
};

}  // namespace tv::ipc
