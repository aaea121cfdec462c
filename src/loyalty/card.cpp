/*
 * Gathers one customer's loyalty view in a fixed order. The member card comes first, because
 * building it may expire points and the usable coupons are chosen from it; the history is read
 * after it. One `now` serves both the rewards and the coupons, so they agree on what has ended.
 */
#include "loyalty/card.h"

#include "db/sqlite.h"
#include "loyalty/coupons.h"
#include "loyalty/member.h"
#include "platform/clock.h"

namespace tv {

namespace {

constexpr int kHistoryRows = 100;

// Rows with the same time fall back to the higher id, which keeps the order steady.
Result<std::vector<LoyaltyTxn>> history_of(sqlite3* conn, int64_t customer_id) {
  TV_TRY(Stmt st, Stmt::prepare(conn,
                                "SELECT id, bill_id, points, spend_paise, at, note, reason, by_user FROM loyalty_txns "
                                "WHERE customer_id = ?1 ORDER BY at DESC, id DESC LIMIT ?2"));
  st.bind(1, customer_id).bind(2, kHistoryRows);
  std::vector<LoyaltyTxn> out;
  for (;;) {
    TV_TRY(bool row, st.step());
    if (!row) return out;
    out.push_back(LoyaltyTxn{.id = st.col_int(0),
                             .bill_id = st.col_int_opt(1),
                             .points = st.col_int(2),
                             .spend_paise = st.col_int(3),
                             .at = st.col_int(4),
                             .kind = st.col_text(5),
                             .reason = st.col_text(6),
                             .by_user = st.col_text(7)});
  }
}

}  // namespace

Result<CustomerLoyalty> customer_loyalty(sqlite3* conn, int64_t customer_id) {
  CustomerLoyalty out;
  TV_TRY(out.member, loyalty_member_view(conn, customer_id));
  TV_TRY(auto rewards, coupons_by_filter(conn, "rewards"));
  const int64_t now = platform::now_ms();
  // An `ends_at` of 0 means no end, and a reward ending exactly at `now` is still offered.
  for (auto& r : rewards)
    if (r.active && (r.ends_at == 0 || r.ends_at >= now)) out.rewards.push_back(std::move(r));
  TV_TRY(out.history, history_of(conn, customer_id));
  TV_TRY(out.coupons, usable_coupons(conn, out.member, now));
  return out;
}

}  // namespace tv
