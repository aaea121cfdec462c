/*
 * Builds `MIGRATIONS` from the SQL texts; compilation fails if their number differs from
 * `kSchemaVersion`.
 */
#include "db/migrations.h"

#include "db/migration_sql.h"

namespace tv {

static_assert(std::size(migration_sql::kTexts) == kSchemaVersion,
              "src/db/migrations/ must hold exactly one .sql text per schema version");

const std::array<std::string_view, kSchemaVersion> MIGRATIONS = std::to_array(migration_sql::kTexts);

}  // namespace tv
