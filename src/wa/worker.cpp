#include "wa/worker.h"

#include <chrono>
#include <thread>

#include "command/states.h"
#include "db/mod.h"
#include "wa/queue.h"

namespace tv {

void spawn_wa_worker(ShellApi&, States& states) {
  // Before the first step and before any command: a row left `sending` by
  // the last run may have reached the customer, so it is not sent again by
  // itself. A failure leaves the rows to the next start.
  if (Db* db = states.get<Db>()) {
    if (auto conn = lock_db(*db)) (void)reset_sending(*conn);
  }
  std::thread([] {
    for (;;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1500));
      // The queue step goes here once messages can be sent.
    }
  }).detach();
}

}  // namespace tv
