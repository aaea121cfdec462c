// The shop commands: their register functions, which only start-up calls.
#pragma once

#include "command/dispatch.h"

namespace tv {

void register_shop_commands(CommandTable& t);
void register_business_commands(CommandTable& t);
void register_upi_commands(CommandTable& t);
void register_salesman_commands(CommandTable& t);
void register_shift_commands(CommandTable& t);
void register_gst_report_commands(CommandTable& t);

}  // namespace tv
