#include "catalog/search.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <limits>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>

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

// What a row brings to its score: its count of tokens over the six columns,
// then per phrase the column weights of its hits summed. The score is a pure
// function of these and the index's totals, so a row's features stay true
// while the row itself is unchanged, whatever else is edited.
constexpr size_t kPhrasesMost = 6;  // fts_query_from_text keeps 6 tokens
using Features = std::array<double, kPhrasesMost + 1>;
// A query's phrases, each as the tokenizer cuts its term; the last token of
// each is a prefix.
using Phrases = std::vector<std::vector<std::string>>;

struct FeaturesHash {
  size_t operator()(const Features& f) const noexcept {
    size_t h = 0;
    for (double v : f) h = h * 1000003u ^ std::hash<double>{}(v);
    return h;
  }
};

// Sorted ids from a pass, each with a value, and the ids put back since.
struct IdList {
  static constexpr uint32_t kGone = std::numeric_limits<uint32_t>::max();
  std::vector<uint32_t> ids, vals;
  std::vector<std::pair<uint32_t, uint32_t>> extra;
  size_t live = 0;
  bool sorted = true;

  void push(uint32_t id, uint32_t val) {
    if (!ids.empty() && id <= ids.back()) sorted = false;
    ids.push_back(id);
    vals.push_back(val);
    ++live;
  }
  void finish() {
    if (sorted) return;
    extra.reserve(ids.size());
    for (size_t i = 0; i < ids.size(); ++i) extra.emplace_back(ids[i], vals[i]);
    ids.clear();
    vals.clear();
    sorted = true;
    compact();
  }
  std::optional<uint32_t> take(uint32_t id) {
    const auto it = std::lower_bound(ids.begin(), ids.end(), id);
    if (it != ids.end() && *it == id) {
      uint32_t& v = vals[static_cast<size_t>(it - ids.begin())];
      if (v != kGone) {
        --live;
        return std::exchange(v, kGone);
      }
    }
    for (auto& e : extra)
      if (e.first == id) {
        const uint32_t v = e.second;
        e = extra.back();
        extra.pop_back();
        --live;
        return v;
      }
    return std::nullopt;
  }
  std::optional<uint32_t> find(uint32_t id) const {
    const auto it = std::lower_bound(ids.begin(), ids.end(), id);
    if (it != ids.end() && *it == id) {
      const uint32_t v = vals[static_cast<size_t>(it - ids.begin())];
      if (v != kGone) return v;
    }
    for (const auto& e : extra)
      if (e.first == id) return e.second;
    return std::nullopt;
  }
  void put(uint32_t id, uint32_t val) {
    extra.emplace_back(id, val);
    ++live;
    if (extra.size() > 1024) compact();
  }
  // Merges the ids put back into the sorted ones, leaving out those gone.
  void compact() {
    std::sort(extra.begin(), extra.end());
    std::vector<uint32_t> new_ids, new_vals;
    new_ids.reserve(live);
    new_vals.reserve(live);
    size_t j = 0;
    auto put_extra_below = [&](uint64_t bound) {
      for (; j < extra.size() && extra[j].first < bound; ++j) {
        new_ids.push_back(extra[j].first);
        new_vals.push_back(extra[j].second);
      }
    };
    for (size_t i = 0; i < ids.size(); ++i) {
      if (vals[i] == kGone) continue;
      put_extra_below(ids[i]);
      new_ids.push_back(ids[i]);
      new_vals.push_back(vals[i]);
    }
    put_extra_below(std::numeric_limits<uint64_t>::max());
    ids = std::move(new_ids);
    vals = std::move(new_vals);
    extra.clear();
  }
  size_t entries() const { return ids.size() + extra.size(); }
};

struct Group {
  Features f{};
  std::vector<uint32_t> ids;
  // For a group larger than an answer: its live ids by use count, name and
  // id, as of `tie_at` in the state's list of changed items.
  std::vector<uint32_t> tie;
  uint64_t tie_at = std::numeric_limits<uint64_t>::max();
};

