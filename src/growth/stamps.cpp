/*
 * Turns a customer's bill count into a place on the current stamp card, reading the card's terms
 * first and then counting the bills that meet them.
 */
#include "growth/stamps.h"

#include "db/sqlite.h"

namespace tv {

Result<std::optional<std::pair<int64_t, int64_t>>> stamp_card_progress(sqlite3* conn, int64_t customer_id) {
  TV_TRY(Stmt card, Stmt::prepare(conn,
                                  "SELECT days, started_at, min_bill_paise FROM automations "
                                  "WHERE kind = 'stamps' AND enabled != 0"));
  TV_TRY(bool on, card.step());
  if (!on) return std::optional<std::pair<int64_t, int64_t>>{};
  // Anything below 2 becomes 1, which keeps the modulo off zero. With need 5, 7 visits give [2, 5]
  // and 5 visits give [0, 5].
  const int64_t need = card.col_int(0) >= 2 ? card.col_int(0) : 1;
  TV_TRY(Stmt st, Stmt::prepare(conn,
                                "SELECT COUNT(*) FROM bills WHERE customer_id = ?1 AND is_deleted = 0 AND kind = 'sale' "
                                "AND timestamp >= ?2 AND total_paise >= ?3"));
  TV_TRY(bool row, st.bind(1, customer_id).bind(2, card.col_int(1)).bind(3, card.col_int(2)).step());
  const int64_t visits = row ? st.col_int(0) : 0;
  return std::optional{std::pair{visits % need, need}};
}

}  // namespace tv
