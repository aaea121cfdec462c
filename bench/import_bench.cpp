// A 50,000-row product list: read from a CSV file, imported into an empty
// shop (three imports, 20,000 rows at most each), then imported again as
// updates. Prints the time of each step and the process's peak memory.
#include "bench.h"

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pc/vault.h"
#include "catalog/import.h"
#include "catalog/sheet_read.h"
#include "db/mod.h"
#include "command/dispatch.h"

// Its own names: the figures' files compile together in batches.
namespace tv_import_bench {

namespace fs = std::filesystem;

namespace {

constexpr int kRows = 50'000;

double peak_rss_mb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss / 1024.0;  // Linux reports kilobytes
}

std::string product_csv() {
  std::string text = "Item Name,Variant,Sale Price,MRP,Stock Quantity,Unit,Barcode,GST %\r\n";
  for (int i = 0; i < kRows; ++i) {
    text += "Product " + std::to_string(i) + " masala," + std::to_string(i % 7 + 1) + "00 g," +
            std::to_string(10 + i % 500) + "," + std::to_string(12 + i % 500) + "," + std::to_string(i % 40) +
            ",Pcs,=\"" + std::to_string(8'900'000'000'000LL + i) + "\"," + (i % 2 ? "5" : "18") + "\r\n";
  }
  return text;
}

std::vector<tv::ImportRow> product_rows(int64_t price_step) {
  std::vector<tv::ImportRow> rows;
  rows.reserve(kRows);
  for (int i = 0; i < kRows; ++i) {
    rows.push_back(tv::ImportRow{.row = static_cast<uint64_t>(i + 2),
                                 .name = "Product " + std::to_string(i) + " masala",
                                 .variant = std::to_string(i % 7 + 1) + "00 g",
                                 .barcode = std::to_string(8'900'000'000'000LL + i),
                                 .unit = "Pcs",
                                 .price_paise = (10 + i % 500) * 100 + price_step,
                                 .mrp_paise = (12 + i % 500) * 100,
                                 .gst_rate = i % 2 ? 5.0 : 18.0,
                                 .stock = static_cast<double>(i % 40)});
  }
  return rows;
}

// Three imports of at most 20,000 rows; seconds taken.
double import_all(sqlite3* conn, const std::vector<tv::ImportRow>& rows, uint64_t& added, uint64_t& updated) {
  auto t0 = std::chrono::steady_clock::now();
  for (size_t from = 0; from < rows.size(); from += tv::kMaxImportRows) {
    std::vector<tv::ImportRow> part(rows.begin() + from,
                                    rows.begin() + std::min(rows.size(), from + tv::kMaxImportRows));
    auto r = tv::import_product_rows(conn, part, true);
    if (!r) {
      std::fprintf(stderr, "import: %s\n", r.error().message().c_str());
      std::abort();
    }
    added += r->added;
    updated += r->updated;
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

BENCH_FIGURE(import_50k) {
  const std::string csv = product_csv();
  const auto new_rows = product_rows(0), changed_rows = product_rows(50);
  {
    fs::path dir = fs::temp_directory_path() / ("tvbench-import-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    tv::DbKey key{};
    key.fill(4);
    auto conn = tv::open_db(dir / "tavrelon.db", key);
    if (!conn) std::abort();

    auto t0 = std::chrono::steady_clock::now();
    auto sheet = tv::sheet_read_rows(std::span(reinterpret_cast<const uint8_t*>(csv.data()), csv.size()), "list.csv");
    double read_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (!sheet || sheet->total_rows != kRows) std::abort();

    uint64_t added = 0, updated = 0;
    double add_s = import_all(*conn, new_rows, added, updated);
    double update_s = import_all(*conn, changed_rows, added, updated);
    std::printf("read %.2f MB CSV (%llu rows, %zu answered): %.3f s; import %d new rows: %.3f s; "
                "again as updates: %.3f s; added %llu, updated %llu; peak memory %.1f MB\n",
                csv.size() / 1e6, static_cast<unsigned long long>(sheet->total_rows), sheet->rows.size(), read_s,
                kRows, add_s, update_s, static_cast<unsigned long long>(added),
                static_cast<unsigned long long>(updated), peak_rss_mb());
    sqlite3_close(*conn);
    fs::remove_all(dir);
  }
}

// The arguments of import_products as a caller sends them: `rows` rows of
// 13 keys, about 170 bytes each.
std::string import_body(size_t rows) {
  std::string text = "{\"updateExisting\":true,\"rows\":[";
  for (size_t i = 0; i < rows; ++i) {
    if (i) text += ',';
    text += "{\"row\":" + std::to_string(i + 2) + ",\"name\":\"Item " + std::to_string(i) +
            "\",\"variant\":\"1 kg\",\"category\":\"Grocery\",\"barcode\":\"" + std::to_string(890'000'000 + i) +
            "\",\"unit\":\"Pcs\",\"pricePaise\":1000,\"mrpPaise\":1200,\"purchasePricePaise\":800,"
            "\"gstRate\":5,\"hsn\":\"1006\",\"stock\":10,\"sku\":\"\"}";
  }
  return text + "]}";
}

// The memory a body's arguments cost before the command runs: the peak
// above what the process held, with the body's own text held throughout.
double args_peak_mb(const std::string& body, std::string& outcome) {
  std::ofstream("/proc/self/clear_refs") << "5";  // restarts the peak from now
  const double before = bench::rss_mb(::getpid());
  {
    auto args = tv::call_args("import_products", body);
    outcome = args ? "parsed, " + std::to_string((*args)["rows"].size()) + " rows" : args.error().message();
  }
  return bench::peak_rss_mb(::getpid()) - before;
}

// An import of 300,000 rows, 52 MB of text under the 64 MiB body limit, is
// refused on its text; an import of the 20,000 rows one call may take is
// parsed, for scale.
BENCH_FIGURE(import_oversized_body) {
  for (size_t rows : {size_t{20'000}, size_t{300'000}}) {
    const std::string body = import_body(rows);
    std::string outcome;
    const double mb = args_peak_mb(body, outcome);
    std::printf("  %zu rows, %.1f MB of text: %s; peak above the text %.1f MB   goal: within the busy day's bound\n",
                rows, body.size() / 1e6, outcome.c_str(), mb);
  }
}

}  // namespace tv_import_bench
