/*
 * Registers an aggregate that SQLite also runs over window frames. Rows entering and rows leaving
 * share one routine and one state per group, told apart by a sign, and one function gives both the
 * running and the final answer, since reading changes nothing.
 */
#include "db/sql_sum.h"

#include <cstdint>

#include "db/sqlite.h"

namespace tv {

namespace {

// SQLite hands this over as zeroed memory and no constructor runs, so all zeros must stay a valid
// start.
struct SumState {
  __int128 ints = 0;
  double reals = 0;
  int64_t count = 0;
  bool approx = false;
};

SumState* sum_state(sqlite3_context* ctx) {
  return static_cast<SumState*>(sqlite3_aggregate_context(ctx, sizeof(SumState)));
}

// The value's sign: 1 to add it, -1 to take it out of a window.
void sum_move(sqlite3_context* ctx, sqlite3_value* v, int sign) {
  SumState* s = sum_state(ctx);
  if (!s) return sqlite3_result_error_nomem(ctx);
  const int type = sqlite3_value_numeric_type(v);
  if (type == SQLITE_NULL) return;
  s->count += sign;
  if (type == SQLITE_INTEGER) {
    const int64_t i = sqlite3_value_int64(v);
    s->ints += sign * static_cast<__int128>(i);
    // Integers go in here too, so a real arriving later finds the whole sum: 2, 3, then 0.5
    // answers 5.5.
    s->reals += sign * static_cast<double>(i);
  } else {
    // Stays set after the real leaves the window.
    s->approx = true;
    s->reals += sign * sqlite3_value_double(v);
  }
}

void sum_step(sqlite3_context* ctx, int, sqlite3_value** argv) { sum_move(ctx, argv[0], 1); }
void sum_inverse(sqlite3_context* ctx, int, sqlite3_value** argv) { sum_move(ctx, argv[0], -1); }

void sum_value(sqlite3_context* ctx) {
  // Size 0 allocates nothing: null means no row was stepped.
  const SumState* s = static_cast<SumState*>(sqlite3_aggregate_context(ctx, 0));
  if (!s || s->count == 0) return sqlite3_result_null(ctx);
  if (s->approx) return sqlite3_result_double(ctx, s->reals);
  constexpr __int128 kMax = INT64_MAX, kMin = INT64_MIN;
  sqlite3_result_int64(ctx, static_cast<int64_t>(s->ints > kMax ? kMax : s->ints < kMin ? kMin : s->ints));
}

}  // namespace

Status install_sum(sqlite3* conn) {
  const int rc = sqlite3_create_window_function(conn, "sum", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                                                nullptr, sum_step, sum_value, sum_value, sum_inverse, nullptr);
  if (rc != SQLITE_OK) return sqlite_error(conn);
  return {};
}

}  // namespace tv
