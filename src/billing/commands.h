// The billing commands: their register functions, which only start-up calls.
#pragma once

#include "command/dispatch.h"

namespace tv {

void register_billing_commands(CommandTable& t);
void register_invoice_commands(CommandTable& t);
void register_bill_edit_commands(CommandTable& t);
void register_return_commands(CommandTable& t);
void register_history_commands(CommandTable& t);
void register_sale_rule_commands(CommandTable& t);
void register_offer_commands(CommandTable& t);

}  // namespace tv
