/*
 * Saves a style and keeps one item for each size and colour pair in line with it. store_style
 * cleans and checks the form, writes the style row, walks the grid to update, revive or create
 * items, and then retires the items the grid no longer covers, all in one transaction. The ids
 * collected during the walk decide what may be retired, so that order matters. GridCtx carries the
 * values shared by the cells. Loading and searching read live rows, while stocking in hands each
 * cell to change_stock.
 */
#include "catalog/styles.h"
#include "platform/clock.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "base/text.h"
#include "catalog/products.h"
#include "catalog/stock.h"
#include "db/audit.h"
#include "db/mod.h"
#include "shop/profile.h"

namespace tv {

namespace {

// Repeats in the option lists are found with this, in line with the lower() comparison that looks
// up a cell's item, so two spellings of one size do not compete for the same item.
bool same_ascii_folded(std::string_view a, std::string_view b) { return ascii_upper(a) == ascii_upper(b); }

// Parsing runs with exceptions off, so broken JSON yields a value that is no array and the list
// comes back empty. One entry that is not text voids the whole list: ["S", 5] gives an empty list,
// not ["S"].
std::vector<std::string> read_text_list(std::string_view json_text) {
  std::vector<std::string> out;
  auto v = nlohmann::json::parse(json_text, nullptr, false);
  if (!v.is_array()) return out;
  for (const auto& e : v) {
    if (!e.is_string()) return {};
    out.push_back(e.get<std::string>());
  }
  return out;
}

std::string write_text_list(const std::vector<std::string>& list) { return nlohmann::json(list).dump(); }

// "M" and "Red" give "M / Red"; with one of them empty the other stands alone, and with both empty
// the variant is empty.
std::string cell_variant(const std::string& size, const std::string& color) {
  if (!size.empty() && !color.empty()) return size + " / " + color;
  return size.empty() ? color : size;
}

// The style row's values as stored.
struct CleanStyle {
  std::string name, design_no, brand, category, season, hsn;
  std::vector<std::string> sizes, colors;
  // -1 stands for "no rate given", because 0 is a valid rate. load_style turns a negative stored
  // rate back into an empty optional.
  double gst_rate = -1;
  int64_t purchase_paise = 0;
};

// Takes the cleaned name, since a name of blanks alone is empty only after cleaning. The GST test
// is written as a negated range so that NaN, which fails every comparison, is refused as well.
Status check_style(const StyleForm& f, const std::string& name) {
  if (name.empty()) return AppError::invalid("style name is required");
  // An MRP of 0 means none is set, so the price is not held against it: price 500 with MRP 0
  // passes, while price 500 with MRP 450 is refused.
  if (f.price_paise < 0 || f.mrp_paise < 0 || (f.mrp_paise != 0 && f.price_paise > f.mrp_paise))
    return AppError::invalid(std::string(kPriceOverMrp));
  if (f.purchase_price_paise < 0) return AppError::invalid("price can't be negative");
  // The rate lands on every variant item, so it meets the item's own rule.
  if (f.gst_rate && !(*f.gst_rate >= 0 && *f.gst_rate <= 40))
    return AppError::invalid("GST rate must be between 0 and 40%");
  return {};
}

// Both statements number their first 13 parameters alike, so one set of binds serves insert and
// update; a new column must take the same number in both. Only the update has ?14.
Result<int64_t> write_style_row(Tx& tx, const StyleForm& f, const CleanStyle& c, int64_t now) {
  const char* sql = f.id ? "UPDATE styles SET name = ?1, design_no = ?2, brand = ?3, category = ?4, season = ?5, "
                           "sizes_json = ?6, colors_json = ?7, price_paise = ?8, mrp_paise = ?9, "
                           "purchase_price_paise = ?10, gst_rate = ?11, hsn = ?12, is_synced = 0, updated_at = ?13 "
                           "WHERE id = ?14 AND is_deleted = 0"
                         : "INSERT INTO styles (name, design_no, brand, category, season, sizes_json, colors_json, "
                           "price_paise, mrp_paise, purchase_price_paise, gst_rate, hsn, updated_at) "
                           "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)";
  TV_TRY(Stmt st, Stmt::prepare(tx, sql));
  st.bind(1, c.name).bind(2, c.design_no).bind(3, c.brand).bind(4, c.category).bind(5, c.season);
  st.bind(6, write_text_list(c.sizes)).bind(7, write_text_list(c.colors)).bind(8, f.price_paise);
  st.bind(9, f.mrp_paise).bind(10, c.purchase_paise).bind(11, c.gst_rate).bind(12, c.hsn).bind(13, now);
  if (f.id) st.bind(14, *f.id);
  TV_CHECK(st.exec());
  // Read straight after the insert, before the cell items are inserted on the same connection and
  // change the last row id.
  if (!f.id) return int64_t{sqlite3_last_insert_rowid(tx)};
  // No changed row means the id is unknown or the style is deleted. The error leaves store_style
  // before any item is touched.
  if (sqlite3_changes(tx) == 0) return AppError::not_found();
  return *f.id;
}

// Holds references to locals of store_style, so it must not outlive that call. The style row has
// to be written first, because style_id comes from it.
struct GridCtx {
  Tx& tx;
  const StyleForm& f;
  const CleanStyle& c;
  int64_t style_id;
  std::string item_name;
  std::string unit;
  int64_t now;
  const platform::RandomSource& rnd;
};

// Writes the item of one grid cell; answers its id.
Result<int64_t> write_cell_item(GridCtx& g, const std::string& size, const std::string& color) {
  const std::string variant = cell_variant(size, color);
  // Sorting by is_deleted puts a live item ahead of a retired one, and the lowest id settles a
  // tie. Case is ignored, so respelling "red" as "Red" finds the same item and keeps its id and
  // barcode.
  TV_TRY(Stmt find, Stmt::prepare(g.tx,
                                  "SELECT id, is_deleted, barcode FROM items WHERE style_id = ?1 AND "
                                  "lower(size) = lower(?2) AND lower(color) = lower(?3) "
                                  "ORDER BY is_deleted, id LIMIT 1"));
  find.bind(1, g.style_id).bind(2, size).bind(3, color);
  TV_TRY(bool found, find.step());
  if (found) {
    const int64_t id = find.col_int(0);
    std::string barcode = find.col_text(2);
    // A retired item's barcode was free while it was retired; coming back
    // must not give a second live item the same code.
    if (find.col_int(1) != 0 && !barcode.empty()) {
      // The item's own id goes along with the barcode because the search is for another holder.
      // The old code is kept when there is none, so labels already printed with it still fit.
      TV_TRY(auto holder, barcode_holder(g.tx, barcode, id));
      if (holder) {
        TV_TRY(std::string fresh, new_store_barcode(g.tx, g.rnd));
        barcode = std::move(fresh);
      }
    }
    // Stock, stock tracking and the alert level are not in this update, so saving a style never
    // alters a count. The unit changes only if it is one of the two this code assigns: "Pcs" can
    // become "Pair", but a unit such as "Box" stays.
    TV_TRY(Stmt up, Stmt::prepare(g.tx,
                                  "UPDATE items SET name = ?1, variant = ?2, category = ?3, brand = ?4, season = ?5, "
                                  "size = ?6, color = ?7, price_paise = ?8, mrp_paise = ?9, "
                                  "purchase_price_paise = ?10, gst_rate = ?11, hsn = ?12, barcode = ?13, "
                                  "is_deleted = 0, is_synced = 0, updated_at = ?14, "
                                  "unit = CASE WHEN unit IN ('Pcs', 'Pair') THEN ?15 ELSE unit END WHERE id = ?16"));
    up.bind(1, g.item_name).bind(2, variant).bind(3, g.c.category).bind(4, g.c.brand).bind(5, g.c.season);
    up.bind(6, size).bind(7, color).bind(8, g.f.price_paise).bind(9, g.f.mrp_paise).bind(10, g.c.purchase_paise);
    up.bind(11, g.c.gst_rate).bind(12, g.c.hsn).bind(13, barcode).bind(14, g.now).bind(15, g.unit).bind(16, id);
    TV_CHECK(up.exec());
    return id;
  }
  // A new cell starts tracked, with stock 0 and an alert level of 1; its first quantity comes
  // later through change_stock, which logs the movement.
  TV_TRY(std::string barcode, new_store_barcode(g.tx, g.rnd));
  TV_TRY(Stmt ins, Stmt::prepare(g.tx,
                                 "INSERT INTO items (name, variant, category, brand, season, size, color, style_id, "
                                 "barcode, unit, price_paise, mrp_paise, purchase_price_paise, gst_rate, hsn, "
                                 "track_stock, stock, min_stock_alert, updated_at) "
                                 "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, 1, 0, 1, "
                                 "?16)"));
  ins.bind(1, g.item_name).bind(2, variant).bind(3, g.c.category).bind(4, g.c.brand).bind(5, g.c.season);
  ins.bind(6, size).bind(7, color).bind(8, g.style_id).bind(9, barcode).bind(10, g.unit);
  ins.bind(11, g.f.price_paise).bind(12, g.f.mrp_paise).bind(13, g.c.purchase_paise).bind(14, g.c.gst_rate);
  ins.bind(15, g.c.hsn).bind(16, g.now);
  TV_CHECK(ins.exec());
  return int64_t{sqlite3_last_insert_rowid(g.tx)};
}

// Ids are gathered first and updated afterwards, so the rows are not changed while the select is
// still stepping through the same table.
Status retire_dropped_items(Tx& tx, int64_t style_id, const std::vector<int64_t>& kept, int64_t now) {
  TV_TRY(Stmt st, Stmt::prepare(tx, "SELECT id, stock FROM items WHERE style_id = ?1 AND is_deleted = 0"));
  st.bind(1, style_id);
  std::vector<int64_t> retire;
  for (;;) {
    TV_TRY(bool row, st.step());
    if (!row) break;
    const int64_t id = st.col_int(0);
    // The magnitude is compared, so a negative count also keeps an item live. With size XL
    // dropped, an XL item holding 3 or -2 stays and one holding 0 is retired.
    if (std::find(kept.begin(), kept.end(), id) == kept.end() && std::fabs(st.col_double(1)) < kStockEpsilon)
      retire.push_back(id);
  }
  TV_TRY(Stmt up, Stmt::prepare(tx, "UPDATE items SET is_deleted = 1, is_synced = 0, updated_at = ?1 WHERE id = ?2"));
  for (int64_t id : retire) {
    // The statement is reused for each id and must be reset before new values can be bound.
    TV_CHECK(up.reset());
    TV_CHECK(up.bind(1, now).bind(2, id).exec());
  }
  return {};
}

}  // namespace

std::vector<std::string> clean_style_options(const std::vector<std::string>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) {
    // Collapsing comes before the empty and repeat tests, so "M", " m ", "" and "L" become "M" and
    // "L".
    std::string v = collapse_ws(e);
    if (v.empty()) continue;
    bool repeat = false;
    for (const auto& k : out) repeat = repeat || same_ascii_folded(k, v);
    if (repeat) continue;
    out.push_back(std::move(v));
    // The limit counts kept entries, not entries read. With both lists full the grid has 24 x 24 =
    // 576 cells, each of them an item.
    if (out.size() == 24) break;
  }
  return out;
}

