#include "wa/linked.h"

namespace tv {

std::shared_ptr<BridgeState> new_bridge() { return std::make_shared<BridgeState>(); }

LinkState bridge_link_state(Bridge& bridge) {
  std::lock_guard lk(bridge.state->mu);
  return bridge.state->link;
}

void bridge_shutdown(Bridge&) {
  // No bridge process is started yet, so there is nothing to stop.
}

}  // namespace tv
