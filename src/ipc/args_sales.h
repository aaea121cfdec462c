// Records of the bill list, returns, season sales and offers: `BillFilter`,
// `ReturnInput` with its `ReturnQty` lines, `SaleRule` and `Scheme`. The
// readers test JSON kinds and presence and each number's range (ipc/range.h)
// only; the commands test the values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ipc/record.h"

namespace tv {

struct BillFilter {
  int64_t from_ms = 0;
  int64_t to_ms = 0;  // excluded; 0 or less: no end
  std::string query;
  std::string mode;  // empty: any payment mode
  int64_t offset = 0;
  int64_t limit = 0;
  std::string status;  // "DUE", "PARTIAL" or empty
  int64_t min_paise = 0;
  int64_t max_paise = 0;
  bool with_discount = false;
  bool with_return = false;
  std::string sort;  // "high", "low", "old", "due"; anything else: newest first
  bool operator==(const BillFilter&) const = default;
};

struct ReturnQty {
  int64_t item_id = 0;  // the line of the sold bill
  double qty = 0;
  bool operator==(const ReturnQty&) const = default;
};

struct ReturnInput {
  int64_t bill_id = 0;
  std::vector<ReturnQty> lines;
  std::string mode;  // refund mode
  bool operator==(const ReturnInput&) const = default;
};

struct SaleRule {
  std::optional<int64_t> id;  // none: a new rule
  std::string name;
  double pct = 0;
  std::string category;  // empty: any
  std::string brand;     // empty: any
  int64_t starts_at = 0;
  int64_t ends_at = 0;
  bool is_active = false;
  bool operator==(const SaleRule&) const = default;
};

struct Scheme {
  std::optional<int64_t> id;  // none: a new offer
  std::string name;
  std::string kind;  // "BUY_GET" or "MULTI_PRICE"
  int64_t x = 0;
  int64_t y = 0;
  int64_t price_paise = 0;
  std::optional<int64_t> product_id;  // none: the offer covers `category`
  std::string category;
  int64_t starts_at = 0;
  int64_t ends_at = 0;
  bool is_active = false;
  bool operator==(const Scheme&) const = default;
};

}  // namespace tv

namespace tv::ipc {

template <>
struct Record<BillFilter> {
  static constexpr std::string_view name = "BillFilter";
  static constexpr auto fields = std::tuple{
      def("fromMs", &BillFilter::from_ms),       def("toMs", &BillFilter::to_ms),
      def("query", &BillFilter::query),          def("mode", &BillFilter::mode),
      req("offset", &BillFilter::offset, kCount),        req("limit", &BillFilter::limit, kCount),
      def("status", &BillFilter::status),        def("minPaise", &BillFilter::min_paise, kAmount),
      def("maxPaise", &BillFilter::max_paise, kAmount),   def("withDiscount", &BillFilter::with_discount),
      def("withReturn", &BillFilter::with_return), def("sort", &BillFilter::sort)};
};

template <>
struct Record<ReturnQty> {
  static constexpr std::string_view name = "ReturnQty";
  static constexpr auto fields = std::tuple{req("itemId", &ReturnQty::item_id), req("qty", &ReturnQty::qty, kQuantity)};
};

template <>
struct Record<ReturnInput> {
  static constexpr std::string_view name = "ReturnInput";
  static constexpr auto fields = std::tuple{req("billId", &ReturnInput::bill_id), req("lines", &ReturnInput::lines),
                                            req("mode", &ReturnInput::mode)};
};

template <>
struct Record<SaleRule> {
  static constexpr std::string_view name = "SaleRule";
  static constexpr auto fields = std::tuple{
      opt("id", &SaleRule::id),          req("name", &SaleRule::name),       req("pct", &SaleRule::pct, kPercent),
      req("category", &SaleRule::category), req("brand", &SaleRule::brand), req("startsAt", &SaleRule::starts_at),
      req("endsAt", &SaleRule::ends_at), req("isActive", &SaleRule::is_active)};
};

template <>
struct Record<Scheme> {
  static constexpr std::string_view name = "Scheme";
  static constexpr auto fields = std::tuple{
      opt("id", &Scheme::id),           req("name", &Scheme::name),
      req("kind", &Scheme::kind),       req("x", &Scheme::x, kCount),
      req("y", &Scheme::y, kCount),             req("pricePaise", &Scheme::price_paise, kAmount),
      opt("productId", &Scheme::product_id), req("category", &Scheme::category),
      req("startsAt", &Scheme::starts_at), req("endsAt", &Scheme::ends_at),
      req("isActive", &Scheme::is_active)};
};

}  // namespace tv::ipc
