#include "app/problems.h"

#include "base/text.h"
#include "db/settings.h"
#include "ipc/writer.h"

namespace tv {

Result<std::vector<Problem>> read_problems(sqlite3* conn) {
  TV_TRY(auto list, stored_setting<std::vector<Problem>>(conn, "support_errors"));
  return list.value_or(std::vector<Problem>{});
}

Status log_problem_entry(sqlite3* conn, std::string_view text, int64_t now_ms) {
  constexpr size_t kKeepChars = 300, kKeepEntries = 30;
  constexpr int64_t kRepeatMs = 60'000;
  TV_TRY(std::vector<Problem> list, read_problems(conn));
  std::string cut = truncate_chars(text, kKeepChars);
  if (!list.empty() && list.back().text == cut && now_ms - list.back().at < kRepeatMs) return {};
  list.push_back(Problem{now_ms, std::move(cut)});
  if (list.size() > kKeepEntries) list.erase(list.begin(), list.end() - kKeepEntries);
  return setting_set(conn, "support_errors", ipc::write_compact(ipc::ojson(list)));
}

}  // namespace tv
