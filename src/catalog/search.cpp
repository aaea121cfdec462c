#include "catalog/search.h"

#include <atomic>
#include <cstring>
#include <algorithm>

#include "base/text.h"

namespace tv {

namespace {

bool is_separator(char32_t c) {
  if (is_white_space(c)) return true;
  if ((c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) || (c >= 0x7B && c <= 0x7E))
    return true;
  switch (c) {
    case 0x0964: case 0x2018: case 0x2019: case 0x201C: case 0x201D: case 0x2013: case 0x2014:
      return true;
    default:
      return false;
  }
}

// The order of the matches: bm25's saturation and length parts with the
// per-column weights, but without its per-term corpus frequencies. Those
// cost a pass over every row that holds each term, which a one-letter prefix
// makes most of the catalogue; every answer holds every term anyway (the
// terms are joined with AND), so they add little to the order. Lower is
// better, as with bm25.
void item_score(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* ctx, int n_val, sqlite3_value** val) {
  constexpr double k1 = 1.2, b = 0.75;
  const int n_col = api->xColumnCount(fts);
  int n_inst = 0;
  if (api->xInstCount(fts, &n_inst) != SQLITE_OK) {
    sqlite3_result_error(ctx, "item score: no match data", -1);
    return;
  }
  sqlite3_int64 n_rows = 0;
  api->xRowCount(fts, &n_rows);
  // Hits per (phrase, column) of this row; the typed text gives at most 6
  // phrases and the index has 6 columns.
  constexpr int kMaxPhrases = 8, kMaxCols = 8;
  int hits[kMaxPhrases][kMaxCols] = {};
  for (int k = 0; k < n_inst; ++k) {
    int phrase = 0, col = 0, off = 0;
    if (api->xInst(fts, k, &phrase, &col, &off) == SQLITE_OK && phrase < kMaxPhrases && col < kMaxCols)
      ++hits[phrase][col];
  }
  double score = 0;
  for (int col = 0; col < n_col && col < kMaxCols; ++col) {
    int col_hits = 0;
    for (int p = 0; p < kMaxPhrases; ++p) col_hits += hits[p][col];
    if (col_hits == 0) continue;
    const double weight = col < n_val ? sqlite3_value_double(val[col]) : 1.0;
    sqlite3_int64 total = 0;
    int len = 0;
    api->xColumnTotalSize(fts, col, &total);
    api->xColumnSize(fts, col, &len);
    const double avg = n_rows > 0 && total > 0 ? static_cast<double>(total) / static_cast<double>(n_rows) : 1.0;
    const double norm = k1 * (1 - b + b * len / avg);
    for (int p = 0; p < kMaxPhrases; ++p) {
      const double tf = hits[p][col];
      if (tf > 0) score += weight * (tf * (k1 + 1)) / (tf + norm);
    }
  }
  sqlite3_result_double(ctx, -score);
}

Status register_item_score(sqlite3* conn) {
  fts5_api* api = nullptr;
  TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT fts5(?1)"));
  sqlite3_bind_pointer(st.raw(), 1, static_cast<void*>(&api), "fts5_api_ptr", nullptr);
  TV_CHECK(st.exec());
  if (!api) return AppError::db("full-text search is not available");
  if (api->xCreateFunction(api, "tv_item_score", nullptr, item_score, nullptr) != SQLITE_OK)
    return sqlite_error(conn);
  return {};
}

// Prepares a statement that uses tv_item_score, giving the connection the
// function the first time it is missing.
Result<Stmt> prepare_scored(sqlite3* conn, std::string_view sql) {
  auto st = Stmt::prepare(conn, sql);
  if (st || st.error().detail.find("tv_item_score") == std::string::npos) return st;
  TV_CHECK(register_item_score(conn));
  return Stmt::prepare(conn, sql);
}

// How many matches, taken in row id order, the search ranks. Bounds the work
// of a one-letter prefix that matches most of the catalogue.
constexpr int64_t kSearchCandidates = 500;

}  // namespace

CatalogItem read_catalog_item(const Stmt& st) {
  const double gst = st.col_double(7);
  return CatalogItem{.id = st.col_int(0),
                     .name = st.col_text(1),
                     .variant = st.col_text(2),
                     .category = st.col_text(3),
                     .barcode = st.col_text(4),
                     .price_paise = st.col_int(5),
                     .mrp_paise = st.col_int(6),
                     .gst_rate = gst < 0 ? std::nullopt : std::optional<double>(gst),
                     .unit = st.col_text(8),
                     .loose = st.col_int(9) != 0,
                     .stock = st.col_double(10),
                     .track_stock = st.col_int(11) != 0,
                     .discount = st.col_double(12),
                     .discount_type = st.col_text(13),
                     .favourite = st.col_int(14) > 0,
                     .style_id = st.col_int_opt(15),
                     .size = st.col_text(16),
                     .color = st.col_text(17),
                     .brand = st.col_text(18)};
}

Result<std::vector<CatalogItem>> read_catalog_items(Stmt& st) {
  std::vector<CatalogItem> out;
  for (;;) {
    TV_TRY(bool row, st.step());
    if (!row) return out;
    out.push_back(read_catalog_item(st));
  }
}

std::optional<std::string> fts_query_from_text(std::string_view text) {
  std::string query;
  int tokens = 0;
  auto flush = [&](std::string_view token) {
    if (token.empty() || tokens >= 6) return;
    if (tokens++ > 0) query += " AND ";
    query += '"';
    query += to_lower(token);
    query += "\"*";
  };
  size_t start = 0;
  for (size_t i = 0; i < text.size() && tokens < 6;) {
    const size_t at = i;
    if (is_separator(next_char(text, i))) {
      flush(text.substr(start, at - start));
      start = i;
    }
  }
  if (start < text.size()) flush(text.substr(start));
  if (tokens == 0) return std::nullopt;
  return query;
}

Result<std::optional<CatalogItem>> catalog_item_by_barcode(sqlite3* conn, std::string_view code) {
  const std::string_view trimmed = trim_white_space(code);
  if (trimmed.empty()) return std::optional<CatalogItem>{};
  // `barcode <> ''` repeats the partial index's condition, so the lookup is
  // one probe of idx_items_barcode.
  TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT " + std::string(kCatalogColumns) +
                                          " FROM items i WHERE i.barcode = ?1 AND i.barcode <> '' AND "
                                          "i.is_deleted = 0 LIMIT 1"));
  st.bind(1, trimmed);
  TV_TRY(bool row, st.step());
  if (!row) return std::optional<CatalogItem>{};
  return std::optional<CatalogItem>{read_catalog_item(st)};
}

