/*
 * Writes the records of bills, returns and credit notes as JSON objects, copying member by member
 * under camelCase keys. Each overload first replaces its target with an empty object, so nothing
 * from an earlier value stays behind. Lists and nested records are assigned whole, which leaves
 * their conversion to the JSON library and the element's own mapping.
 */
#include "ipc/result_bill.h"

namespace tv::ipc {

void to_json(ojson& j, const BillRow& r) {
  j = ojson::object();
  j["id"] = r.id;
  j["label"] = r.label;
  j["timestamp"] = r.timestamp;
  j["customerName"] = r.customer_name;
  j["itemCount"] = r.item_count;
  j["totalPaise"] = r.total_paise;
  j["paymentMode"] = r.payment_mode;
  j["kind"] = r.kind;
  j["balancePaise"] = r.balance_paise;
  j["paidPaise"] = r.paid_paise;
  j["edited"] = r.edited;
}

void to_json(ojson& j, const ModeTotal& m) {
  j = ojson::object();
  j["mode"] = m.mode;
  j["count"] = m.count;
  j["totalPaise"] = m.total_paise;
}

// The totals are copied as they stand and are not summed from the rows here.
void to_json(ojson& j, const BillPage& p) {
  j = ojson::object();
  j["rows"] = p.rows;
  j["total"] = p.total;
  j["totalPaise"] = p.total_paise;
  j["byMode"] = p.by_mode;
}

void to_json(ojson& j, const ReturnSourceLine& l) {
  j = ojson::object();
  j["itemId"] = l.item_id;
  j["productId"] = l.product_id;
  j["name"] = l.name;
  j["variant"] = l.variant;
  j["qty"] = l.qty;
  j["returnedQty"] = l.returned_qty;
  j["totalPaise"] = l.total_paise;
}

void to_json(ojson& j, const ReturnSource& s) {
  j = ojson::object();
  j["billId"] = s.bill_id;
  j["label"] = s.label;
  j["timestamp"] = s.timestamp;
  j["customer"] = s.customer;
  j["subtotalPaise"] = s.subtotal_paise;
  j["totalPaise"] = s.total_paise;
  j["refundedPaise"] = s.refunded_paise;
  j["lines"] = s.lines;
}

void to_json(ojson& j, const CreditNote& n) {
  j = ojson::object();
  j["id"] = n.id;
  j["number"] = n.number;
  j["customerId"] = n.customer_id;
  j["amountPaise"] = n.amount_paise;
  j["usedPaise"] = n.used_paise;
  j["createdAt"] = n.created_at;
}

// The creditNote key is assigned whether or not the return has a note.
void to_json(ojson& j, const ReturnResult& r) {
  j = ojson::object();
  j["bill"] = r.bill;
  j["creditNote"] = r.credit_note;
}

}  // namespace tv::ipc
