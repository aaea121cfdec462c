/*
 * Posts commands one after another while a second thread kills the program, keeping each accepted
 * answer for comparison with the database.
 */
#include "kill_loop.h"

#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <thread>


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
    // Equality holds for one pass only, so a running thread is never assigned over.
    if (run.answered.size() == kill_after) {
      killer = std::thread([&] {
        // The pause lets the loop post on, so the kill can land inside a call.
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
        ::kill(p.pid, SIGKILL);
        killed = true;
      });
    }
  }
  // Joined before p.wait() reaps the child, so the signal can't hit a reused pid.
  if (killer.joinable()) killer.join();
  run.killed = killed;
  p.wait();
  run.died_of_kill = WIFSIGNALED(p.status) && WTERMSIG(p.status) == SIGKILL;
  return run;
}

}  // namespace tv::test
