// Each module gives its commands their bodies here; build_command_table()
// calls every register function once.
#pragma once

#include "app/dispatch.h"

namespace tv {

void register_app_commands(CommandTable& t);  // app/app_commands.cpp
void register_users_commands(CommandTable& t);  // db/users_commands.cpp
void register_account_commands(CommandTable& t);  // app/account.cpp
void register_staff_commands(CommandTable& t);  // app/account_staff.cpp
void register_this_pc_commands(CommandTable& t);  // db/this_pc.cpp
void register_shop_commands(CommandTable& t);  // shop/profile.cpp
void register_billing_commands(CommandTable& t);  // billing/commands.cpp
void register_catalog_commands(CommandTable& t);  // catalog/commands.cpp
void register_sheet_commands(CommandTable& t);  // catalog/import.cpp
void register_printing_commands(CommandTable& t);  // printing/commands.cpp
void register_business_commands(CommandTable& t);  // shop/business.cpp
void register_upi_commands(CommandTable& t);  // shop/upi.cpp
void register_salesman_commands(CommandTable& t);  // shop/salesmen.cpp
void register_shift_commands(CommandTable& t);  // shop/shifts.cpp
void register_gst_report_commands(CommandTable& t);  // shop/gst_summary.cpp
void register_invoice_commands(CommandTable& t);  // billing/invoice_commands.cpp
void register_bill_edit_commands(CommandTable& t);  // billing/edit_commands.cpp
void register_return_commands(CommandTable& t);  // billing/returns.cpp
void register_history_commands(CommandTable& t);  // billing/history.cpp
void register_sale_rule_commands(CommandTable& t);  // billing/season_sales.cpp
void register_offer_commands(CommandTable& t);  // billing/offers.cpp
void register_local_cloud_commands(CommandTable& t);  // cloud/local_store.cpp

}  // namespace tv