std::string style_item_name(std::string_view name, std::string_view design_no) {
  std::string n = collapse_ws(name);
  const std::string_view d = trim_white_space(design_no);
  // "Kurti" with design "D12" becomes "Kurti D12", while "Kurti d12" stays as it is. This is a
  // plain substring test, so design "1" counts as present in "Top 10".
  if (d.empty() || to_lower(n).find(to_lower(d)) != std::string::npos) return n;
  return n + " " + std::string(d);
}

Result<StyleDetail> store_style(sqlite3* conn, const StyleForm& f, const StyleSaveOptions& opt,
                                const platform::RandomSource& rnd) {
  CleanStyle c{.name = collapse_ws(f.name),
               .design_no = std::string(trim_white_space(f.design_no)),
               .brand = std::string(trim_white_space(f.brand)),
               .category = std::string(trim_white_space(f.category)),
               .season = std::string(trim_white_space(f.season)),
               .hsn = std::string(trim_white_space(f.hsn)),
               .sizes = clean_style_options(f.sizes),
               .colors = clean_style_options(f.colors),
               .gst_rate = f.gst_rate.value_or(-1),
               .purchase_paise = f.purchase_price_paise};
  // Runs before the transaction is opened, so a refused form costs no write lock and leaves
  // nothing to undo.
  TV_CHECK(check_style(f, c.name));
  TV_TRY(std::string kind, read_business_kind(conn));
  const int64_t now = platform::now_ms();

  TV_TRY(Tx tx, Tx::begin(conn));
  // Applies to changes only; a new style has no stored price and takes the form's. The value must
  // be replaced before the style row and the grid are written, since both read it from c.
  if (opt.keep_purchase_price && f.id) {
    TV_TRY(Stmt st, Stmt::prepare(tx, "SELECT purchase_price_paise FROM styles WHERE id = ?1 AND is_deleted = 0"));
    st.bind(1, *f.id);
    TV_TRY(bool row, st.step());
    if (!row) return AppError::not_found();
    c.purchase_paise = st.col_int(0);
  }
  TV_TRY(int64_t style_id, write_style_row(tx, f, c, now));

  GridCtx g{.tx = tx,
            .f = f,
            .c = c,
            .style_id = style_id,
            .item_name = style_item_name(c.name, c.design_no),
            .unit = kind == "footwear" ? "Pair" : "Pcs",
            .now = now,
            .rnd = rnd};
  // An empty list becomes one blank entry so that the loops still run: no sizes and three colours
  // give three items, and two empty lists give a single item.
  const std::vector<std::string> sizes = c.sizes.empty() ? std::vector<std::string>{""} : c.sizes;
  const std::vector<std::string> colors = c.colors.empty() ? std::vector<std::string>{""} : c.colors;
  std::vector<int64_t> kept;
  for (const auto& size : sizes) {
    for (const auto& color : colors) {
      TV_TRY(int64_t id, write_cell_item(g, size, color));
      TV_CHECK(queue_item_edit(tx, id));
      // Each id the grid wrote is noted, whether updated, revived or new. An id left out would
      // look dropped to retire_dropped_items and be retired if it held no stock.
      kept.push_back(id);
    }
  }
  // Must follow the whole walk, because a partly filled list would retire cells that are still in
  // the grid.
  TV_CHECK(retire_dropped_items(tx, style_id, kept, now));
  const std::string detail = nlohmann::json{{"cells", kept.size()}, {"name", c.name}}.dump();
  TV_CHECK(audit_write(tx, AuditRow{.action = "style.save", .entity = "style", .entity_id = style_id,
                                    .detail_json = detail}));
  TV_CHECK(tx.commit());
  // Reads the saved rows back, so the answer holds the cleaned texts, the assigned barcodes and
  // also dropped items that stayed live because of their stock.
  return load_style(conn, style_id);
}

