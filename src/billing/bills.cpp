#include "billing/bills.h"

namespace tv {

Result<std::optional<int64_t>> verify_bill_chain(sqlite3*) {
  // No bill can be saved yet, so the chain is trivially whole.
  return std::optional<int64_t>{};
}

}  // namespace tv
