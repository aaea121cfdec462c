// The WhatsApp worker: one queue step every 1.5 s for the life of the program.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "platform/random.h"
#include "wa/cloud.h"

namespace tv {

class ShellApi;
class States;

inline constexpr std::string_view kStopFooter = "\n\n_Reply STOP to stop these messages_";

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

void spawn_wa_worker(ShellApi& app, States& states);

}  // namespace tv
