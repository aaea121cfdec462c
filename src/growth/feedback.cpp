#include "growth/feedback.h"

#include "db/sqlite.h"

namespace tv {

Result<int64_t> feedback_unhappy_count(sqlite3* conn, int64_t now) {
  constexpr int64_t k30DaysMs = 2'592'000'000;
  TV_TRY(Stmt st, Stmt::prepare(conn,
                                "SELECT COUNT(*) FROM feedback WHERE rating BETWEEN 1 AND 3 AND handled = 0 "
                                "AND answered_at >= ?1"));
  TV_TRY(bool row, st.bind(1, now - k30DaysMs).step());
  return row ? st.col_int(0) : 0;
}

}  // namespace tv
