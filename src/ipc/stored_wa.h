// The WhatsApp settings as stored under the settings key `wa.settings`: one
// compact `WaSettings` text, written whole by every writer (wa/settings.h).
//
// A text that does not read (a wrong kind anywhere, a repeated key, trailing
// characters) stands for the default settings as a whole; it is not
// reported and stays in place until the next save replaces it.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "ipc/args_whatsapp.h"

namespace tv::ipc {
std::string wa_settings_to_text(const WaSettings& s);
}  // namespace tv::ipc
