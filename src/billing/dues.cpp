#include "billing/dues.h"

#include <nlohmann/json.hpp>

namespace tv {

Status write_bill_dues(Tx& tx, int64_t customer_id, const std::vector<BillDue>& open) {
  nlohmann::json ids = nlohmann::json::array();
  if (!open.empty()) {
    TV_TRY(Stmt set, Stmt::prepare(tx,
                                   "UPDATE bills SET balance_paise = ?3 WHERE id = ?1 AND customer_id = ?2 "
                                   "AND balance_paise <> ?3"));
    for (const BillDue& d : open) {
      TV_CHECK(set.bind(1, d.bill_id).bind(2, customer_id).bind(3, d.due_paise).exec());
      TV_CHECK(set.reset());
      ids.push_back(d.bill_id);
    }
  }
  TV_TRY(Stmt clear, Stmt::prepare(tx,
                                   "UPDATE bills SET balance_paise = 0 WHERE customer_id = ?1 AND balance_paise > 0 "
                                   "AND id NOT IN (SELECT value FROM json_each(?2))"));
  return clear.bind(1, customer_id).bind(2, ids.dump()).exec();
}

}  // namespace tv
