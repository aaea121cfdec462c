// The front end's command contract (web/core/contract.ts), made from the
// command table: every command's name and keys, and for each bound command
// the TypeScript of its arguments and result (ipc/ts_type.h); and the cloud
// collections of the synced records (command/synced.h).
#pragma once

#include <string>
#include <vector>

#include "command/dispatch.h"
#include "base/error.h"

namespace tv {

// One argument as the binder sees it.
struct ArgShape {
  std::string type;  // the read view
  bool optional = false;  // std::optional: may be absent or null
};

// What a bound command's ShapeFn writes.
struct CommandShape {
  std::vector<ArgShape> args;  // in key order
  bool raw = false;            // reads the call itself (Invocation&): bytes and headers
  std::string result;          // the written view; "null" for Status
};

// The contract file's text for `table` and the cloud collections of
// `records`; an error when two C++ types share a record name or a key is
// not a TypeScript name.
class SyncedRecords;
Result<std::string> contract_ts(const CommandTable& table, const SyncedRecords& records);
// Without the cloud collections.
Result<std::string> contract_ts(const CommandTable& table);

// Where the committed file lives in the source tree.
inline constexpr const char* kContractFile = "web/core/contract.ts";

}  // namespace tv
