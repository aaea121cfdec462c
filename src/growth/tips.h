// Business tips: short advice worked out afresh from the shop's own records
// on every request (stock running out, dues, idle stock, busy hours, regulars
// who stopped coming, thin margins, rising sales, items bought together), and
// the one-click discount a slow-stock tip offers.
//
// Reads items, stock movements, bills and their lines, customers and their
// udhaar entries, purchases and suppliers; writes an item's discount through
// the catalogue. Call with `Db` locked.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "base/error.h"
#include "ipc/record.h"
#include "ipc/ts_type.h"

namespace tv {

// The facts of one tip, keys in the order they are added.
struct TipFacts {
  ipc::ojson value = ipc::ojson::object();
};
void to_json(ipc::ojson& j, const TipFacts& f);

struct BusinessTip {
  std::string kind;
  std::optional<int64_t> item_id;
  std::optional<int64_t> customer_id;
  TipFacts data;
};

// What the acting user may see: buying prices, and khata balances.
struct TipRights {
  bool cost = true;
  bool udhaar = true;
};

// Every tip in its fixed order of analyses, at most 22. `offset_s` is the
// shop's standard offset from UTC.
Result<std::vector<BusinessTip>> compute_tips(sqlite3* conn, int64_t now, int64_t offset_s,
                                              const TipRights& rights = {});

// Steps of compute_tips of their own: items sold under or near cost ("loss",
// "thin", at most 3), rising sales ("trending", at most 3) and pairs bought
// together ("combo", at most 5).
Result<std::vector<BusinessTip>> margin_tips(sqlite3* conn, int64_t now);
Result<std::vector<BusinessTip>> trend_tips(sqlite3* conn, int64_t now);
Result<std::vector<BusinessTip>> combo_tips(sqlite3* conn, int64_t now);

// The item's percentage discount, `pct` held to 0..90, in one transaction
// with its audit and upload rows. An unknown item changes nothing.
Status set_tip_discount(sqlite3* conn, int64_t item_id, double pct);

}  // namespace tv

namespace tv::ipc {

template <>
struct TsType<TipFacts> {
  static constexpr std::string_view text = "Record<string, unknown>";
};

template <>
struct Record<BusinessTip> {
  static constexpr std::string_view name = "BusinessTip";
  static constexpr auto fields =
      std::tuple{req("kind", &BusinessTip::kind), req("itemId", &BusinessTip::item_id),
                 req("customerId", &BusinessTip::customer_id), written("data", &BusinessTip::data)};
};

}  // namespace tv::ipc
