#include "printing/scale.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/money.h"
#include "db/mod.h"
#include "db/sqlite.h"
#include "printing/labels.h"

namespace tv {

Result<ScaleSettings> scale_settings_get(sqlite3* conn) {
  ScaleSettings s;
  TV_TRY(auto enabled, setting_get(conn, "scale.enabled"));
  s.enabled = enabled && *enabled == "1";
  TV_TRY(auto mode, setting_get(conn, "scale.mode"));
  s.mode = mode.value_or("weight");
  return s;
}

Result<ScaleSettings> scale_settings_save(sqlite3* conn, const ScaleSettings& s) {
  if (s.mode != "price" && s.mode != "weight") return AppError::invalid("unknown scale setting");
  TV_CHECK(setting_set(conn, "scale.enabled", s.enabled ? "1" : "0"));
  TV_CHECK(setting_set(conn, "scale.mode", s.mode));
  return scale_settings_get(conn);
}

double weight_for_price(int64_t label_paise, int64_t price_paise) {
  // A label of nothing weighs nothing, not the least weight there is.
  if (label_paise <= 0 || price_paise <= 0) return 0;
  // Grams are too coarse: 116 g at 86.50 is 10.03, not the 10.00 printed.
  // A billionth of the unit moves the charge by under a paisa up to
  // ₹1 crore a unit, so the nearest billionth charges the label's price.
  const int64_t guess = (label_paise * 1'000'000'000 + price_paise / 2) / price_paise;
  for (const int64_t q : {guess, guess + 1, guess - 1})
    if (q > 0 && price_times_qty(price_paise, static_cast<double>(q) / 1e9) == label_paise)
      return static_cast<double>(q) / 1e9;
  return static_cast<double>(guess) / 1e9;
}

Result<std::optional<ScaleHit>> scale_barcode_lookup(sqlite3* conn, std::string_view code) {
  TV_TRY(ScaleSettings s, scale_settings_get(conn));
  if (!s.enabled) return std::optional<ScaleHit>{};
  if (!is_ean13(code) || code[0] != '2' || code[1] == '0') return std::optional<ScaleHit>{};
  const std::string item_code(code.substr(2, 5));
  std::string short_code = item_code.substr(std::min(item_code.find_first_not_of('0'), item_code.size()));
  // All zeros would match every item without a SKU or barcode (both default
  // to the empty text), so that code is looked up only as written.
  if (short_code.empty()) short_code = item_code;
  TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT id, price_paise FROM items WHERE is_deleted = 0 AND "
                                      "(sku IN (?1, ?2) OR barcode IN (?1, ?2)) ORDER BY id LIMIT 1"));
  st.bind(1, item_code).bind(2, short_code);
  TV_TRY(bool found, st.step());
  if (!found) return std::optional<ScaleHit>{};
  const int64_t id = st.col_int(0);
  const int64_t price = st.col_int(1);
  const int64_t v = std::stoi(std::string(code.substr(7, 5)));
  if (s.mode != "price") return std::optional<ScaleHit>{ScaleHit{id, static_cast<double>(v) / 1000}};
  if (price <= 0) return std::optional<ScaleHit>{};
  return std::optional<ScaleHit>{ScaleHit{id, weight_for_price(v, price)}};
}

}  // namespace tv
