// Season sales: a percentage off everything, a category, a brand, or a brand
// within a category, between two dates. The counter lookups answer every
// item with the running sale applied, when it takes more off than the
// item's own discount.
//
// Owns: `sale_rules` (local to this PC, never uploaded). Call with `Db`
// locked; store_sale_rule opens its own transaction.
#pragma once

#include <cstdint>
#include <vector>

#include <sqlite3.h>

#include "base/error.h"
#include "ipc/args_sales.h"
#include "ipc/result_catalog.h"

namespace tv {

// Checks the rule (name, 0 < pct <= 90, dates), stores it with its
// "sale.save" audit row and answers it as read back.
Result<SaleRule> store_sale_rule(sqlite3* conn, const SaleRule& rule);
// Switched-on sales first, then the latest start first.
Result<std::vector<SaleRule>> list_sale_rules(sqlite3* conn);
Status delete_sale_rule(sqlite3* conn, int64_t id);

// Puts the best running sale on each item it matches and that it takes more
// off than the item's own discount: `discount` = pct, "PERCENTAGE", and
// `sale` = "<name> <pct>%". The catalogue's counter lookups call it.
Status apply_running_sales(sqlite3* conn, std::vector<CatalogItem>& items);

}  // namespace tv