// Every index row a query matches, grouped by features, and with two or
// more phrases each phrase's rows (their count is the phrase's idf).
struct Kept {
  int phrases = 0;
  // As the tokenizer cuts the terms; none when a term gives no token.
  std::optional<Phrases> cut;
  // False when a change cannot be applied to it and a new pass is needed.
  bool updatable = false;
  IdList rows;  // the value is the row's group
  std::vector<Group> groups;
  std::unordered_map<Features, uint32_t, FeaturesHash> group_by;
  std::vector<IdList> members;
  // The changes applied, as a place in the state's journal.
  uint64_t synced = 0;
  // Groups best first, scored at `scored_at`.
  uint64_t scored_at = std::numeric_limits<uint64_t>::max();
  std::vector<double> scores;
  std::vector<uint32_t> order;
  // The last answer, for `top_limit`, at that place in the state's list of
  // changed items.
  std::vector<int64_t> top;
  int64_t top_limit = 0;
  uint64_t top_at = std::numeric_limits<uint64_t>::max();
  size_t counted = 0;
  size_t tied = 0;  // ids in the groups' tie orders

  uint32_t group_for(const Features& f) {
    auto [it, added] = group_by.try_emplace(f, static_cast<uint32_t>(groups.size()));
    if (added) groups.push_back(Group{.f = f, .ids = {}});
    return it->second;
  }
  void add(uint32_t id, const Features& f) {
    const uint32_t g = group_for(f);
    groups[g].ids.push_back(id);
    rows.put(id, g);
  }
  void drop(uint32_t id) {
    if (const auto g = rows.take(id)) {
      auto& ids = groups[*g].ids;
      if (auto it = std::find(ids.begin(), ids.end(), id); it != ids.end()) {
        *it = ids.back();
        ids.pop_back();
      }
    }
    for (auto& m : members) m.take(id);
  }
  size_t entries() const {
    size_t n = rows.entries();
    for (const auto& m : members) n += m.entries();
    return n + tied;
  }
};

// What the ranking function reads of a statement's rows. The first call
// reads the index's totals and, in a pass, walks each phrase's rows.
struct Sink {
  bool first = true;
  bool walk_phrases = false;
  int phrases = 0;
  sqlite3_int64 rows = 0, tokens = 0;
  std::vector<std::vector<uint32_t>> members;
  bool too_large = false;  // an id past what is kept
  Kept* into = nullptr;    // a pass adds every row to it
  uint32_t last_group = IdList::kGone;
  // Only the totals, from a statement without a match.
  bool totals_only = false;
  bool called = false;
};

// What the order needs of an item beside its score; a sale changes it.
struct Rank {
  int64_t use_count = 0;
  bool live = false;
  std::string name;
};

// Bounds on what one connection keeps: a counter types the same few starts
// all day, so a few hundred queries cover it.
constexpr size_t kKeptMost = 512;
// Rows and terms' rows over every kept query, about 10 bytes each: enough for
// the counter's starts over 300,000 items.
constexpr size_t kKeptEntriesMost = size_t{3} << 20;
constexpr size_t kRanksMost = size_t{1} << 16;
// Row sizes are kept by item id below this (8 MiB at most); a row past it is
// read from the index each time.
constexpr int64_t kSizedIdsMost = int64_t{1} << 22;
// More unread changes than this and the caches start over.
constexpr int64_t kLogRowsRead = 1024;
// A kept query this far behind the changes is passed over again instead.
constexpr uint64_t kPendingMost = 64;
constexpr size_t kJournalMost = 1024;
// Changed items kept tokenized before those past the last changes go.
constexpr size_t kDocsMost = 4 * kPendingMost;

// The index's column weights, in column order.
constexpr std::array<double, 6> kWeights = {10.0, 4.0, 3.0, 1.0, 1.0, 0.5};
// FTS5 cuts longer tokens to this many bytes, in rows and in queries alike.
constexpr size_t kTokenBytesMost = 32768;

// A changed item's six columns as the index's tokenizer cuts them, in
// order, so a change is tested against a query's terms here rather than
// by the index: a long prefix over the whole catalogue would merge every
// row holding it for each test.
struct Doc {
  bool found = false;  // false: no such item, so no index row
  // False when the tokenizer gave a token this test does not follow.
  bool sure = true;
  int size = 0;
  std::array<std::vector<std::string>, 6> cols;
};

