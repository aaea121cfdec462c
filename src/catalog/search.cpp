#include "catalog/search.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>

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

struct Scored {
  double score;
  int64_t id;
};

// One pass of a query over the index: how many rows matched, and the ones
// whose score can still be among the `keep` best.
struct Candidates {
  size_t matches = 0;
  std::vector<Scored> kept;
  // The ids last answered from these, for `top_limit`, while the ranks
  // stand at `top_version`.
  std::vector<int64_t> top;
  int64_t top_limit = 0;
  uint64_t top_version = 0;
};

// Gathers a pass's candidates as the ranking function scores each row, so
// no row goes back through the statement: the matches that can still be
// among the `keep` best, every score no worse than the keep-th best seen,
// ties included, so the use count and the name settle them.
struct Collector {
  size_t keep = 0;
  Candidates* out = nullptr;
  std::vector<double> heap;  // the keep best scores, the worst on top

  double bound() const { return heap.size() < keep ? std::numeric_limits<double>::infinity() : heap.front(); }
  void add(const Scored& m) {
    ++out->matches;
    if (m.score > bound()) return;
    if (heap.size() < keep) {
      heap.push_back(m.score);
      std::push_heap(heap.begin(), heap.end());
    } else if (m.score < heap.front()) {
      std::pop_heap(heap.begin(), heap.end());
      heap.back() = m.score;
      std::push_heap(heap.begin(), heap.end());
    }
    out->kept.push_back(m);
    // Drops what the tightened bound has passed, so a long run of improving
    // scores keeps the list near `keep`.
    if (out->kept.size() >= 4 * keep + 64) drop_passed();
  }
  void drop_passed() {
    std::erase_if(out->kept, [&](const Scored& k) { return k.score > bound(); });
  }
};

// What the order needs of an item beside its score; a sale changes it.
struct Rank {
  int64_t use_count = 0;
  bool live = false;
  std::string name;
};

// Bounds on what one connection keeps: a counter types the same few starts
// all day, so a few hundred answers cover it.
constexpr size_t kAnswersMost = 512;
constexpr size_t kKeptIdsMost = size_t{1} << 17;
constexpr size_t kRanksMost = size_t{1} << 16;
// Row sizes are kept by item id below this (8 MiB at most); a row past it is
// read from the index each time.
constexpr int64_t kSizedIdsMost = int64_t{1} << 22;
// More unread changes than this and the caches start over.
constexpr int64_t kLogRowsRead = 1024;

// What one connection keeps of its index and its items, brought up to date
// from `items_search_log` at the start of each search.
struct SearchState {
  sqlite3* conn = nullptr;
  std::mutex mu;
  // The last change read: its seq (0: the log was empty) and mark; none
  // before the first search.
  std::optional<std::pair<int64_t, int64_t>> read_to;
  // Set while a search that is up to date with the log runs.
  bool current = false;
  // Set while a pass runs.
  Collector* collector = nullptr;
  // Each row's count of tokens over the six columns, by item id, as the
  // index last answered it; 0 where not known.
  std::vector<uint16_t> sizes;
  // Candidates by query and `keep`, most recently used first; any change of
  // the index drops them all (the scores of every row move with it).
  std::list<std::pair<std::string, Candidates>> answers;
  std::unordered_map<std::string_view, decltype(answers)::iterator> by_key;
  size_t kept_ids = 0;
  std::unordered_map<int64_t, Rank> ranks;
  // Moves whenever a kept rank is dropped.
  uint64_t ranks_version = 1;

  void drop_answers() {
    answers.clear();
    by_key.clear();
    kept_ids = 0;
  }
  void forget_all() {
    drop_answers();
    sizes.clear();
    ranks.clear();
    ++ranks_version;
  }
};

// Never destroyed: a connection may close during static destruction.
std::mutex g_states_mu;
auto& g_states = *new std::unordered_map<sqlite3*, SearchState*>();

void drop_state(void* p) {
  auto* state = static_cast<SearchState*>(p);
  {
    std::lock_guard lk(g_states_mu);
    g_states.erase(state->conn);
  }
  delete state;
}

// FTS5's bm25 with the same steps in the same order, so the same bits come
// out, except that a row's token count, which the index reads from a stored
// row per match, is remembered by item id.
struct Bm25Query {
  double avgdl = 0;
  std::vector<double> idf;
  std::vector<double> freq;
};

