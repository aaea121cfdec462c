#include "catalog/search.h"

#include <algorithm>
#include <limits>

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

// The Part of the order that needs no row of `items`: bm25 with the
// per-column weights, lower for a better match.
constexpr std::string_view kMatchScores =
    "SELECT rowid, bm25(items_fts, 10.0, 4.0, 3.0, 1.0, 1.0, 0.5) FROM items_fts WHERE items_fts MATCH ?1";

struct Scored {
  double score;
  int64_t id;
};

// The matches that can still be among the `keep` best: every score no worse
// than the keep-th best seen, ties included, so the use count and the name
// settle them. Only these rows of `items` are read.
Result<std::vector<Scored>> best_matches(sqlite3* conn, const std::string& query, size_t keep, size_t& matches) {
  TV_TRY(Stmt st, Stmt::prepare(conn, kMatchScores));
  st.bind(1, query);
  std::vector<double> heap;  // the keep best scores, the worst on top
  std::vector<Scored> kept;
  matches = 0;
  auto bound = [&] { return heap.size() < keep ? std::numeric_limits<double>::infinity() : heap.front(); };
  for (;;) {
    TV_TRY(bool row, st.step());
    if (!row) break;
    ++matches;
    const Scored m{st.col_double(1), st.col_int(0)};
    if (m.score > bound()) continue;
    if (heap.size() < keep) {
      heap.push_back(m.score);
      std::push_heap(heap.begin(), heap.end());
    } else if (m.score < heap.front()) {
      std::pop_heap(heap.begin(), heap.end());
      heap.back() = m.score;
      std::push_heap(heap.begin(), heap.end());
    }
    kept.push_back(m);
    // Drops what the tightened bound has passed, so a long run of improving
    // scores keeps the list near `keep`.
    if (kept.size() >= 4 * keep + 64) std::erase_if(kept, [&](const Scored& k) { return k.score > bound(); });
  }
  std::erase_if(kept, [&](const Scored& k) { return k.score > bound(); });
  return kept;
}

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
  // Every match takes part in the order. Deleted items still sit in the
  // index, so when they fill the best places the bound widens and the pass
  // runs again.
  for (size_t keep = static_cast<size_t>(limit);; keep *= 8) {
    size_t matches = 0;
    TV_TRY(auto best, best_matches(conn, *query, keep, matches));
    struct Ranked {
      double score;
      int64_t use_count;
      CatalogItem item;
    };
    std::vector<Ranked> live;
    TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT " + std::string(kCatalogColumns) +
                                            ", i.use_count FROM items i WHERE i.id = ?1 AND i.is_deleted = 0"));
    for (const Scored& m : best) {
      TV_CHECK(st.reset());
      TV_TRY(bool row, st.bind(1, m.id).step());
      if (row) live.push_back(Ranked{m.score, st.col_int(19), read_catalog_item(st)});
    }
    if (live.size() < static_cast<size_t>(limit) && best.size() < matches) continue;
    auto before = [](const Ranked& a, const Ranked& b) {
      if (a.score != b.score) return a.score < b.score;
      if (a.use_count != b.use_count) return a.use_count > b.use_count;
      if (a.item.name != b.item.name) return a.item.name < b.item.name;
      return a.item.id < b.item.id;
    };
    const size_t n = std::min(live.size(), static_cast<size_t>(limit));
    std::partial_sort(live.begin(), live.begin() + static_cast<std::ptrdiff_t>(n), live.end(), before);
    std::vector<CatalogItem> out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) out.push_back(std::move(live[i].item));
    return out;
  }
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
