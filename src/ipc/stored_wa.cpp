#include "ipc/stored_wa.h"

#include "ipc/stored_text.h"
#include "ipc/writer.h"

namespace tv::ipc {

Result<WaSettings> wa_settings_from_text(std::string_view text) { return read_stored<WaSettings>(text); }

std::string wa_settings_to_text(const WaSettings& s) { return write_compact(ojson(s)); }

}  // namespace tv::ipc
