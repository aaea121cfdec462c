// Weighing-scale labels: the two `scale.` settings and the lookup that turns
// a scanned scale label into an item and a quantity.
//
// Owns: the settings rows `scale.enabled` and `scale.mode`. Reads `items`.
// A scale label is 13 digits: "2", a digit 1 to 9, a five-digit item code,
// a five-digit value (grams, or paise in price mode) and the EAN-13 check
// digit. Call all of these with `Db` locked; the catalog's barcode lookup
// calls scale_barcode_lookup when no item has the scanned code.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include <sqlite3.h>

#include "base/error.h"
#include "catalog/search.h"
#include "ipc/args_shop.h"

namespace tv {

Result<ScaleSettings> scale_settings_get(sqlite3* conn);
// "unknown scale setting" unless the mode is "price" or "weight".
Result<ScaleSettings> scale_settings_save(sqlite3* conn, const ScaleSettings& s);

// The weight a price label stands for: in billionths of the unit, so that
// weight × price (base/money.h) is the printed price; 0 for a label of 0.
double weight_for_price(int64_t label_paise, int64_t price_paise);

// The item and its quantity (a weight label's grams; a price label's weight
// by weight_for_price), as the catalogue's counter lookups take it. None when scale labels are off, the text is not a well-formed scale label,
// no live item has its code as SKU or barcode (with or without leading
// zeros; the code 00000 only as written), or, in price mode, the item has no
// price.
Result<std::optional<ScaleHit>> scale_barcode_lookup(sqlite3* conn, std::string_view code);

}  // namespace tv