// The features and the phrases present of a row, as search_features reads
// them from the index: per phrase, the weight of each column summed over
// every place the phrase starts in it.
std::pair<Features, unsigned> doc_features(const Doc& d, const Phrases& phrases) {
  Features f{};
  f[0] = static_cast<double>(d.size);
  unsigned present = 0;
  for (size_t i = 0; i < phrases.size(); ++i) {
    const auto& ph = phrases[i];
    for (size_t c = 0; c < d.cols.size(); ++c) {
      const auto& toks = d.cols[c];
      for (size_t at = 0; at + ph.size() <= toks.size(); ++at) {
        bool hit = true;
        for (size_t j = 0; hit && j < ph.size(); ++j)
          hit = j + 1 < ph.size() ? toks[at + j] == ph[j] : toks[at + j].starts_with(ph[j]);
        if (!hit) continue;
        f[i + 1] += kWeights[c];
        present |= 1u << i;
      }
    }
  }
  return {f, present};
}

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
  // Set while a statement calling the ranking function runs.
  Sink* sink = nullptr;
  // Each row's count of tokens over the six columns, by item id, as the
  // index last answered it; 0 where not known.
  std::vector<uint16_t> sizes;
  // The items whose index rows changed, the last at `journal_end - 1`.
  std::deque<int64_t> journal;
  uint64_t journal_end = 0;
  // Every item the log named, the last at `changes_end - 1`.
  std::deque<int64_t> changes;
  uint64_t changes_end = 0;
  // The index's row count and token total at `totals_at` in the journal.
  uint64_t totals_at = std::numeric_limits<uint64_t>::max();
  int64_t total_rows = 0, total_tokens = 0;
  // Kept queries, most recently used first.
  std::list<std::pair<std::string, Kept>> kept;
  std::unordered_map<std::string_view, decltype(kept)::iterator> by_query;
  size_t kept_entries = 0;
  // The index's tokenizer, and the changed items it cut, each as it is now.
  fts5_tokenizer tokenizer{};
  Fts5Tokenizer* tokens = nullptr;
  std::unordered_map<int64_t, Doc> docs;
  // Whether the last pass found the test of a changed row seeing a row as
  // the index does.
  bool change_test_checked = false;
  std::unordered_map<int64_t, Rank> ranks;

  void drop_kept() {
    kept.clear();
    by_query.clear();
    kept_entries = 0;
    journal.clear();
    changes.clear();
    totals_at = std::numeric_limits<uint64_t>::max();
    docs.clear();
  }
  // Counts a kept query's entries again, after it changed.
  void recount(Kept& k) {
    kept_entries = kept_entries - k.counted + k.entries();
    k.counted = k.entries();
  }
  // Drops the least recently used queries past the bounds, never the last
  // one used.
  void trim() {
    while (kept.size() > 1 && (kept.size() > kKeptMost || kept_entries > kKeptEntriesMost)) {
      kept_entries -= kept.back().second.counted;
      by_query.erase(kept.back().first);
      kept.pop_back();
    }
  }
  void forget_all() {
    drop_kept();
    sizes.clear();
    ranks.clear();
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
  if (state->tokens) state->tokenizer.xDelete(state->tokens);
  delete state;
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

int list_hit(const Fts5ExtensionApi* api, Fts5Context* fts, void* out) {
  auto& sink = *static_cast<Sink*>(out);
  const int64_t row = api->xRowid(fts);
  if (row < 0 || row >= IdList::kGone) sink.too_large = true;
  else sink.members.back().push_back(static_cast<uint32_t>(row));
  return SQLITE_OK;
}

int read_totals(const Fts5ExtensionApi* api, Fts5Context* fts, Sink& sink) {
  sink.first = false;
  sink.phrases = api->xPhraseCount(fts);
  int rc = api->xRowCount(fts, &sink.rows);
  if (rc == SQLITE_OK) rc = api->xColumnTotalSize(fts, -1, &sink.tokens);
  for (int i = 0; rc == SQLITE_OK && sink.walk_phrases && i < sink.phrases; ++i) {
    sink.members.emplace_back();
    rc = api->xQueryPhrase(fts, i, &sink, list_hit);
  }
  return rc;
}

// The ranking function's half: each row's features go to the sink, and the
// search scores them as FTS5's bm25 would.
void search_features(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* ctx, int nval,
                     sqlite3_value** val) {
  auto& state = *static_cast<SearchState*>(api->xUserData(fts));
  Sink* sink = state.sink;
  if (!sink) {
    sqlite3_result_error(ctx, "search_features runs only inside a search", -1);
    return;
  }
  int rc = sink->first ? read_totals(api, fts, *sink) : SQLITE_OK;
  if (sink->totals_only) {
    sink->called = rc == SQLITE_OK;
    if (rc == SQLITE_OK) sqlite3_result_int(ctx, 1);
    else sqlite3_result_error_code(ctx, rc);
    return;
  }
  if (rc == SQLITE_OK && static_cast<size_t>(sink->phrases) > kPhrasesMost) rc = SQLITE_ERROR;
  Features f{};
  int insts = 0;
  if (rc == SQLITE_OK) rc = api->xInstCount(fts, &insts);
  for (int i = 0; rc == SQLITE_OK && i < insts; ++i) {
    int phrase = 0, col = 0, off = 0;
    rc = api->xInst(fts, i, &phrase, &col, &off);
    if (rc != SQLITE_OK) break;
    f[static_cast<size_t>(phrase) + 1] += nval > col ? sqlite3_value_double(val[col]) : 1.0;
  }
  int tokens = 0;
  if (rc == SQLITE_OK) rc = row_tokens(api, fts, state, tokens);
  if (rc != SQLITE_OK) {
    sqlite3_result_error_code(ctx, rc);
    return;
  }
  f[0] = static_cast<double>(tokens);
  const int64_t id = api->xRowid(fts);
  sink->called = true;
  if (Kept* into = sink->into) {
    if (id < 0 || id >= IdList::kGone) {
      sink->too_large = true;
    } else {
      // Rows in a row often share their features.
      uint32_t g = sink->last_group;
      if (g == IdList::kGone || into->groups[g].f != f) g = sink->last_group = into->group_for(f);
      into->groups[g].ids.push_back(static_cast<uint32_t>(id));
      into->rows.push(static_cast<uint32_t>(id), g);
    }
  }
  sqlite3_result_int(ctx, 1);
}

// FTS5's bm25 from a row's features, with the same steps in the same order,
// so the same bits come out.
struct Bm25 {
  double avgdl = 0;
  std::vector<double> idf;

  Bm25(int64_t rows, int64_t tokens, const std::vector<int64_t>& hits) {
    avgdl = static_cast<double>(tokens) / static_cast<double>(rows);
    for (int64_t n : hits) {
      double v = std::log((rows - n + 0.5) / (n + 0.5));
      if (v <= 0.0) v = 1e-6;
      idf.push_back(v);
    }
  }
  double operator()(const Features& f) const {
    constexpr double k1 = 1.2, b = 0.75;
    const double D = f[0];
    double score = 0.0;
    for (size_t i = 0; i < idf.size(); ++i)
      score += idf[i] * ((f[i + 1] * (k1 + 1.0)) / (f[i + 1] + k1 * (1 - b + b * D / avgdl)));
    return -1.0 * score;
  }
};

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
  // The index's own tokenizer and options (migration 1).
  void* tokenizer_data = nullptr;
  const char* options[] = {"remove_diacritics", "2"};
  if (api->xFindTokenizer(api, "unicode61", &tokenizer_data, &state->tokenizer) != SQLITE_OK ||
      state->tokenizer.xCreate(tokenizer_data, options, 2, &state->tokens) != SQLITE_OK)
    return AppError::db("the index's tokenizer is not available");
  if (api->xCreateFunction(api, "search_features", state.get(), search_features, drop_state) != SQLITE_OK)
    return sqlite_error(conn);
  std::lock_guard lk(g_states_mu);
  g_states[conn] = state.get();
  return state.release();
}

