// The local cloud's accounts and documents, kept for the front end's local
// sign-in and document service in `local-cloud.json` of the application data
// folder (0600), so every port and browser that serves this PC's shops signs
// in to the same accounts. The front end hashes passwords before they come
// here; the core keeps the objects as they are given.
//
// Each save is one line appended to `local-cloud.journal` beside it, folded
// into the file at a load and whenever it outgrows the file.
//
// Owns both files. Needs no lock but its own.
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "base/error.h"
#include "ipc/json.h"
#include "ipc/record.h"

namespace tv {

// Answer of `local_cloud_load`: the objects as they were given.
struct LocalCloud {
  std::map<std::string, ipc::json> accounts;  // by uid
  std::map<std::string, ipc::json> docs;      // by path
};

inline constexpr const char* kLocalCloudFile = "local-cloud.json";

// {"accounts": {uid: account}, "docs": {path: document}}; both empty when
// there is no file. A file that does not read is an error, never emptied.
Result<ipc::json> local_cloud_read(const std::filesystem::path& root);

// Sets each account of `accounts` (uid → object) and each document of `docs`
// (path → object, or null to remove it), then merges each of `merges`
// (path → fields) into the document as it stands, field by field, as the
// cloud service merges: a writer that read the document earlier never puts
// back fields another writer changed since. On disk when it answers.
Status local_cloud_write(const std::filesystem::path& root, const ipc::json& accounts, const ipc::json& docs,
                         const ipc::json& merges = ipc::json::object());

}  // namespace tv

namespace tv::ipc {

template <>
struct Record<LocalCloud> {
  static constexpr std::string_view name = "LocalCloud";
  static constexpr auto fields = std::tuple{req("accounts", &LocalCloud::accounts), req("docs", &LocalCloud::docs)};
};

}  // namespace tv::ipc
