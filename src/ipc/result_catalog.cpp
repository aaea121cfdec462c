/*
 * Writes the catalogue's records as JSON objects: items for billing, product lists, import
 * results, sheets and styles. Each overload starts from an empty object and copies the members
 * under camelCase keys, with no calculation or filtering on the way. Pages and lists hand their
 * elements to the JSON library whole, so a changed element record shows in every list that carries
 * it.
 */
#include "ipc/result_catalog.h"

namespace tv::ipc {

// The optional members gstRate, styleId and scanQty are assigned without a test, so the handling
// of an empty one lies with the JSON conversion of std::optional.
void to_json(ojson& j, const CatalogItem& i) {
  j = ojson::object();
  j["id"] = i.id;
  j["name"] = i.name;
  j["variant"] = i.variant;
  j["category"] = i.category;
  j["barcode"] = i.barcode;
  j["pricePaise"] = i.price_paise;
  j["mrpPaise"] = i.mrp_paise;
  j["gstRate"] = i.gst_rate;
  j["unit"] = i.unit;
  j["loose"] = i.loose;
  j["stock"] = i.stock;
  j["trackStock"] = i.track_stock;
  j["discount"] = i.discount;
  j["discountType"] = i.discount_type;
  j["favourite"] = i.favourite;
  j["styleId"] = i.style_id;
  j["size"] = i.size;
  j["color"] = i.color;
  j["brand"] = i.brand;
  j["sale"] = i.sale;
  j["scanQty"] = i.scan_qty;
}

void to_json(ojson& j, const QuickItems& q) {
  j = ojson::object();
  j["items"] = q.items;
  j["total"] = q.total;
}

void to_json(ojson& j, const ProductRow& r) {
  j = ojson::object();
  j["id"] = r.id;
  j["name"] = r.name;
  j["variant"] = r.variant;
  j["category"] = r.category;
  j["barcode"] = r.barcode;
  j["unit"] = r.unit;
  j["pricePaise"] = r.price_paise;
  j["mrpPaise"] = r.mrp_paise;
  j["stock"] = r.stock;
  j["minStockAlert"] = r.min_stock_alert;
  j["trackStock"] = r.track_stock;
  j["loose"] = r.loose;
  j["quickItem"] = r.quick_item;
}

void to_json(ojson& j, const ProductPage& p) {
  j = ojson::object();
  j["rows"] = p.rows;
  j["total"] = p.total;
  j["lowStockCount"] = p.low_stock_count;
}

void to_json(ojson& j, const ImportSkip& s) {
  j = ojson::object();
  j["row"] = s.row;
  j["reason"] = s.reason;
}

// Here skipped is a list of rows with reasons, while added and updated are plain counts.
void to_json(ojson& j, const ImportResult& r) {
  j = ojson::object();
  j["added"] = r.added;
  j["updated"] = r.updated;
  j["skipped"] = r.skipped;
}

void to_json(ojson& j, const SheetData& s) {
  j = ojson::object();
  j["sheet"] = s.sheet;
  j["headers"] = s.headers;
  j["rows"] = s.rows;
  j["totalRows"] = s.total_rows;
}

void to_json(ojson& j, const StyleVariant& v) {
  j = ojson::object();
  j["itemId"] = v.item_id;
  j["size"] = v.size;
  j["color"] = v.color;
  j["barcode"] = v.barcode;
  j["stock"] = v.stock;
}

// A style row carries only the number of its variants; StyleVariant above writes a single one.
void to_json(ojson& j, const StyleRow& r) {
  j = ojson::object();
  j["id"] = r.id;
  j["name"] = r.name;
  j["designNo"] = r.design_no;
  j["brand"] = r.brand;
  j["category"] = r.category;
  j["pricePaise"] = r.price_paise;
  j["mrpPaise"] = r.mrp_paise;
  j["variantCount"] = r.variant_count;
  j["stock"] = r.stock;
}

}  // namespace tv::ipc