Status read_docs(sqlite3* conn, SearchState& state, const std::vector<int64_t>& ids);

// Brings the state up to the log: a changed index row forgets that row's
// size and goes into the journal, a changed use count or deletion forgets
// that item's rank. A log that no longer holds the change read last (a
// rolled-back write, or too many changes since) or a rebuild forgets
// everything.
Status read_log(sqlite3* conn, SearchState& state) {
  std::optional<std::pair<int64_t, int64_t>> last;
  std::vector<int64_t> fresh;
  bool lost = !state.read_to;
  if (state.read_to) {
    TV_TRY(Stmt st, Stmt::prepare(conn,
                                  "SELECT seq, item_id, mark, indexed FROM items_search_log WHERE seq >= ?1 "
                                  "ORDER BY seq LIMIT ?2"));
    const auto [seq, mark] = *state.read_to;
    st.bind(1, seq).bind(2, kLogRowsRead + 1);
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
      if (n == kLogRowsRead || (item == 0 && st.col_int(3) != 0)) lost = true;
      if (lost) break;
      state.ranks.erase(item);
      state.changes.push_back(item);
      ++state.changes_end;
      if (state.changes.size() > kJournalMost) state.changes.pop_front();
      if (st.col_int(3) == 0) continue;
      if (item >= 0 && static_cast<uint64_t>(item) < state.sizes.size()) state.sizes[static_cast<size_t>(item)] = 0;
      state.journal.push_back(item);
      fresh.push_back(item);
      ++state.journal_end;
      if (state.journal.size() > kJournalMost) state.journal.pop_front();
    }
    if (seq > 0 && !last) lost = true;
  }
  if (lost) {
    state.forget_all();
    TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT seq, mark FROM items_search_log ORDER BY seq DESC LIMIT 1"));
    TV_TRY(bool row, st.step());
    last = row ? std::pair{st.col_int(0), st.col_int(1)} : std::pair<int64_t, int64_t>{0, 0};
  }
  if (last) state.read_to = last;
  if (!lost) {
    std::sort(fresh.begin(), fresh.end());
    fresh.erase(std::unique(fresh.begin(), fresh.end()), fresh.end());
    TV_CHECK(read_docs(conn, state, fresh));
  }
  if (state.ranks.size() > kRanksMost) state.ranks.clear();
  return {};
}

