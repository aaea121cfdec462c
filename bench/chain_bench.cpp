// A shop of a million chained bills: `verify_bills` walking the whole chain
// beside the bare read of the same rows, lines and versions; and the program
// started on that shop beside the same start on an empty shop (time to the
// address, to the first answer, and the memory it takes).
//
// The shop's size is a flag: TAVRELON_BENCH_CHAIN_BILLS (default 1,000,000).
#include "bench.h"

#include <httplib.h>

#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "billing/chain.h"
#include "counter.h"
#include "db/mod.h"
#include "db/snapshot.h"
#include "pc/vault.h"
#include "report_shop.h"
#include "support/serve_process.h"

// Its own names: the figures' files compile together in batches.
namespace tv_chain_bench {

namespace {

using bench::Clock;
using nlohmann::json;

int64_t chain_bills() {
  const char* v = std::getenv("TAVRELON_BENCH_CHAIN_BILLS");
  return v ? std::max<int64_t>(std::atoll(v), 100) : 1'000'000;
}

void run(sqlite3* c, const std::string& sql, int64_t n) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(c, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) bench::fail(sqlite3_errmsg(c));
  sqlite3_bind_int64(st, 1, n);
  const int rc = sqlite3_step(st);
  sqlite3_finalize(st);
  if (rc != SQLITE_DONE) bench::fail(std::string("the chain shop's fill failed: ") + sqlite3_errmsg(c));
}

// `n` bills of three lines, one in a hundred edited once through a version
// row that links, filled by SQL and chained once, as a restore leaves them.
void fill_chained(sqlite3* c, int64_t n) {
  const auto t0 = Clock::now();
  const std::string count = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?1) ";
  if (!tv::exec_batch(c, "BEGIN")) bench::fail("could not begin the fill");
  run(c,
      count +
          "INSERT INTO bills (id, cloud_id, timestamp, customer_id, subtotal_paise, total_paise, amount_paid_paise, "
          "payment_mode, updated_at, device_id) SELECT i, 'bill_B2_' || i, 1700000000000 + i * 1000, "
          "CASE WHEN i % 3 = 0 THEN 1 + i % 500 END, 3000, 3000, 3000, CASE i % 4 WHEN 0 THEN 'UPI' WHEN 1 THEN "
          "'CARD' ELSE 'CASH' END, 1700000000000 + i * 1000, '0011223344556677' FROM n",
      n);
  run(c,
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3 * ?1) "
      "INSERT INTO bill_items (id, bill_id, cloud_id, product_id, item_name, unit, price_paise, qty, total_paise) "
      "SELECT i, (i + 2) / 3, 'bill_item_B2_' || i, 1 + i % 10, 'Item ' || (1 + i % 10), 'Pcs', 1000, 1, 1000 "
      "FROM n",
      n);
  if (!tv::exec_batch(c, "INSERT OR REPLACE INTO settings (key, value) VALUES ('device_code', 'B2'), "
                         "('install_id', '0011223344556677'); COMMIT"))
    bench::fail("could not commit the fill");

  if (!tv::exec_batch(c, "BEGIN")) bench::fail("could not begin the versions");
  auto edit = tv::Stmt::prepare(c, "UPDATE bills SET total_paise = 2900, discount_paise = 100 WHERE id = ?1");
  auto version = tv::Stmt::prepare(c,
                                   "INSERT INTO bill_versions (bill_id, at, kind, before_json, before_content, "
                                   "after_digest) VALUES (?1, 1, 'edit', '{}', ?2, ?3)");
  if (!edit || !version) bench::fail("could not prepare the versions");
  for (int64_t id = 100; id <= n; id += 100) {
    auto before = tv::load_bill_hash_content(c, id);
    if (!before || !edit->reset() || !edit->bind(1, id).exec()) bench::fail("could not edit a bill");
    auto after = tv::load_bill_hash_content(c, id);
    if (!after || !version->reset() || !version->bind(1, id).bind(2, *before).bind(3, tv::sha256_hex("", *after)).exec())
      bench::fail("could not record a version");
  }
  if (!tv::exec_batch(c, "COMMIT")) bench::fail("could not commit the versions");
  if (!tv::rechain_all_bills(c)) bench::fail("could not chain the bills");
  std::printf("  shop of %lld chained bills (filled in %.1f s)\n", static_cast<long long>(n),
              bench::us_since(t0) / 1e6);
  std::fflush(stdout);
}

