#include "ipc/stored_bill.h"

namespace tv::ipc {

void to_json(ojson& j, const Customer& c) {
  j = ojson::object();
  j["id"] = c.id;
  j["name"] = c.name;
  j["phone"] = c.phone;
  j["udhaarPaise"] = c.udhaar_paise;
}

void to_json(ojson& j, const BillLine& l) {
  j = ojson::object();
  j["productId"] = l.product_id;
  j["name"] = l.name;
  j["variant"] = l.variant;
  j["pricePaise"] = l.price_paise;
  j["qty"] = l.qty;
  j["discount"] = l.discount;
  j["discountType"] = l.discount_type;
  j["totalPaise"] = l.total_paise;
}

void to_json(ojson& j, const SavedExtras& e) {
  j = ojson::object();
  j["paidNowPaise"] = e.paid_now_paise;
  j["prevDueBeforePaise"] = e.prev_due_before_paise;
  j["prevDuePaidPaise"] = e.prev_due_paid_paise;
  j["buyerName"] = e.buyer_name;
  j["buyerGstin"] = e.buyer_gstin;
  j["backDated"] = e.back_dated;
  j["madeBy"] = e.made_by;
  j["deleted"] = e.deleted;
  j["lineMrps"] = e.line_mrps;
  j["couponCode"] = e.coupon_code;
  j["couponDiscountPaise"] = e.coupon_discount_paise;
  j["pointsEarned"] = e.points_earned;
  j["pointsBalance"] = e.points_balance;
}

void to_json(ojson& j, const SavedBill& b) {
  j = ojson::object();
  j["id"] = b.id;
  j["cloudId"] = b.cloud_id;
  j["label"] = b.label;
  j["timestamp"] = b.timestamp;
  j["customer"] = b.customer;
  j["lines"] = b.lines;
  j["subtotalPaise"] = b.subtotal_paise;
  j["discountPaise"] = b.discount_paise;
  j["taxPaise"] = b.tax_paise;
  j["roundOffPaise"] = b.round_off_paise;
  j["totalPaise"] = b.total_paise;
  j["paymentMode"] = b.payment_mode;
  j["cashGivenPaise"] = b.cash_given_paise;
  j["salesman"] = b.salesman;
  j["kind"] = b.kind;
  j["creditNote"] = b.credit_note;
  j["creditPaise"] = b.credit_paise;
  j["extra"] = b.extra;
}

void saved_bill_to_json(const SavedBill& b, std::string& out) { write_compact(ojson(b), out); }
void bill_line_to_json(const BillLine& l, std::string& out) { write_compact(ojson(l), out); }

}  // namespace tv::ipc
