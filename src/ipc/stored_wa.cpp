/*
 * Writes the settings record as compact text, its numbers left unclamped.
 */
#include "ipc/stored_wa.h"

#include "ipc/writer.h"

namespace tv::ipc {

std::string wa_settings_to_text(const WaSettings& s) { return write_compact(ojson(s)); }

}  // namespace tv::ipc
