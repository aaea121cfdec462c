#include "wa/worker.h"

#include <chrono>
#include <thread>

namespace tv {

void spawn_wa_worker(ShellApi&, States&) {
  std::thread([] {
    for (;;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1500));
      // The queue step goes here once messages can be queued.
    }
  }).detach();
}

}  // namespace tv