Result<StyleDetail> load_style(sqlite3* conn, int64_t style_id) {
  TV_TRY(Stmt st, Stmt::prepare(conn,
                                "SELECT name, design_no, brand, category, season, sizes_json, colors_json, "
                                "price_paise, mrp_paise, purchase_price_paise, gst_rate, hsn "
                                "FROM styles WHERE id = ?1 AND is_deleted = 0"));
  st.bind(1, style_id);
  TV_TRY(bool row, st.step());
  if (!row) return AppError::not_found();
  const double gst = st.col_double(10);
  StyleDetail d{.style = StyleForm{.id = style_id,
                                   .name = st.col_text(0),
                                   .design_no = st.col_text(1),
                                   .brand = st.col_text(2),
                                   .category = st.col_text(3),
                                   .season = st.col_text(4),
                                   .sizes = read_text_list(st.col_text(5)),
                                   .colors = read_text_list(st.col_text(6)),
                                   .price_paise = st.col_int(7),
                                   .mrp_paise = st.col_int(8),
                                   .purchase_price_paise = st.col_int(9),
                                   .gst_rate = gst >= 0 ? std::optional<double>(gst) : std::nullopt,
                                   .hsn = st.col_text(11)}};
  // Lists what is live under the style, not what the size and colour lists span, so an item kept
  // for its stock appears even when its size has left the list.
  TV_TRY(Stmt items, Stmt::prepare(conn,
                                   "SELECT id, size, color, barcode, stock FROM items "
                                   "WHERE style_id = ?1 AND is_deleted = 0 ORDER BY id"));
  items.bind(1, style_id);
  for (;;) {
    TV_TRY(bool more, items.step());
    if (!more) break;
    d.variants.push_back(StyleVariant{.item_id = items.col_int(0),
                                      .size = items.col_text(1),
                                      .color = items.col_text(2),
                                      .barcode = items.col_text(3),
                                      .stock = items.col_double(4)});
  }
  return d;
}

