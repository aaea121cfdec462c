/*
 * Takes a call from its name to its one reply. The dispatcher finds the command in a name-sorted
 * table, then reads the arguments and runs the body, either on the calling thread for a sync
 * command or on a pool thread. Bodies pull their parameters through Invocation, and a fault in one
 * is logged and answered as a refusal. The pool's queue and thread counts sit in a block under one
 * mutex, which the pool shares with its detached threads.
 */
#include "command/dispatch.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <thread>

#include "command/crash_log.h"
#include "platform/priority.h"
#include "ipc/writer.h"

namespace tv {

std::string invalid_args(std::string_view key, std::string_view command, std::string_view detail) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(detail);
}

Result<ipc::json> call_args(std::string_view command, std::string_view text) {
  // An empty object rather than an error: optional arguments then read as absent, and a required
  // one is refused by its key.
  if (text.empty()) return ipc::json::object();
  auto args = ipc::parse_args(text);
  if (!args) return AppError::invalid("invalid args for command `" + std::string(command) + "`: " + args.error().message());
  return args;
}

Reply reply_value(const ipc::ojson& v) { return {true, ipc::write_compact(v, ipc::Numbers::Figures)}; }

Reply reply_error(const AppError& e) { return {false, ipc::write_compact(error_to_json(e))}; }

Reply reply_refusal(std::string_view text) { return {false, ipc::write_compact(ipc::ojson(std::string(text)))}; }

