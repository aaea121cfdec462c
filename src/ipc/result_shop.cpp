#include "ipc/result_shop.h"

namespace tv::ipc {

void to_json(ojson& j, const ShopProfile& p) {
  j = ojson::object();
  j["name"] = p.name;
  j["address"] = p.address;
  j["phone"] = p.phone;
  j["gstin"] = p.gstin;
  j["deviceCode"] = p.device_code;
  j["counter"] = p.counter;
  j["cashier"] = p.cashier;
  j["gstEnabled"] = p.gst_enabled;
  j["gstComposition"] = p.gst_composition;
  j["gstExclusive"] = p.gst_exclusive;
  j["gstDefaultRate"] = p.gst_default_rate;
  j["roundOff"] = p.round_off;
  j["businessType"] = p.business_type;
  j["businessKind"] = p.business_kind;
  j["businessKindSet"] = p.business_kind_set;
  j["modulesOn"] = p.modules_on;
  j["modulesOff"] = p.modules_off;
  j["setupDone"] = p.setup_done;
  j["upiId"] = p.upi_id;
  j["displayOnStart"] = p.display_on_start;
  j["dailyTargetPaise"] = p.daily_target_paise;
  j["billEditLockMin"] = p.bill_edit_lock_min;
}

}  // namespace tv::ipc
