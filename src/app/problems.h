// The support problem log of this PC: the front end's error texts, kept
// under the settings key `support_errors` (its text form is
// ipc/stored_support.h); and the reading of the crash log's lines.
//
// Owns that key. Call the log's functions with `Db` locked; the crash log
// needs no lock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sqlite3.h>

#include "base/error.h"
#include "ipc/stored_support.h"
#include "ipc/ts_type.h"
#include "ipc/writer.h"

namespace tv {

// The stored list; empty when the key is absent or its text does not read.
// Only a database error fails.
Result<std::vector<Problem>> read_problems(sqlite3* conn);

// Appends the text's first 300 characters at `now_ms`, unless the newest
// entry holds the same text and is under a minute old; keeps the newest 30.
Status log_problem_entry(sqlite3* conn, std::string_view text, int64_t now_ms);

// One line of the crash log; written as [at, version, text].
struct CrashLine {
  int64_t at = 0;
  std::string version;
  std::string text;  // at most 400 characters
  bool operator==(const CrashLine&) const = default;
};

inline void to_json(ipc::ojson& j, const CrashLine& c) { j = ipc::ojson::array({c.at, c.version, c.text}); }

// "<ms>\t<version>\t<text>"; none for a line of another shape.
std::optional<CrashLine> parse_crash_line(std::string_view line);
// The last `n` lines of the crash log that parse, oldest first; empty when
// the log is missing, unreadable or not UTF-8, or its path was never set.
std::vector<CrashLine> read_crash_log(size_t n);

// Answer of `support_problems`.
struct SupportProblems {
  std::vector<CrashLine> crashes;
  std::vector<Problem> problems;
};

}  // namespace tv

namespace tv::ipc {

template <>
struct TsType<CrashLine> {
  static constexpr std::string_view text = "[at: number, version: string, text: string]";
};

template <>
struct Record<SupportProblems> {
  static constexpr std::string_view name = "SupportProblems";
  static constexpr auto fields =
      std::tuple{req("crashes", &SupportProblems::crashes), req("problems", &SupportProblems::problems)};
};

}  // namespace tv::ipc
