#include "billing/dues.h"

#include <map>

#include "db/outbox.h"

namespace tv {

namespace {

// Writes one bill's due and queues it to go up when its document does not
// carry it.
class DueWrite {
 public:
  static Result<DueWrite> prepare(Tx& tx, int64_t customer_id) {
    TV_TRY(Stmt set, Stmt::prepare(tx, "UPDATE bills SET balance_paise = ?3 WHERE id = ?1 AND customer_id = ?2"));
    // The bill's own document carries its due when it is queued or not yet
    // uploaded.
    TV_TRY(Stmt goes, Stmt::prepare(tx, "SELECT 1 FROM bills b WHERE b.id = ?1 AND COALESCE(b.cloud_id, '') <> '' "
                                        "AND NOT EXISTS (SELECT 1 FROM sync_outbox o WHERE o.entity = 'bill' "
                                        "AND o.entity_id = ?1)"));
    return DueWrite(tx, customer_id, std::move(set), std::move(goes));
  }
  Status operator()(int64_t bill, int64_t due) {
    TV_CHECK(set_.reset());
    TV_CHECK(set_.bind(1, bill).bind(2, customer_id_).bind(3, due).exec());
    TV_CHECK(goes_.reset());
    TV_TRY(bool alone, goes_.bind(1, bill).step());
    return alone ? outbox_enqueue(*tx_, "bill_due", bill) : Status{};
  }

 private:
  DueWrite(Tx& tx, int64_t customer_id, Stmt set, Stmt goes)
      : tx_(&tx), customer_id_(customer_id), set_(std::move(set)), goes_(std::move(goes)) {}
  Tx* tx_;
  int64_t customer_id_;
  Stmt set_, goes_;
};

}  // namespace

Status write_bill_dues(Tx& tx, int64_t customer_id, const std::vector<BillDue>& open) {
  // What the bills owed before, read through the index of open bills: most
  // moves change one or two of them, and only those are written.
  std::map<int64_t, int64_t> before;
  {
    TV_TRY(Stmt st, Stmt::prepare(tx, "SELECT id, balance_paise FROM bills WHERE customer_id = ?1 AND balance_paise > 0"));
    st.bind(1, customer_id);
    for (;;) {
      TV_TRY(bool row, st.step());
      if (!row) break;
      before.emplace(st.col_int(0), st.col_int(1));
    }
  }
  TV_TRY(DueWrite write, DueWrite::prepare(tx, customer_id));
  for (const BillDue& d : open) {
    auto it = before.find(d.bill_id);
    const int64_t was = it == before.end() ? 0 : it->second;
    if (it != before.end()) before.erase(it);
    if (was != d.due_paise) TV_CHECK(write(d.bill_id, d.due_paise));
  }
  for (const auto& [bill, was] : before) TV_CHECK(write(bill, 0));
  return {};
}

Status write_named_bill_dues(Tx& tx, int64_t customer_id, const std::vector<BillDue>& named) {
  TV_TRY(Stmt was, Stmt::prepare(tx, "SELECT balance_paise FROM bills WHERE id = ?1 AND customer_id = ?2"));
  TV_TRY(DueWrite write, DueWrite::prepare(tx, customer_id));
  for (const BillDue& d : named) {
    TV_CHECK(was.reset());
    TV_TRY(bool row, was.bind(1, d.bill_id).bind(2, customer_id).step());
    if (row && was.col_int(0) != d.due_paise) TV_CHECK(write(d.bill_id, d.due_paise));
  }
  return {};
}

}  // namespace tv
