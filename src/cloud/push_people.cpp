/*
 * Builds the cloud documents of customers and khata entries, and the marker for a deleted entry.
 * customer_doc reads the row, walks the customer's entries to find how much of the stored totals
 * they explain, then writes the counters, with the profile added when it is dirty. txn_doc turns
 * the entry's local customer and bill ids into cloud ids. Both answer nothing when the row is gone
 * or has no cloud id, so ids have to be given before they are called. tombstone_doc reads no
 * database and so does not need the entry's row.
 */
#include "base/ids.h"
#include "base/money.h"
#include "base/text.h"
#include "cloud/push_docs.h"
#include "cloud/push_values.h"
#include "db/outbox.h"
#include "khata/customers.h"

namespace tv {

using ipc::ojson;

Result<std::optional<BuiltDoc>> customer_doc(sqlite3* conn, int64_t id, const UploadIdentity& who) {
  TV_TRY(Stmt st, Stmt::prepare(conn,
                                "SELECT cloud_id, name, phone, address, udhaar_paise, paid_paise, last_visit, "
                                "created_at, bill_count, is_deleted, profile_dirty, profile_at, base_name, base_phone, "
                                "base_address, base_deleted FROM customers WHERE id = ?1"));
  TV_TRY(bool found, st.bind(1, id).step());
  if (!found) return std::optional<BuiltDoc>();
  ColumnReader r(st);
  const std::optional<std::string> cloud_id = r.t_opt(0);
  const std::string name = r.t(1);
  const std::optional<std::string> phone = r.t_opt(2);
  const std::string address = r.t(3);
  const int64_t udhaar = r.i(4), paid = r.i(5), last_visit = r.i(6), created_at = r.i(7), bill_count = r.i(8);
  const bool deleted = r.b(9), dirty = r.b(10);
  const int64_t profile_at = r.i(11);
  const std::optional<std::string> base_name = r.t_opt(12), base_phone = r.t_opt(13);
  // A missing base address or deletion mark falls back to "" or false here; base_name alone
  // decides below whether a base is sent.
  const std::string base_address = r.t_opt(14).value_or("");
  const bool base_deleted = r.i_opt(15).value_or(0) != 0;
  // The column reads above report no error one by one, so this check must stay ahead of any use of
  // the values.
  TV_CHECK(r.status());
  if (!cloud_id || cloud_id->empty()) return std::optional<BuiltDoc>();

  // signed_sum is the balance the entries alone would give, and payments the total of those that
  // lower it. An entry whose sign is 0 counts in neither.
  int64_t signed_sum = 0, payments = 0;
  TV_TRY(Stmt entries, Stmt::prepare(conn, "SELECT type, amount_paise FROM udhaar_transactions WHERE customer_id = ?1"));
  entries.bind(1, id);
  for (;;) {
    TV_TRY(bool row, entries.step());
    if (!row) break;
    ColumnReader e(entries);
    const int sign = entry_sign(e.t(0));
    const int64_t amount = e.i(1);
    TV_CHECK(e.status());
    if (sign > 0) signed_sum = add_sat(signed_sum, amount);
    if (sign < 0) {
      signed_sum = sub_sat(signed_sum, amount);
      payments = add_sat(payments, amount);
    }
  }

  // Only a profile changed here goes up: a sale here must not put back a
  // name or phone that another device changed since.
  const bool full = dirty;
  ojson d = ojson::object();
  d["cloudId"] = *cloud_id;
  if (full) {
    d["name"] = name;
    // A phone of nothing but white space goes as null; any other goes as stored, not trimmed.
    if (phone && !trim_white_space(*phone).empty()) d["phone"] = *phone;
    else d["phone"] = nullptr;
    d["address"] = address;
  }
  d["totalUdhaar"] = rupees(udhaar);
  d["totalPaid"] = rupees(paid);
  // The part of the balance that no entry accounts for. With udhaar 50000 paise and entries of
  // +30000 and -10000, signed_sum is 20000 and the opening is 30000 paise. If paid is 10000,
  // payments match it and openingPaid is 0. Opening plus entries therefore gives back the stored
  // totals.
  d["opening"] = rupees(sub_sat(udhaar, signed_sum));
  d["openingPaid"] = rupees(sub_sat(paid, payments));
  d["lastVisit"] = last_visit;
  if (full) d["createdAt"] = created_at;
  d["billCount"] = bill_count;
  if (full) {
    d["isDeleted"] = deleted;
    d["profileEditedAt"] = profile_at;
    // The counters alone leave the document as the device that last wrote
    // the profile made it, so that device's edit is not taken for this PC's.
    d["uploadDevice"] = who.install_id;
    // What this PC last knew the copy to hold: the upload keeps a field this
    // PC left alone, and one another device changed later than this edit.
    if (base_name) {
      // Reached only when base_name is not null, so a customer with no noted copy goes up without
      // `profileBase`. The phone follows the same blank-to-null rule as above, so that blank and
      // missing look alike on both sides.
      ojson base = ojson::object();
      base["name"] = *base_name;
      if (base_phone && !trim_white_space(*base_phone).empty()) base["phone"] = *base_phone;
      else base["phone"] = nullptr;
      base["address"] = base_address;
      base["isDeleted"] = base_deleted;
      d["profileBase"] = std::move(base);
    }
  }
  return std::optional<BuiltDoc>(BuiltDoc{.id = *cloud_id, .data = std::move(d)});
}

Result<std::optional<BuiltDoc>> txn_doc(sqlite3* conn, int64_t id, const UploadIdentity& who) {
  TV_TRY(Stmt st, Stmt::prepare(conn,
                                "SELECT cloud_id, customer_id, amount_paise, type, timestamp, note, bill_id, device_id "
                                "FROM udhaar_transactions WHERE id = ?1"));
  TV_TRY(bool found, st.bind(1, id).step());
  if (!found) return std::optional<BuiltDoc>();
  ColumnReader r(st);
  const std::optional<std::string> cloud_id = r.t_opt(0);
  const int64_t customer_id = r.i(1), amount = r.i(2);
  const std::string type = r.t(3);
  const int64_t timestamp = r.i(4);
  const std::string note = r.t(5);
  const std::optional<int64_t> bill_id = r.i_opt(6);
  const std::string device_id = r.t(7);
  TV_CHECK(r.status());
  if (!cloud_id || cloud_id->empty()) return std::optional<BuiltDoc>();
  TV_TRY(std::optional<std::string> customer, cloud_id_by_local_id(conn, CloudTable::Customers, customer_id));
  // The entry cannot go without its customer, so it stays unsent until the customer has a cloud
  // id.
  if (!customer) return std::optional<BuiltDoc>();
  // The bill does not hold the entry back: no bill, or one without a cloud id, goes as null.
  TV_TRY(std::optional<std::string> bill, cloud_id_by_local_id(conn, CloudTable::Bills, bill_id));

  ojson d = ojson::object();
  d["cloudId"] = *cloud_id;
  d["customerCloudId"] = *customer;
  d["billCloudId"] = bill ? ojson(*bill) : ojson(nullptr);
  d["amount"] = rupees(amount);
  d["type"] = type;
  d["timestamp"] = timestamp;
  d["note"] = note;
  add_origin(d, device_id, who);
  return std::optional<BuiltDoc>(BuiltDoc{.id = *cloud_id, .data = std::move(d)});
}

// The stamp is fixed at 0, so a deletion has the same key however often it is collected. The
// document id is the entry's own cloud id, in a collection apart from the entries.
PushDoc tombstone_doc(std::string_view cloud_id, std::string_view install_id) {
  return PushDoc{.key = push_key("tomb", cloud_id, 0),
                 .collection = "deleted_txns",
                 .doc_id = std::string(cloud_id),
                 .op = "delete_txn",
                 .data = ojson{{"device", std::string(install_id)}}};
}

}  // namespace tv