// Runs a statement of the ranking function with the sink in place.
Status run_sink(SearchState& state, Stmt& st, Sink& sink) {
  state.sink = &sink;
  const auto done = st.exec();
  state.sink = nullptr;
  return done;
}

// Each token of a text as the index's tokenizer gives it; false when one
// shares its place with another, which the test of a changed row does not
// follow.
bool cut_text(SearchState& state, int flags, std::string_view text, std::vector<std::string>& out) {
  struct Cut {
    std::vector<std::string>& out;
    bool sure = true;
  } cut{out};
  auto each = [](void* ctx, int tflags, const char* token, int n, int, int) {
    auto& c = *static_cast<Cut*>(ctx);
    if (tflags & FTS5_TOKEN_COLOCATED) c.sure = false;
    c.out.emplace_back(token, std::min(static_cast<size_t>(n), kTokenBytesMost));
    return SQLITE_OK;
  };
  const int rc = state.tokenizer.xTokenize(state.tokens, &cut, flags, text.data(), static_cast<int>(text.size()), each);
  return rc == SQLITE_OK && cut.sure;
}

// The terms of an index query made by fts_query_from_text, each cut.
std::optional<Phrases> cut_query(SearchState& state, const std::string& query) {
  Phrases out;
  for (size_t open = query.find('"'); open != std::string::npos; open = query.find('"', open)) {
    const size_t close = query.find('"', open + 1);
    if (close == std::string::npos) return std::nullopt;
    auto& tokens = out.emplace_back();
    if (!cut_text(state, FTS5_TOKENIZE_QUERY | FTS5_TOKENIZE_PREFIX,
                  std::string_view(query).substr(open + 1, close - open - 1), tokens) ||
        tokens.empty())
      return std::nullopt;
    open = close + 1;
  }
  return out;
}

// Reads and cuts the items as they are now, the last changes kept past the
// bound.
Status read_docs(sqlite3* conn, SearchState& state, const std::vector<int64_t>& ids) {
  if (ids.empty()) return {};
  // One lookup each: a change names one item or a few.
  TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT name, variant, aliases, barcode, sku, category FROM items WHERE id = ?1"));
  for (int64_t id : ids) {
    Doc& d = state.docs[id] = Doc{};
    TV_CHECK(st.reset());
    TV_TRY(bool row, st.bind(1, id).step());
    if (!row) continue;
    d.found = true;
    for (int c = 0; c < 6; ++c) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st.raw(), c));
      if (!text) continue;
      const auto n = static_cast<size_t>(sqlite3_column_bytes(st.raw(), c));
      d.sure = cut_text(state, FTS5_TOKENIZE_DOCUMENT, std::string_view(text, n), d.cols[static_cast<size_t>(c)]) &&
               d.sure;
      d.size += static_cast<int>(d.cols[static_cast<size_t>(c)].size());
    }
  }
  if (state.docs.size() > kDocsMost) {
    std::unordered_map<int64_t, Doc> kept;
    const size_t last = std::min<size_t>(state.journal.size(), kPendingMost);
    auto keep = [&](int64_t id) {
      if (auto d = state.docs.find(id); d != state.docs.end()) kept.emplace(id, std::move(d->second));
    };
    for (auto it = state.journal.end() - static_cast<std::ptrdiff_t>(last); it != state.journal.end(); ++it) keep(*it);
    for (int64_t id : ids) keep(id);
    state.docs = std::move(kept);
  }
  return {};
}

// The item as the index holds it now.
Result<const Doc*> doc_of(sqlite3* conn, SearchState& state, int64_t id) {
  auto it = state.docs.find(id);
  if (it == state.docs.end()) {
    TV_CHECK(read_docs(conn, state, {id}));
    it = state.docs.find(id);
  }
  return &it->second;
}

