#include "kill_loop.h"

#include <gtest/gtest.h>

#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "pc/vault.h"

namespace tv::test {

KilledRun call_until_killed(ServeProcess& p, size_t kill_after, const NextCall& next) {
  httplib::Client client("127.0.0.1", p.port);
  client.set_read_timeout(60);
  client.set_write_timeout(60);
  const httplib::Headers auth = {{"Authorization", "Bearer " + p.token}};
  KilledRun run;
  std::atomic<bool> killed = false;
  std::thread killer;
  for (int n = 0; n < 10'000; ++n) {
    const auto [command, args] = next(n);
    auto r = client.Post("/ipc/" + command, auth, args.dump(), "application/json");
    if (!r) break;  // the program is gone
    if (r->status != 200) {
      run.refused = r->body;
      break;
    }
    run.answered.push_back(nlohmann::json::parse(r->body));
    if (run.answered.size() == kill_after) {
      killer = std::thread([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
        ::kill(p.pid, SIGKILL);
        killed = true;
      });
    }
  }
  if (killer.joinable()) killer.join();
  run.killed = killed;
  p.wait();
  run.died_of_kill = WIFSIGNALED(p.status) && WTERMSIG(p.status) == SIGKILL;
  return run;
}

std::unique_ptr<Db> open_shop_db(const std::filesystem::path& data) {
  auto key = load_vault_key(data);
  if (!key) {
    ADD_FAILURE() << "the vault key does not load: " << key.error().message();
    return nullptr;
  }
  auto conn = open_db(data / "tavrelon.db", *key);
  if (!conn) {
    ADD_FAILURE() << "the shop database does not open: " << conn.error().message();
    return nullptr;
  }
  return std::make_unique<Db>(*conn);
}

}  // namespace tv::test
