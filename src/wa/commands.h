// The WhatsApp commands: the queue (enqueue, outbox, actions, opt-outs), the
// settings, the pause and the status. Their register function, which only
// start-up calls.
#pragma once

#include "command/dispatch.h"

namespace tv {

void register_wa_commands(CommandTable& t);

}  // namespace tv