// What the walk reads, read bare: every chain row, and each bill's lines and
// versions by statements prepared once; every value is taken from SQLite.
class BareChainRead {
 public:
  explicit BareChainRead(sqlite3* c) : c_(c) {
    const char* sql[] = {
        "SELECT id, COALESCE(cloud_id, ''), timestamp, customer_id, total_paise, discount_paise, payment_mode, hash, "
        "prev_hash FROM bills ORDER BY id",
        "SELECT product_id, item_name, variant, price_paise, qty, discount, discount_type, total_paise FROM "
        "bill_items WHERE bill_id = ?1 ORDER BY id",
        "SELECT before_content, after_digest FROM bill_versions WHERE bill_id = ?1 ORDER BY id"};
    for (auto* s : sql) {
      sqlite3_stmt* st = nullptr;
      if (sqlite3_prepare_v2(c_, s, -1, &st, nullptr) != SQLITE_OK) bench::fail(sqlite3_errmsg(c_));
      st_.push_back(st);
    }
  }
  ~BareChainRead() {
    for (auto* s : st_) sqlite3_finalize(s);
  }
  BareChainRead(const BareChainRead&) = delete;
  BareChainRead& operator=(const BareChainRead&) = delete;

  // The bytes read, so none of the reads can be left out.
  size_t run() {
    size_t bytes = 0;
    sqlite3_stmt* rows = st_[0];
    sqlite3_reset(rows);
    while (sqlite3_step(rows) == SQLITE_ROW) {
      bytes += touch(rows, 9);
      const int64_t id = sqlite3_column_int64(rows, 0);
      for (int k = 1; k <= 2; ++k) {
        sqlite3_reset(st_[k]);
        sqlite3_bind_int64(st_[k], 1, id);
        while (sqlite3_step(st_[k]) == SQLITE_ROW) bytes += touch(st_[k], k == 1 ? 8 : 2);
      }
    }
    sqlite3_reset(rows);
    return bytes;
  }

 private:
  static size_t touch(sqlite3_stmt* s, int cols) {
    size_t b = 0;
    for (int i = 0; i < cols; ++i) {
      if (sqlite3_column_type(s, i) == SQLITE_TEXT) {
        sqlite3_column_text(s, i);
        b += static_cast<size_t>(sqlite3_column_bytes(s, i));
      } else {
        b += static_cast<size_t>(sqlite3_column_int64(s, i) & 1);
      }
    }
    return b;
  }
  sqlite3* c_;
  std::vector<sqlite3_stmt*> st_;
};

void make_shop(const std::filesystem::path& dir, int64_t bills) {
  tvbench::make_shop_folder(dir, [&](sqlite3* c) {
    if (bills > 0) fill_chained(c, bills);
  });
}

struct Start {
  double address_us = 0, answer_us = 0, peak_mb = 0;
};

// Spawns the program on the folder: to its address, to its first answer of
// `shop_info`, and the whole process's peak memory once a `verify_bills` as
// the front end sends it at start answered and the program went quiet (the
// start's own walk has ended too).
Start start_once(const std::filesystem::path& data, const std::filesystem::path& config) {
  const auto t0 = Clock::now();
  auto p = tv::test::ServeProcess::start({.data = data, .config = config});
  if (!p.serving()) bench::fail("serve mode printed no address: " + p.first_line + p.err);
  Start s;
  s.address_us = bench::us_since(t0);
  httplib::Client client("127.0.0.1", p.port);
  client.set_read_timeout(600);
  const httplib::Headers auth = {{"Authorization", "Bearer " + p.token}};
  auto r = client.Post("/ipc/shop_info", auth, "{}", "application/json");
  if (!r || r->status != 200) bench::fail("shop_info was not answered");
  s.answer_us = bench::us_since(t0);
  r = client.Post("/ipc/verify_bills", auth, "{}", "application/json");
  if (!r || r->status != 200 || r->body != "null") bench::fail("verify_bills: " + (r ? r->body : std::string("no answer")));
  bench::wait_quiet(p.pid);
  s.peak_mb = bench::peak_rss_mb(p.pid);
  if (p.stop() != 0) bench::fail("the program did not end cleanly: " + p.err);
  return s;
}

}  // namespace

