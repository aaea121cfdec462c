/*
 * Finds the Documents folder by trying sources from the most explicit to the most general and
 * returning the first that names one. The two variables are taken as they stand and work without
 * HOME; the later steps need HOME, both to expand user-dirs.dirs and to build the fallback.
 * Nothing here creates the folder or checks that it exists.
 */
#include "platform/documents.h"

#include <cstdlib>
#include <fstream>
#include <string>

namespace tv::platform {

namespace {

// XDG_DOCUMENTS_DIR="$HOME/Documents" from user-dirs.dirs; only $HOME is
// expanded, as the file's own format allows.
std::filesystem::path from_user_dirs(const std::filesystem::path& config, const std::string& home) {
  std::ifstream in(config / "user-dirs.dirs");
  std::string line;
  constexpr std::string_view kKey = "XDG_DOCUMENTS_DIR=";
  // A missing file simply yields no lines. A matching line whose value does not end up absolute is
  // passed over and the search goes on.
  while (std::getline(in, line)) {
    if (!line.starts_with(kKey)) continue;
    std::string v = line.substr(kKey.size());
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    // With home "/home/u", "$HOME/Documents" becomes "/home/u/Documents": the five characters of
    // $HOME are cut off.
    if (v.starts_with("$HOME")) v = home + v.substr(5);
    if (!v.empty() && v.front() == '/') return v;
  }
  return {};
}

}  // namespace

Result<std::filesystem::path> documents_dir() {
  if (const char* d = std::getenv("TAVRELON_DOCUMENTS_DIR"); d && *d) return std::filesystem::path(d);
  if (const char* d = std::getenv("XDG_DOCUMENTS_DIR"); d && *d) return std::filesystem::path(d);
  const char* home = std::getenv("HOME");
  if (!home || !*home) return AppError::invalid("no Documents folder: HOME is not set");
  std::filesystem::path config;
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x) config = x;
  else config = std::filesystem::path(home) / ".config";
  if (auto p = from_user_dirs(config, home); !p.empty()) return p;
  return std::filesystem::path(home) / "Documents";
}

}  // namespace tv::platform