Result<std::optional<CatalogItem>> catalog_item_by_id(sqlite3* conn, int64_t id) {
  TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT " + std::string(kCatalogColumns) +
                                          " FROM items i WHERE i.id = ?1 AND i.is_deleted = 0"));
  st.bind(1, id);
  TV_TRY(bool row, st.step());
  if (!row) return std::optional<CatalogItem>{};
  return std::optional<CatalogItem>{read_catalog_item(st)};
}

Result<std::vector<CatalogItem>> search_items_fts(sqlite3* conn, std::string_view text, int64_t limit) {
  limit = std::clamp<int64_t>(limit, 1, 50);
  TV_TRY(auto exact, catalog_item_by_barcode(conn, text));
  if (exact) return std::vector<CatalogItem>{std::move(*exact)};
  const auto query = fts_query_from_text(text);
  if (!query) return std::vector<CatalogItem>{};
  TV_TRY(Stmt st, prepare_scored(conn, "SELECT " + std::string(kCatalogColumns) +
                                           " FROM (SELECT rowid AS rid, tv_item_score(items_fts, 10.0, 4.0, 3.0, "
                                           "1.0, 1.0, 0.5) AS score FROM items_fts WHERE items_fts MATCH ?1 "
                                           "LIMIT ?3) f JOIN items i ON i.id = f.rid WHERE i.is_deleted = 0 "
                                           "ORDER BY f.score, i.use_count DESC, i.name LIMIT ?2"));
  st.bind(1, *query).bind(2, limit).bind(3, kSearchCandidates);
  return read_catalog_items(st);
}

Result<std::vector<CatalogItem>> style_variant_items(sqlite3* conn, int64_t style_id) {
  TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT " + std::string(kCatalogColumns) +
                                          " FROM items i WHERE i.style_id = ?1 AND i.is_deleted = 0 ORDER BY i.id"));
  st.bind(1, style_id);
  return read_catalog_items(st);
}

Status rebuild_items_fts(sqlite3* conn) { return exec_batch(conn, "INSERT INTO items_fts (items_fts) VALUES ('rebuild')"); }

Status run_running_sales(const CounterLookups& lookups, sqlite3* conn, std::vector<CatalogItem>& items) {
  if (!lookups.running_sales || items.empty()) return {};
  return lookups.running_sales(conn, items);
}

Result<std::optional<ScaleHit>> run_scale_lookup(const CounterLookups& lookups, sqlite3* conn,
                                                 std::string_view code) {
  if (!lookups.scale) return std::optional<ScaleHit>{};
  return lookups.scale(conn, code);
}

}  // namespace tv
