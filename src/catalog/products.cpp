/*
 * Checks, stores, reprices and soft-deletes catalogue items, writing an audit row and an upload
 * row along with the change. A form passes check_product_form, then clean, then the barcode
 * lookup, and only then reaches update_product or insert_product. store_product runs that path
 * inside the caller's transaction, while save_product_form opens one of its own. The price and
 * discount writers skip the form but finish the same way, through write_item_audit and
 * queue_item_edit. The helpers that take a `Tx` leave the commit to their caller, so item, audit
 * row and upload row are kept or lost together.
 */
#include "catalog/products.h"
#include "platform/clock.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "base/text.h"
#include "catalog/barcodes.h"
#include "catalog/stock.h"
#include "db/audit.h"
#include "db/mod.h"
#include "db/outbox.h"
#include "db/settings.h"

namespace tv {

namespace {

// Highest selling price accepted, itself included: 1,000,000,000 paise is 10,000,000 rupees.
constexpr int64_t kMaxPricePaise = 1'000'000'000;

// The cast keeps bytes from 0x80 up from turning negative where `char` is signed.
bool is_barcode_char(char c) { return is_ascii_alnum(static_cast<unsigned char>(c)) || c == '-'; }

bool within(double v, double lo, double hi) { return v >= lo && v <= hi; }  // false for NaN

// The form's values as they are stored.
struct CleanProduct {
  std::string name, variant, category, barcode, sku, unit, hsn, size, color, brand, season;
  // -1 stands for "no rate set", because 0 is a real GST rate. load_product turns negative values
  // back into an empty optional.
  double gst_rate = -1;
};

// Descriptive text has its inner runs of white space collapsed, while codes and the unit are only
// trimmed at the ends. Prices, flags and stock are not copied here; the statements take those from
// the form itself.
CleanProduct clean(const ProductForm& f) {
  return CleanProduct{.name = collapse_ws(f.name),
                      .variant = collapse_ws(f.variant),
                      .category = collapse_ws(f.category),
                      .barcode = std::string(trim_white_space(f.barcode)),
                      .sku = std::string(trim_white_space(f.sku)),
                      .unit = std::string(trim_white_space(f.unit)),
                      .hsn = std::string(trim_white_space(f.hsn)),
                      .size = collapse_ws(f.size),
                      .color = collapse_ws(f.color),
                      .brand = collapse_ws(f.brand),
                      .season = collapse_ws(f.season),
                      .gst_rate = f.gst_rate.value_or(-1)};
}

// Binds the columns both statements share, in the order of kSharedColumns.
constexpr std::string_view kSharedColumns =
    "name, variant, category, barcode, sku, unit, price_paise, mrp_paise, purchase_price_paise, gst_rate, hsn, "
    "loose, track_stock, min_stock_alert, discount_value, discount_type, pin_rank, updated_at, size, color, brand, "
    "season";

// Slots 1 to 22 must follow kSharedColumns and the numbers in the UPDATE text; a new column means
// changing all three, and moving the slots from 23 up that the callers bind themselves.
// `purchase_paise` and `pin` are passed in because an update may keep the stored values.
void bind_shared(Stmt& st, const CleanProduct& c, const ProductForm& f, int64_t purchase_paise, int64_t pin,
                 int64_t now) {
  st.bind(1, c.name).bind(2, c.variant).bind(3, c.category).bind(4, c.barcode).bind(5, c.sku).bind(6, c.unit);
  st.bind(7, f.price_paise).bind(8, f.mrp_paise).bind(9, purchase_paise).bind(10, c.gst_rate).bind(11, c.hsn);
  st.bind(12, f.loose).bind(13, f.track_stock).bind(14, f.min_stock_alert).bind(15, f.discount);
  st.bind(16, "PERCENTAGE").bind(17, pin).bind(18, now).bind(19, c.size).bind(20, c.color).bind(21, c.brand);
  st.bind(22, c.season);
}

// Needs `f.id` to be set. The UPDATE has no stock column, so a different `f.stock` on an existing
// item is not written.
Result<int64_t> update_product(Tx& tx, const ProductForm& f, const CleanProduct& c, const StoreOptions& opt,
                               int64_t now) {
  const int64_t id = *f.id;
  // Also the existence check: a missing or deleted item ends here with not_found, so the UPDATE
  // needs no `is_deleted` test.
  TV_TRY(ProductForm old, load_product(tx, id));
  int64_t pin = 0;
  if (f.quick_item) {
    TV_TRY(int64_t current, item_pin_rank(tx, id));
    pin = current;
    // An item already pinned at rank 3 stays at 3 when its form is saved again; only an unpinned
    // one goes to the end. With `quick_item` off, `pin` stays 0 and the item is unpinned.
    if (pin < 1) {
      TV_TRY(int64_t next, next_pin_rank(tx));
      pin = next;
    }
  }
  const int64_t purchase = opt.keep_purchase_price ? old.purchase_price_paise : f.purchase_price_paise;
  TV_TRY(Stmt st, Stmt::prepare(tx,
                                "UPDATE items SET name = ?1, variant = ?2, category = ?3, barcode = ?4, sku = ?5, "
                                "unit = ?6, price_paise = ?7, mrp_paise = ?8, purchase_price_paise = ?9, "
                                "gst_rate = ?10, hsn = ?11, loose = ?12, track_stock = ?13, min_stock_alert = ?14, "
                                "discount_value = ?15, discount_type = ?16, pin_rank = ?17, is_synced = 0, "
                                "updated_at = ?18, size = ?19, color = ?20, brand = ?21, season = ?22 WHERE id = ?23"));
  bind_shared(st, c, f, purchase, pin, now);
  TV_CHECK(st.bind(23, id).exec());
  nlohmann::json detail{{"name", c.name}};
  // Two numbers in braces become a JSON array, old price first: 12000 changed to 9900 gives
  // "price":[12000,9900]. An unchanged price is left out.
  if (old.price_paise != f.price_paise) detail["price"] = {old.price_paise, f.price_paise};
  TV_CHECK(write_item_audit(tx, "item.update", id, detail));
  return id;
}

// Stores the row first, because the stock movement and the audit row both need its new id.
Result<int64_t> insert_product(Tx& tx, const ProductForm& f, const CleanProduct& c, int64_t now) {
  int64_t pin = 0;
  if (f.quick_item) {
    TV_TRY(int64_t next, next_pin_rank(tx));
    pin = next;
  }
  TV_TRY(ThisDevice pc, this_device(tx));
  const std::string& device = pc.install_id;
  // An untracked item starts at 0 whatever the form says, which also means no opening movement is
  // recorded below.
  const double stock = f.track_stock ? round_stock(f.stock) : 0.0;
  TV_TRY(Stmt st, Stmt::prepare(tx, "INSERT INTO items (" + std::string(kSharedColumns) +
                                        ", stock, device_id) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, "
                                        "?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21, ?22, ?23, ?24)"));
  bind_shared(st, c, f, f.purchase_price_paise, pin, now);
  TV_CHECK(st.bind(23, stock).bind(24, device).exec());
  // Read at once: the inserts that follow run on the same connection and would replace this value.
  const int64_t id = sqlite3_last_insert_rowid(tx);
  // The movement accounts for the opening figure, so the balance equals the change: 12 pieces give
  // a change of 12 and a balance of 12. A zero opening writes no movement.
  if (stock != 0) {
    TV_CHECK(record_stock_movement(
        tx, StockMove{.item_id = id, .change = stock, .balance_after = stock, .reason = "RESTOCK",
                      .note = "Opening stock"}));
  }
  TV_CHECK(write_item_audit(tx, "item.create", id, nlohmann::json{{"name", c.name}, {"price", f.price_paise}}));
  return id;
}

}  // namespace

std::string collapse_ws(std::string_view s) { return join_words(s); }

// Case is ignored but spaces are not: "KG" matches, " kg" and "pcs" do not. The array size must
// equal the number of names, since spare slots would be empty strings and make an empty unit count
// as fractional.
bool unit_is_fractional(std::string_view unit) {
  static constexpr std::array<std::string_view, 12> kUnits = {"g",   "l",   "m",   "kg",    "gm",    "ml",
                                                              "kgs", "ltr", "mtr", "litre", "metre", "meter"};
  const std::string lower = to_lower(unit);
  return std::find(kUnits.begin(), kUnits.end(), lower) != kUnits.end();
}

Status write_item_audit(Tx& tx, std::string_view action, int64_t item_id, const nlohmann::json& detail) {
  const std::string text = detail.dump();  // nlohmann's object keeps its keys sorted
  return audit_write(tx, AuditRow{.action = action, .entity = "item", .entity_id = item_id, .detail_json = text,
                                  .device = true});
}

Status queue_item_upload(Tx& tx, int64_t item_id) { return outbox_add(tx, "item", item_id); }

// `profile_at` takes its time from shared_now_ms, whereas `updated_at` is set by the writers
// straight from the platform clock. Keep the two apart when adding a new kind of edit.
Status stamp_item_edit(Tx& tx, int64_t item_id) {
  TV_TRY(const int64_t edited_at, shared_now_ms(tx, platform::now_ms()));
  TV_TRY(Stmt st, Stmt::prepare(tx, "UPDATE items SET profile_at = ?1 WHERE id = ?2"));
  return st.bind(1, edited_at).bind(2, item_id).exec();
}

// For changes to an existing item. The stamp goes first, and if it fails nothing is queued.
Status queue_item_edit(Tx& tx, int64_t item_id) {
  TV_CHECK(stamp_item_edit(tx, item_id));
  return queue_item_upload(tx, item_id);
}

// One past the highest live rank, or 1 when nothing is pinned. Gaps left by unpinned items are not
// filled.
Result<int64_t> next_pin_rank(sqlite3* conn) {
  return query_int(conn, "SELECT COALESCE(MAX(pin_rank), 0) + 1 FROM items WHERE is_deleted = 0");
}

// An unknown id gives 0, the same answer as an unpinned item; deleted items are not filtered out.
Result<int64_t> item_pin_rank(sqlite3* conn, int64_t item_id) {
  TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT pin_rank FROM items WHERE id = ?1"));
  st.bind(1, item_id);
  TV_TRY(bool row, st.step());
  return row ? st.col_int(0) : int64_t{0};
}

// Unlike load_product this also finds deleted items, flagged by `is_deleted`, and reports an
// unknown id as an empty optional, not as an error. `gst_rate` is passed on as stored, so it can
// be -1.
Result<std::optional<ItemFacts>> item_facts(sqlite3* conn, int64_t item_id) {
  TV_TRY(Stmt st, Stmt::prepare(conn,
                                "SELECT name, variant, unit, price_paise, mrp_paise, purchase_price_paise, gst_rate, "
                                "hsn, track_stock, stock, is_deleted FROM items WHERE id = ?1"));
  st.bind(1, item_id);
  TV_TRY(bool row, st.step());
  if (!row) return std::optional<ItemFacts>{};
  return std::optional<ItemFacts>{ItemFacts{.id = item_id,
                                            .name = st.col_text(0),
                                            .variant = st.col_text(1),
                                            .unit = st.col_text(2),
                                            .price_paise = st.col_int(3),
                                            .mrp_paise = st.col_int(4),
                                            .purchase_price_paise = st.col_int(5),
                                            .gst_rate = st.col_double(6),
                                            .hsn = st.col_text(7),
                                            .track_stock = st.col_int(8) == 1,
                                            .stock = st.col_double(9),
                                            .is_deleted = st.col_int(10) != 0}};
}

// The reads below go by position, so a column added in the middle of the SELECT shifts every index
// after it.
Result<ProductForm> load_product(sqlite3* conn, int64_t item_id) {
  TV_TRY(Stmt st, Stmt::prepare(conn,
                                "SELECT id, name, variant, category, barcode, sku, unit, price_paise, mrp_paise, "
                                "purchase_price_paise, gst_rate, hsn, loose, track_stock, stock, min_stock_alert, "
                                "discount_value, pin_rank, size, color, brand, season "
                                "FROM items WHERE id = ?1 AND is_deleted = 0"));
  st.bind(1, item_id);
  TV_TRY(bool row, st.step());
  if (!row) return AppError::not_found();
  // A stored -1 becomes an empty rate, while 0 stays a rate of 0%.
  const double gst = st.col_double(10);
  return ProductForm{.id = st.col_int(0),
                     .name = st.col_text(1),
                     .variant = st.col_text(2),
                     .category = st.col_text(3),
                     .barcode = st.col_text(4),
                     .sku = st.col_text(5),
                     .unit = st.col_text(6),
                     .price_paise = st.col_int(7),
                     .mrp_paise = st.col_int(8),
                     .purchase_price_paise = st.col_int(9),
                     .gst_rate = gst < 0 ? std::nullopt : std::optional<double>(gst),
                     .hsn = st.col_text(11),
                     .loose = st.col_int(12) != 0,
                     .track_stock = st.col_int(13) != 0,
                     .stock = st.col_double(14),
                     .min_stock_alert = st.col_double(15),
                     .discount = st.col_double(16),
                     .quick_item = st.col_int(17) > 0,
                     .size = st.col_text(18),
                     .color = st.col_text(19),
                     .brand = st.col_text(20),
                     .season = st.col_text(21)};
}

// Looks at the form as typed, before clean runs, and stops at the first broken rule. It reads no
// database, so uniqueness of the barcode is left to store_product.
Status check_product_form(const ProductForm& f) {
  if (collapse_ws(f.name).empty()) return AppError::invalid("product name is required");
  // Lengths are taken from the raw text, so surplus spaces count towards the limits of 120 and 60
  // although they are collapsed before storing.
  if (char_count(f.name) > 120 || char_count(f.variant) > 60) return AppError::invalid("name is too long");
  if (f.price_paise < 0 || f.price_paise > kMaxPricePaise || f.mrp_paise < 0 || f.purchase_price_paise < 0)
    return AppError::invalid("price can't be negative");
  // An MRP of 0 means none is set and lifts the comparison. With an MRP of 10000 paise a price of
  // 10000 passes and 10001 fails.
  if (f.mrp_paise != 0 && f.price_paise > f.mrp_paise)
    return AppError::invalid(std::string(kPriceOverMrp));
  if (f.gst_rate && !within(*f.gst_rate, 0, 40)) return AppError::invalid("GST rate must be between 0 and 40%");
  if (!within(f.discount, 0, 100)) return AppError::invalid("discount must be 0 to 100%");
  // Written as a negated `>=` so that NaN, which fails every comparison, is rejected too; the
  // finite test then stops infinity. Stock itself may be negative, the alert level may not.
  if (!std::isfinite(f.stock) || !(f.min_stock_alert >= 0) || !std::isfinite(f.min_stock_alert))
    return AppError::invalid("wrong stock value");
  const std::string_view code = trim_white_space(f.barcode);
  // An item may have no barcode. Spaces at the ends are forgiven, but one inside fails the
  // character test. The limit of 48 counts bytes, which equals characters for a code that passes.
  if (!code.empty()) {
    bool good = code.size() <= 48;
    for (char ch : code) good = good && is_barcode_char(ch);
    if (!good) return AppError::invalid("barcode can only have letters, digits and -");
  }
  return {};
}

// Nothing is written until the form check and the barcode lookup have passed. Returns the id, new
// or existing, and leaves the commit to the caller, so several products can share one transaction.
Result<int64_t> store_product(Tx& tx, const ProductForm& f, const StoreOptions& opt) {
  TV_CHECK(check_product_form(f));
  const CleanProduct c = clean(f);
  // The item's own id is handed over so that saving it with an unchanged barcode is no conflict; a
  // new item passes 0. The lookup uses the trimmed code, the form in which it will be stored.
  TV_TRY(auto holder, barcode_holder(tx, c.barcode, f.id.value_or(0)));
  if (holder) return AppError::conflict("this barcode is already used by " + *holder);
  const int64_t now = platform::now_ms();
  TV_TRY(int64_t id, f.id ? update_product(tx, f, c, opt, now) : insert_product(tx, f, c, now));
  // A new item's creation is no edit another device's could come after.
  TV_CHECK(f.id ? queue_item_edit(tx, id) : queue_item_upload(tx, id));
  return id;
}

// The item is read back after the commit, so the caller gets what was stored: cleaned text,
// rounded opening stock and the new id. An error before that returns without committing.
Result<ProductForm> save_product_form(sqlite3* conn, const ProductForm& f, const StoreOptions& opt) {
  TV_TRY(Tx tx, Tx::begin(conn));
  TV_TRY(int64_t id, store_product(tx, f, opt));
  TV_CHECK(tx.commit());
  return load_product(conn, id);
}

// Bypasses check_product_form, so the MRP rule is repeated here against the stored MRP.
Status write_item_prices(Tx& tx, int64_t item_id, int64_t purchase_price_paise, int64_t price_paise) {
  TV_TRY(Stmt old, Stmt::prepare(tx, "SELECT name, price_paise, mrp_paise FROM items WHERE id = ?1 AND is_deleted = 0"));
  old.bind(1, item_id);
  TV_TRY(bool found, old.step());
  if (!found) return AppError::not_found();
  if (const int64_t mrp = old.col_int(2); mrp > 0 && price_paise > mrp) return AppError::invalid(std::string(kPriceOverMrp));
  nlohmann::json detail{{"name", old.col_text(0)}};
  // The old price comes from the row read before the UPDATE. The audit row is written even if the
  // price did not move, then with the name alone.
  if (old.col_int(1) != price_paise) detail["price"] = {old.col_int(1), price_paise};
  TV_TRY(Stmt st, Stmt::prepare(tx,
                                "UPDATE items SET purchase_price_paise = ?1, price_paise = ?2, is_synced = 0, "
                                "updated_at = ?3 WHERE id = ?4 AND is_deleted = 0"));
  TV_CHECK(st.bind(1, purchase_price_paise).bind(2, price_paise).bind(3, platform::now_ms()).bind(4, item_id).exec());
  TV_CHECK(write_item_audit(tx, "item.update", item_id, detail));
  return queue_item_edit(tx, item_id);
}

// Sets the type along with the value, so an item stored under another discount type becomes a
// percentage one.
Status write_item_discount(Tx& tx, int64_t item_id, double pct) {
  TV_TRY(Stmt old, Stmt::prepare(tx, "SELECT name, discount_value, discount_type FROM items WHERE id = ?1 AND is_deleted = 0"));
  old.bind(1, item_id);
  TV_TRY(bool found, old.step());
  if (!found) return AppError::not_found();
  nlohmann::json detail{{"name", old.col_text(0)}};
  // A change of type alone is recorded too: 10 under another type becoming 10 percent gives the
  // pair 10, 10.
  if (old.col_double(1) != pct || old.col_text(2) != "PERCENTAGE") detail["discount"] = {old.col_double(1), pct};
  TV_TRY(Stmt st, Stmt::prepare(tx,
                                "UPDATE items SET discount_value = ?1, discount_type = 'PERCENTAGE', is_synced = 0, "
                                "updated_at = ?2 WHERE id = ?3 AND is_deleted = 0"));
  TV_CHECK(st.bind(1, pct).bind(2, platform::now_ms()).bind(3, item_id).exec());
  TV_CHECK(write_item_audit(tx, "item.update", item_id, detail));
  return queue_item_edit(tx, item_id);
}

// The row stays in the table with its stock untouched. Clearing `pin_rank` takes it out of the
// quick items, and the deletion is queued for upload like an edit.
Status soft_delete_product(sqlite3* conn, int64_t item_id) {
  TV_TRY(Tx tx, Tx::begin(conn));
  TV_TRY(Stmt st, Stmt::prepare(tx,
                                "UPDATE items SET is_deleted = 1, pin_rank = 0, is_synced = 0, updated_at = ?1 "
                                "WHERE id = ?2 AND is_deleted = 0"));
  TV_CHECK(st.bind(1, platform::now_ms()).bind(2, item_id).exec());
  // Must come straight after the UPDATE, as the audit insert would overwrite the count. Zero means
  // the id is unknown or already deleted, so a second delete answers not_found.
  if (sqlite3_changes(tx) == 0) return AppError::not_found();
  TV_CHECK(write_item_audit(tx, "item.delete", item_id, nlohmann::json::object()));
  TV_CHECK(queue_item_edit(tx, item_id));
  return tx.commit();
}

}  // namespace tv
