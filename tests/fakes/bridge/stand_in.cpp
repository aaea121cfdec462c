// A stand-in for the WhatsApp link program, for tests: it speaks the same
// JSON lines and follows a script instead of reaching WhatsApp.
//
// On "start" it reads `wa-standin-script.txt` from the parent of the auth
// folder (the shop folder) and appends what it hears to
// `wa-standin-log.txt` there: "start <pid> <args>" and "cmd <line>".
//
// Script lines, "#" starts a comment:
//   emit <json>        write the line (run in order, after "start")
//   sleep <ms>         pause the emits
//   wait-file <name>   pause the emits until that file is in the shop folder
//   exit <code>        end at once, as a crash would
//   send ok [<id>]     how the next send is answered ("wamid.<n>" when no id)
//   send fail <code> <error text>
//   send drop          never answer it
//   send hold <ms>     answer ok after a while
//   ignore-stop        stay on after "stop" and the end of the input
// Sends beyond the "send" rules are answered ok. "pair" is answered with a
// pairing code "ABCD-EFGH", "logout" with a "logged_out" disconnect.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

std::mutex out_mu;
fs::path shop_dir;
fs::path log_path;
std::deque<std::string> send_rules;
std::vector<std::string> actions;
bool ignore_stop = false;
std::string args_text;

void say(const json& j) {
  std::lock_guard lk(out_mu);
  std::string line = j.dump() + "\n";
  (void)!::write(1, line.data(), line.size());
}

void note(const std::string& line) {
  std::lock_guard lk(out_mu);
  if (log_path.empty()) return;
  std::ofstream(log_path, std::ios::app) << line << "\n";
}

void sleep_ms(long ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

void hold_forever() {
  for (;;) sleep_ms(1000);
}

void read_script(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    if (line.starts_with("send ")) send_rules.push_back(line.substr(5));
    else if (line == "ignore-stop") ignore_stop = true;
    else actions.push_back(line);
  }
}

void run_actions() {
  for (const std::string& a : actions) {
    if (a.starts_with("emit ")) say(json::parse(a.substr(5)));
    else if (a.starts_with("sleep ")) sleep_ms(std::stol(a.substr(6)));
    else if (a.starts_with("wait-file ")) {
      while (!fs::exists(shop_dir / a.substr(10))) sleep_ms(20);
    }
    else if (a.starts_with("exit ")) std::_Exit(std::stoi(a.substr(5)));
  }
}

void answer_send(const json& cmd) {
  const uint64_t id = cmd.value("id", uint64_t{0});
  std::string rule = "ok";
  {
    std::lock_guard lk(out_mu);
    if (!send_rules.empty()) {
      rule = send_rules.front();
      send_rules.pop_front();
    }
  }
  std::istringstream words(rule);
  std::string what;
  words >> what;
  if (what == "drop") return;
  if (what == "fail") {
    std::string code, error;
    words >> code;
    std::getline(words >> std::ws, error);
    say({{"id", id}, {"ok", false}, {"code", code}, {"error", error}});
    return;
  }
  if (what == "hold") {
    long ms = 0;
    words >> ms;
    std::thread([id, ms] {
      sleep_ms(ms);
      say({{"id", id}, {"ok", true}, {"messageId", "wamid." + std::to_string(id)}});
    }).detach();
    return;
  }
  std::string message_id;
  words >> message_id;
  if (message_id.empty()) message_id = "wamid." + std::to_string(id);
  say({{"id", id}, {"ok", true}, {"messageId", message_id}});
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) args_text += std::string(i > 1 ? " " : "") + argv[i];
  std::string line;
  while (std::getline(std::cin, line)) {
    json cmd = json::parse(line, nullptr, false);
    if (!cmd.is_object()) continue;
    const std::string what = cmd.value("cmd", "");
    if (what == "start") {
      shop_dir = fs::path(cmd.value("authDir", "")).parent_path();
      log_path = shop_dir / "wa-standin-log.txt";
      note("start " + std::to_string(::getpid()) + " " + args_text);
      read_script(shop_dir / "wa-standin-script.txt");
      std::thread(run_actions).detach();
    }
    note("cmd " + line);
    if (what == "send") answer_send(cmd);
    else if (what == "pair") say({{"event", "pairing_code"}, {"code", "ABCD-EFGH"}});
    else if (what == "logout") say({{"event", "disconnected"}, {"reason", "logged_out"}, {"final", true}});
    else if (what == "stop" && !ignore_stop) return 0;
  }
  if (ignore_stop) hold_forever();
  return 0;
}
