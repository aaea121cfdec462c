// The cloud subsystem's commands (the local stand-in, the upload and its
// status, the download and the restore): their register functions, which
// only start-up calls.
#pragma once

#include "command/dispatch.h"
#include "command/synced.h"

namespace tv {

void register_local_cloud_commands(CommandTable& t);
void register_upload_status_commands(CommandTable& t);
void register_push_commands(CommandTable& t);
void register_pull_commands(CommandTable& t);
void register_restore_commands(CommandTable& t);
// The synced records whose documents and appliers cloud/ holds.
void add_cloud_records(SyncedRecords& r);

}  // namespace tv
