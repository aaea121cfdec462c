// Sends one call through the dispatcher and waits for its answer.
#pragma once

#include <condition_variable>
#include <mutex>

#include "command/dispatch.h"

namespace tvbench {

inline bool dispatch_wait(tv::Dispatcher& d, tv::Call call) {
  std::mutex mu;
  std::condition_variable cv;
  bool done = false, ok = false;
  d.dispatch(std::move(call), [&](tv::Reply r) {
    std::lock_guard lk(mu);
    done = true;
    ok = r.ok;
    cv.notify_one();
  });
  std::unique_lock lk(mu);
  cv.wait(lk, [&] { return done; });
  return ok;
}

}  // namespace tvbench