int count_hit(const Fts5ExtensionApi*, Fts5Context*, void* n) {
  ++*static_cast<int64_t*>(n);
  return SQLITE_OK;
}

int bm25_query(const Fts5ExtensionApi* api, Fts5Context* fts, Bm25Query*& out) {
  out = static_cast<Bm25Query*>(api->xGetAuxdata(fts, 0));
  if (out) return SQLITE_OK;
  auto q = std::make_unique<Bm25Query>();
  const int phrases = api->xPhraseCount(fts);
  sqlite3_int64 rows = 0, tokens = 0;
  int rc = api->xRowCount(fts, &rows);
  if (rc == SQLITE_OK) rc = api->xColumnTotalSize(fts, -1, &tokens);
  if (rc != SQLITE_OK) return rc;
  q->avgdl = static_cast<double>(tokens) / static_cast<double>(rows);
  for (int i = 0; i < phrases; ++i) {
    sqlite3_int64 hits = 0;
    rc = api->xQueryPhrase(fts, i, &hits, count_hit);
    if (rc != SQLITE_OK) return rc;
    double idf = std::log((rows - hits + 0.5) / (hits + 0.5));
    if (idf <= 0.0) idf = 1e-6;
    q->idf.push_back(idf);
  }
  q->freq.assign(static_cast<size_t>(phrases), 0.0);
  rc = api->xSetAuxdata(fts, q.get(), [](void* p) { delete static_cast<Bm25Query*>(p); });
  if (rc != SQLITE_OK) return rc;  // xSetAuxdata has freed it
  out = q.release();
  return SQLITE_OK;
}

int row_tokens(const Fts5ExtensionApi* api, Fts5Context* fts, SearchState& state, int& tokens) {
  const int64_t row = api->xRowid(fts);
  const bool kept = state.current && row >= 0 && row < kSizedIdsMost;
  const auto at = static_cast<size_t>(row);
  if (kept && at < state.sizes.size() && state.sizes[at] != 0) {
    tokens = state.sizes[at];
    return SQLITE_OK;
  }
  const int rc = api->xColumnSize(fts, -1, &tokens);
  if (rc == SQLITE_OK && kept && tokens > 0 && tokens <= 0xFFFF) {
    if (at >= state.sizes.size()) state.sizes.resize(at + 1, 0);
    state.sizes[at] = static_cast<uint16_t>(tokens);
  }
  return rc;
}

void bm25_sized(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* ctx, int nval, sqlite3_value** val) {
  constexpr double k1 = 1.2, b = 0.75;
  auto& state = *static_cast<SearchState*>(api->xUserData(fts));
  Bm25Query* q = nullptr;
  int rc = bm25_query(api, fts, q);
  int insts = 0;
  if (rc == SQLITE_OK) {
    std::fill(q->freq.begin(), q->freq.end(), 0.0);
    rc = api->xInstCount(fts, &insts);
  }
  for (int i = 0; rc == SQLITE_OK && i < insts; ++i) {
    int phrase = 0, col = 0, off = 0;
    rc = api->xInst(fts, i, &phrase, &col, &off);
    if (rc == SQLITE_OK) q->freq[static_cast<size_t>(phrase)] += nval > col ? sqlite3_value_double(val[col]) : 1.0;
  }
  int tokens = 0;
  if (rc == SQLITE_OK) rc = row_tokens(api, fts, state, tokens);
  if (rc != SQLITE_OK) {
    sqlite3_result_error_code(ctx, rc);
    return;
  }
  const double D = static_cast<double>(tokens);
  double score = 0.0;
  for (size_t i = 0; i < q->idf.size(); ++i)
    score += q->idf[i] * ((q->freq[i] * (k1 + 1.0)) / (q->freq[i] + k1 * (1 - b + b * D / q->avgdl)));
  if (state.collector) state.collector->add(Scored{-1.0 * score, api->xRowid(fts)});
  sqlite3_result_double(ctx, -1.0 * score);
}

fts5_api* fts5_of(sqlite3* conn) {
  fts5_api* api = nullptr;
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(conn, "SELECT fts5(?1)", -1, &s, nullptr) == SQLITE_OK) {
    sqlite3_bind_pointer(s, 1, &api, "fts5_api_ptr", nullptr);
    sqlite3_step(s);
  }
  sqlite3_finalize(s);
  return api;
}

