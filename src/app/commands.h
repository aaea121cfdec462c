// The application's commands: their register functions, which only start-up calls.
#pragma once

#include "command/dispatch.h"

namespace tv {

void register_app_commands(CommandTable& t);

}  // namespace tv
