// The printing commands: their register functions, which only start-up calls.
#pragma once

#include "command/dispatch.h"

namespace tv {

void register_printing_commands(CommandTable& t);

}  // namespace tv
