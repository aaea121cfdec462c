// The linked-WhatsApp bridge: a child process speaking JSON lines.
#pragma once

#include <memory>
#include <mutex>

#include "ipc/args_whatsapp.h"

namespace tv {

struct BridgeState {
  std::mutex mu;  // guards the process handle, pending replies and `link`
  LinkState link;  // all empty until a bridge is started
};
// The shared state `bridge`.
struct Bridge {
  static constexpr const char* kStateKey = "bridge";
  std::shared_ptr<BridgeState> state;
};

std::shared_ptr<BridgeState> new_bridge();
// A copy of the linked device's state. May be called with `Db` locked.
LinkState bridge_link_state(Bridge& bridge);
// Asks a running bridge to stop, waits up to 1.5 s (8 s in "webjs" mode), then ends it.
void bridge_shutdown(Bridge& bridge);

}  // namespace tv
