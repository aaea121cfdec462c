// Start-up: the one-time set-up step that opens the active shop and
// registers the shared states, and the close steps of the main window.
#pragma once

#include "base/error.h"
#include "app/shell_api.h"
#include "app/states.h"

namespace tv {

// Runs on the main thread before any command can arrive. On failure the
// caller ends the program with setup_failure_text(err).
Status setup(ShellApi& app, States& states);
std::string setup_failure_text(const AppError& err);

// Reports a failed set-up: crash log (when installed) and standard error.
void report_setup_failure(const AppError& err);

// The close request of `main`: stop the bridge, install a downloaded update.
void on_main_window_close(ShellApi& app, States& states);

// The close of the program: the close steps of `main`, then the database
// closed (waiting for a command that holds it), its log folded in.
void close_program(ShellApi& app, States& states);

// Removes the embedded-browser variables that must not leak into the view.
void remove_browser_env();

}  // namespace tv
