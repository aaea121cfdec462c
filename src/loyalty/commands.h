// The loyalty commands and synced records: their register functions, which
// only start-up calls.
#pragma once

#include "command/dispatch.h"
#include "command/synced.h"

namespace tv {

void register_loyalty_commands(CommandTable& t);
void add_loyalty_records(SyncedRecords& r);

}  // namespace tv
