// The spooler on CUPS: one connection per call, so calls from several
// threads never share one.
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include <cups/cups.h>

#include "platform/shared_lib.h"
#include "platform/spooler.h"

namespace tv::platform {
namespace {

// The list is expanded twice: once into the members of CupsApi and once into the calls that fill
// them. A function added here is both declared and bound, and loading fails on a library that
// lacks it.
#define TV_CUPS_FUNCTIONS(X)                                                                              \
  X(cupsCancelJob2) X(cupsCreateJob) X(cupsEncryption) X(cupsFinishDocument) X(cupsFreeDests) X(cupsGetDests2) \
  X(cupsGetNamedDest) X(cupsLastError) X(cupsLastErrorString) X(cupsServer) X(cupsStartDocument)          \
  X(cupsWriteRequestData) X(httpClose) X(httpConnect2) X(ippPort)

struct CupsApi {
// decltype only reads the type from cups.h, so naming a function here makes no link-time reference
// to libcups.
#define TV_MEMBER(f) decltype(&::f) f = nullptr;
  TV_CUPS_FUNCTIONS(TV_MEMBER)
#undef TV_MEMBER
};

constexpr const char* kCupsLib = "libcups.so.2";

Result<CupsApi> load_cups() {
  TV_TRY(void* lib, open_shared_lib(kCupsLib));
  CupsApi api;
#define TV_BIND(f) TV_CHECK(bind_symbol(lib, kCupsLib, #f, api.f));
  TV_CUPS_FUNCTIONS(TV_BIND)
#undef TV_BIND
  return api;
}

// A machine without CUPS answers every call with why.
Result<const CupsApi*> cups() { return loaded_api<CupsApi, load_cups>(); }

// Every call starts with connect(), which refuses when the library is missing,
// so the rest may take it as loaded.
const CupsApi& api() { return *cups().value(); }

// Bounds only the connecting, at 30 seconds; the requests that follow are not covered by it.
constexpr int kConnectMs = 30'000;

struct HttpClose {
  void operator()(http_t* h) const { api().httpClose(h); }
};
using Conn = std::unique_ptr<http_t, HttpClose>;

// CUPS keeps the last error per thread and later calls overwrite it, so build this right after the
// call that failed. The library must already be loaded.
AppError cups_error(std::string_view fixed) {
  const char* text = api().cupsLastErrorString();
  return spool_error(fixed, text && *text ? text : "unknown error", static_cast<int>(api().cupsLastError()));
}

class CupsSpooler final : public Spooler {
 public:
  explicit CupsSpooler(std::string server) : server_(std::move(server)) {}

  Result<std::vector<std::string>> printers() override {
    TV_TRY(Conn http, connect("could not list printers"));
    cups_dest_t* dests = nullptr;
    int n = api().cupsGetDests2(http.get(), &dests);
    // The deleter keeps n because cupsFreeDests needs the count along with the array. It also
    // frees the list on the error return below.
    std::unique_ptr<cups_dest_t, std::function<void(cups_dest_t*)>> hold(
        dests, [n](cups_dest_t* d) { api().cupsFreeDests(n, d); });
    // Zero destinations can mean an empty list or a failed request, so the last status decides.
    // Codes up to IPP_STATUS_OK_EVENTS_COMPLETE are successes, and NOT_FOUND is a server without
    // printers; both give an empty list.
    if (n == 0 && api().cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE && api().cupsLastError() != IPP_STATUS_ERROR_NOT_FOUND)
      return cups_error("could not list printers");
    std::vector<std::string> names;
    // An entry with an instance is a further set of options for the same queue, so skipping it
    // keeps that queue's name from appearing twice.
    for (int i = 0; i < n; ++i)
      if (!dests[i].instance && dests[i].name) names.emplace_back(dests[i].name);
    return names;
  }

  std::string default_printer() override {
    auto http = connect("could not list printers");
    if (!http) return {};
    // A null name asks for the default destination.
    cups_dest_t* d = api().cupsGetNamedDest(http->get(), nullptr, nullptr);
    std::string name = d && d->name ? d->name : "";
    if (d) api().cupsFreeDests(1, d);
    return name;
  }

  // Looks the queue up first, so an unknown name reads differently from a refused job. Then it
  // creates the job, opens one raw document, sends the bytes and finishes it, all on one
  // connection.
  Status print_raw(std::string_view printer, std::span<const uint8_t> bytes) override {
    TV_TRY(Conn http, connect("printer not found"));
    const std::string name(printer);
    const std::string title(kJobTitle);
    cups_dest_t* dest = api().cupsGetNamedDest(http.get(), name.c_str(), nullptr);
    if (!dest) return cups_error("printer not found");
    api().cupsFreeDests(1, dest);
    int job = api().cupsCreateJob(http.get(), name.c_str(), title.c_str(), 0, nullptr);
    if (job == 0) return cups_error("printer refused the job");
    // The raw format has CUPS pass the bytes on unfiltered, and the final 1 marks this as the
    // job's last document.
    if (api().cupsStartDocument(http.get(), name.c_str(), job, title.c_str(), CUPS_FORMAT_RAW, 1) != HTTP_STATUS_CONTINUE) {
      // Taken before the cancel, which would replace the last error.
      AppError e = cups_error("printer refused the page");
      // A job that never got its document would wait in the queue for it.
      api().cupsCancelJob2(http.get(), name.c_str(), job, 0);
      return e;
    }
    bool written = bytes.empty() || api().cupsWriteRequestData(http.get(), reinterpret_cast<const char*>(bytes.data()),
                                                         bytes.size()) == HTTP_STATUS_CONTINUE;
    // Runs after a failed write as well, because it ends the request that cupsStartDocument began.
    bool finished = api().cupsFinishDocument(http.get(), name.c_str()) <= IPP_STATUS_OK_EVENTS_COMPLETE;
    if (!written || !finished) return cups_error("printing stopped half way");
    return {};
  }

 private:
  Result<Conn> connect(std::string_view fixed) const {
    if (auto loaded = cups(); !loaded)
      return spool_error(fixed, std::string(kNoServiceInstalled) + " (" + loaded.error().message() + ")", ENOENT);
    std::string host = server_.empty() ? api().cupsServer() : server_;
    int port = api().ippPort();
    // A leading slash means a domain socket path, which has no port to split off.
    if (!host.empty() && host[0] != '/') {
      auto colon = host.rfind(':');
      // Only a colon with no ] after it starts a port. "[::1]:8631" gives host "[::1]" and port
      // 8631; in "[::1]" the last colon lies inside the brackets, so the default port stays.
      if (colon != std::string::npos && host.find(']', colon) == std::string::npos) {
        port = std::atoi(host.c_str() + colon + 1);
        host.resize(colon);
      }
    }
    // Without a server to answer, the library's last errno belongs to its
    // own clean-up, not to the refused connection.
    http_t* h = api().httpConnect2(host.c_str(), port, nullptr, AF_UNSPEC, api().cupsEncryption(), 1, kConnectMs, nullptr);
    if (!h) return AppError::invalid(std::string(fixed) + ": " + std::string(kNoServiceRunning));
    return Conn(h);
  }

  std::string server_;
};

}  // namespace

std::shared_ptr<Spooler> make_cups_spooler(std::string server) {
  return std::make_shared<CupsSpooler>(std::move(server));
}

}  // namespace tv::platform
