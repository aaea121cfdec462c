// The print spooler: the one door through which bytes reach a printer.
//
// The real spooler is CUPS. Every print is one raw job
// (`application/vnd.cups-raw`) titled "Tavrelon receipt", the bytes passed
// through unchanged. Tests replace the process spooler with their own (a
// recorder, or CUPS pointed at a private server).
//
// Failures are Invalid errors whose text is a fixed part ("printer not
// found", "printer refused the job", "printer refused the page", "printing
// stopped half way", "could not list printers"), ": ", the spooler's own
// text and " (os error N)". No call holds any lock of ours; each blocks its
// thread for as long as the spooler takes.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace tv::platform {

inline constexpr std::string_view kJobTitle = "Tavrelon receipt";

class Spooler {
 public:
  virtual ~Spooler() = default;
  // The printers' names in the spooler's order.
  virtual Result<std::vector<std::string>> printers() = 0;
  // The user's default printer; empty when there is none or it can't be read.
  virtual std::string default_printer() = 0;
  // One raw job of the whole stream to the printer named exactly so.
  virtual Status print_raw(std::string_view printer, std::span<const uint8_t> bytes) = 0;
};

// A CUPS spooler. `server` is a socket path or "host:port"; empty means the
// user's usual server (CUPS_SERVER, client.conf or the local socket).
std::shared_ptr<Spooler> make_cups_spooler(std::string server = {});

// The process's spooler: CUPS on the usual server unless a test replaced it.
std::shared_ptr<Spooler> spooler();
// Replaces the process's spooler; null restores CUPS.
void set_test_spooler(std::shared_ptr<Spooler> s);

// The spooler's failure text: "<fixed>: <detail> (os error <code>)".
AppError spool_error(std::string_view fixed, std::string_view detail, int code);

// The detail of a failure because the PC has no printing service to ask:
// not installed, or not running.
inline constexpr std::string_view kNoServiceInstalled = "the printing service is not installed";
inline constexpr std::string_view kNoServiceRunning = "the printing service is not running";
bool no_printing_service(const AppError& e);

}  // namespace tv::platform
