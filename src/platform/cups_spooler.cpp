// The spooler on CUPS: one connection per call, so calls from several
// threads never share one.
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include <cups/cups.h>

#include "platform/spooler.h"

namespace tv::platform {
namespace {

constexpr int kConnectMs = 30'000;

struct HttpClose {
  void operator()(http_t* h) const { httpClose(h); }
};
using Conn = std::unique_ptr<http_t, HttpClose>;

AppError cups_error(std::string_view fixed) {
  const char* text = cupsLastErrorString();
  return spool_error(fixed, text && *text ? text : "unknown error", static_cast<int>(cupsLastError()));
}

class CupsSpooler final : public Spooler {
 public:
  explicit CupsSpooler(std::string server) : server_(std::move(server)) {}

  Result<std::vector<std::string>> printers() override {
    TV_TRY(Conn http, connect("could not list printers"));
    cups_dest_t* dests = nullptr;
    int n = cupsGetDests2(http.get(), &dests);
    std::unique_ptr<cups_dest_t, std::function<void(cups_dest_t*)>> hold(
        dests, [n](cups_dest_t* d) { cupsFreeDests(n, d); });
    if (n == 0 && cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE && cupsLastError() != IPP_STATUS_ERROR_NOT_FOUND)
      return cups_error("could not list printers");
    std::vector<std::string> names;
    for (int i = 0; i < n; ++i)
      if (!dests[i].instance && dests[i].name) names.emplace_back(dests[i].name);
    return names;
  }

  std::string default_printer() override {
    auto http = connect("could not list printers");
    if (!http) return {};
    cups_dest_t* d = cupsGetNamedDest(http->get(), nullptr, nullptr);
    std::string name = d && d->name ? d->name : "";
    if (d) cupsFreeDests(1, d);
    return name;
  }

  Status print_raw(std::string_view printer, std::span<const uint8_t> bytes) override {
    TV_TRY(Conn http, connect("printer not found"));
    const std::string name(printer);
    const std::string title(kJobTitle);
    cups_dest_t* dest = cupsGetNamedDest(http.get(), name.c_str(), nullptr);
    if (!dest) return cups_error("printer not found");
    cupsFreeDests(1, dest);
    int job = cupsCreateJob(http.get(), name.c_str(), title.c_str(), 0, nullptr);
    if (job == 0) return cups_error("printer refused the job");
    if (cupsStartDocument(http.get(), name.c_str(), job, title.c_str(), CUPS_FORMAT_RAW, 1) != HTTP_STATUS_CONTINUE) {
      AppError e = cups_error("printer refused the page");
      // A job that never got its document would wait in the queue for it.
      cupsCancelJob2(http.get(), name.c_str(), job, 0);
      return e;
    }
    bool written = bytes.empty() || cupsWriteRequestData(http.get(), reinterpret_cast<const char*>(bytes.data()),
                                                         bytes.size()) == HTTP_STATUS_CONTINUE;
    bool finished = cupsFinishDocument(http.get(), name.c_str()) <= IPP_STATUS_OK_EVENTS_COMPLETE;
    if (!written || !finished) return cups_error("printing stopped half way");
    return {};
  }

 private:
  Result<Conn> connect(std::string_view fixed) const {
    std::string host = server_.empty() ? cupsServer() : server_;
    int port = ippPort();
    if (!host.empty() && host[0] != '/') {
      auto colon = host.rfind(':');
      if (colon != std::string::npos && host.find(']', colon) == std::string::npos) {
        port = std::atoi(host.c_str() + colon + 1);
        host.resize(colon);
      }
    }
    errno = 0;
    http_t* h = httpConnect2(host.c_str(), port, nullptr, AF_UNSPEC, cupsEncryption(), 1, kConnectMs, nullptr);
    if (!h) {
      int err = errno ? errno : ECONNREFUSED;
      return spool_error(fixed, std::strerror(err), err);
    }
    return Conn(h);
  }

  std::string server_;
};

}  // namespace

std::shared_ptr<Spooler> make_cups_spooler(std::string server) {
  return std::make_shared<CupsSpooler>(std::move(server));
}

}  // namespace tv::platform