Result<std::vector<StyleRow>> search_styles(sqlite3* conn, std::string_view query) {
  // A blank query lists the most recently changed styles, because instr finds empty text at
  // position 1. In the statement below, SUM over no items is NULL, so COALESCE makes the stock of
  // a style without live items 0.
  const std::string text = strip_like_wildcards(trim_white_space(query));
  // instr in place of LIKE: the text is matched as it stands, never as a
  // pattern. lower() folds ASCII letters only, as LIKE does.
  TV_TRY(Stmt st, Stmt::prepare(conn,
                                "SELECT s.id, s.name, s.design_no, s.brand, s.category, s.price_paise, s.mrp_paise, "
                                "(SELECT count(*) FROM items i WHERE i.style_id = s.id AND i.is_deleted = 0), "
                                "(SELECT COALESCE(SUM(i.stock), 0) FROM items i WHERE i.style_id = s.id AND "
                                "i.is_deleted = 0) "
                                "FROM styles s WHERE s.is_deleted = 0 AND (instr(lower(s.name), lower(?1)) > 0 OR "
                                "instr(lower(s.design_no), lower(?1)) > 0 OR instr(lower(s.brand), lower(?1)) > 0) "
                                "ORDER BY s.updated_at DESC LIMIT 300"));
  st.bind(1, text);
  std::vector<StyleRow> out;
  for (;;) {
    TV_TRY(bool row, st.step());
    if (!row) return out;
    out.push_back(StyleRow{.id = st.col_int(0),
                           .name = st.col_text(1),
                           .design_no = st.col_text(2),
                           .brand = st.col_text(3),
                           .category = st.col_text(4),
                           .price_paise = st.col_int(5),
                           .mrp_paise = st.col_int(6),
                           .variant_count = st.col_int(7),
                           .stock = st.col_double(8)});
  }
}