// The connection's state, made on first use with the ranking function that
// reads it; the connection frees both when it closes.
Result<SearchState*> search_state(sqlite3* conn) {
  {
    std::lock_guard lk(g_states_mu);
    if (auto it = g_states.find(conn); it != g_states.end()) return it->second;
  }
  auto state = std::make_unique<SearchState>();
  state->conn = conn;
  fts5_api* api = fts5_of(conn);
  if (!api) return AppError::db("full-text search is not available");
  if (api->xCreateFunction(api, "bm25_sized", state.get(), bm25_sized, drop_state) != SQLITE_OK)
    return sqlite_error(conn);
  std::lock_guard lk(g_states_mu);
  g_states[conn] = state.get();
  return state.release();
}

// Brings the state up to the log: a changed index row forgets that row's
// size and every answer, a changed use count or deletion that item's rank.
// A log that no longer holds the change read last (a rolled-back write, or
// too many changes since) forgets everything.
Status read_log(sqlite3* conn, SearchState& state) {
  std::optional<std::pair<int64_t, int64_t>> last;
  bool lost = !state.read_to;
  if (state.read_to) {
    TV_TRY(Stmt st, Stmt::prepare(conn,
                                  "SELECT seq, item_id, mark, indexed FROM items_search_log WHERE seq >= ?1 "
                                  "ORDER BY seq LIMIT ?2"));
    const auto [seq, mark] = *state.read_to;
    st.bind(1, seq).bind(2, kLogRowsRead + 1);
    bool index_changed = false;
    for (int64_t n = 0;; ++n) {
      TV_TRY(bool row, st.step());
      if (!row) break;
      const int64_t at = st.col_int(0), item = st.col_int(1);
      last = {at, st.col_int(2)};
      if (n == 0 && seq > 0) {
        if (*last != *state.read_to) lost = true;
        continue;
      }
      if (n == 0 && at != 1) lost = true;
      if (n == kLogRowsRead) lost = true;
      if (lost) break;
      if (state.ranks.erase(item)) ++state.ranks_version;
      if (st.col_int(3) == 0) continue;
      index_changed = true;
      if (item >= 0 && static_cast<uint64_t>(item) < state.sizes.size()) state.sizes[static_cast<size_t>(item)] = 0;
      // The rebuild logs item 0: every row may have changed.
      if (item == 0) state.sizes.clear();
    }
    if (seq > 0 && !last) lost = true;
    if (index_changed) state.drop_answers();
  }
  if (lost) {
    state.forget_all();
    TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT seq, mark FROM items_search_log ORDER BY seq DESC LIMIT 1"));
    TV_TRY(bool row, st.step());
    last = row ? std::pair{st.col_int(0), st.col_int(1)} : std::pair<int64_t, int64_t>{0, 0};
  }
  if (last) state.read_to = last;
  if (state.ranks.size() > kRanksMost) {
    state.ranks.clear();
    ++state.ranks_version;
  }
  return {};
}

// One pass of the query over the index; the ranking function hands every
// row to the collector.
Status best_matches(sqlite3* conn, SearchState& state, const std::string& query, size_t keep, Candidates& out) {
  TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT count(*) FROM items_fts WHERE items_fts MATCH ?1 AND "
                                      "bm25_sized(items_fts, 10.0, 4.0, 3.0, 1.0, 1.0, 0.5) IS NOT NULL"));
  Collector collector{.keep = keep, .out = &out};
  state.collector = &collector;
  const auto done = st.bind(1, query).exec();
  state.collector = nullptr;
  TV_CHECK(done);
  collector.drop_passed();
  return {};
}

// The candidates of a query: kept ones while the index is unchanged, else a
// new pass, kept when not too large.
Result<Candidates*> candidates(sqlite3* conn, SearchState& state, const std::string& query, size_t keep,
                                     Candidates& scratch) {
  std::string key = query;
  key += '\0';
  key += std::to_string(keep);
  if (auto it = state.by_key.find(key); it != state.by_key.end()) {
    state.answers.splice(state.answers.begin(), state.answers, it->second);
    return &it->second->second;
  }
  scratch = {};
  TV_CHECK(best_matches(conn, state, query, keep, scratch));
  if (scratch.kept.size() > kKeptIdsMost / 8) return &scratch;
  state.answers.emplace_front(std::move(key), std::move(scratch));
  state.by_key.emplace(state.answers.front().first, state.answers.begin());
  state.kept_ids += state.answers.front().second.kept.size();
  while (state.answers.size() > kAnswersMost || state.kept_ids > kKeptIdsMost) {
    state.kept_ids -= state.answers.back().second.kept.size();
    state.by_key.erase(state.answers.back().first);
    state.answers.pop_back();
  }
  return &state.answers.front().second;
}

