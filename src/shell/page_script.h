// The page interface that the shell sets on `window` before any page script
// runs, in its two transports: the desktop view's script-message channel and
// serve mode's HTTP calls with the run's token. Both offer the same
// __TAVRELON_SHELL__ (invoke, listen, open) and the __TAVRELON_IN_SHELL__ mark.
#pragma once

#include <string>
#include <string_view>

namespace tv::shell {

// The name of the desktop views' script-message handler.
inline constexpr std::string_view kMessageHandler = "tavrelon";

// Serve mode's script, referenced by the pages it serves.
inline constexpr std::string_view kServeScriptPath = "/__tavrelon/shell.js";

// The desktop user script; `secret` is the view's own, which every message
// carries so that frames of other pages cannot call.
std::string desktop_page_script(std::string_view secret);

std::string_view serve_page_script();

// The JavaScript that hands one event to the page's listeners.
std::string emit_script(std::string_view event, std::string_view payload_json);

}  // namespace tv::shell