// One pass of the query over the index: every matching row's features. Sets
// `too_large` when an id cannot be kept.
Status pass(sqlite3* conn, SearchState& state, const std::string& query, size_t terms, Kept& out, bool& too_large) {
  TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT count(*) FROM items_fts WHERE items_fts MATCH ?1 AND "
                                      "search_features(items_fts, 10.0, 4.0, 3.0, 1.0, 1.0, 0.5) IS NOT NULL"));
  Sink sink{.walk_phrases = terms > 1, .into = &out};
  st.bind(1, query);
  TV_CHECK(run_sink(state, st, sink));
  out.rows.finish();
  too_large = sink.too_large;
  out.phrases = sink.phrases;
  out.synced = state.journal_end;
  if (sink.first) {
    // Nothing matched: it stays so until a changed row matches every term,
    // when a query of one term holds its term's rows and one of more is
    // passed over again.
    out.phrases = static_cast<int>(terms);
    out.updatable = state.change_test_checked && terms <= kPhrasesMost && out.cut && out.cut->size() == terms;
    return {};
  }
  state.total_rows = sink.rows;
  state.total_tokens = sink.tokens;
  state.totals_at = state.journal_end;
  bool every_phrase_hits = true;
  for (auto& ids : sink.members) {
    every_phrase_hits = every_phrase_hits && !ids.empty();
    IdList m;
    for (uint32_t id : ids) m.push(id, 0);
    m.finish();
    out.members.push_back(std::move(m));
  }
  // A change is applied by testing the changed row alone against each
  // phrase, which holds only where the phrases are the query's terms.
  out.updatable = static_cast<size_t>(sink.phrases) == terms && every_phrase_hits && out.cut &&
                  out.cut->size() == terms;
  // The test of a changed row must see a row as the index does.
  if (out.updatable) {
    TV_TRY(const Doc* d, doc_of(conn, state, out.rows.ids.front()));
    const auto [f, present] = doc_features(*d, *out.cut);
    out.updatable = d->found && d->sure && present == (1u << sink.phrases) - 1 &&
                    f == out.groups[out.rows.vals.front()].f;
    state.change_test_checked = out.updatable;
  }
  return {};
}

// Applies the journal's changes to a kept query; false when it must be
// passed over again instead.
Result<bool> catch_up(sqlite3* conn, SearchState& state, Kept& k) {
  if (k.synced == state.journal_end) return true;
  if (!k.updatable || k.synced + state.journal.size() < state.journal_end ||
      state.journal_end - k.synced > kPendingMost)
    return false;
  std::vector<int64_t> changed(state.journal.end() - static_cast<std::ptrdiff_t>(state.journal_end - k.synced),
                               state.journal.end());
  std::sort(changed.begin(), changed.end());
  changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
  for (int64_t id : changed)
    if (id >= 0 && id < IdList::kGone) k.drop(static_cast<uint32_t>(id));
  const unsigned all = (1u << k.phrases) - 1;
  for (int64_t item : changed) {
    TV_TRY(const Doc* d, doc_of(conn, state, item));
    if (!d->found) continue;
    if (!d->sure) return false;
    const auto [f, present] = doc_features(*d, *k.cut);
    if (present == 0) continue;
    if (item < 0 || item >= IdList::kGone) return false;
    const auto id = static_cast<uint32_t>(item);
    if (k.phrases > 1 && k.members.empty()) {
      if (present == all) return false;
      continue;
    }
    if (k.phrases > 1)
      for (int i = 0; i < k.phrases; ++i)
        if (present & (1u << i)) k.members[static_cast<size_t>(i)].put(id, 0);
    if (present == all) k.add(id, f);
  }
  k.synced = state.journal_end;
  return true;
}

// The index's totals now, read beside one kept row.
Result<bool> read_totals_now(sqlite3* conn, SearchState& state, const Kept& k) {
  if (state.totals_at == state.journal_end) return true;
  const auto g = std::find_if(k.groups.begin(), k.groups.end(), [](const Group& x) { return !x.ids.empty(); });
  if (g == k.groups.end()) return true;  // nothing to score
  TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT search_features(items_fts) FROM items_fts WHERE rowid = ?1"));
  Sink sink{.totals_only = true};
  st.bind(1, int64_t{g->ids.front()});
  TV_CHECK(run_sink(state, st, sink));
  if (!sink.called) return false;
  state.total_rows = sink.rows;
  state.total_tokens = sink.tokens;
  state.totals_at = state.journal_end;
  return true;
}

