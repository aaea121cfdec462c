/*
 * Writes customers, ledger entries, a page of customers and a customer's statement as JSON
 * objects. The key texts repeat those of the Record tables in the header, so a key has to be
 * renamed in both places.
 */
#include "ipc/result_khata.h"

namespace tv::ipc {

void to_json(ojson& j, const KhataParty& p) {
  // Starting from an empty object drops whatever j held, so no old key survives.
  j = ojson::object();
  j["id"] = p.id;
  j["name"] = p.name;
  j["phone"] = p.phone;
  j["balancePaise"] = p.balance_paise;
  j["lastVisit"] = p.last_visit;
  j["billCount"] = p.bill_count;
}

void to_json(ojson& j, const LedgerEntry& e) {
  j = ojson::object();
  j["id"] = e.id;
  j["timestamp"] = e.timestamp;
  j["kind"] = e.kind;
  j["amountPaise"] = e.amount_paise;
  j["note"] = e.note;
  j["billId"] = e.bill_id;
  j["billLabel"] = e.bill_label;
  j["balanceAfterPaise"] = e.balance_after_paise;
}

void to_json(ojson& j, const CustomerPage& p) {
  j = ojson::object();
  j["rows"] = p.rows;
  j["total"] = p.total;
  j["dueCount"] = p.due_count;
  j["duePaise"] = p.due_paise;
}

void to_json(ojson& j, const CustomerLedger& l) {
  j = ojson::object();
  j["customer"] = l.customer;
  j["address"] = l.address;
  j["openingPaise"] = l.opening_paise;
  j["entries"] = l.entries;
  j["lastPaidAt"] = l.last_paid_at;
  j["dueSince"] = l.due_since;
  j["paysEveryDays"] = l.pays_every_days;
}

}  // namespace tv::ipc
