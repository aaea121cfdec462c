// Start-up and composition, above every subsystem: the one-time set-up step
// that opens the active shop and registers the shared states, the command
// table with every subsystem's bodies, the hand-ins between subsystems, and
// the close steps of the main window. Both shells start the core through
// start().
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "command/dispatch.h"
#include "command/shell_api.h"
#include "command/states.h"
#include "command/synced.h"

namespace tv {

// Builds the table with every subsystem's bodies.
std::shared_ptr<const CommandTable> build_command_table();

// The cloud copy's synced records: each subsystem's entries, in the upload's order.
SyncedRecords build_synced_records();

// Every command name, sorted: the names of that table, the shop program's
// and the local cloud stand-in's. The permissions admit exactly these.
const std::vector<std::string_view>& command_names();

// What lower subsystems need of higher ones, registered as states: the
// catalogue's counter lookups (billing's running sales, printing's scale
// codes) and the synced records' table, built once; and for the khata and
// the cloud download, billing's writer of its bills' dues. A state registered
// before stays. setup() calls it; a test that builds its states by hand
// does too.
void put_hand_ins(States& states);

// The set-up step, then the dispatcher over the full table. On failure the
// failure is reported (report_setup_failure) and answered; the caller ends
// the program.
Result<std::unique_ptr<Dispatcher>> start(ShellApi& app, States& states);

// Runs on the main thread before any command can arrive. On failure the
// caller ends the program with setup_failure_text(err).
Status setup(ShellApi& app, States& states);
std::string setup_failure_text(const AppError& err);

// Reports a failed set-up: crash log (when installed) and standard error.
void report_setup_failure(const AppError& err);

// The walk over the whole bill chain that start-up makes once the shell
// serves, on a thread and a read snapshot of its own, so that neither the
// address, the window nor a command waits for it. A break is written as the
// warning "bill chain broken at bill " and its id; close_database stops it.
void start_chain_check(States& states);

// The close request of `main`: stop the WhatsApp worker and the bridge,
// install a downloaded update.
void on_main_window_close(ShellApi& app, States& states);

// The close of the program: the close steps of `main`, then the database
// closed (waiting for a command that holds it), its log folded in.
void close_program(ShellApi& app, States& states);

// The database closed (waiting for a command that holds it), its log folded
// in and its locks let go; later commands find it busy. A restart in place
// calls it first, so the new image never finds the file half-checkpointed.
void close_database(States& states);

// Removes the embedded-browser variables that must not leak into the view.
void remove_browser_env();

}  // namespace tv
