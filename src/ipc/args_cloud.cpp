/*
 * Reads one cursor pair into a local copy and moves it to `out` only once both elements are read
 * and the length fits, so a failed read leaves `out` as it was.
 */
#include "ipc/args_cloud.h"

namespace tv::ipc {

Detail Read<SyncCursor>::from(const json& j, SyncCursor& out) {
  static constexpr std::string_view kWanted = "a tuple of size 2";
  if (!j.is_array()) return invalid_type(j, kWanted);
  auto short_by = [&] { return "invalid length " + std::to_string(j.size()) + ", expected " + std::string(kWanted); };
  SyncCursor c;
  if (j.empty()) return short_by();
  if (auto d = read(j[0], c.collection)) return d;
  // Tested after the first element is read, so `[5]` reports the wrong kind and not the short
  // length.
  if (j.size() < 2) return short_by();
  if (auto d = read(j[1], c.synced_at)) return d;
  if (j.size() > 2) return rec::too_long(j.size());
  out = std::move(c);
  return {};
}

}  // namespace tv::ipc
