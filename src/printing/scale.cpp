#include "printing/scale.h"

#include <algorithm>
#include <cmath>
#include <string>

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
  const double v = std::stoi(std::string(code.substr(7, 5)));
  double qty = 0;
  if (s.mode == "price") {
    if (price <= 0) return std::optional<ScaleHit>{};
    qty = std::round(v / static_cast<double>(price) * 1000) / 1000;
  } else {
    qty = std::round(v / 1000 * 1000) / 1000;
  }
  return std::optional<ScaleHit>{ScaleHit{id, qty}};
}

}  // namespace tv
