/*
 * Maps a WhatsApp mode to the queue channel serving it.
 */
#include "wa/fanout.h"

namespace tv {

std::string_view wa_channel(std::string_view mode) { return mode == "cloud" ? "cloud" : "linked"; }

}  // namespace tv
