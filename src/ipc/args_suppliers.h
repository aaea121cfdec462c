// Supplier records: `Supplier`, and `PurchaseForm` with its `PurchaseLineIn`
// lines (a purchase bill, or goods returned to a supplier). The readers test
// JSON kinds and presence and each number's range (ipc/range.h) only; the
// supplier commands test the values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ipc/record.h"

namespace tv {

struct Supplier {
  std::optional<int64_t> id;  // none: a new supplier
  std::string name;
  std::string contact_person;
  std::string phone;
  std::string gstin;
  std::string address;
  std::string category;
  int64_t credit_days = 0;
  int64_t opening_paise = 0;  // above 0: owed to the supplier
  std::string notes;
  int64_t created_at = 0;  // filled by the core; not read by `save_supplier`
  std::string upi_id;
  bool operator==(const Supplier&) const = default;
};

struct PurchaseLineIn {
  std::optional<int64_t> item_id;  // none: no catalogue item, no stock move
  std::string item_name;
  std::string unit;
  double qty = 0;
  int64_t rate_paise = 0;  // one unit, before tax
  double tax_pct = 0;
  int64_t selling_price_paise = 0;  // 0 or less: unchanged
  bool operator==(const PurchaseLineIn&) const = default;
};

struct PurchaseForm {
  int64_t supplier_id = 0;
  std::string kind;  // "PURCHASE" or "RETURN"
  std::string bill_number;
  int64_t bill_date = 0;  // 0 or less: the moment of saving
  std::vector<PurchaseLineIn> lines;
  int64_t discount_paise = 0;
  int64_t other_charges_paise = 0;
  std::string note;
  bool operator==(const PurchaseForm&) const = default;
};

}  // namespace tv

namespace tv::ipc {

template <>
struct Record<Supplier> {
  static constexpr std::string_view name = "Supplier";
  static constexpr auto fields = std::tuple{
      opt("id", &Supplier::id),
      req("name", &Supplier::name),
      req("contactPerson", &Supplier::contact_person),
      req("phone", &Supplier::phone),
      req("gstin", &Supplier::gstin),
      req("address", &Supplier::address),
      req("category", &Supplier::category),
      req("creditDays", &Supplier::credit_days, kDays),
      req("openingPaise", &Supplier::opening_paise, kAmount),
      req("notes", &Supplier::notes),
      def("createdAt", &Supplier::created_at),
      def("upiId", &Supplier::upi_id)};
};

template <>
struct Record<PurchaseLineIn> {
  static constexpr std::string_view name = "PurchaseLineIn";
  static constexpr auto fields = std::tuple{
      opt("itemId", &PurchaseLineIn::item_id),      req("itemName", &PurchaseLineIn::item_name),
      req("unit", &PurchaseLineIn::unit),           req("qty", &PurchaseLineIn::qty, kQuantity),
      req("ratePaise", &PurchaseLineIn::rate_paise, kAmount), req("taxPct", &PurchaseLineIn::tax_pct, kPercent),
      req("sellingPricePaise", &PurchaseLineIn::selling_price_paise, kAmountUp)};
};

template <>
struct Record<PurchaseForm> {
  static constexpr std::string_view name = "PurchaseForm";
  static constexpr auto fields = std::tuple{
      req("supplierId", &PurchaseForm::supplier_id),
      req("kind", &PurchaseForm::kind),
      req("billNumber", &PurchaseForm::bill_number),
      req("billDate", &PurchaseForm::bill_date),
      req("lines", &PurchaseForm::lines),
      req("discountPaise", &PurchaseForm::discount_paise, kAmount),
      req("otherChargesPaise", &PurchaseForm::other_charges_paise, kAmount),
      req("note", &PurchaseForm::note)};
};

}  // namespace tv::ipc