// Orders the groups of a kept query by their scores at the current totals.
void score(const SearchState& state, Kept& k) {
  if (k.scored_at == state.journal_end) return;
  std::vector<int64_t> hits;
  if (k.phrases == 1) hits.push_back(static_cast<int64_t>(k.rows.live));
  for (const auto& m : k.members) hits.push_back(static_cast<int64_t>(m.live));
  const Bm25 bm25(state.total_rows, state.total_tokens, hits);
  k.scores.resize(k.groups.size());
  k.order.clear();
  for (uint32_t g = 0; g < k.groups.size(); ++g) {
    if (k.groups[g].ids.empty()) continue;
    k.scores[g] = bm25(k.groups[g].f);
    k.order.push_back(g);
  }
  std::sort(k.order.begin(), k.order.end(), [&](uint32_t a, uint32_t b) { return k.scores[a] < k.scores[b]; });
  k.scored_at = state.journal_end;
}

// A kept query brought up to date, or a new pass when it cannot be; kept
// when not too large. None when an id is past what can be kept.
Result<Kept*> kept_query(sqlite3* conn, SearchState& state, const std::string& query, Kept& scratch) {
  if (auto it = state.by_query.find(query); it != state.by_query.end()) {
    state.kept.splice(state.kept.begin(), state.kept, it->second);
    Kept& k = it->second->second;
    TV_TRY(bool fresh, catch_up(conn, state, k));
    if (fresh) {
      TV_TRY(bool totals, read_totals_now(conn, state, k));
      fresh = totals;
    }
    if (fresh) {
      state.recount(k);
      return &k;
    }
    state.kept_entries -= k.counted;
    state.by_query.erase(it);
    state.kept.pop_front();
  }
  scratch = Kept{};
  scratch.cut = cut_query(state, query);
  const size_t terms = static_cast<size_t>(std::count(query.begin(), query.end(), '"')) / 2;
  bool too_large = false;
  TV_CHECK(pass(conn, state, query, terms, scratch, too_large));
  if (too_large) return static_cast<Kept*>(nullptr);
  scratch.counted = scratch.entries();
  if (scratch.counted > kKeptEntriesMost / 4) return &scratch;
  state.kept.emplace_front(query, std::move(scratch));
  state.by_query.emplace(state.kept.front().first, state.kept.begin());
  state.kept_entries += state.kept.front().second.counted;
  state.trim();
  return &state.kept.front().second;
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

// Use count highest first, then name, then id: how rows that score alike
// are ordered.
bool tie_before(const Rank& a, uint32_t a_id, const Rank& b, uint32_t b_id) {
  if (a.use_count != b.use_count) return a.use_count > b.use_count;
  if (a.name != b.name) return a.name < b.name;
  return a_id < b_id;
}

// Brings a group's tie order up to the log: a sale or an edit names only a
// few items, so those leave the order and, if still in the group and live,
// go back in at their place, instead of thousands of rows sorted again.
// After more changes than the state lists, or many, it is sorted afresh.
Status refresh_tie(SearchState& state, Kept& k, uint32_t g, Stmt& read) {
  Group& group = k.groups[g];
  if (group.tie_at == state.changes_end) return {};
  const bool whole = group.tie_at > state.changes_end || state.changes_end - group.tie_at > state.changes.size() ||
                     state.changes_end - group.tie_at > group.ids.size() / 16 + 1;
  k.tied -= group.tie.size();
  if (whole) {
    std::vector<std::pair<const Rank*, uint32_t>> ranked;
    ranked.reserve(group.ids.size());
    for (uint32_t id : group.ids) {
      TV_TRY(const Rank* r, rank_of(state, read, id));
      if (r->live) ranked.emplace_back(r, id);
    }
    std::sort(ranked.begin(), ranked.end(),
              [](const auto& a, const auto& b) { return tie_before(*a.first, a.second, *b.first, b.second); });
    group.tie.clear();
    group.tie.reserve(ranked.size());
    for (const auto& [r, id] : ranked) group.tie.push_back(id);
  } else {
    std::vector<uint32_t> changed;
    for (auto it = state.changes.end() - static_cast<std::ptrdiff_t>(state.changes_end - group.tie_at);
         it != state.changes.end(); ++it)
      if (*it >= 0 && *it < IdList::kGone) changed.push_back(static_cast<uint32_t>(*it));
    std::sort(changed.begin(), changed.end());
    changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
    std::erase_if(group.tie, [&](uint32_t id) { return std::binary_search(changed.begin(), changed.end(), id); });
    for (uint32_t id : changed) {
      if (k.rows.find(id) != g) continue;
      TV_TRY(const Rank* r, rank_of(state, read, id));
      if (!r->live) continue;
      size_t lo = 0, hi = group.tie.size();
      while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        TV_TRY(const Rank* m, rank_of(state, read, group.tie[mid]));
        if (tie_before(*m, group.tie[mid], *r, id)) lo = mid + 1;
        else hi = mid;
      }
      group.tie.insert(group.tie.begin() + static_cast<std::ptrdiff_t>(lo), id);
    }
  }
  k.tied += group.tie.size();
  group.tie_at = state.changes_end;
  return {};
}

