/*
 * Linear lookups over the table of synced records, and a count over the refused keys. Where
 * several entries qualify, the first one added wins. The returned pointers reach into the table's
 * own vector, so a later `add` may invalidate them.
 */
#include "command/synced.h"

#include <algorithm>

namespace tv {

size_t PushRun::skipped_with_prefix(std::string_view prefix) const {
  return std::count_if(skip_.begin(), skip_.end(), [&](const std::string& k) { return k.starts_with(prefix); });
}

// An empty `key` finds nothing: download-only records carry "" and would otherwise match it.
const SyncedRecord* SyncedRecords::by_key(std::string_view key) const {
  for (const SyncedRecord& r : records_)
    if (!r.key.empty() && r.key == key) return &r;
  return nullptr;
}

const SyncedRecord* SyncedRecords::pulled(std::string_view collection) const {
  for (const SyncedRecord& r : records_)
    if (r.pull_order > 0 && r.collection == collection) return &r;
  return nullptr;
}

std::vector<const SyncedRecord*> SyncedRecords::pull_order() const {
  std::vector<const SyncedRecord*> out;
  for (const SyncedRecord& r : records_)
    if (r.pull_order > 0) out.push_back(&r);
  // Stable, so records with equal places stay in the order they were added.
  std::stable_sort(out.begin(), out.end(),
                   [](const SyncedRecord* a, const SyncedRecord* b) { return a->pull_order < b->pull_order; });
  return out;
}

const SyncedRecord* SyncedRecords::restored(std::string_view collection) const {
  for (const SyncedRecord& r : records_)
    if ((r.restore || r.restore_alone || r.restore_page) && r.collection == collection) return &r;
  return nullptr;
}

}  // namespace tv
