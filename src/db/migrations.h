// The schema, as numbered batches: entry N brings the schema from N-1 to N.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace tv {
// The number of texts in src/db/migrations/, counted by the build.
inline constexpr int64_t kSchemaVersion = TAVRELON_MIGRATION_COUNT;
extern const std::array<std::string_view, kSchemaVersion> MIGRATIONS;
}
