// The local cloud's accounts and documents, kept for the front end's local
// sign-in and document service in `local-cloud.json` of the application data
// folder (0600), so every port and browser that serves this PC's shops signs
// in to the same accounts. The front end hashes passwords before they come
// here; the core keeps the objects as they are given.
//
// Owns that file. Needs no lock but its own.
#pragma once

#include <filesystem>

#include "base/error.h"
#include "ipc/json.h"

namespace tv {

inline constexpr const char* kLocalCloudFile = "local-cloud.json";

// {"accounts": {uid: account}, "docs": {path: document}}; both empty when
// there is no file. A file that does not read is an error, never emptied.
Result<ipc::json> local_cloud_read(const std::filesystem::path& root);

// Sets each account of `accounts` (uid → object) and each document of `docs`
// (path → object, or null to remove it), and writes the file whole.
Status local_cloud_write(const std::filesystem::path& root, const ipc::json& accounts, const ipc::json& docs);

}  // namespace tv
