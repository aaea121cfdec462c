// Signed updates: the check on the shop's channel, the download of the
// package with its minisign signature checked against the built-in key, and
// the install that swaps the program folder's files and starts the new
// program. Every failure is an `Invalid` error whose text begins "update:".
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "command/dispatch.h"

namespace tv {

class ShellApi;
class States;
struct Db;
struct CounterSession;
struct Bridge;
// ipc/result_app.h; not included here, as its one-time-code records clash
// with loyalty's in a unit that includes both.
struct UpdateInfo;

// The setting of the update channel, "pilot" or "stable".
inline constexpr std::string_view kUpdateChannelSetting = "update_channel";
inline constexpr const char* kUpdateUrlEnv = "TAVRELON_UPDATE_URL";
inline constexpr const char* kUpdateKeyEnv = "TAVRELON_UPDATE_PUBKEY";
inline constexpr std::string_view kUpdatePlatform = "linux-x86_64";
inline constexpr uint64_t kProgressStep = 262'144;
inline constexpr uint64_t kMaxPackage = 512ull * 1024 * 1024;

// What the manifest says of the newest version.
struct UpdateRecord {
  std::string version;
  std::string current;
  std::string notes;
  int64_t date_ms = 0;
  std::string url;
  std::string signature;  // Base64 of the whole minisign signature file
};
struct DownloadedUpdate {
  std::string version;
  std::vector<uint8_t> package;
};

// The shared state `pending`; lock order: downloaded before update.
struct Pending {
  static constexpr const char* kStateKey = "pending";
  std::mutex update_mu;
  std::optional<UpdateRecord> update;
  std::mutex downloaded_mu;
  std::optional<DownloadedUpdate> downloaded;
  std::atomic<bool> busy = false;
};


// The manifest address for a channel ($TAVRELON_UPDATE_URL when it holds
// more than blanks).
std::string update_endpoint(std::string_view channel);
// The classified failure: "update:signature", "update:offline" or
// "update:" and the message.
AppError update_error_kind(std::string_view message);

// -1, 0 or 1; none when either is not a semantic version.
std::optional<int> compare_versions(std::string_view a, std::string_view b);

// Checks a minisign signature file (its text) of `data` against a public
// key file (its text). Every failure's text holds "signature".
Status minisign_verify(std::string_view data, std::string_view signature_file, std::string_view public_key_file);

// Replaces the files of `program_dir` with those of the zip `package`: all of
// them, or, on any failure, none. Only plain files whose names stay inside
// the folder are taken.
Status install_package(const std::vector<uint8_t>& package, const std::filesystem::path& program_dir);

Result<std::optional<UpdateInfo>> update_check(Db& db, Pending& pending);
Status update_download(Pending& pending, Channel on_event);
Status update_install(ShellApi& app, Pending& pending, Bridge& bridge);
// At close: installs the files of a package downloaded for the found
// version, for the next start; says nothing otherwise.
void update_install_on_exit(ShellApi& app, States& states);
Result<std::string> update_channel(Db& db);
Result<std::string> set_update_channel(Db& db, CounterSession& session, std::string channel);

// Tests shorten the waits and point the install at a folder of their own.
struct UpdateTimes {
  std::chrono::milliseconds check_bound{25'000};
  std::chrono::milliseconds first_wait{3'000}, second_wait{10'000};
  std::chrono::milliseconds stall{60'000};
};
void set_test_update_times(std::optional<UpdateTimes> times);
// The running program's path (default: /proc/self/exe resolved).
void set_test_program_path(std::optional<std::filesystem::path> path);

}  // namespace tv
