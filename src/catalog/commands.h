// The catalogue commands: their register functions, which only start-up calls.
#pragma once

#include "command/dispatch.h"

namespace tv {

void register_catalog_commands(CommandTable& t);
void register_sheet_commands(CommandTable& t);

}  // namespace tv
