// The upload's records: one cloud document to write (`PushDoc`), the batch
// `push_prepare` answers (`PushBatch`), and who uploads (`UploadIdentity`).
// Every subsystem that builds cloud documents includes them from here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ipc/record.h"
#include "ipc/ts_type.h"

namespace tv {

// One cloud document. `key` is "entity:id:stamp"; the front end hands it
// back to `push_done` or `push_failed`. `history_by` is set on sale bills
// only (op "bill") and is left out of the JSON everywhere else.
struct PushDoc {
  std::string key;
  std::string collection;
  std::string doc_id;
  std::string op;  // "merge", "bill", "delete_txn" or "delete_mark"
  ipc::ojson data = ipc::ojson::object();
  std::optional<std::string> history_by;
};

struct PushBatch {
  std::vector<PushDoc> docs;
  uint64_t held = 0;
  std::string waiting;  // "" or "not_logged_in", "first_download", "no_install_id"
};

struct UploadIdentity {
  std::string device_code;  // valid: one capital letter and 1 to 6 digits
  std::string install_id;   // never empty
  std::string uid;
};

// What a document builder answers: the document's id and its fields.
struct BuiltDoc {
  std::string id;
  ipc::ojson data;
};

// "entity:id:stamp".
std::string push_key(std::string_view entity, std::string_view id, int64_t stamp);
std::string push_key(std::string_view entity, int64_t id, int64_t stamp);

// A merge of `data` into collection/doc_id, without historyBy.
PushDoc merge_push_doc(std::string key, std::string_view collection, std::string doc_id, ipc::ojson data);

// Appends `doc` as a merge under the key entity:id:stamp; nothing adds nothing.
void push_merge_doc(PushBatch& batch, std::string_view entity, int64_t entity_id, int64_t stamp,
                    std::string_view collection, std::optional<BuiltDoc> doc);

void to_json(ipc::ojson& j, const PushDoc& d);

}  // namespace tv

namespace tv::ipc {

template <>
struct TsType<PushDoc> {
  static constexpr std::string_view text =
      "{ key: string; collection: string; docId: string; op: string; data: Record<string, unknown>; "
      "historyBy?: string }";
};

template <>
struct Record<PushBatch> {
  static constexpr std::string_view name = "PushBatch";
  static constexpr auto fields =
      std::tuple{req("docs", &PushBatch::docs), req("held", &PushBatch::held), req("waiting", &PushBatch::waiting)};
};

template <>
struct Record<UploadIdentity> {
  static constexpr std::string_view name = "UploadIdentity";
  static constexpr auto fields =
      std::tuple{req("deviceCode", &UploadIdentity::device_code), req("installId", &UploadIdentity::install_id),
                 req("uid", &UploadIdentity::uid)};
};

}  // namespace tv::ipc