BENCH_FIGURE(verify_bills_1m) {
  tvbench::Shop s{"chain-walk"};
  fill_chained(s.conn, chain_bills());
  // The walk, its floor and the command read as in the program, each on a
  // reader passing once; the floor on the walk's own, so it has its cache.
  tv::Db walker(s.open());
  s.add_readers(walker);
  tvbench::Counter c(s.open());
  s.add_readers(*c.states.get<tv::Db>());
  auto on_reader = [&](auto&& read) {
    auto snap = tv::read_snapshot(walker);
    if (!snap || !snap->pass_once()) bench::fail("no reader for the walk");
    const auto t0 = Clock::now();
    read(static_cast<sqlite3*>(*snap));
    return bench::us_since(t0);
  };
  auto walk_once = [&] {
    return on_reader([](sqlite3* conn) {
      auto broken = tv::verify_bill_chain(conn);
      if (!broken || *broken) bench::fail("the walk did not pass the chain");
    });
  };
  auto bare_once = [&] {
    return on_reader([](sqlite3* conn) {
      if (BareChainRead(conn).run() == 0) bench::fail("the bare read found nothing");
    });
  };
  bare_once();  // the file into the page cache
  // Pairs taken back to back, in turn walk first and floor first, so a
  // drift of the shared machine moves both halves of a pair alike.
  constexpr int kPairs = 9;
  std::vector<double> walk, command, read, pair_ratio;
  for (int i = 0; i < kPairs; ++i) {
    double w = 0, r = 0;
    if (i % 2 == 0) {
      w = walk_once();
      r = bare_once();
    } else {
      r = bare_once();
      w = walk_once();
    }
    walk.push_back(w);
    read.push_back(r);
    pair_ratio.push_back(w / r);
    const auto t0 = Clock::now();
    if (!c.call("verify_bills", json::object())) bench::fail("verify_bills failed");
    command.push_back(bench::us_since(t0));
  }
  const auto floor = bench::spread(read);
  bench::report("the walk over the whole chain", bench::spread(walk), "bare read of its rows, lines, versions", floor,
                "ratio <= 1.2 at p50");
  std::sort(pair_ratio.begin(), pair_ratio.end());
  std::printf("  %-34s median %.2fx, least %.2fx, most %.2fx   goal: <= 1.2 at the median\n", "ratio within each pair",
              pair_ratio[pair_ratio.size() / 2], pair_ratio.front(), pair_ratio.back());
  std::fflush(stdout);
  bench::report("verify_bills (back-fill check, walk)", bench::spread(command), "the same bare read", floor,
                "close to the walk");
}

BENCH_FIGURE(start_1m) {
  bench::TempDir dir("start");
  // The vault's key is made here and read by the program: one user's config.
  ::setenv("TAVRELON_CONFIG_DIR", (dir / "config").c_str(), 1);
  make_shop(dir / "empty", 0);
  make_shop(dir / "full", chain_bills());
  constexpr int kRounds = 5;
  std::vector<double> addr[2], answer[2];
  double peak[2] = {0, 0};
  for (int i = 0; i < kRounds; ++i) {
    for (int k = 0; k < 2; ++k) {
      const Start s = start_once(dir / (k ? "full" : "empty"), dir / "config");
      addr[k].push_back(s.address_us);
      answer[k].push_back(s.answer_us);
      peak[k] = std::max(peak[k], s.peak_mb);
    }
  }
  bench::report("spawn -> address, full shop", bench::spread(addr[1]), "the same, empty shop",
                bench::spread(addr[0]), "ratio <= 1.5 at p50");
  bench::report("spawn -> first answer, full shop", bench::spread(answer[1]), "the same, empty shop",
                bench::spread(answer[0]), "ratio <= 1.5 at p50");
  std::printf("  %-34s %.1f MB beside %.1f MB empty   goal: <= 32 MB\n", "peak memory of the start", peak[1], peak[0]);
  std::fflush(stdout);
}

}  // namespace tv_chain_bench
