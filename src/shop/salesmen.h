// The shop's salesmen: who sold a bill, and their commission report.
//
// Owns: `salesmen`. Functions taking a `sqlite3*` run with `Db` locked;
// billing calls the name readers inside its bill transaction.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <sqlite3.h>

#include "base/error.h"

namespace tv {

// The name of the active salesman with the id, or invalid "salesman not found".
Result<std::string> active_salesman_name(sqlite3* conn, int64_t id);
// The name of the salesman with the id, active or not; "" for no id or no row.
Result<std::string> salesman_name(sqlite3* conn, std::optional<int64_t> id);

}  // namespace tv