// The best `limit` live rows of a kept query: groups are taken best first
// until the places are filled and the next group scores worse, then the
// use count and the name settle the ties. Of a group larger than the
// answer only the first `limit` of its tie order can place.
Status pick(SearchState& state, Kept& k, int64_t limit, Stmt& read) {
  struct Ranked {
    double score;
    int64_t id;
    const Rank* rank;
  };
  score(state, k);
  const auto places = static_cast<size_t>(limit);
  std::vector<Ranked> live;
  for (size_t i = 0; i < k.order.size(); ++i) {
    const uint32_t g = k.order[i];
    if (live.size() >= places && k.scores[g] != live.back().score) break;
    const bool tied = k.groups[g].ids.size() > places;
    if (tied) TV_CHECK(refresh_tie(state, k, g, read));
    size_t taken = 0;
    for (uint32_t id : tied ? k.groups[g].tie : k.groups[g].ids) {
      if (tied && taken == places) break;
      TV_TRY(const Rank* r, rank_of(state, read, id));
      if (!r->live) continue;
      live.push_back(Ranked{k.scores[g], id, r});
      ++taken;
    }
  }
  auto before = [](const Ranked& a, const Ranked& b) {
    if (a.score != b.score) return a.score < b.score;
    return tie_before(*a.rank, static_cast<uint32_t>(a.id), *b.rank, static_cast<uint32_t>(b.id));
  };
  const size_t n = std::min(live.size(), places);
  std::partial_sort(live.begin(), live.begin() + static_cast<std::ptrdiff_t>(n), live.end(), before);
  k.top.clear();
  for (size_t i = 0; i < n; ++i) k.top.push_back(live[i].id);
  k.top_limit = limit;
  k.top_at = state.changes_end;
  return {};
}

// The order's own statement, for ids past what the kept lists hold.
Result<std::vector<int64_t>> plain_order(sqlite3* conn, const std::string& query, int64_t limit) {
  TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT i.id FROM items_fts f JOIN items i ON i.id = f.rowid WHERE items_fts "
                                      "MATCH ?1 AND i.is_deleted = 0 ORDER BY bm25(items_fts, 10.0, 4.0, 3.0, 1.0, "
                                      "1.0, 0.5), i.use_count DESC, i.name LIMIT ?2"));
  st.bind(1, query).bind(2, limit);
  std::vector<int64_t> ids;
  for (;;) {
    TV_TRY(bool row, st.step());
    if (!row) return ids;
    ids.push_back(st.col_int(0));
  }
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
  // A step that failed half way may leave what is kept untrue: it starts over.
  struct Current {
    SearchState& s;
    bool kept_true = false;
    ~Current() {
      s.current = false;
      if (kept_true) return;
      s.forget_all();
      s.read_to.reset();
    }
  } current{*state};
  state->current = false;
  TV_CHECK(read_log(conn, *state));
  state->current = true;
  TV_TRY(Stmt row, Stmt::prepare(conn, "SELECT " + std::string(kCatalogColumns) +
                                           " FROM items i WHERE i.id = ?1 AND i.is_deleted = 0"));
  auto items = [&](const std::vector<int64_t>& ids) -> Result<std::vector<CatalogItem>> {
    std::vector<CatalogItem> out;
    out.reserve(ids.size());
    for (int64_t id : ids) {
      TV_CHECK(row.reset());
      TV_TRY(bool found, row.bind(1, id).step());
      if (found) out.push_back(read_catalog_item(row));
    }
    return out;
  };
  Kept scratch;
  TV_TRY(Kept * k, kept_query(conn, *state, *query, scratch));
  if (!k) {
    current.kept_true = true;
    TV_TRY(auto ids, plain_order(conn, *query, limit));
    return items(ids);
  }
  // Typed again with no change since: the same order.
  if (k->top_at != state->changes_end || k->top_limit != limit) {
    TV_TRY(Stmt read, Stmt::prepare(conn, "SELECT use_count, name, is_deleted FROM items WHERE id = ?1"));
    TV_CHECK(pick(*state, *k, limit, read));
    // Its tie orders count against the bound.
    if (k != &scratch) {
      state->recount(*k);
      state->trim();
    }
  }
  current.kept_true = true;
  return items(k->top);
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
