/*
 * Keeps the stock watermark in the settings and counts the movements above it that still wait for
 * upload. Counting reads the watermark first, so even a status query can write the setting once.
 */
#include "cloud/stock_watermark.h"

#include <string>

#include "db/settings.h"
#include "db/sqlite.h"

namespace tv {

namespace {

constexpr std::string_view kWatermark = "push_stock_after";

Result<std::optional<int64_t>> stored_i64(sqlite3* conn, std::string_view key) {
  TV_TRY(std::optional<std::string> text, setting_get(conn, key));
  if (!text) return std::optional<int64_t>();
  return parse_setting_i64(*text);
}

}  // namespace

Result<int64_t> stock_watermark(sqlite3* conn) {
  TV_TRY(std::optional<int64_t> stored, stored_i64(conn, kWatermark));
  // A stored value wins, so a later change of `restore_at` does not move it.
  if (stored) return *stored;
  TV_TRY(std::optional<int64_t> restore_at, stored_i64(conn, "restore_at"));
  // With movements 1, 2 and 3 stamped 100, 200 and 300 and a restore at 200, the watermark is 2.
  // Without a restore the limit is time 0.
  TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT COALESCE(MAX(id), 0) FROM stock_movements WHERE timestamp <= ?1"));
  st.bind(1, restore_at.value_or(0));
  TV_TRY(bool row, st.step());
  const int64_t w = row ? st.col_int(0) : 0;
  TV_CHECK(setting_set(conn, kWatermark, std::to_string(w)));
  return w;
}

Result<StockEventsPending> stock_events_pending(sqlite3* conn) {
  TV_TRY(int64_t w, stock_watermark(conn));
  TV_TRY(Stmt st, Stmt::prepare(conn, std::string("SELECT count(*), COALESCE(MIN(timestamp), 0) FROM stock_movements "
                                                  "WHERE id > ?1 AND reason NOT IN (") +
                                          kStockEventExcluded + ")"));
  st.bind(1, w);
  TV_TRY(bool row, st.step());
  // An aggregate without GROUP BY gives one row even when nothing matches, with both figures 0.
  if (!row) return StockEventsPending{};
  return StockEventsPending{.count = st.col_int(0), .earliest_ms = st.col_int(1)};
}

}  // namespace tv
