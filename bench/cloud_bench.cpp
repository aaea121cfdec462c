// The local cloud stand-in's store: the upload writes one document at a time
// into it, so one save must not cost the whole store.
#include <string>

#include "bench.h"
#include "ipc/json.h"
#include "cloud/local_store.h"
#include "platform/files.h"

// Its own names: the figures' files compile together in batches.
namespace tv_cloud_bench {

namespace {

using nlohmann::json;

json doc(size_t i) {
  return {{"name", "Customer " + std::to_string(i)}, {"phone", "98" + std::to_string(10000000 + i)},
          {"totalUdhaar", 125.5}, {"billCount", 7}, {"syncedAt", {{"$time", 1765000000000}}}};
}

}  // namespace

BENCH_FIGURE(local_cloud_save_20k) {
  bench::TempDir dir("local-cloud");
  json docs = json::object();
  for (size_t i = 0; i < 20'000; ++i) docs["users/u1/customers/customer_" + std::to_string(i)] = doc(i);
  if (!tv::local_cloud_write(dir.path, json::object(), docs)) bench::fail("the store could not be seeded");
  if (!tv::local_cloud_read(dir.path)) bench::fail("the store could not be folded");

  const auto save = bench::time_calls("a save failed", 2000, [&](size_t i) {
    return bool(tv::local_cloud_write(dir.path, json::object(),
                                      {{"users/u1/bills/bill_" + std::to_string(i), doc(i)}}));
  });
  const std::string whole = json{{"accounts", json::object()}, {"docs", docs}}.dump();
  const auto rewrite = bench::time_calls("the rewrite failed", 50, [&](size_t) {
    return bool(tv::platform::write_file_atomic(dir / "whole.json", dir / "whole.tmp", whole, 0600));
  });
  bench::report("local cloud save of one document into 20000", save, "the whole store written once", rewrite,
                "p99 < 10 ms");
}

}  // namespace tv_cloud_bench
