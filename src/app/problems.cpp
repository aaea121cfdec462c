#include "app/problems.h"

#include "db/settings.h"

namespace tv {

Result<std::vector<Problem>> read_problems(sqlite3* conn) {
  TV_TRY(auto list, stored_setting<std::vector<Problem>>(conn, "support_errors"));
  return list.value_or(std::vector<Problem>{});
}

}  // namespace tv
