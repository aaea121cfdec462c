// The shop's salesmen: who sold a bill, and their commission report.
//
// Owns: `salesmen`. Functions taking a `sqlite3*` run with `Db` locked;
// billing calls the name readers inside its bill transaction.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "base/error.h"
#include "ipc/args_shop.h"
#include "ipc/result_report.h"

namespace tv {

// Checks and writes the salesman (a new one without an id); the stored row.
// Invalid for a bad code, name or commission, conflict for a code another
// active salesman has, not found for an id without a row.
Result<Salesman> store_salesman(sqlite3* conn, const Salesman& s);

// The active salesmen (and the inactive ones when asked, after them) by code.
Result<std::vector<Salesman>> salesman_rows(sqlite3* conn, bool include_inactive);

// Each salesman's bills, sales before tax and commission in the period, the
// best seller first.
Result<std::vector<SalesmanReportRow>> salesman_report_rows(sqlite3* conn, int64_t from_ms, int64_t to_ms);

// The name of the active salesman with the id, or invalid "salesman not found".
Result<std::string> active_salesman_name(sqlite3* conn, int64_t id);
// The name of the salesman with the id, active or not; "" for no id or no row.
Result<std::string> salesman_name(sqlite3* conn, std::optional<int64_t> id);

}  // namespace tv
