// Each module gives its commands their bodies here; build_command_table()
// calls every register function once.
#pragma once

#include "app/dispatch.h"

namespace tv {

void register_app_commands(CommandTable& t);  // app/app_commands.cpp
void register_draft_commands(CommandTable& t);  // ipc/draft_commands.cpp
void register_users_commands(CommandTable& t);  // db/users_commands.cpp
void register_account_commands(CommandTable& t);  // app/account.cpp
void register_staff_commands(CommandTable& t);  // app/account_staff.cpp
void register_this_pc_commands(CommandTable& t);  // db/this_pc.cpp
void register_shop_commands(CommandTable& t);  // shop/profile.cpp

}  // namespace tv