Status remove_style(sqlite3* conn, int64_t style_id) {
  const int64_t now = platform::now_ms();
  TV_TRY(Tx tx, Tx::begin(conn));
  TV_TRY(Stmt st, Stmt::prepare(tx,
                                "UPDATE styles SET is_deleted = 1, is_synced = 0, updated_at = ?1 "
                                "WHERE id = ?2 AND is_deleted = 0"));
  TV_CHECK(st.bind(1, now).bind(2, style_id).exec());
  // Has to be read before the items update, which would overwrite the change count with its own.
  if (sqlite3_changes(tx) == 0) return AppError::not_found();
  // Unlike the retiring done on save, this takes items that still hold stock too. The stock column
  // is left as it is, and items retired earlier are stamped again.
  TV_TRY(Stmt items, Stmt::prepare(tx,
                                   "UPDATE items SET is_deleted = 1, pin_rank = 0, is_synced = 0, updated_at = ?1 "
                                   "WHERE style_id = ?2"));
  TV_CHECK(items.bind(1, now).bind(2, style_id).exec());
  return tx.commit();
}

Result<uint64_t> stock_in_style_cells(sqlite3* conn, const std::vector<GridQty>& cells, std::string_view note) {
  TV_TRY(Tx tx, Tx::begin(conn));
  uint64_t applied = 0;
  for (const auto& cell : cells) {
    // Written as a negation so that NaN is skipped along with zero and negative quantities.
    // Quantities 2, 0 and 5 apply two cells and answer 2.
    if (!(cell.qty > 0)) continue;
    // An error in one cell returns before the commit, so a delivery is not left half booked.
    TV_TRY(double after, change_stock(tx, StockChange{.product_id = cell.item_id, .mode = "ADD", .qty = cell.qty,
                                                      .note = std::string(note)}));
    (void)after;
    ++applied;
  }
  TV_CHECK(tx.commit());
  return applied;
}

}  // namespace tv
