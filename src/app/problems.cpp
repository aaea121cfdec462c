/*
 * Keeps a short list of front-end error texts in one setting and turns the crash log file into
 * records. Storing a text means reading the whole list, changing it in memory and writing it back,
 * so the caller's lock has to cover the full call. The crash log side only reads: the file is
 * split into lines, each is parsed by itself, and the newest are kept.
 */
#include "app/problems.h"

#include "base/text.h"
#include "command/crash_log.h"
#include "db/settings.h"
#include "ipc/writer.h"
#include "platform/files.h"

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
  // Compares the cut text, since that is what is stored. A dropped repeat leaves the old time
  // alone: an error met every 10 s from 0 is stored at 0 and again at 60 s.
  if (!list.empty() && list.back().text == cut && now_ms - list.back().at < kRepeatMs) return {};
  list.push_back(Problem{now_ms, std::move(cut)});
  if (list.size() > kKeepEntries) list.erase(list.begin(), list.end() - kKeepEntries);
  return setting_set(conn, "support_errors", ipc::write_compact(ipc::ojson(list)));
}

namespace {

// Decoding and encoding again gives the same bytes only for UTF-8.
bool is_utf8(std::string_view s) {
  std::string again;
  again.reserve(s.size());
  for (size_t i = 0; i < s.size();) append_utf8(again, next_char(s, i));
  return again == s;
}

}  // namespace

// Only the first two tabs split the line; later ones stay in the text.
std::optional<CrashLine> parse_crash_line(std::string_view line) {
  constexpr size_t kKeepChars = 400;
  const size_t first = line.find('\t');
  if (line.empty() || first == std::string_view::npos) return std::nullopt;
  const size_t second = line.find('\t', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  const auto at = parse_setting_i64(line.substr(0, first));
  if (!at) return std::nullopt;
  return CrashLine{.at = *at,
                   .version = std::string(line.substr(first + 1, second - first - 1)),
                   .text = truncate_chars(line.substr(second + 1), kKeepChars)};
}

std::vector<CrashLine> read_crash_log(size_t n) {
  std::vector<CrashLine> out;
  const auto path = crash_log_path();
  if (!path) return out;
  auto bytes = platform::read_file(*path);
  if (!bytes) return out;
  const std::string text(bytes->begin(), bytes->end());
  if (!is_utf8(text)) return out;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    const bool has_lf = end != std::string::npos;
    if (!has_lf) end = text.size();
    std::string_view line(text.data() + start, end - start);
    if (has_lf && line.ends_with('\r')) line.remove_suffix(1);
    if (auto c = parse_crash_line(line)) out.push_back(std::move(*c));
    start = has_lf ? end + 1 : end;
  }
  // Trimmed after parsing, so malformed lines don't use up any of the `n` places.
  if (out.size() > n) out.erase(out.begin(), out.end() - static_cast<std::ptrdiff_t>(n));
  return out;
}

}  // namespace tv
