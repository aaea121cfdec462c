// Item search and barcode lookup over catalogues of 100,000 and 300,000
// items, the figures the counter feels while the cashier types or scans,
// against the bare SQL floor: an unordered full-text match and one probe of
// the barcode index.
#include "bench.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "boot/boot.h"
#include "pc/vault.h"
#include "catalog/search.h"
#include "db/mod.h"
#include "shell/headless.h"
#include "users/users.h"
#include "dispatch_wait.h"

// Its own names: the figures' files compile together in batches.
namespace tv_catalog_bench {

namespace fs = std::filesystem;

namespace {

const std::vector<std::string> kWords = {
    "rice",   "basmati", "atta",    "wheat",  "sugar",  "salt",    "oil",     "mustard", "sunflower", "dal",
    "toor",   "moong",   "chana",   "masala", "tea",    "coffee",  "biscuit", "soap",    "shampoo",   "paste",
    "brush",  "pen",     "pencil",  "notebook", "milk", "ghee",    "butter",  "paneer",  "curd",      "bread",
    "jam",    "honey",   "noodles", "chips",  "namkeen", "cola",   "juice",   "water",   "detergent", "powder",
    "cream",  "lotion",  "kurta",   "shirt",  "jeans",  "saree",   "dupatta", "haldi",   "jeera",     "poha"};
const std::vector<std::string> kBrands = {"tata",  "aashirvaad", "fortune", "amul",  "parle",    "britannia", "dabur",
                                          "patanjali", "haldiram", "nestle", "colgate", "surf", "lux",  "dove"};
const std::vector<std::string> kVariants = {"1 kg", "500 g", "5 kg", "200 ml", "1 L", "M / Blue", "L / Red", "", ""};
const std::vector<std::string> kCategories = {"Grocery", "Dairy", "Snacks", "Personal care", "Home", "Clothes"};

// What a cashier types: one letter, a few letters, words, two-word starts.
const std::vector<std::string> kQueries = {"r",   "ri",      "ric",      "rice", "rice bas", "a",     "t",
                                           "ta",  "tata t",  "5 kg",     "s m",  "amul but", "p",     "pa",
                                           "dal", "kurta m", "britannia", "x",   "ghee 1",   "sh",    "jeans l", "amul"};

struct Catalogue {
  bench::TempDir dir{"catalog"};
  sqlite3* conn = nullptr;
  std::vector<std::string> barcodes;
  ~Catalogue() { sqlite3_close_v2(conn); }
};

// Stores `items` items once, in one transaction.
void seed(Catalogue& c, int items) {
  tv::DbKey key{};
  key.fill(3);
  auto conn = tv::open_db(c.dir / "tavrelon.db", key);
  if (!conn) bench::fail("open: " + conn.error().message());
  c.conn = *conn;
  std::mt19937 rng(17);
  auto pick = [&](const std::vector<std::string>& v) { return v[rng() % v.size()]; };
  if (!tv::exec_batch(c.conn, "BEGIN")) bench::fail("begin");
  auto st = tv::Stmt::prepare(c.conn,
                              "INSERT INTO items (name, variant, category, barcode, sku, price_paise, use_count, "
                              "track_stock, stock) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 1, ?8)");
  for (int i = 1; i <= items; ++i) {
    std::string name = pick(kBrands);
    for (unsigned w = 0, n = 1 + rng() % 3; w < n; ++w) name += " " + pick(kWords);
    std::string code = std::to_string(8'900'000'000'000LL + i * 7);
    if (!st->reset()) bench::fail("reset");
    st->bind(1, name).bind(2, pick(kVariants)).bind(3, pick(kCategories)).bind(4, code);
    st->bind(5, "SKU" + std::to_string(i)).bind(6, int64_t(1000 + rng() % 50000));
    st->bind(7, int64_t(rng() % 200)).bind(8, double(rng() % 100));
    if (!st->exec()) bench::fail("insert");
    c.barcodes.push_back(std::move(code));
  }
  if (!tv::exec_batch(c.conn, "COMMIT")) bench::fail("commit");
}

// Rows of a bare statement, stepped to the end.
bool run_sql(tv::Stmt& st) {
  for (;;) {
    auto row = st.step();
    if (!row) return false;
    if (!*row) return true;
  }
}

// The order's statement as written, run on the same database: what the
// search must agree with.
constexpr const char* kOrderStatement =
    "SELECT i.id, bm25(items_fts, 10.0, 4.0, 3.0, 1.0, 1.0, 0.5), i.use_count, i.name FROM items_fts f JOIN items i "
    "ON i.id = f.rowid WHERE items_fts MATCH ?1 AND i.is_deleted = 0 ORDER BY bm25(items_fts, 10.0, 4.0, 3.0, 1.0, "
    "1.0, 0.5), i.use_count DESC, i.name LIMIT ?2";

struct Ranked {
  int64_t id;
  double score;
  int64_t use_count;
  std::string name;
};

std::vector<Ranked> order_statement(sqlite3* conn, const std::string& fts, int64_t limit) {
  auto st = tv::Stmt::prepare(conn, kOrderStatement);
  if (!st) bench::fail("order statement");
  st->bind(1, fts).bind(2, limit);
  std::vector<Ranked> out;
  for (;;) {
    auto row = st->step();
    if (!row) bench::fail("order statement");
    if (!*row) return out;
    out.push_back({st->col_int(0), st->col_double(1), st->col_int(2), st->col_text(3)});
  }
}

// A real edit of one item: a word added to its name or taken off again, so
// its row, the index's token total and a word's hit count all move.
constexpr const char* kEditItem =
    "UPDATE items SET name = CASE WHEN name LIKE '% new' THEN substr(name, 1, length(name) - 4) ELSE name || ' new' "
    "END WHERE id = ?1";

int64_t match_count(sqlite3* conn, const std::string& fts) {
  auto st = tv::Stmt::prepare(conn, "SELECT count(*) FROM items_fts WHERE items_fts MATCH ?1");
  if (!st || !st->bind(1, fts).step()) bench::fail("count");
  return st->col_int(0);
}

// How many of the first eight the search shares with the statement, place by
// place; an item in a place the statement holds with an equal score, use
// count and name agrees too (the statement leaves such ties unordered).
int agreeing(sqlite3* conn, const std::string& q, const std::string& fts) {
  const auto want = order_statement(conn, fts, 8);
  auto got = tv::search_items_fts(conn, q, 8);
  if (!got) bench::fail("search");
  int agree = 0;
  for (size_t i = 0; i < want.size() && i < got->size(); ++i) {
    const auto& w = want[i];
    const auto& g = (*got)[i];
    if (g.id == w.id) {
      ++agree;
      continue;
    }
    auto mine = order_statement(conn, fts, 50);  // the search's item in the statement's list
    for (const auto& m : mine)
      if (m.id == g.id && m.score == w.score && m.use_count == w.use_count && m.name == w.name) ++agree;
  }
  return agree;
}

void search_figures(int items, const char* goal) {
  Catalogue c;
  seed(c, items);
  const std::string n = std::to_string(items / 1000) + "k";
  // Agreement and the size of each query's matches.
  std::vector<int64_t> matches(kQueries.size());
  std::printf("  %-12s %8s %s\n", "query", "matches", "first 8 agreeing with the order's statement");
  for (size_t i = 0; i < kQueries.size(); ++i) {
    const auto fts = tv::fts_query_from_text(kQueries[i]);
    matches[i] = fts ? match_count(c.conn, *fts) : 0;
    const size_t want = fts ? order_statement(c.conn, *fts, 8).size() : 0;
    std::printf("  %-12s %8lld %d of %zu\n", ("\"" + kQueries[i] + "\"").c_str(), static_cast<long long>(matches[i]),
                fts ? agreeing(c.conn, kQueries[i], *fts) : 0, want);
  }
  if (items < 100'000) return;
  const char* band_names[] = {"up to 100", "101 to 1,000", "1,001 to 10,000", "over 10,000"};
  auto band_of = [&](size_t qi) {
    return matches[qi] <= 100 ? 0 : matches[qi] <= 1000 ? 1 : matches[qi] <= 10000 ? 2 : 3;
  };
  // What an edit of a product costs the next search.
  int64_t touched = 0;
  auto touch_index = [&] {
    auto st = tv::Stmt::prepare(c.conn, kEditItem);
    if (!st || !st->bind(1, ++touched % items + 1).exec()) bench::fail("touch");
  };
  auto timed_search = [&](const std::string& q) {
    const auto t0 = bench::Clock::now();
    if (!tv::search_items_fts(c.conn, q, 8)) bench::fail("search");
    return bench::us_since(t0);
  };
  // Cold: each query's pass over the index runs again. "Nothing kept" is the
  // first search after start (here after a rolled-back change, which drops
  // the same): every matching row's size is read from the index; "after a
  // change" follows an edit of one item, when the other rows' sizes are kept.
  std::vector<std::vector<double>> nothing_kept(4), after_change(4);
  for (int round = 0; round < 8; ++round)
    for (size_t qi = 0; qi < kQueries.size(); ++qi) {
      if (!tv::exec_batch(c.conn, "BEGIN")) bench::fail("begin");
      touch_index();
      if (!tv::search_items_fts(c.conn, "zz", 8)) bench::fail("search");
      if (!tv::exec_batch(c.conn, "ROLLBACK")) bench::fail("rollback");
      nothing_kept[band_of(qi)].push_back(timed_search(kQueries[qi]));
      touch_index();
      after_change[band_of(qi)].push_back(timed_search(kQueries[qi]));
    }
  // Warm: the same starts typed again while the index stays as it is (a sale
  // changes the use count and the stock, not the index).
  for (const auto& q : kQueries) timed_search(q);
  std::mt19937 rng(5);
  std::vector<double> search, floor, code, probe;
  std::vector<std::vector<double>> again(4);
  for (size_t i = 0; i < 2100; ++i) {
    const size_t qi = i % kQueries.size();
    const auto& q = kQueries[qi];
    const double us = timed_search(q);
    search.push_back(us);
    again[band_of(qi)].push_back(us);
    // The floor: the same words matched in the index, unordered.
    const auto t0 = bench::Clock::now();
    auto fts = tv::fts_query_from_text(q);
    if (fts) {
      auto st = tv::Stmt::prepare(c.conn, "SELECT rowid FROM items_fts WHERE items_fts MATCH ?1 LIMIT 8");
      if (!st || !run_sql(st->bind(1, *fts))) bench::fail("match");
    }
    floor.push_back(bench::us_since(t0));
  }
  // A sale between two searches: one item's use count moves, so the kept
  // matches are ranked again.
  std::vector<std::vector<double>> after_sale(4);
  for (int round = 0; round < 8; ++round)
    for (size_t qi = 0; qi < kQueries.size(); ++qi) {
      auto st = tv::Stmt::prepare(c.conn, "UPDATE items SET use_count = use_count + 1 WHERE id = ?1");
      if (!st || !st->bind(1, int64_t(rng() % items + 1)).exec()) bench::fail("sale");
      after_sale[band_of(qi)].push_back(timed_search(kQueries[qi]));
    }
  for (size_t i = 0; i < 20000; ++i) {
    const auto& bc = c.barcodes[rng() % c.barcodes.size()];
    auto t0 = bench::Clock::now();
    auto hit = tv::catalog_item_by_barcode(c.conn, bc);
    if (!hit || !*hit) bench::fail("barcode");
    code.push_back(bench::us_since(t0));
    t0 = bench::Clock::now();
    auto st = tv::Stmt::prepare(c.conn, "SELECT id FROM items WHERE barcode = ?1 AND barcode <> ''");
    if (!st || !run_sql(st->bind(1, bc))) bench::fail("probe");
    probe.push_back(bench::us_since(t0));
  }
  bench::report("search, " + n + " items, typed again", bench::spread(search), "unordered FTS match",
                bench::spread(floor), goal);
  for (size_t b = 0; b < 4; ++b) {
    const std::string band = "search, " + n + " items, " + band_names[b] + " matches, ";
    if (again[b].empty()) continue;
    bench::report(band + "nothing kept", bench::spread(nothing_kept[b]), goal);
    bench::report(band + "after a change", bench::spread(after_change[b]), goal);
    bench::report(band + "after a sale", bench::spread(after_sale[b]), goal);
    bench::report(band + "typed again", bench::spread(again[b]), goal);
  }
  bench::report("barcode lookup, " + n + " items", bench::spread(code), "one barcode index probe",
                bench::spread(probe), goal);
}

// The counter's suggestion request as the scan box sends it while the cashier
// types: `search_products` with limit 20 through the command table, JSON in
// and out, on a second connection to the same catalogue. "After an edit"
// renames an item before each call.
void counter_search(int items) {
  Catalogue c;
  seed(c, items);
  tv::DbKey key{};
  key.fill(3);
  auto conn = tv::open_db(c.dir / "tavrelon.db", key);
  if (!conn) bench::fail("could not open the catalogue");
  tv::States states;
  states.put(std::make_shared<tv::Db>(*conn));
  states.put(std::make_shared<tv::CounterSession>());
  tv::put_hand_ins(states);
  tv::HeadlessShell shell;
  tv::Dispatcher d(tv::build_command_table(), states, shell);
  auto call = [&](size_t i) {
    const nlohmann::json args = {{"query", kQueries[i % kQueries.size()]}, {"limit", 20}};
    return tvbench::dispatch_wait(d, tv::Call{.name = "search_products", .payload = args});
  };
  const std::string n = std::to_string(items);
  for (size_t i = 0; i < kQueries.size(); ++i) call(i);
  const auto s = bench::time_calls("search_products was refused", 4200, call);
  bench::report("counter search round trip, " + n + " items", s, "the scan box stays responsive while typing");
  // An edit on the counter's own connection, as the products screen makes
  // it; one on the other connection also makes this one read its pages
  // afresh, so its floor is a write there that leaves the index alone. 50
  // rounds of the queries, so the p99 is not the third-worst call.
  // Also the pages each search reads from the file (its page cache's
  // misses), where a write on the other connection shows what it costs.
  double pages = 0;
  auto after_writes = [&](sqlite3* on, const char* sql) {
    std::vector<double> out;
    int64_t missed = 0;
    const size_t calls = 50 * kQueries.size();
    for (size_t i = 0; i < calls; ++i) {
      auto st = tv::Stmt::prepare(on, sql);
      if (!st || !st->bind(1, int64_t(i % items + 1)).exec()) bench::fail("write");
      int now = 0, high = 0;
      sqlite3_db_status(*conn, SQLITE_DBSTATUS_CACHE_MISS, &now, &high, 1);
      const auto t0 = bench::Clock::now();
      if (!call(i)) bench::fail("search_products was refused");
      out.push_back(bench::us_since(t0));
      sqlite3_db_status(*conn, SQLITE_DBSTATUS_CACHE_MISS, &now, &high, 0);
      missed += now;
    }
    pages = static_cast<double>(missed) / static_cast<double>(calls);
    return bench::spread(out);
  };
  bench::report("counter search round trip, " + n + " items, after an edit", after_writes(*conn, kEditItem),
                "p99 < 1 ms");
  const auto edited = after_writes(c.conn, kEditItem);
  const double edited_pages = pages;
  const auto floor = after_writes(c.conn, "UPDATE items SET stock = stock + 1 WHERE id = ?1");
  bench::report("counter search round trip, " + n + " items, after an edit on the other connection", edited,
                "after a stock change there", floor, "the counter reads its pages afresh");
  std::printf("  %-34s %.1f after the edit, %.1f after the stock change\n", "pages read per search", edited_pages,
              pages);
}

BENCH_FIGURE(counter_search) {
  counter_search(100'000);
  counter_search(300'000);
}

}  // namespace

BENCH_FIGURE(search_10k) { search_figures(10'000, "the order's statement's first eight"); }
BENCH_FIGURE(search_100k) { search_figures(100'000, "p99 < 1 ms"); }
BENCH_FIGURE(search_300k) { search_figures(300'000, "p99 < 1 ms"); }

}  // namespace tv_catalog_bench
