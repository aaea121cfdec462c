// The shop connection's sum(). Call once on a connection as it opens.
#pragma once

#include <sqlite3.h>

#include "base/error.h"

namespace tv {

// Replaces SQL's sum() on the connection by one that adds integers in 128
// bits and answers the nearest 64-bit value instead of failing with "integer
// overflow": one stored amount near the limit must not make every book that
// sums it unreadable. Otherwise it answers as SQLite's: NULL for no values,
// a real once any value is not an integer.
Status install_sum(sqlite3* conn);

}  // namespace tv
