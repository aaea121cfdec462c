// The records that a pulled loyalty document names, for the download's
// question of which of them this PC lacks (cloud's `pull_missing`). Reads
// only the document: no database.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "db/outbox.h"
#include "ipc/read.h"

namespace tv {

struct LoyaltyDocRef {
  std::string_view collection;  // the cloud collection the named record lives in
  CloudTable table;             // where this PC keeps it
  std::string cloud_id;
  bool operator==(const LoyaltyDocRef&) const = default;
};

// The references of one document of `kind` in a fixed order (the customer,
// then a coupon use's coupon), each read with `json_str`; empty ones are
// left out. None for "loyalty_config", "loyalty_deleted" and other kinds.
std::vector<LoyaltyDocRef> loyalty_doc_refs(std::string_view kind, const ipc::json& data);

}  // namespace tv
