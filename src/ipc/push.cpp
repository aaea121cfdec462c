/*
 * Builds merge records for the upload batch and gives a record its JSON form. A built document's
 * own id names the cloud document, while the entity's id goes only into the key.
 */
#include "ipc/push.h"

namespace tv {

std::string push_key(std::string_view entity, std::string_view id, int64_t stamp) {
  std::string key(entity);
  key += ':';
  key += id;
  key += ':';
  key += std::to_string(stamp);
  return key;
}

std::string push_key(std::string_view entity, int64_t id, int64_t stamp) {
  // The id must become text first: passing the integer on would call this same overload without
  // end.
  return push_key(entity, std::to_string(id), stamp);
}

PushDoc merge_push_doc(std::string key, std::string_view collection, std::string doc_id, ipc::ojson data) {
  return PushDoc{.key = std::move(key),
                 .collection = std::string(collection),
                 .doc_id = std::move(doc_id),
                 .op = "merge",
                 .data = std::move(data)};
}

void push_merge_doc(PushBatch& batch, std::string_view entity, int64_t entity_id, int64_t stamp,
                    std::string_view collection, std::optional<BuiltDoc> doc) {
  if (!doc) return;
  batch.docs.push_back(
      merge_push_doc(push_key(entity, entity_id, stamp), collection, std::move(doc->id), std::move(doc->data)));
}

void to_json(ipc::ojson& j, const PushDoc& d) {
  // Starts from a fresh object, so nothing j held before survives, and the keys keep the order of
  // the assignments below.
  j = ipc::ojson::object();
  j["key"] = d.key;
  j["collection"] = d.collection;
  j["docId"] = d.doc_id;
  j["op"] = d.op;
  j["data"] = d.data;
  if (d.history_by) j["historyBy"] = *d.history_by;
}

}  // namespace tv
