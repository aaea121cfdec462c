// Item search and barcode lookup over a catalogue of 100,000 items: the
// figures the counter feels while the cashier types or scans.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "app/commands.h"
#include "app/vault.h"
#include "catalog/search.h"
#include "db/mod.h"
#include "shell/headless.h"
#include "users/users.h"
#include "dispatch_wait.h"

namespace fs = std::filesystem;

namespace {

constexpr int kItems = 100'000;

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
                                           "dal", "kurta m", "britannia", "x",   "ghee 1",   "sh",    "jeans l"};

struct Catalogue {
  fs::path dir;
  sqlite3* conn = nullptr;
  std::vector<std::string> barcodes;
  ~Catalogue() {
    if (conn) sqlite3_close_v2(conn);
    if (!dir.empty()) fs::remove_all(dir);
  }
};

// Stores the catalogue once; the statement is gone before the connection closes.
void seed(Catalogue& c) {
  c.dir = fs::temp_directory_path() / ("tvbench-catalog-" + std::to_string(::getpid()));
  fs::remove_all(c.dir);
  fs::create_directories(c.dir);
  tv::DbKey key{};
  key.fill(3);
  auto conn = tv::open_db(c.dir / "tavrelon.db", key);
  if (!conn) {
    std::fprintf(stderr, "open: %s\n", conn.error().message().c_str());
    std::abort();
  }
  c.conn = *conn;
  std::mt19937 rng(17);
  auto pick = [&](const std::vector<std::string>& v) { return v[rng() % v.size()]; };
  if (!tv::exec_batch(c.conn, "BEGIN")) std::abort();
  auto st = tv::Stmt::prepare(c.conn,
                              "INSERT INTO items (name, variant, category, barcode, sku, price_paise, use_count, "
                              "track_stock, stock) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 1, ?8)");
  for (int i = 1; i <= kItems; ++i) {
    std::string name = pick(kBrands);
    for (unsigned w = 0, n = 1 + rng() % 3; w < n; ++w) name += " " + pick(kWords);
    std::string code = std::to_string(8'900'000'000'000LL + i * 7);
    if (!st->reset()) std::abort();
    st->bind(1, name).bind(2, pick(kVariants)).bind(3, pick(kCategories)).bind(4, code);
    st->bind(5, "SKU" + std::to_string(i)).bind(6, int64_t(1000 + rng() % 50000));
    st->bind(7, int64_t(rng() % 200)).bind(8, double(rng() % 100));
    if (!st->exec()) std::abort();
    c.barcodes.push_back(std::move(code));
  }
  if (!tv::exec_batch(c.conn, "COMMIT")) std::abort();
}

Catalogue& catalogue() {
  static Catalogue c;
  if (!c.conn) seed(c);
  return c;
}

void report(benchmark::State& st, const char* what, std::vector<double>& us) {
  std::sort(us.begin(), us.end());
  const double p50 = us[us.size() / 2], p99 = us[std::min(us.size() - 1, us.size() * 99 / 100)];
  st.counters["p50_us"] = p50;
  st.counters["p99_us"] = p99;
  std::printf("%s over %d items: p50 %.1f us, p99 %.1f us (%zu calls)\n", what, kItems, p50, p99, us.size());
}

// Times one call per iteration; `call(i)` answers false on a failure.
template <class F>
void measure(benchmark::State& st, const char* what, F&& call) {
  std::vector<double> us;
  size_t i = 0;
  for (auto _ : st) {
    const auto t0 = std::chrono::steady_clock::now();
    const bool ok = call(i++);
    us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    if (!ok) {
      st.SkipWithError(what);
      return;
    }
  }
  report(st, what, us);
}

void BM_ItemSearch(benchmark::State& st) {
  auto& c = catalogue();
  measure(st, "search", [&](size_t i) {
    auto r = tv::search_items_fts(c.conn, kQueries[i % kQueries.size()], 8);
    return r.ok();
  });
}
BENCHMARK(BM_ItemSearch)->Iterations(4200)->Unit(benchmark::kMicrosecond);

void BM_BarcodeLookup(benchmark::State& st) {
  auto& c = catalogue();
  std::mt19937 rng(5);
  measure(st, "barcode", [&](size_t) {
    auto r = tv::catalog_item_by_barcode(c.conn, c.barcodes[rng() % c.barcodes.size()]);
    return r && *r;
  });
}
BENCHMARK(BM_BarcodeLookup)->Iterations(20000)->Unit(benchmark::kMicrosecond);

// A full barcode typed into the search box: one index probe, no full-text work.
void BM_SearchByBarcode(benchmark::State& st) {
  auto& c = catalogue();
  std::mt19937 rng(9);
  measure(st, "search by barcode", [&](size_t) {
    auto r = tv::search_items_fts(c.conn, c.barcodes[rng() % c.barcodes.size()], 8);
    return r && r->size() == 1;
  });
}
BENCHMARK(BM_SearchByBarcode)->Iterations(20000)->Unit(benchmark::kMicrosecond);

// The counter's suggestion request as the scan box sends it while the cashier
// types: `search_products` with limit 20 through the command table, JSON in
// and out, on a second connection to the same catalogue.
void BM_CounterSearchRoundTrip(benchmark::State& st) {
  auto& c = catalogue();
  tv::DbKey key{};
  key.fill(3);
  auto conn = tv::open_db(c.dir / "tavrelon.db", key);
  if (!conn) {
    st.SkipWithError("could not open the catalogue");
    return;
  }
  tv::States states;
  states.put(std::make_shared<tv::Db>(*conn));
  states.put(std::make_shared<tv::CounterSession>());
  tv::HeadlessShell shell;
  tv::Dispatcher d(tv::build_command_table(), states, shell);
  measure(st, "counter search round trip", [&](size_t i) {
    const nlohmann::json args = {{"query", kQueries[i % kQueries.size()]}, {"limit", 20}};
    return tvbench::dispatch_wait(d, tv::Call{.name = "search_products", .payload = args});
  });
}
BENCHMARK(BM_CounterSearchRoundTrip)->Iterations(4200)->Unit(benchmark::kMicrosecond);

}  // namespace
