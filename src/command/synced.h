// The cloud copy's synced records, one table: each record's upload key,
// local table, collection, cloud-id prefix, change trace, document builder,
// acknowledgement, waiting count, appliers and references. Each subsystem
// adds the entries of the records whose builders and appliers it holds;
// boot builds the table once and registers it as a state. Every cloud step
// walks it: none names a record.
//
// The entries hold functions only; a step calls them with `Db` locked, in
// the transaction the step says.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <sqlite3.h>

#include "base/error.h"
#include "db/outbox.h"
#include "db/sqlite.h"
#include "ipc/args_cloud.h"
#include "ipc/push.h"
#include "ipc/result_app.h"

namespace tv {

// How a record's changes wait for upload.
enum class SyncTrace : uint8_t {
  Outbox,    // rows of `sync_outbox` under its key; the stamp is the highest row id
  Flag,      // `is_synced` = 0 on its row (or a flag of its own); the stamp is `updated_at`
  Revision,  // `rev` above `synced_rev`, and tombstones
  Watermark, // rows above a stored mark; its outbox rows are only bookkeeping
};

// Keys the front end already had refused in its run: left out of the batch
// and given no room in it.
using PushSkip = std::set<std::string, std::less<>>;

// "entity:id:stamp" read from the right: the entity may hold colons, the id may be empty.
struct PushKey {
  std::string entity;
  std::string id;
  int64_t stamp = 0;
};

// The upload batch while it is built, as each record's phase adds to it.
class PushRun {
 public:
  PushRun(sqlite3* conn, const UploadIdentity& who, uint64_t limit, const PushSkip& skip)
      : conn(conn), who(who), limit_(limit), skip_(skip) {}

  bool full() const { return batch.docs.size() >= limit_; }
  uint64_t limit() const { return limit_; }
  const PushSkip& skip() const { return skip_; }
  uint64_t room() const { return full() ? 0 : limit_ - batch.docs.size(); }
  bool skipped(std::string_view key) const { return skip_.contains(key); }
  size_t skipped_with_prefix(std::string_view prefix) const;

  // The record's document merged under its key (none: it waits).
  void add(std::string_view entity, int64_t id, int64_t stamp, std::string_view collection,
           std::optional<BuiltDoc> doc) {
    push_merge_doc(batch, entity, id, stamp, collection, std::move(doc));
  }
  // Left out when the front end refused its key.
  void add(PushDoc doc) {
    if (!skipped(doc.key)) batch.docs.push_back(std::move(doc));
  }

  sqlite3* conn;
  const UploadIdentity& who;
  PushBatch batch;

 private:
  uint64_t limit_;
  const PushSkip& skip_;
};

// Full: the batch has no room left, and the phases after it do not run.
enum class PhaseEnd : uint8_t { Went, Full };

// What one pulled document's step made of it: kept means skipped because a
// record it names is not here (cloud/pull_docs.h keeps such documents).
enum class DocOutcome { Applied, Skipped, Kept };

// A record a pulled document names by cloud id.
struct NamedRecord {
  std::string_view collection;  // the cloud collection it lives in
  CloudTable table;             // where this PC keeps it
  std::string cloud_id;
};

// A field of a pulled document that names another record.
struct SyncedRef {
  std::string_view field;
  bool in_lines = false;  // read from each element of the document's `lines`
  std::string_view collection;
  CloudTable table;
};

// What waits for upload of one record kind.
struct WaitingCount {
  int64_t count = 0;
  int64_t oldest_ms = 0;
};

using DocStep = Result<DocOutcome> (*)(Tx& tx, std::string_view collection, const CloudDoc& doc);
using LoneDocStep = Result<DocOutcome> (*)(sqlite3* conn, std::string_view collection, const CloudDoc& doc);

struct SyncedRecord {
  // The entity of its upload keys ("purchase" in "purchase:7:1700000000000");
  // "" for a record that is only downloaded.
  std::string_view key;
  std::string_view table;       // the local table; "" for none
  std::string_view collection;  // its cloud collection
  std::string_view prefix;      // of the cloud ids this PC gives its rows; "" for none
  SyncTrace trace = SyncTrace::Outbox;

