#include "growth/settings.h"

#include "db/settings.h"

namespace tv {

Result<GrowSettings> grow_settings_load(sqlite3* conn) {
  TV_TRY(auto stored, stored_setting<GrowSettings>(conn, "grow.settings"));
  return stored.value_or(GrowSettings{});
}

}  // namespace tv
