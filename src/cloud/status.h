// How far this PC's records have reached the cloud copy: what still waits
// for upload, kind by kind, and the bills and khata entries of a period with
// their cloud ids. Reads only (but for starting the stock watermark); call
// with `Db` locked.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <sqlite3.h>

#include "base/error.h"
#include "command/synced.h"
#include "ipc/record.h"

namespace tv {

struct SyncWaitingEntry {
  std::string kind;
  int64_t count = 0;
  int64_t oldest_ms = 0;
  int64_t attempts = 0;
  std::string last_error;
};

// Answer of `sync_status`.
struct SyncStatus {
  std::string blocked;  // upload_blocked's reason, "" when none
  std::vector<SyncWaitingEntry> waiting;
  int64_t total = 0;
};

struct LocalRecord {
  std::string cloud_id;  // "" while it has none
  int64_t paise = 0;
  bool deleted = false;
  std::string kind;  // a khata entry's type; "" for a bill
};

// Answer of `local_records`.
struct LocalRecords {
  std::vector<LocalRecord> bills;
  std::vector<LocalRecord> entries;
};

// The outbox kinds by their oldest change, then the other records' kinds
// (command/synced.h) in the download's order, those never downloaded last.
// Each waiting change counts once: the outbox's bookkeeping rows are counted
// by their records' own traces.
Result<SyncStatus> sync_outbox_status(sqlite3* conn, const SyncedRecords& records, std::string_view uid);

// Sale bills (deleted ones too) and khata entries stamped at or after `since_ms`.
Result<LocalRecords> local_records_list(sqlite3* conn, int64_t since_ms);

}  // namespace tv

namespace tv::ipc {

template <>
struct Record<SyncWaitingEntry> {
  static constexpr std::string_view name = "SyncWaitingEntry";
  static constexpr auto fields = std::tuple{
      req("kind", &SyncWaitingEntry::kind),         req("count", &SyncWaitingEntry::count),
      req("oldestMs", &SyncWaitingEntry::oldest_ms), req("attempts", &SyncWaitingEntry::attempts),
      req("lastError", &SyncWaitingEntry::last_error)};
};

template <>
struct Record<SyncStatus> {
  static constexpr std::string_view name = "SyncStatus";
  static constexpr auto fields = std::tuple{
      req("blocked", &SyncStatus::blocked), req("waiting", &SyncStatus::waiting), req("total", &SyncStatus::total)};
};

template <>
struct Record<LocalRecord> {
  static constexpr std::string_view name = "LocalRecord";
  static constexpr auto fields = std::tuple{req("cloudId", &LocalRecord::cloud_id), req("paise", &LocalRecord::paise),
                                            req("deleted", &LocalRecord::deleted), req("kind", &LocalRecord::kind)};
};

template <>
struct Record<LocalRecords> {
  static constexpr std::string_view name = "LocalRecords";
  static constexpr auto fields =
      std::tuple{req("bills", &LocalRecords::bills), req("entries", &LocalRecords::entries)};
};

}  // namespace tv::ipc
