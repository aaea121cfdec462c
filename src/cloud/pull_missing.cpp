// The records a page of pulled documents names, and which of them this PC
// lacks, so the front end can fetch those first.
#include <set>

#include "cloud/pull.h"
#include "db/outbox.h"
#include "ipc/cloud_read.h"
#include "loyalty/doc_refs.h"

namespace tv {

namespace {

struct RefField {
  std::string_view kind;
  std::string_view field;
  bool in_lines;  // read from each element of the document's `lines`
  std::string_view collection;
  CloudTable table;
};

constexpr RefField kRefFields[] = {
    {"bills", "customerCloudId", false, "customers", CloudTable::Customers},
    {"bills", "productCloudId", true, "items", CloudTable::Items},
    {"purchases", "supplierCloudId", false, "suppliers", CloudTable::Suppliers},
    {"purchases", "itemCloudId", true, "items", CloudTable::Items},
    {"supplier_payments", "supplierCloudId", false, "suppliers", CloudTable::Suppliers},
    {"supplier_payments", "purchaseCloudId", false, "purchases", CloudTable::Purchases},
    {"transactions", "customerCloudId", false, "customers", CloudTable::Customers},
    {"stock_events", "itemCloudId", false, "items", CloudTable::Items},
    {"bill_returns", "returnOfCloudId", false, "bills", CloudTable::Bills},
    {"bill_returns", "customerCloudId", false, "customers", CloudTable::Customers},
    // A return lives in its own collection and in this PC's bills.
    {"credit_notes", "returnBillCloudId", false, "bill_returns", CloudTable::Bills},
};

struct Wanted {
  std::string_view collection;
  CloudTable table;
  std::string cloud_id;
};

void add_refs(std::string_view kind, const ipc::json& data, std::vector<Wanted>& out) {
  if (kind.starts_with("loyalty_")) {
    for (LoyaltyDocRef& r : loyalty_doc_refs(kind, data)) out.push_back({r.collection, r.table, std::move(r.cloud_id)});
    return;
  }
  for (const RefField& f : kRefFields) {
    if (f.kind != kind) continue;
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

Result<std::vector<std::pair<std::string, std::string>>> missing_references(sqlite3* conn, std::string_view kind,
                                                                           const std::vector<CloudDoc>& docs) {
  std::vector<Wanted> wanted;
  for (const CloudDoc& doc : docs) add_refs(kind, doc.data, wanted);
  std::vector<std::pair<std::string, std::string>> out;
  std::set<std::pair<std::string_view, std::string_view>> looked_up;
  for (const Wanted& w : wanted) {
    if (!looked_up.emplace(w.collection, w.cloud_id).second) continue;
    TV_TRY(std::optional<int64_t> here, local_id_by_cloud_id(conn, w.table, w.cloud_id));
    if (!here) out.emplace_back(std::string(w.collection), w.cloud_id);
  }
  return out;
}

}  // namespace tv
