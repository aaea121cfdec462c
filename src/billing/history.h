// Bill history: the bill list of the bills screen, one page at a time with
// its count, sum and takings by payment mode, and the summary figures of the
// same bills. Both read one filter (`BillFilter`) turned into one SQL
// condition over `bills b LEFT JOIN customers c`.
//
// Read-only: owns no table. Call with `Db` locked; the statements run one
// after another without a transaction.
#pragma once

#include <cstdint>
#include <string>

#include <sqlite3.h>

#include "base/error.h"
#include "db/sqlite.h"
#include "ipc/args_sales.h"
#include "ipc/result_bill.h"
#include "ipc/result_report.h"

namespace tv {

// The filter's condition over `b` (bills) and `c` (customers), with its
// parameters, numbered ?1..?12 whichever parts are open, bound by
// bind_filter. Only a text query names `c`.
struct BillFilterSql {
  std::string where;
  int64_t from_ms = 0;
  int64_t to_ms = 0;
  std::string query;
  std::string cloud_id;
  int64_t local_id = -1;
  std::string like;
  std::string mode;
  std::string status;
  int64_t min_paise = 0;
  int64_t max_paise = 0;
  bool with_discount = false;
  bool with_return = false;
};
BillFilterSql bill_filter_where(const BillFilter& f);
void bind_filter(Stmt& st, const BillFilterSql& w);

Result<BillPage> list_bills_page(sqlite3* conn, const BillFilter& f);
// The deleted bills made from `from_ms` up to `to_ms` (0: no end), newest
// first, at most 500.
Result<std::vector<DeletedBill>> list_deleted_bills(sqlite3* conn, int64_t from_ms, int64_t to_ms);
// `prev_from`/`prev_to`: a comparison period, used only when
// 0 < prev_from < prev_to.
Result<BillSummary> bills_summary(sqlite3* conn, const BillFilter& f, int64_t prev_from, int64_t prev_to);

}  // namespace tv