bool Invocation::channel(const char* key, Channel& out) {
  std::string text;
  if (!arg(key, text)) return false;
  static constexpr std::string_view kPrefix = "__CHANNEL__:";
  // At least one digit and at most 19 must follow the prefix. The largest such number,
  // 9999999999999999999, is below 2^64, so stoull below can't overflow. `__CHANNEL__:7` gives id
  // 7.
  bool ok = text.size() > kPrefix.size() && text.compare(0, kPrefix.size(), kPrefix) == 0 &&
            text.size() - kPrefix.size() <= 19 &&
            std::all_of(text.begin() + kPrefix.size(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (!ok) {
    failure_ = "invalid channel value `" + text + "`, expected a string in the `__CHANNEL__:ID` form";
    return false;
  }
  out.id = std::stoull(text.substr(kPrefix.size()));
  out.send_fn = call_.channel_send;
  return true;
}

bool command_name_ok(std::string_view name) {
  auto lower = [](char c) { return c >= 'a' && c <= 'z'; };
  return !name.empty() && name.size() <= kMaxCommandName && lower(name[0]) &&
         std::all_of(name.begin(), name.end(), [&](char c) { return lower(c) || (c >= '0' && c <= '9') || c == '_'; });
}

void CommandTable::define(std::string_view name, Bound bound, std::source_location where) {
  if (!command_name_ok(name)) panic("not a command name: `" + std::string(name) + "`", where);
  // Inserting at the lower bound keeps the order that find's binary search relies on. An insert
  // can move the entries, so a pointer from find doesn't outlive a later define.
  auto it = std::lower_bound(commands_.begin(), commands_.end(), name,
                             [](const Command& c, std::string_view n) { return c.name < n; });
  if (it == commands_.end() || it->name != name) it = commands_.insert(it, Command{.name = std::string(name)});
  it->sync = bound.sync;
  it->body = std::move(bound.body);
  it->keys = std::move(bound.keys);
  it->shape = bound.shape;
}

void CommandTable::define(std::string_view name, Body body, std::source_location where) {
  // No keys and no shape, so the contract lists this command as not built. Passing `where` on
  // keeps the caller's place in a panic.
  define(name, Bound{.body = std::move(body)}, where);
}

std::vector<std::string_view> CommandTable::names() const {
  std::vector<std::string_view> out;
  for (const Command& c : commands_) out.push_back(c.name);
  return out;
}

const Command* CommandTable::find(std::string_view name) const {
  if (!command_name_ok(name)) return nullptr;
  auto it = std::lower_bound(commands_.begin(), commands_.end(), name,
                             [](const Command& c, std::string_view n) { return c.name < n; });
  return it != commands_.end() && it->name == name ? &*it : nullptr;
}

// ---- worker pool ----------------------------------------------------------

struct WorkerPool::Shared {
  std::mutex mu;
  std::condition_variable cv;
  std::deque<std::function<void()>> queue;
  int idle = 0;
  int threads = 0;
  bool stopping = false;
};

namespace {
constexpr int kKeepThreads = 4;
constexpr auto kIdleExit = std::chrono::seconds(60);

void worker_loop(std::shared_ptr<WorkerPool::Shared> s) {
  platform::allow_lowering();
  std::unique_lock lk(s->mu);
  for (;;) {
    if (s->queue.empty()) {
      // Looked at only when the queue is empty, so stopping doesn't by itself drop queued tasks.
      if (s->stopping) break;
      ++s->idle;
      bool woke = s->cv.wait_for(lk, kIdleExit, [&] { return !s->queue.empty() || s->stopping; });
      --s->idle;
      // After 60 idle seconds a fifth thread leaves, while the last four go back to waiting.
      if (!woke && s->threads > kKeepThreads) break;
      continue;
    }
    auto task = std::move(s->queue.front());
    s->queue.pop_front();
    // The task runs without the lock, so other threads can submit and take work meanwhile.
    lk.unlock();
    task();
    lk.lock();
    if (platform::thread_lowered()) break;  // a long read's thread serves no counter command after it
  }
  --s->threads;
}
}  // namespace

WorkerPool::WorkerPool() : s_(std::make_shared<Shared>()) {}

WorkerPool::~WorkerPool() {
  // Doesn't wait for the threads: they are detached, and each holds its own reference to the
  // shared block.
  std::lock_guard lk(s_->mu);
  s_->stopping = true;
  s_->cv.notify_all();
}

void WorkerPool::submit(std::function<void()> task) {
  std::lock_guard lk(s_->mu);
  s_->queue.push_back(std::move(task));
  // The new task is already counted in the queue. With two idle threads and one task queued, 2 > 0
  // and a wake-up is enough; with one idle and two queued, 1 > 1 fails and a thread is started, so
  // no task waits behind a long one.
  if (s_->idle > static_cast<int>(s_->queue.size()) - 1) {
    s_->cv.notify_one();
  } else {
    // Counted here under the lock, before the thread runs; worker_loop takes it off on leaving.
    ++s_->threads;
    std::thread(worker_loop, s_).detach();
  }
}

// ---- dispatcher -----------------------------------------------------------

Dispatcher::Dispatcher(std::shared_ptr<const CommandTable> table, States& states, ShellApi& app)
    : table_(std::move(table)), states_(states), app_(app) {}

bool Dispatcher::dispatch(Call call, ReplyFn reply, ReadArgs read) {
  // Looked up before the call is moved into the task. The pointer stays good because the
  // dispatcher holds the table as const.
  const Command* cmd = table_->find(call.name);
  if (!cmd) return false;
  auto go = [this, cmd, call = std::move(call), reply = std::move(reply), read = std::move(read)]() mutable {
    if (read) {
      if (auto refused = read(call)) return reply(std::move(*refused));
    }
    run(*cmd, call, reply);
  };
  if (cmd->sync) go();
  else pool_.submit(std::move(go));
  return true;
}

void Dispatcher::run(const Command& cmd, const Call& call, const ReplyFn& reply) {
  Reply out;
  // A fault in a body ends only that call: it is logged, and the caller still
  // gets its one answer instead of waiting forever.
  try {
    Invocation inv(call, states_, app_);
    out = cmd.body(inv);
  } catch (const Panic& p) {
    write_crash_line(panic_text(p.where, p.what()));
    out = reply_refusal("command " + call.name + " stopped on an internal error");
  } catch (const std::exception& e) {
    write_crash_line(panic_text(std::source_location::current(), e.what()));
    out = reply_refusal("command " + call.name + " stopped on an internal error");
  } catch (...) {
    write_crash_line(panic_text(std::source_location::current(), "unknown fault"));
    out = reply_refusal("command " + call.name + " stopped on an internal error");
  }
  // Outside the try, so an exception from the reply itself is not taken for a body's fault and
  // answered a second time.
  reply(std::move(out));
}

}  // namespace tv
