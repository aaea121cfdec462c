/*
 * Holds the untemplated half of the TypeScript generator: it quotes property names, guards record
 * names against clashes, and joins the interfaces that `name` has collected beforehand.
 */
#include "ipc/ts_type.h"

#include <utility>

namespace tv::ipc {

namespace ts {

std::string key(std::string_view k) {
  auto word = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$'; };
  bool plain = !k.empty() && word(k[0]);
  for (char c : k) plain = plain && (word(c) || (c >= '0' && c <= '9'));
  return plain ? std::string(k) : "'" + std::string(k) + "'";
}

}  // namespace ts

bool TsRecords::claim(std::string_view name, const void* type) {
  // The first type to claim a name keeps it. The same type may claim it again, for instance for
  // its other view; a different type is refused, and only the first such clash is kept.
  auto [it, fresh] = owners_.try_emplace(std::string(name), type);
  if (fresh || it->second == type) return true;
  if (!fault_) fault_ = "two C++ types are declared under the record name `" + std::string(name) + "`";
  return false;
}

std::string TsRecords::interfaces() const {
  std::string out = "/** Records as the core writes them: every key present, an absent value is null. */\n";
  auto section = [&](const std::map<std::string, std::string>& made) {
    bool first = true;
    for (const auto& [name, text] : made) out += (std::exchange(first, false) ? "" : "\n") + text;
  };
  section(written_);
  if (read_.empty()) return out;
  out += "\n/** Records as the core reads them (only records used in arguments get one): `Args` suffix. */\n";
  section(read_);
  return out;
}

}  // namespace tv::ipc
