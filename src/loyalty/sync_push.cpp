#include "loyalty/sync_push.h"

namespace tv {

// The loyalty documents are not uploaded yet: the loyalty rows stay waiting.
Result<std::vector<PushDoc>> loyalty_sync_push(sqlite3*, std::string_view, std::string_view, uint64_t) {
  return std::vector<PushDoc>{};
}

}  // namespace tv
