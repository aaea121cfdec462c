// Restarting the program in place, for a shop switch: the running image is
// executed again with the same arguments and environment.
#pragma once

#include "base/error.h"

namespace tv::platform {

// Re-executes /proc/self/exe with this process's arguments. Every open file
// descriptor above standard error is closed across the exec, so the new
// process finds the database, its locks and any listening socket free.
// Returns only on failure.
Status restart_program();

}  // namespace tv::platform
