// Filters of the customer lists and one new khata entry: `CrmFilter` (every
// key defaulted: `{}` and `[]` read the default filter), `BookFilter`,
// `CustomerFilter` and `LedgerInput`. The readers test JSON kinds and
// presence and each number's range (ipc/range.h) only; the customer and khata
// commands test the values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "ipc/record.h"

namespace tv {

struct CrmFilter {
  std::string segment;  // empty: all customers
  std::string search;
  std::string sort;
  int64_t limit = 0;  // 0 or less: 500
  bool operator==(const CrmFilter&) const = default;
};

struct BookFilter {
  std::string query;
  std::string filter;  // "DUE", "OVERDUE", "SETTLED", an age bucket, or anything: all
  std::string sort;
  bool operator==(const BookFilter&) const = default;
};

struct CustomerFilter {
  std::string query;
  bool only_due = false;
  int64_t offset = 0;
  int64_t limit = 0;
  bool operator==(const CustomerFilter&) const = default;
};

struct LedgerInput {
  int64_t customer_id = 0;
  std::string kind;  // "TAKE" or "GIVE"
  int64_t amount_paise = 0;
  std::string note;
  std::string mode;                   // "CASH", "UPI", "OTHER" or empty
  std::optional<int64_t> timestamp;  // none: the moment of saving
  bool operator==(const LedgerInput&) const = default;
};

}  // namespace tv

namespace tv::ipc {

template <>
struct Record<CrmFilter> {
  static constexpr std::string_view name = "CrmFilter";
  static constexpr auto fields = std::tuple{def("segment", &CrmFilter::segment), def("search", &CrmFilter::search),
                                            def("sort", &CrmFilter::sort), def("limit", &CrmFilter::limit, kCount)};
};

template <>
struct Record<BookFilter> {
  static constexpr std::string_view name = "BookFilter";
  static constexpr auto fields = std::tuple{req("query", &BookFilter::query), req("filter", &BookFilter::filter),
                                            req("sort", &BookFilter::sort)};
};

template <>
struct Record<CustomerFilter> {
  static constexpr std::string_view name = "CustomerFilter";
  static constexpr auto fields =
      std::tuple{req("query", &CustomerFilter::query), req("onlyDue", &CustomerFilter::only_due),
                 req("offset", &CustomerFilter::offset, kCount), req("limit", &CustomerFilter::limit, kCount)};
};

template <>
struct Record<LedgerInput> {
  static constexpr std::string_view name = "LedgerInput";
  static constexpr auto fields = std::tuple{
      req("customerId", &LedgerInput::customer_id), req("kind", &LedgerInput::kind),
      req("amountPaise", &LedgerInput::amount_paise, kAmount), req("note", &LedgerInput::note),
      def("mode", &LedgerInput::mode), def("timestamp", &LedgerInput::timestamp)};
};

}  // namespace tv::ipc
