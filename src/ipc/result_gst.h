// The GST views of the bills: the summary per rate of a period, the business
// buyers seen on bills, and the GST invoice view of one bill.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ipc/args_bill.h"
#include "ipc/record.h"
#include "ipc/stored_bill.h"

namespace tv {

struct GstRateRow {
  double rate = 0;
  int64_t taxable_paise = 0;
  int64_t tax_paise = 0;
  int64_t igst_paise = 0;  // the part on inter-state bills
  bool operator==(const GstRateRow&) const = default;
};

struct GstSummary {
  std::vector<GstRateRow> rows;  // rate ascending
  int64_t bills_without_detail = 0;
  bool operator==(const GstSummary&) const = default;
};

struct GstParty {
  std::string name;
  std::string gstin;
  bool operator==(const GstParty&) const = default;
};

struct HsnLine {
  double rate = 0;
  std::string hsn;
  int64_t taxable_paise = 0;
  int64_t tax_paise = 0;
  bool operator==(const HsnLine&) const = default;
};

struct GstInvoice {
  SavedBill bill;
  std::string invoice_no;
  std::string gst_type;
  std::string shop_gstin;
  std::string buyer_name;
  std::string buyer_gstin;
  std::vector<HsnLine> lines;  // empty when no line carries GST detail
  GstTotals totals;
  // What of a udhaar bill its customer still owes as the khata stands now,
  // not what the bill left owing when saved: the amount the paper asks for.
  int64_t due_paise = 0;
  bool operator==(const GstInvoice&) const = default;
};

}  // namespace tv

namespace tv::ipc {

template <>
struct Record<GstRateRow> {
  static constexpr std::string_view name = "GstRateRow";
  static constexpr auto fields = std::tuple{req("rate", &GstRateRow::rate),
                                            req("taxablePaise", &GstRateRow::taxable_paise),
                                            req("taxPaise", &GstRateRow::tax_paise),
                                            req("igstPaise", &GstRateRow::igst_paise)};
};

template <>
struct Record<GstSummary> {
  static constexpr std::string_view name = "GstSummary";
  static constexpr auto fields =
      std::tuple{req("rows", &GstSummary::rows), req("billsWithoutDetail", &GstSummary::bills_without_detail)};
};

template <>
struct Record<GstParty> {
  static constexpr std::string_view name = "GstParty";
  static constexpr auto fields = std::tuple{req("name", &GstParty::name), req("gstin", &GstParty::gstin)};
};

template <>
struct Record<HsnLine> {
  static constexpr std::string_view name = "HsnLine";
  static constexpr auto fields =
      std::tuple{req("rate", &HsnLine::rate), req("hsn", &HsnLine::hsn),
                 req("taxablePaise", &HsnLine::taxable_paise), req("taxPaise", &HsnLine::tax_paise)};
};

template <>
struct Record<GstInvoice> {
  static constexpr std::string_view name = "GstInvoice";
  static constexpr auto fields = std::tuple{
      req("bill", &GstInvoice::bill),           req("invoiceNo", &GstInvoice::invoice_no),
      req("gstType", &GstInvoice::gst_type),    req("shopGstin", &GstInvoice::shop_gstin),
      req("buyerName", &GstInvoice::buyer_name), req("buyerGstin", &GstInvoice::buyer_gstin),
      req("lines", &GstInvoice::lines),         req("totals", &GstInvoice::totals),
      req("duePaise", &GstInvoice::due_paise)};
};

}  // namespace tv::ipc
