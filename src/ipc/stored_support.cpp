#include "ipc/stored_support.h"

#include "ipc/stored_text.h"

namespace tv::ipc {

Result<std::vector<Problem>> problem_list_from_text(std::string_view text) {
  return read_stored<std::vector<Problem>>(text);
}

}  // namespace tv::ipc

namespace tv {

Result<std::vector<Problem>> read_problems(sqlite3* conn) {
  TV_TRY(auto list, ipc::stored_setting<std::vector<Problem>>(conn, "support_errors"));
  return list.value_or(std::vector<Problem>{});
}

}  // namespace tv
