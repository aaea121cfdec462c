// The account, staff and this PC commands: their register functions, which only start-up calls.
#pragma once

#include "command/dispatch.h"

namespace tv {

void register_account_commands(CommandTable& t);
void register_staff_commands(CommandTable& t);
void register_this_pc_commands(CommandTable& t);

}  // namespace tv
