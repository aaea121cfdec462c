// The list arguments of cloud download and restore: `docs` (a list of
// `CloudDoc`), `cursors` (a list of `SyncCursor` pairs, each a two-element
// array) and the item-id lists `ids` (a std::vector<int64_t>).
#pragma once

#include <cstdint>
#include <string>

#include "ipc/record.h"

namespace tv {

struct CloudDoc {
  std::string id;  // within its collection
  ipc::json data;  // the document's fields as read, null included
  bool operator==(const CloudDoc&) const = default;
};

// A collection and the `syncedAt` time from which its pulls continue.
struct SyncCursor {
  std::string collection;
  int64_t synced_at = 0;
  bool operator==(const SyncCursor&) const = default;
};

}  // namespace tv

namespace tv::ipc {

template <>
struct Record<CloudDoc> {
  static constexpr std::string_view name = "CloudDoc";
  static constexpr auto fields = std::tuple{req("id", &CloudDoc::id), req("data", &CloudDoc::data)};
};

// A pair, not a record: only the array form, and its own wanted text.
template <>
struct Read<SyncCursor> {
  static Detail from(const json& j, SyncCursor& out);
};
template <>
struct TsType<SyncCursor> {
  static constexpr std::string_view text = "[collection: string, syncedAt: number]";
};

}  // namespace tv::ipc
