#include "db/migrations.h"

namespace tv {

// Placeholder batches until the full schema lands; version 1 holds the
// settings table that the core itself needs.
const std::array<std::string_view, 22> MIGRATIONS = {
    "CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT NOT NULL);",
    "SELECT 1;", "SELECT 1;", "SELECT 1;", "SELECT 1;", "SELECT 1;", "SELECT 1;",
    "SELECT 1;", "SELECT 1;", "SELECT 1;", "SELECT 1;", "SELECT 1;", "SELECT 1;",
    "SELECT 1;", "SELECT 1;", "SELECT 1;", "SELECT 1;", "SELECT 1;", "SELECT 1;",
    "SELECT 1;", "SELECT 1;", "SELECT 1;",
};

}  // namespace tv
