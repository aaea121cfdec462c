// Signed updates: the update found by the last check and the package
// downloaded for it.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tv {

class ShellApi;
class States;

struct FoundUpdate {
  std::string version;
};
struct DownloadedUpdate {
  std::string version;
  std::vector<uint8_t> package;
};

// The shared state `pending`.
struct Pending {
  static constexpr const char* kStateKey = "pending";
  std::mutex found_mu;
  std::optional<FoundUpdate> found;
  std::mutex download_mu;
  std::optional<DownloadedUpdate> downloaded;
};

// At close: installs a package downloaded for the found version (ends the process).
void update_install_on_exit(ShellApi& app, States& states);

}  // namespace tv
