#include "wa/linked.h"

namespace tv {

std::shared_ptr<BridgeState> new_bridge() { return std::make_shared<BridgeState>(); }

void bridge_shutdown(Bridge&) {
  // No bridge process is started yet, so there is nothing to stop.
}

}  // namespace tv
