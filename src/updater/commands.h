// The update commands: their register function, which only start-up calls.
#pragma once

#include "command/dispatch.h"

namespace tv {

void register_updater_commands(CommandTable& t);

}  // namespace tv
