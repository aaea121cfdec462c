#include "khata/customers.h"

#include "db/outbox.h"

namespace tv {

Result<std::optional<Customer>> customer_by_id(sqlite3* conn, int64_t id) {
  TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT id, name, COALESCE(phone, ''), udhaar_paise FROM customers WHERE id = ?1"));
  st.bind(1, id);
  TV_TRY(bool row, st.step());
  if (!row) return std::optional<Customer>{};
  return std::optional<Customer>{
      Customer{.id = st.col_int(0), .name = st.col_text(1), .phone = st.col_text(2), .udhaar_paise = st.col_int(3)}};
}

Status note_customer_bill(Tx& tx, int64_t customer_id, int64_t now) {
  TV_TRY(Stmt st, Stmt::prepare(tx,
                                "UPDATE customers SET bill_count = bill_count + 1, last_visit = ?2, is_synced = 0, "
                                "updated_at = ?2 WHERE id = ?1"));
  return st.bind(1, customer_id).bind(2, now).exec();
}

Result<int64_t> add_udhaar_entry(Tx& tx, const UdhaarEntry& e) {
  if (e.amount_paise <= 0 || (e.type != "TAKE" && e.type != "GIVE"))
    return AppError::invalid("wrong udhaar entry");
  TV_TRY(Stmt ins, Stmt::prepare(tx,
                                 "INSERT INTO udhaar_transactions (customer_id, amount_paise, type, timestamp, note, "
                                 "bill_id, updated_at, device_id) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?4, ?7)"));
  TV_CHECK(ins.bind(1, e.customer_id)
               .bind(2, e.amount_paise)
               .bind(3, e.type)
               .bind(4, e.now)
               .bind(5, e.note)
               .bind(6, e.bill_id)
               .bind(7, e.device_id)
               .exec());
  const int64_t id = sqlite3_last_insert_rowid(tx);
  TV_CHECK(set_cloud_id(tx, "udhaar_transactions", id, "txn_", e.device_code));
  const bool take = e.type == "TAKE";
  TV_TRY(Stmt bal, Stmt::prepare(tx,
                                 "UPDATE customers SET udhaar_paise = udhaar_paise + ?2, paid_paise = paid_paise + ?3, "
                                 "is_synced = 0, updated_at = ?4 WHERE id = ?1"));
  TV_CHECK(bal.bind(1, e.customer_id)
               .bind(2, take ? e.amount_paise : -e.amount_paise)
               .bind(3, take ? int64_t{0} : e.amount_paise)
               .bind(4, e.now)
               .exec());
  TV_CHECK(outbox_add(tx, "txn", id));
  return id;
}

}  // namespace tv
