// The WhatsApp worker: one queue step every 1.5 s for the life of the program.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/error.h"
#include "platform/random.h"
#include "wa/cloud.h"

namespace tv {

class ShellApi;
class States;

inline constexpr std::string_view kStopFooter = "\n\n_Reply STOP to stop these messages_";
// A message written in Hindi is told it in Hindi; STOP stays the word the opt-out reads.
inline constexpr std::string_view kStopFooterHi = "\n\n_ये मैसेज बंद करने के लिए STOP लिखें_";

using CloudSender = std::function<CloudSent(const CloudConfig&, std::string_view to, std::string_view kind,
                                            std::string_view body, const std::vector<std::string>& params,
                                            std::string_view image)>;

// What the worker keeps between steps; the sender and the random source are
// the real ones unless a test puts its own.
struct WorkerState {
  int64_t failures = 0;         // retryable failures in a row
  int64_t last_send_start = 0;  // Unix ms the last message was marked sending
  CloudSender cloud = wa_cloud_send;
  platform::RandomSource random = platform::system_random();
};

// One step: starts the bridge when a saved login waits for it, then sends
// at most one due message of the mode's road and writes its outcome.
Status wa_worker_step(ShellApi& app, States& states, WorkerState& w);

// The running worker. It reaches `app` and `states` until stop() has
// returned, so whoever owns them stops it before they go; the destructor
// stops it too.
class WaWorker {
 public:
  WaWorker(ShellApi& app, States& states);
  ~WaWorker();
  WaWorker(const WaWorker&) = delete;
  WaWorker& operator=(const WaWorker&) = delete;
  // No step starts after this; the one under way finishes on its own.
  void request_stop();
  // Asks it to stop and waits for the step under way (a send waits for the
  // bridge's answer: shut the bridge down first to cut that short).
  void stop();

 private:
  void run(ShellApi& app, States& states);
  std::mutex mu_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;
};

// Fails the rows a previous run left `sending`, then starts the worker.
std::shared_ptr<WaWorker> spawn_wa_worker(ShellApi& app, States& states);

}  // namespace tv
