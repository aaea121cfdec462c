/*
 * Turns a fault into one line of the crash log. Uncaught exceptions get here through the terminate
 * handler that install_crash_log sets; code that catches a fault itself calls write_crash_line.
 * The path is shared state under one mutex, and until an install or a redirect sets it, lines are
 * dropped.
 */
#include "command/crash_log.h"
#include "platform/clock.h"

#include <cstdlib>
#include <exception>
#include <mutex>

#include "base/text.h"
#include "db/mod.h"
#include "platform/files.h"

namespace tv {
namespace {

std::once_flag g_once;
std::mutex g_write_mu;  // guards g_path and g_set; whole lines even when two threads fault at once
std::filesystem::path g_path;
bool g_set = false;
std::terminate_handler g_previous = nullptr;

constexpr uint64_t kMaxBytes = 65536;

void on_terminate() {
  std::string msg = "terminate called";
  if (auto e = std::current_exception()) {
    try {
      std::rethrow_exception(e);
    } catch (const Panic& p) {
      // Panic is caught ahead of its base std::exception so the line names the place that raised
      // it; the other cases can only give this handler's own place.
      write_crash_line(panic_text(p.where, p.what()));
      if (g_previous) g_previous();
      std::abort();
    } catch (const std::exception& ex) {
      msg = ex.what();
    } catch (...) {
    }
  }
  write_crash_line(panic_text(std::source_location::current(), msg));
  if (g_previous) g_previous();
  std::abort();
}

}  // namespace

void install_crash_log(const std::filesystem::path& shop_dir) {
  std::call_once(g_once, [&] {
    {
      // The path is set before the handler, so a fault right after set_terminate already has a
      // file.
      std::lock_guard lk(g_write_mu);
      g_path = shop_dir / "crash.log";
      g_set = true;
    }
    g_previous = std::set_terminate(on_terminate);
  });
}

std::optional<std::filesystem::path> crash_log_path() {
  std::lock_guard lk(g_write_mu);
  if (!g_set) return std::nullopt;
  return g_path;
}

CrashLogRedirect::CrashLogRedirect(const std::filesystem::path& dir) {
  std::lock_guard lk(g_write_mu);
  if (g_set) previous_ = g_path;
  g_path = dir / "crash.log";
  g_set = true;
}

CrashLogRedirect::~CrashLogRedirect() {
  std::lock_guard lk(g_write_mu);
  // With no earlier path the log returns to unset. Nested redirects must end in reverse order.
  g_set = previous_.has_value();
  g_path = previous_.value_or(std::filesystem::path());
}

std::string panic_text(const std::source_location& where, std::string_view message) {
  std::string t = "panicked at ";
  t += where.file_name();
  t += ':' + std::to_string(where.line()) + ':' + std::to_string(where.column());
  if (!message.empty()) {
    t += ":\n";
    t += message;
  }
  return t;
}

void write_crash_line(std::string_view text) {
  std::string line = std::to_string(platform::now_ms()) + '\t' + kVersion + '\t';
  line += replace_line_breaks(text, '\r', '\n', " ");
  line += '\n';

  std::lock_guard lk(g_write_mu);
  if (!g_set) return;
  // Measured before the append: at 65536 bytes the line is still added, at 65537 the file is
  // emptied first.
  auto size = platform::file_size(g_path);
  // Nowhere to report a failure: the fault itself is what was being logged.
  (void)platform::append_file(g_path, line, size && *size > kMaxBytes);
}

void panic(std::string message, std::source_location where) { throw Panic(std::move(message), where); }

}  // namespace tv
