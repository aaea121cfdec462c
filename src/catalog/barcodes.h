// Store barcodes: 13-digit EAN-13 codes with the prefix "20" that the shop
// makes for items without a printed barcode, and the test whether a barcode
// is taken by a live item.
//
// Writes only `items.barcode` (through assign_missing_barcodes). Call with
// `Db` locked.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <sqlite3.h>

#include "base/error.h"
#include "db/sqlite.h"
#include "platform/random.h"

namespace tv {

// The EAN-13 check digit of twelve ASCII digits.
char ean13_check_digit(std::string_view twelve);

// "this barcode is already used by" text of the live item holding the code
// (its name, and " (variant)" when it has one), leaving out `except`; none
// for an empty code or a free one. The comparison is exact.
Result<std::optional<std::string>> barcode_holder(sqlite3* conn, std::string_view code, int64_t except = 0);

// A code no live item holds, written nowhere; up to 50 tries.
Result<std::string> new_store_barcode(sqlite3* conn, const platform::RandomSource& rnd = platform::system_random());

// Gives each listed live item whose trimmed barcode is empty a new store
// barcode, in list order, with its upload row and one "item.barcodes"
// audit row for the lot, in one transaction of its own. Answers the pairs.
Result<std::vector<std::pair<int64_t, std::string>>> assign_missing_barcodes(
    sqlite3* conn, const std::vector<int64_t>& ids, const platform::RandomSource& rnd = platform::system_random());

}  // namespace tv
