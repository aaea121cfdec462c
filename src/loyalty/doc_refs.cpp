/*
 * Turns a loyalty document's kind into the cloud records it points at.
 */
#include "loyalty/doc_refs.h"

#include "ipc/cloud_read.h"

namespace tv {

std::vector<LoyaltyDocRef> loyalty_doc_refs(std::string_view kind, const ipc::json& data) {
  std::vector<LoyaltyDocRef> out;
  // `collection` is kept as a view, so pass only text that outlives the result, such as the
  // literals below.
  auto add = [&](std::string_view field, std::string_view collection, CloudTable table) {
    std::string id = json_str(data, field);
    if (!id.empty()) out.push_back({collection, table, std::move(id)});
  };
  if (kind == "loyalty_txns" || kind == "loyalty_members" || kind == "loyalty_coupons" ||
      kind == "loyalty_coupon_uses")
    add("customerCloudId", "customers", CloudTable::Customers);
  if (kind == "loyalty_coupon_uses") add("couponCloudId", "loyalty_coupons", CloudTable::Coupons);
  return out;
}

}  // namespace tv
