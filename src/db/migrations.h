// The schema, as numbered batches: entry N brings the schema from N-1 to N.
#pragma once

#include <array>
#include <string_view>

namespace tv {
extern const std::array<std::string_view, 22> MIGRATIONS;
}