// The item's use count, name and liveness, read once and then kept until the
// log shows a change.
Result<const Rank*> rank_of(SearchState& state, Stmt& read, int64_t id) {
  auto it = state.ranks.find(id);
  if (it == state.ranks.end()) {
    TV_CHECK(read.reset());
    TV_TRY(bool row, read.bind(1, id).step());
    Rank r;
    if (row) r = Rank{read.col_int(0), read.col_int(2) == 0, read.col_text(1)};
    it = state.ranks.emplace(id, std::move(r)).first;
  }
  return &it->second;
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
  TV_TRY(SearchState * state, search_state(conn));
  std::lock_guard lk(state->mu);
  // The log, the passes and the rows read one state of the shop.
  const ReadSnapshot snapshot(conn);
  state->current = false;
  TV_CHECK(read_log(conn, *state));
  state->current = true;
  struct Current {
    SearchState& s;
    ~Current() { s.current = false; }
  } current{*state};
  // Every match takes part in the order. Deleted items still sit in the
  // index, so when they fill the best places the bound widens and the pass
  // runs again.
  struct Ranked {
    double score;
    int64_t id;
    const Rank* rank;
  };
  TV_TRY(Stmt read, Stmt::prepare(conn, "SELECT use_count, name, is_deleted FROM items WHERE id = ?1"));
  Candidates scratch;
  for (size_t keep = static_cast<size_t>(limit);; keep *= 8) {
    TV_TRY(Candidates* found, candidates(conn, *state, *query, keep, scratch));
    TV_TRY(Stmt row, Stmt::prepare(conn, "SELECT " + std::string(kCatalogColumns) +
                                             " FROM items i WHERE i.id = ?1 AND i.is_deleted = 0"));
    auto items = [&](const std::vector<int64_t>& ids) -> Result<std::vector<CatalogItem>> {
      std::vector<CatalogItem> out;
      out.reserve(ids.size());
      for (int64_t id : ids) {
        TV_CHECK(row.reset());
        TV_TRY(bool found_row, row.bind(1, id).step());
        if (found_row) out.push_back(read_catalog_item(row));
      }
      return out;
    };
    // Typed again with no sale or deletion since: the same order.
    if (found->top_version == state->ranks_version && found->top_limit == limit) return items(found->top);
    std::vector<Ranked> live;
    live.reserve(found->kept.size());
    for (const Scored& m : found->kept) {
      TV_TRY(const Rank* r, rank_of(*state, read, m.id));
      if (r->live) live.push_back(Ranked{m.score, m.id, r});
    }
    if (live.size() < static_cast<size_t>(limit) && found->kept.size() < found->matches) continue;
    auto before = [](const Ranked& a, const Ranked& b) {
      if (a.score != b.score) return a.score < b.score;
      if (a.rank->use_count != b.rank->use_count) return a.rank->use_count > b.rank->use_count;
      if (a.rank->name != b.rank->name) return a.rank->name < b.rank->name;
      return a.id < b.id;
    };
    const size_t n = std::min(live.size(), static_cast<size_t>(limit));
    std::partial_sort(live.begin(), live.begin() + static_cast<std::ptrdiff_t>(n), live.end(), before);
    found->top.clear();
    for (size_t i = 0; i < n; ++i) found->top.push_back(live[i].id);
    found->top_limit = limit;
    found->top_version = state->ranks_version;
    return items(found->top);
  }
}

Result<std::vector<CatalogItem>> style_variant_items(sqlite3* conn, int64_t style_id) {
  TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT " + std::string(kCatalogColumns) +
                                          " FROM items i WHERE i.style_id = ?1 AND i.is_deleted = 0 ORDER BY i.id"));
  st.bind(1, style_id);
  return read_catalog_items(st);
}

// The rebuild writes the index without a trigger of `items`, so it logs the
// change itself.
Status rebuild_items_fts(sqlite3* conn) {
  return exec_batch(conn,
                    "INSERT INTO items_fts (items_fts) VALUES ('rebuild'); "
                    "INSERT INTO items_search_log (item_id, mark, indexed) VALUES (0, random(), 1)");
}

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
