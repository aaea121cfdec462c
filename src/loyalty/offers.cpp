/*
 * Stores and lists the bonus offers in `loyalty_offers`. save_offer checks the whole offer before
 * it prepares one insert or update, so a refused offer changes nothing; load_offers returns what
 * was stored without checking it again.
 */
#include "loyalty/offers.h"

#include <cmath>

#include "base/text.h"
#include "db/sqlite.h"
#include "platform/clock.h"

namespace tv {

namespace {

// A bonus must be a whole number, so 50 passes and 50.5 does not; a multiplier may be fractional.
// An unknown kind fits no value, which is how save_offer refuses it.
bool value_fits(const Offer& o) {
  if (o.kind == "bonus") return std::floor(o.value) == o.value && o.value >= 1 && o.value <= 100000;
  if (o.kind == "multiplier") return o.value >= 1.1 && o.value <= 10;
  return false;
}

}  // namespace

Result<std::vector<Offer>> load_offers(sqlite3* conn) {
  // `active <> 0` turns the flag into 0 or 1, so the order within the switched-on offers depends
  // on the id alone.
  TV_TRY(Stmt st, Stmt::prepare(conn,
                                "SELECT id, name, kind, value, min_bill_paise, days, starts_at, ends_at, min_tier_id, "
                                "active FROM loyalty_offers ORDER BY active <> 0 DESC, id DESC"));
  std::vector<Offer> out;
  for (;;) {
    TV_TRY(bool row, st.step());
    if (!row) return out;
    out.push_back(Offer{.id = st.col_int(0),
                        .name = st.col_text(1),
                        .kind = st.col_text(2),
                        .value = st.col_double(3),
                        .min_bill_paise = st.col_int(4),
                        .days = st.col_int(5),
                        .starts_at = st.col_int(6),
                        .ends_at = st.col_int(7),
                        .min_tier_id = st.col_int(8),
                        .active = st.col_int(9) != 0});
  }
}

Status save_offer(sqlite3* conn, const Offer& o) {
  // The name is tidied before it is measured, and the tidied form is what gets stored.
  const std::string name = join_words(o.name);
  if (name.empty() || char_count(name) > 60) return AppError::invalid("give the offer a name");
  if (!value_fits(o)) return AppError::invalid("points × 1.1 to 10, or 1 to 100000 extra points");
  // The order of the dates matters only when ends_at is above 0; an end equal to the start is
  // accepted.
  if (o.min_bill_paise < 0 || o.days < 0 || o.days > 127 || (o.ends_at > 0 && o.ends_at < o.starts_at))
    return AppError::invalid("check the offer's dates and amounts");
  // Both statements number their shared values ?2 to ?10, so one chain of binds serves either. ?1
  // is used only by the update and ?11 only by the insert, so an edit keeps created_at.
  TV_TRY(Stmt st, Stmt::prepare(conn, o.id > 0 ? "UPDATE loyalty_offers SET name = ?2, kind = ?3, value = ?4, "
                                                 "min_bill_paise = ?5, days = ?6, starts_at = ?7, ends_at = ?8, "
                                                 "min_tier_id = ?9, active = ?10 WHERE id = ?1"
                                               : "INSERT INTO loyalty_offers (name, kind, value, min_bill_paise, days, "
                                                 "starts_at, ends_at, min_tier_id, active, created_at) VALUES (?2, ?3, "
                                                 "?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)"));
  if (o.id > 0) st.bind(1, o.id);
  else st.bind(11, platform::now_ms());
  return st.bind(2, name).bind(3, o.kind).bind(4, o.value).bind(5, o.min_bill_paise).bind(6, o.days)
      .bind(7, o.starts_at).bind(8, o.ends_at).bind(9, o.min_tier_id).bind(10, o.active).exec();
}

Status delete_offer(sqlite3* conn, int64_t id) {
  TV_TRY(Stmt st, Stmt::prepare(conn, "DELETE FROM loyalty_offers WHERE id = ?1"));
  return st.bind(1, id).exec();
}

}  // namespace tv