  // --- upload ---
  // Queues rows first, on its own: kept whatever the upload meets after it.
  Status (*queue)(sqlite3* conn) = nullptr;
  // Gives cloud ids and queues what travels with the record, in the upload's
  // one transaction, before any document is built. A flagged record with a
  // prefix and no step of its own gets its unsynced rows' ids minted.
  Status (*prepare)(Tx& tx, std::string_view device) = nullptr;
  // Outbox rows under another entity that are only bookkeeping: never
  // counted as waiting.
  std::string_view bookkeeping;
  // The document of one row (outbox: queued; flagged: unsynced with a cloud id).
  Result<std::optional<BuiltDoc>> (*build)(sqlite3* conn, int64_t id, const UploadIdentity& who) = nullptr;
  // A phase of its own in place of the one `build` makes.
  Result<PhaseEnd> (*phase)(PushRun& run) = nullptr;
  // After every phase went, on the same connection.
  Status (*finish)(sqlite3* conn) = nullptr;
  // An outbox record's queue rows whose record is gone are dropped, unless
  // it keeps them.
  bool keeps_orphans = false;

  // --- acknowledgement ---
  // An outbox record: what its row gets once no queue row is left, each as
  // "is_synced = 1" in a statement of its own; none for nothing.
  std::vector<std::string_view> synced_sets;
  // An acknowledgement of its own: within the upload's transaction, but for
  // a revision-traced record, which gets the bare connection.
  Status (*ack)(sqlite3* conn, std::string_view key, const PushKey& k) = nullptr;

  // --- status ---
  // The kind `sync_status` shows ("" for none). Outbox records are counted
  // from the queue; a flagged one from its unsynced rows unless `count`.
  std::string_view waiting;
  Result<WaitingCount> (*count)(sqlite3* conn) = nullptr;

  // --- download ---
  // Its place in the download's order; 0 when it never comes down by itself.
  int pull_order = 0;
  // The pull's and the restore's appliers: in the page's transaction, or
  // (`_alone`) each document in transactions of its own. None: never taken.
  DocStep pull = nullptr;
  LoneDocStep pull_alone = nullptr;
  DocStep restore = nullptr;
  LoneDocStep restore_alone = nullptr;
  // The restore's whole page, in place of `restore`.
  Result<RestoreResult> (*restore_page)(sqlite3* conn, const std::vector<CloudDoc>& docs) = nullptr;
  // The sub-collection of each document where older documents keep their
  // lines: the restore reads a document's lines from it when it has none.
  std::string_view lines_apart;
  // The restore takes it after it is done too (its applier keeps a change not yet uploaded).
  bool restore_after_done = false;
  // Never restored: the pulls start after its newest document.
  bool cursor_only = false;
  // A document whose id was given on this PC is its own upload, by `table_id` and `prefix`.
  bool own_ids = false;
  CloudTable table_id = CloudTable::Bills;
  // Whether this PC's row still holds the document's present content: for
  // a record another device may merge fields into without an upload device
  // of its own, a document is this PC's own upload only then.
  Result<bool> (*holds_content)(sqlite3* conn, const CloudDoc& doc) = nullptr;
  // The records a document names.
  std::vector<SyncedRef> refs;
  void (*named)(std::string_view collection, const ipc::json& data, std::vector<NamedRecord>& out) = nullptr;
};

// Upload keys of a family that has no entry: refused with `refusal` and the entity.
struct KeyFamily {
  std::string_view prefix;
  std::string_view refusal;
};

// The table, in the upload's order. A state: registered by boot.
class SyncedRecords {
 public:
  static constexpr const char* kStateKey = "synced";

  void add(SyncedRecord r) { records_.push_back(std::move(r)); }
  void add_family(KeyFamily f) { families_.push_back(f); }

  const std::vector<SyncedRecord>& all() const { return records_; }
  const std::vector<KeyFamily>& families() const { return families_; }
  // The record of an upload key's entity; null for none.
  const SyncedRecord* by_key(std::string_view key) const;
  // The downloaded record of a collection; null for none.
  const SyncedRecord* pulled(std::string_view collection) const;
  // The downloaded records in the download's order.
  std::vector<const SyncedRecord*> pull_order() const;
  // The record the restore takes as this collection; null for none.
  const SyncedRecord* restored(std::string_view collection) const;

 private:
  std::vector<SyncedRecord> records_;
  std::vector<KeyFamily> families_;
};

}  // namespace tv
