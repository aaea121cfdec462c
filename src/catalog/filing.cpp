// Filing single items under styles from their variant text.
#include <array>

#include <nlohmann/json.hpp>

#include "base/text.h"
#include "platform/clock.h"
#include "catalog/products.h"
#include "catalog/styles.h"
#include "db/mod.h"
#include "shop/business.h"

namespace tv {

namespace {

// In lower case, because split_variant compares them with the lowered variant. The whole text must
// equal an entry, so "Navy" is a colour but "Navy Stripe" is taken as a size.
constexpr std::array<std::string_view, 23> kColourWords = {
    "red",   "tan",   "blue",  "navy",  "grey",  "gray",   "pink",   "teal",   "gold",   "black", "white", "green",
    "beige", "brown", "olive", "cream", "multi", "yellow", "maroon", "purple", "orange", "silver", "sky blue"};

// Either part may be empty, which means the variant text did not give it.
struct SizeColour {
  std::string size, color;
};

// Text around the first slash is size and colour: "8 / Black" gives "8" and "Black". Without a
// slash, a known colour word gives a colour alone, and anything else, such as "500 g", is a size.
// The original letter case is kept.
SizeColour split_variant(std::string_view variant) {
  const std::string_view v = trim_white_space(variant);
  if (const size_t slash = v.find('/'); slash != std::string_view::npos)
    return {std::string(trim_white_space(v.substr(0, slash))), std::string(trim_white_space(v.substr(slash + 1)))};
  const std::string lower = to_lower(v);
  for (auto word : kColourWords)
    if (lower == word) return {"", std::string(v)};
  return {std::string(v), ""};
}

}  // namespace

// Adds the value to a JSON list of texts unless it is there already, ignoring ASCII case: adding
// "m" to ["M"] changes nothing, adding "L" gives ["M","L"]. An empty value adds nothing but still
// returns the list in its checked form.
std::string add_to_option_list(std::string_view list_json, std::string_view value) {
  auto list = nlohmann::json::parse(list_json, nullptr, false);
  // Parsing is set not to throw, so broken JSON arrives here as a value that is no array. That, or
  // an array with a non-text element, starts over as an empty list, which also makes the
  // get<std::string> below valid for each element.
  bool texts = list.is_array();
  for (const auto& e : list) texts = texts && e.is_string();
  if (!texts) list = nlohmann::json::array();
  if (!value.empty()) {
    const std::string folded = ascii_upper(value);
    bool there = false;
    for (const auto& e : list) there = there || ascii_upper(e.get<std::string>()) == folded;
    if (!there) list.push_back(std::string(value));
  }
  try {
    return list.dump();
  } catch (const nlohmann::json::exception&) {  // text that is not UTF-8
    return "[]";
  }
}

// Finds or creates the style whose name matches the item's, adds the item's size and colour to the
// style's lists, then links the item to it. It does nothing, and reports success, when the
// variants module is off, the item is deleted or unknown, it already has a style, or its variant
// text is empty.
Status file_item_under_style(Tx& tx, int64_t item_id) {
  TV_TRY(bool variants, has_variants_module(tx));
  if (!variants) return {};
  TV_TRY(Stmt item, Stmt::prepare(tx,
                                  "SELECT style_id, name, variant, category, price_paise, mrp_paise, "
                                  "purchase_price_paise, gst_rate FROM items WHERE id = ?1 AND is_deleted = 0"));
  item.bind(1, item_id);
  TV_TRY(bool found, item.step());
  if (!found || !item.col_null(0)) return {};
  const SizeColour sc = split_variant(item.col_text(2));
  // Besides an empty variant, this catches one that is just a slash, which leaves both parts
  // empty.
  if (sc.size.empty() && sc.color.empty()) return {};
  const std::string name = collapse_ws(item.col_text(1));
  const std::string lower = to_lower(name);

  std::optional<int64_t> style_id;
  // Names are compared in code because a style's item name is put together from its name and
  // design number by style_item_name. The order by id makes the oldest id win when several styles
  // fit.
  TV_TRY(Stmt styles, Stmt::prepare(tx, "SELECT id, name, design_no FROM styles WHERE is_deleted = 0 ORDER BY id"));
  for (;;) {
    TV_TRY(bool row, styles.step());
    if (!row) break;
    if (to_lower(style_item_name(styles.col_text(1), styles.col_text(2))) == lower) {
      style_id = styles.col_int(0);
      break;
    }
  }
  // The first item of a new style lends it its category, prices and GST rate. The design number
  // stays empty.
  if (!style_id) {
    TV_TRY(Stmt ins, Stmt::prepare(tx,
                                   "INSERT INTO styles (name, design_no, category, price_paise, mrp_paise, "
                                   "purchase_price_paise, gst_rate, is_synced, updated_at) "
                                   "VALUES (?1, '', ?2, ?3, ?4, ?5, ?6, 1, ?7)"));
    ins.bind(1, name).bind(2, item.col_text(3)).bind(3, item.col_int(4)).bind(4, item.col_int(5));
    ins.bind(5, item.col_int(6)).bind(6, item.col_double(7)).bind(7, platform::now_ms());
    TV_CHECK(ins.exec());
    style_id = sqlite3_last_insert_rowid(tx);
  }
  // Read back from the table even for a style just inserted, so new and existing styles take the
  // same path from here.
  TV_TRY(Stmt lists, Stmt::prepare(tx, "SELECT sizes_json, colors_json FROM styles WHERE id = ?1"));
  lists.bind(1, *style_id);
  TV_TRY(bool has_lists, lists.step());
  const std::string sizes = add_to_option_list(has_lists ? lists.col_text(0) : "[]", sc.size);
  const std::string colors = add_to_option_list(has_lists ? lists.col_text(1) : "[]", sc.color);
  TV_TRY(Stmt up_style, Stmt::prepare(tx, "UPDATE styles SET sizes_json = ?1, colors_json = ?2 WHERE id = ?3"));
  TV_CHECK(up_style.bind(1, sizes).bind(2, colors).bind(3, *style_id).exec());
  // Leaves is_synced and updated_at alone and queues no upload; that is up to the caller, as the
  // import's finish_item does.
  TV_TRY(Stmt up_item, Stmt::prepare(tx, "UPDATE items SET size = ?1, color = ?2, style_id = ?3 WHERE id = ?4"));
  return up_item.bind(1, sc.size).bind(2, sc.color).bind(3, *style_id).bind(4, item_id).exec();
}

Status style_for_cloud_item(Tx& tx, std::string_view cloud_id) {
  TV_TRY(Stmt st, Stmt::prepare(tx, "SELECT id FROM items WHERE cloud_id = ?1"));
  st.bind(1, cloud_id);
  TV_TRY(bool row, st.step());
  if (!row) return {};
  // The query above does not filter deleted items; file_item_under_style makes that test itself.
  return file_item_under_style(tx, st.col_int(0));
}

}  // namespace tv
