/*
 * Stores the shop's percentage sales and puts the best running one on catalogue items. Saving
 * checks the rule, writes it with its audit row in one transaction and reads it back after the
 * commit; listing and applying build their rules through the same row reader, so all three share
 * one column list. Applying reads the clock once, loads the rules running at that moment and
 * changes only the items in memory, so stored prices and discounts stay as they are.
 */
#include "billing/season_sales.h"
#include "platform/clock.h"

#include <algorithm>

#include "base/text.h"
#include "catalog/search.h"
#include "db/audit.h"
#include "db/mod.h"
#include "ipc/writer.h"

namespace tv {

namespace {

// The column order is the index order sale_rule_from_row reads by, so a change here needs the same
// change there. The trailing space lets callers append WHERE or ORDER BY directly.
constexpr std::string_view kRuleColumns =
    "SELECT id, name, pct, category, brand, starts_at, ends_at, is_active FROM sale_rules ";

SaleRule sale_rule_from_row(const Stmt& st) {
  return SaleRule{.id = st.col_int(0),
                  .name = st.col_text(1),
                  .pct = st.col_double(2),
                  .category = st.col_text(3),
                  .brand = st.col_text(4),
                  .starts_at = st.col_int(5),
                  .ends_at = st.col_int(6),
                  .is_active = st.col_int(7) != 0};
}

Result<std::vector<SaleRule>> read_rules(Stmt& st) {
  std::vector<SaleRule> out;
  for (;;) {
    TV_TRY(bool row, st.step());
    if (!row) return out;
    out.push_back(sale_rule_from_row(st));
  }
}

// Equal ignoring the case of ASCII letters only; other bytes as they are.
bool same_ascii_ci(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

// An empty category or brand on the rule matches everything, and both must fit when both are set.
// Only the item's side is trimmed here, because store_sale_rule trims the rule's side before
// storing it.
bool rule_fits(const SaleRule& r, const CatalogItem& item) {
  return (r.category.empty() || same_ascii_ci(r.category, trim_white_space(item.category))) &&
         (r.brand.empty() || same_ascii_ci(r.brand, trim_white_space(item.brand)));
}

}  // namespace

Result<SaleRule> store_sale_rule(sqlite3* conn, const SaleRule& rule) {
  const std::string name = join_words(rule.name);
  if (name.empty()) return AppError::invalid("give the sale a name");
  // Written as a negated range so that a NaN, which fails every comparison, is refused as well.
  if (!(rule.pct > 0 && rule.pct <= 90)) return AppError::invalid("sale must be between 1 and 90% off");
  if (rule.ends_at < rule.starts_at) return AppError::invalid("the sale ends before it starts");
  const int64_t now = platform::now_ms();

  TV_TRY(Tx tx, Tx::begin(conn));
  // Both statements number their first eight parameters alike, so one chain of binds serves the
  // insert and the update; only the update has ?9, the id.
  TV_TRY(Stmt st, Stmt::prepare(tx, rule.id ? "UPDATE sale_rules SET name = ?1, pct = ?2, category = ?3, brand = ?4, "
                                              "starts_at = ?5, ends_at = ?6, is_active = ?7, updated_at = ?8 "
                                              "WHERE id = ?9"
                                            : "INSERT INTO sale_rules (name, pct, category, brand, starts_at, "
                                              "ends_at, is_active, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)"));
  st.bind(1, name)
      .bind(2, rule.pct)
      .bind(3, std::string(trim_white_space(rule.category)))
      .bind(4, std::string(trim_white_space(rule.brand)))
      .bind(5, rule.starts_at)
      .bind(6, rule.ends_at)
      .bind(7, int64_t{rule.is_active})
      .bind(8, now);
  if (rule.id) st.bind(9, *rule.id);
  TV_CHECK(st.exec());
  // A save of a sale that is gone must not leave an audit row behind.
  if (rule.id && sqlite3_changes(tx) == 0) return AppError::db("query returned no rows");
  // The new row's id is taken before audit_write, because a later insert on the same connection
  // would replace it.
  const int64_t id = rule.id ? *rule.id : sqlite3_last_insert_rowid(tx);
  const ipc::ojson detail{{"active", rule.is_active}, {"name", name}, {"pct", rule.pct}};
  TV_CHECK(audit_write(tx, AuditRow{.action = "sale.save", .entity = "sale_rule", .entity_id = id,
                                    .detail_json = ipc::write_compact(detail)}));
  TV_CHECK(tx.commit());

  TV_TRY(Stmt back, Stmt::prepare(conn, std::string(kRuleColumns) + "WHERE id = ?1"));
  back.bind(1, id);
  TV_TRY(auto rows, read_rules(back));
  if (rows.empty()) return AppError::db("query returned no rows");
  return rows.front();
}

Result<std::vector<SaleRule>> list_sale_rules(sqlite3* conn) {
  TV_TRY(Stmt st, Stmt::prepare(conn, std::string(kRuleColumns) + "ORDER BY is_active DESC, starts_at DESC"));
  return read_rules(st);
}

// An id that names no rule deletes nothing and still succeeds.
Status delete_sale_rule(sqlite3* conn, int64_t id) {
  TV_TRY(Stmt st, Stmt::prepare(conn, "DELETE FROM sale_rules WHERE id = ?1"));
  return st.bind(1, id).exec();
}

Status apply_running_sales(sqlite3* conn, std::vector<CatalogItem>& items) {
  if (items.empty()) return {};
  const int64_t now = platform::now_ms();
  // Both ends are inclusive: a rule still runs in the very millisecond of its ends_at. The order
  // by id also settles ties below.
  TV_TRY(Stmt st, Stmt::prepare(conn, std::string(kRuleColumns) +
                                          "WHERE is_active = 1 AND starts_at <= ?1 AND ends_at >= ?1 ORDER BY id"));
  st.bind(1, now);
  TV_TRY(std::vector<SaleRule> running, read_rules(st));
  if (running.empty()) return {};
  for (auto& item : items) {
    const SaleRule* best = nullptr;
    // With `>=`, the later of two equal rules wins: rules 3 and 7, both at 10%, give rule 7.
    for (const auto& r : running)
      if (rule_fits(r, item) && (!best || r.pct >= best->pct)) best = &r;
    if (!best) continue;
    const double p = static_cast<double>(item.price_paise);
    // A discount that isn't a percentage is an amount in the price's unit, capped at the price. At
    // a price of 20000, an own discount of 1500 loses to a 10% sale, which takes off 2000; an own
    // 10% also takes off 2000, and the tie leaves the item unchanged.
    const double own = item.discount_type == "PERCENTAGE" ? p * item.discount / 100 : std::min(item.discount, p);
    const double off = p * best->pct / 100;
    if (off > own) {
      item.discount = best->pct;
      item.discount_type = "PERCENTAGE";
      item.sale = best->name + " " + plain_decimal(best->pct) + "%";
    }
  }
  return {};
}

}  // namespace tv
