// Serve mode: the program's pages and commands on 127.0.0.1 for a plain
// browser or a script, behind a random token printed once at start.
//
// Every call needs "Authorization: Bearer <token>" (compared in constant
// time); a request naming another host, or coming from a page of another
// origin, is refused before anything runs. The window label of a call is
// decided by the server: each HTML page it serves carries a page id minted
// for the label of that page ("display" for ?display=1, else "main") and
// signed with a key derived from the token, so a page cannot name another
// label for itself. Only top-level documents get an id. Scripts that send no
// browser headers at all act as `main`.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "command/dispatch.h"
#include "command/shell_api.h"
#include "shell/assets.h"
#include "shell/entrance.h"
#include "shell/events.h"
#include "shell/http_server.h"
#include "shell/permissions.h"

namespace tv::shell {

// Ids minted for the pages served, each naming its window label.
class PageIds {
 public:
  explicit PageIds(std::string_view token);
  std::string mint(std::string_view label) const;
  std::optional<std::string> label_of(std::string_view id) const;

 private:
  std::string mac(std::string_view text) const;
  std::vector<unsigned char> key_;
};

// A fresh token: 32 random bytes in hex.
std::string new_token();
bool constant_time_equal(std::string_view a, std::string_view b);

class ServeShell : public ShellApi {
 public:
  ServeShell(const EmbeddedTable& files, const Acl& acl, std::string token);
  ~ServeShell() override;
  ServeShell(const ServeShell&) = delete;
  ServeShell& operator=(const ServeShell&) = delete;

  // Commands are admitted only once the dispatcher is attached.
  void attach(Dispatcher* dispatcher) { dispatcher_.store(dispatcher); }
  // Binds 127.0.0.1:port (0: a free port) and returns the port.
  Result<uint16_t> bind(uint16_t port);
  void run();  // serves until stop()
  void stop();
  // Set by restart(): run() returned for a restart in place, which the
  // caller makes with run_again() once the shop's database is closed.
  bool restart_requested() const { return restart_requested_; }
  // Executes the program again in serve mode on the same port and token;
  // returns only when that fails.
  void run_again();

  std::string address() const;  // http://127.0.0.1:PORT/?token=TOKEN
  const std::string& token() const { return token_; }
  EventHub& hub() { return hub_; }

  // ShellApi
  void show_main_window() override {}
  bool has_window(std::string_view label) override { return hub_.has(label); }
  Status emit(std::string_view window, std::string_view event, const std::string& payload_json) override;
  Status open_display() override;
  void close_display() override;
  void restart() override;

 private:
  struct Caller {
    std::string label;  // "" when the page has no valid id
    std::string page;
  };
  std::optional<HttpResponse> unauthorised(const HttpRequest& req) const;
  Caller caller(const HttpRequest& req) const;
  std::optional<HttpResponse> check_head(const HttpRequest& req) const;
  // On the server's loop thread: a command goes on to the dispatcher's pool;
  // a file is unpacked here, as the desktop shell does on its main thread.
  void handle(HttpRequest req, std::shared_ptr<Responder> out);
  void call(HttpRequest req, const Caller& c, std::shared_ptr<Responder> out);

  const EmbeddedTable& files_;
  const Acl& acl_;
  std::string token_;
  PageIds pages_;
  std::string run_id_;
  EventHub hub_;
  std::unique_ptr<HttpServer> server_;
  std::atomic<Dispatcher*> dispatcher_ = nullptr;
  uint16_t port_ = 0;
  std::atomic<bool> restart_requested_ = false;
};

}  // namespace tv::shell
