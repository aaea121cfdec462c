// The one list that gives every subsystem's commands their bodies, the
// cloud copy's synced records, and the hand-ins between subsystems.
#include "account/commands.h"
#include "app/commands.h"
#include "billing/commands.h"
#include "billing/dues.h"
#include "billing/season_sales.h"
#include "boot/boot.h"
#include "catalog/commands.h"
#include "catalog/search.h"
#include "cloud/commands.h"
#include "growth/commands.h"
#include "khata/commands.h"
#include "loyalty/commands.h"
#include "printing/commands.h"
#include "printing/scale.h"
#include "reports/commands.h"
#include "shop/commands.h"
#include "suppliers/commands.h"
#include "updater/commands.h"
#include "users/commands.h"
#include "wa/commands.h"

namespace tv {

// Each register call adds its own commands to the one table, which is handed out as const, so it
// is complete once this returns. A new register function must be called here, or both the
// dispatcher and command_names() miss its commands.
std::shared_ptr<const CommandTable> build_command_table() {
  auto t = std::make_shared<CommandTable>();
  register_app_commands(*t);
  register_users_commands(*t);
  register_account_commands(*t);
  register_staff_commands(*t);
  register_this_pc_commands(*t);
  register_shop_commands(*t);
  register_billing_commands(*t);
  register_catalog_commands(*t);
  register_sheet_commands(*t);
  register_printing_commands(*t);
  register_business_commands(*t);
  register_upi_commands(*t);
  register_salesman_commands(*t);
  register_shift_commands(*t);
  register_gst_report_commands(*t);
  register_invoice_commands(*t);
  register_bill_edit_commands(*t);
  register_return_commands(*t);
  register_history_commands(*t);
  register_sale_rule_commands(*t);
  register_offer_commands(*t);
  register_local_cloud_commands(*t);
  register_upload_status_commands(*t);
  register_push_commands(*t);
  register_pull_commands(*t);
  register_restore_commands(*t);
  register_khata_commands(*t);
  register_supplier_commands(*t);
  register_loyalty_commands(*t);
  register_growth_commands(*t);
  register_report_commands(*t);
  register_wa_commands(*t);
  register_updater_commands(*t);
  return t;
}

// The order of these calls is the order of the upload, so the cloud records come before the
// loyalty ones.
SyncedRecords build_synced_records() {
  SyncedRecords r;
  add_cloud_records(r);
  add_loyalty_records(r);
  return r;
}

const std::vector<std::string_view>& command_names() {
  // Built on the first call and kept until the program ends, apart from the table start() gives
  // the dispatcher. It comes before the names because they are read from it.
  static const std::shared_ptr<const CommandTable> table = build_command_table();
  static const std::vector<std::string_view> names = table->names();
  return names;
}

void put_hand_ins(States& states) {
  states.put(std::make_shared<CounterLookups>(
      CounterLookups{.running_sales = apply_running_sales, .scale = scale_barcode_lookup}));
  // setup() recounts marked customers before this state exists, so it passes kBillDues directly
  // there.
  states.put(std::make_shared<BillDues>(kBillDues));
  // Static, so a second States gets the same records instead of a rebuilt set.
  static const std::shared_ptr<SyncedRecords> synced = std::make_shared<SyncedRecords>(build_synced_records());
  states.put(synced);
}

}  // namespace tv
