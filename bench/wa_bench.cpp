// The WhatsApp worker at a busy shop's size, 100,000 queue rows (a year of
// sends on both roads, with a backlog, one-time codes and failures): the
// reads of one worker step (settings, the next message, the opt-out check
// and the pacing counts) against the floor of one indexed row read.
#include "bench.h"

#include <random>
#include <string>

#include "counter.h"
#include "db/mod.h"
#include "pc/vault.h"
#include "wa/queue.h"
#include "wa/settings.h"

// Its own names: the figures' files compile together in batches.
namespace tv_wa_bench {

namespace {

using tvbench::Shop;

constexpr int kRows = 100'000;
constexpr int64_t kNow = 1'768'460'400'000;
constexpr int64_t kDay = 86'400'000;
// The codes are made as the run goes, so none expires in it: the figure is
// of the step's reads, not of the cancel's writes.
constexpr int64_t kCodesMade = kNow + 3'600'000;

void seed(Shop& s) {
  std::mt19937 rng(42);
  if (!tv::exec_batch(s.conn, "BEGIN")) bench::fail("begin");
  auto ins = tv::Stmt::prepare(s.conn,
                               "INSERT INTO wa_messages (channel, to_phone, kind, body, status, not_before, created_at, "
                               "sent_at, urgent) VALUES (?1, ?2, ?3, 'Hello', ?4, ?5, ?6, ?7, ?8)");
  for (int i = 0; i < kRows; ++i) {
    if (!ins->reset()) bench::fail("reset");
    const int64_t made = kNow - int64_t(rng() % (365 * kDay));
    const unsigned pick = rng() % 100;
    // Of a hundred: 90 sent, 5 queued (half of them waiting for later), 3
    // failed, 2 skipped; and 20 codes in all, as many as a busy counter makes
    // in the ten minutes a code may wait.
    const bool code = i % 5000 == 0;
    const char* status = code || (pick >= 90 && pick < 95) ? "queued" : pick < 90 ? "sent" : pick < 98 ? "failed" : "skipped";
    const int64_t not_before = std::string(status) == "queued" && rng() % 2 ? kNow + int64_t(rng() % kDay) : 0;
    ins->bind(1, rng() % 4 ? "linked" : "cloud").bind(2, "91980" + std::to_string(1'000'000 + rng() % 20'000));
    ins->bind(3, code ? "otp" : "bill").bind(4, status).bind(5, not_before).bind(6, code ? kCodesMade - int64_t(rng() % 500'000) : made);
    ins->bind(7, std::string(status) == "sent" ? made + 5000 : int64_t(0)).bind(8, code ? 2 : int64_t(rng() % 10 == 0));
    if (!ins->exec()) bench::fail("row");
  }
  if (!tv::exec_batch(s.conn, "COMMIT")) bench::fail("commit");
}

}  // namespace

BENCH_FIGURE(wa_worker_step) {
  Shop s{"wa"};
  seed(s);
  int64_t now = kNow;
  const auto step = bench::time_calls("a worker read failed", 2000, [&](size_t) {
    now += 1500;
    auto settings = tv::load_wa_settings(s.conn);
    if (!settings) return false;
    auto next = tv::next_queued_message(s.conn, "linked", now);
    if (!next) return false;
    const std::string phone = *next ? (*next)->to_phone : "919801000000";
    auto out = tv::is_opted_out(s.conn, phone);
    auto counts = tv::send_counts(s.conn, "linked", phone, now, 19'800'000, settings->linked_since);
    return out && counts;
  });
  const auto floor = bench::time_calls("the row read failed", 2000, [&](size_t i) {
    auto st = tv::Stmt::prepare(s.conn, "SELECT body FROM wa_messages WHERE id = ?1");
    return st && st->bind(1, int64_t(1 + i * 37 % kRows)).step();
  });
  bench::report("worker step reads, 100000 queue rows", step, "one row by id", floor, "p99 < 1 ms");
}

}  // namespace tv_wa_bench
