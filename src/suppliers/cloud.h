// The cloud appliers: supplier, purchase bill and supplier payment documents
// of the shop's cloud copy written into the local tables. A document never
// moves stock or writes an outbox or audit row, and never overwrites a row
// with an unsent change of this PC (a bill keeps its lines too).
//
// Call with `Db` locked; each bill document is one transaction of its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "base/error.h"
#include "ipc/args_cloud.h"

namespace tv {

// Each document is read through the cloud download's field readers
// (ipc/cloud_read.h); its id is the row's `cloud_id`.

struct CloudApplied {
  int64_t applied = 0;
  int64_t skipped = 0;
};

Result<CloudApplied> apply_cloud_supplier(sqlite3* conn, const std::vector<CloudDoc>& docs);
Result<CloudApplied> apply_cloud_purchase(sqlite3* conn, const std::vector<CloudDoc>& docs);
Result<CloudApplied> apply_cloud_supplier_payment(sqlite3* conn, const std::vector<CloudDoc>& docs);

}  // namespace tv
