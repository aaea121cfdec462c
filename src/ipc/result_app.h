// Result records of the application's information, the cloud copy, this PC and the
// updater, and the progress messages of an update download.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ipc/record.h"

namespace tv {

// Answer of `app_info`.
struct AppInfo {
  std::string version;
  int64_t schema = 0;
  bool encrypted = true;
  bool shops_rebuilt = false;  // the shop list was rebuilt at this start (told once)
};

// Answer of `pull_apply`.
struct PullResult {
  uint64_t applied = 0;
  uint64_t skipped = 0;
  int64_t newest_synced_at = 0;
  // The numbers of bills edited here that a deletion made elsewhere took back.
  std::vector<std::string> deleted_bills;
};

// Answer of `restore_apply`.
struct RestoreResult {
  uint64_t saved = 0;
  uint64_t skipped = 0;
  int64_t newest_synced_at = 0;
};

// Answer of `this_pc`.
struct ThisPcInfo {
  std::string phone;
  std::string shop_name;
  std::string device_code;
  int64_t bills = 0;
  int64_t last_bill_at = 0;
  int64_t linked_at = 0;
};

// Answer of `update_check` (null when there is no newer version).
struct UpdateInfo {
  std::string version;
  std::string current;
  std::string notes;
  int64_t date = 0;
  bool downloaded = false;
};

// One message of `update_download`; only the keys of its kind are written.
struct UpdateEvent {
  enum class Kind { Started, Progress, Retrying, Verified };
  Kind kind = Kind::Verified;
  uint64_t total = 0;       // started, progress
  uint32_t attempt = 0;     // started, retrying
  uint64_t downloaded = 0;  // progress
  uint64_t wait_s = 0;      // retrying
  std::string error;        // retrying

  static UpdateEvent started(uint64_t total, uint32_t attempt);
  static UpdateEvent progress(uint64_t downloaded, uint64_t total);
  static UpdateEvent retrying(uint32_t attempt, uint64_t wait_s, std::string error);
  static UpdateEvent verified();
};

void to_json(ipc::ojson& j, const UpdateEvent& e);


}  // namespace tv

namespace tv::ipc {

template <>
struct TsType<UpdateEvent> {
  static constexpr std::string_view text =
      "{ event: 'started'; total: number; attempt: number } | { event: 'progress'; downloaded: number; total: number } "
      "| { event: 'retrying'; attempt: number; waitS: number; error: string } | { event: 'verified' }";
};

template <>
struct Record<AppInfo> {
  static constexpr std::string_view name = "AppInfo";
  static constexpr auto fields = std::tuple{req("version", &AppInfo::version), req("schema", &AppInfo::schema),
                                            req("encrypted", &AppInfo::encrypted),
                                            req("shopsRebuilt", &AppInfo::shops_rebuilt)};
};

template <>
struct Record<PullResult> {
  static constexpr std::string_view name = "PullResult";
  static constexpr auto fields = std::tuple{
      req("applied", &PullResult::applied),
      req("skipped", &PullResult::skipped),
      req("newestSyncedAt", &PullResult::newest_synced_at),
      req("deletedBills", &PullResult::deleted_bills)};
};

template <>
struct Record<RestoreResult> {
  static constexpr std::string_view name = "RestoreResult";
  static constexpr auto fields = std::tuple{
      req("saved", &RestoreResult::saved),
      req("skipped", &RestoreResult::skipped),
      req("newestSyncedAt", &RestoreResult::newest_synced_at)};
};

template <>
struct Record<ThisPcInfo> {
  static constexpr std::string_view name = "ThisPcInfo";
  static constexpr auto fields = std::tuple{
      req("phone", &ThisPcInfo::phone),
      req("shopName", &ThisPcInfo::shop_name),
      req("deviceCode", &ThisPcInfo::device_code),
      req("bills", &ThisPcInfo::bills),
      req("lastBillAt", &ThisPcInfo::last_bill_at),
      req("linkedAt", &ThisPcInfo::linked_at)};
};

template <>
struct Record<UpdateInfo> {
  static constexpr std::string_view name = "UpdateInfo";
  static constexpr auto fields = std::tuple{
      req("version", &UpdateInfo::version),
      req("current", &UpdateInfo::current),
      req("notes", &UpdateInfo::notes),
      req("date", &UpdateInfo::date),
      req("downloaded", &UpdateInfo::downloaded)};
};

}  // namespace tv::ipc
