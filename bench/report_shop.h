// A big shop for the report figures, built once per run by raw inserts:
// 1,000,000 bills over the three years before now (about 900 a day), three
// lines each on 5,000 items, of which a fifth are weighed and a tenth have no
// buying price; every 50th bill returns a line of the bill 25 before it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>

#include "db/mod.h"
#include "pc/vault.h"

namespace tvbench {

struct ReportShop {
  std::shared_ptr<tv::Db> db;  // no counter users: the owner's rights
  int64_t now = 0;             // the end of the bills
  int64_t bills = 0;
};

// Fills an empty, migrated shop with the report shop's items and `n` bills
// ending at `now`, in one transaction.
void fill_report_shop(sqlite3* c, int64_t n, int64_t now);

// A shop folder as the program finds it: its key in the vault, its database
// filled by `fill` and the log folded in.
void make_shop_folder(const std::filesystem::path& dir, const std::function<void(sqlite3*)>& fill);

// Seconds a checkpoint of what is left in the log takes, on a connection of
// its own that folds nothing else in on its close.
double timed_log_fold_s(const std::filesystem::path& db, const tv::DbKey& key);

// Built on first use in a temp folder that lives until the process ends.
// TAVRELON_BENCH_REPORT_BILLS replaces the number of bills.
const ReportShop& report_shop();

}  // namespace tvbench
