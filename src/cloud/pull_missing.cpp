// The records a page of pulled documents names, and which of them this PC
// lacks, so the front end can fetch those first.
#include <set>

#include "cloud/pull.h"
#include "db/outbox.h"
#include "ipc/cloud_read.h"

namespace tv {

namespace {

// Works out which records a page of documents points to but this PC has no row for. add_refs
// collects them from each document, through the record's own named callback if it has one and
// through its refs, read from the document itself or from each element of its lines array.
// missing_references then drops repeats, looks each id up in its table and returns those not
// found, in the order first named.
void add_refs(const SyncedRecord& r, std::string_view kind, const ipc::json& data, std::vector<NamedRecord>& out) {
  if (r.named) r.named(kind, data, out);
  for (const SyncedRef& f : r.refs) {
    auto add = [&](const ipc::json& from) {
      if (std::string id = json_str(from, f.field); !id.empty()) out.push_back({f.collection, f.table, std::move(id)});
    };
    if (!f.in_lines) {
      add(data);
      continue;
    }
    const ipc::json* lines = json_field(data, "lines");
    if (!lines || !lines->is_array()) continue;
    for (const ipc::json& line : *lines) add(line);
  }
}

}  // namespace

Result<std::vector<std::pair<std::string, std::string>>> missing_references(sqlite3* conn,
                                                                           const SyncedRecords& records,
                                                                           std::string_view kind,
                                                                           const std::vector<CloudDoc>& docs) {
  std::vector<NamedRecord> wanted;
  if (const SyncedRecord* r = records.pulled(kind))
    for (const CloudDoc& doc : docs) add_refs(*r, kind, doc.data, wanted);
  std::vector<std::pair<std::string, std::string>> out;
  // The ids held here are views of strings inside wanted, so wanted must not grow or change while
  // this set is in use.
  std::set<std::pair<std::string_view, std::string_view>> looked_up;
  for (const NamedRecord& w : wanted) {
    if (!looked_up.emplace(w.collection, w.cloud_id).second) continue;
    TV_TRY(std::optional<int64_t> here, local_id_by_cloud_id(conn, w.table, w.cloud_id));
    if (!here) out.emplace_back(std::string(w.collection), w.cloud_id);
  }
  return out;
}

}  // namespace tv
