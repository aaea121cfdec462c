/*
 * Writes a period's bills and its items sold as two CSV files. write_reports_csv fixes the end of
 * the period, the device and the file names once, then runs write_bills and write_items one after
 * the other. Both follow the same path: start_file opens a staged file and writes the byte-order
 * mark, rows go from the query to the CsvWriter one at a time, and the file is flushed and then
 * committed. An error on the way returns before the commit.
 */
#include "reports/export.h"

#include <array>
#include <cmath>
#include <cstdio>

#include "base/csv.h"
#include "base/dates.h"
#include "base/ids.h"
#include "base/text.h"
#include "db/settings.h"
#include "db/sqlite.h"
#include "platform/files.h"
#include "shop/period.h"

namespace tv {

namespace {

// The UTF-8 byte-order mark, by which spreadsheet programs recognise the encoding; without it,
// names outside ASCII may show garbled.
constexpr std::string_view kBom = "\xEF\xBB\xBF";

std::string two(int v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d", v);
  return buf;
}

// Three decimals at most, halves away from zero, no trailing zeros.
std::string qty_text(double q) {
  // Rounded here because printf works from the exact binary value and may send a tie to the even
  // digit: 0.0625 becomes 0.063 this way, where "%.3f" alone can print 0.062.
  const double r = std::round(q * 1000.0) / 1000.0;
  char buf[64];
  // A negative zero also equals 0, so -0.0001 prints as "0" and not "-0".
  std::snprintf(buf, sizeof buf, "%.3f", r == 0 ? 0.0 : r);
  // The decimal point stops the stripping of zeros, so 10.000 shrinks to "10." and then to "10",
  // never to "1".
  std::string s = buf;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s;
}

std::string iso_date(const CivilTime& t) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04lld-%02d-%02d", static_cast<long long>(t.year), t.month, t.day);
  return buf;
}

Result<platform::StagedFile> start_file(const std::filesystem::path& path, std::string_view header_bom) {
  auto f = platform::StagedFile::open(path, path.string() + ".tmp");
  if (!f) return csv_write_error(f.error().detail);
  // The mark goes straight to the file, so this must happen before a CsvWriter writes the first
  // row.
  if (std::fwrite(header_bom.data(), 1, header_bom.size(), f->file()) != header_bom.size())
    return csv_write_error("short write");
  return std::move(*f);
}

Status write_bills(sqlite3* conn, const std::filesystem::path& path, int64_t from, int64_t to, int64_t offset_s,
                   std::optional<std::string_view> device) {
  TV_TRY(platform::StagedFile file, start_file(path, kBom));
  CsvWriter csv(file.file());
  // The date and the time in cells of their own: a date alone, year first,
  // is the one form every spreadsheet reads as a date in any setting.
  const std::array<std::string, 14> header = {"Bill",     "Date", "Time",      "Kind",  "Customer", "Phone",   "Items",
                                              "Subtotal", "Discount", "GST", "Round off", "Total", "Paid by", "Credit note"};
  TV_CHECK(csv.row(header));
  // Kind is not filtered, so return bills are listed beside sales. The LEFT JOIN keeps bills
  // without a customer, with empty name and phone. "Items" counts the bill's lines, not their
  // quantities.
  TV_TRY(Stmt st, Stmt::prepare(conn,
                                "SELECT b.id, b.cloud_id, b.timestamp, b.kind, COALESCE(c.name, ''), "
                                "COALESCE(c.phone, ''), (SELECT count(*) FROM bill_items i WHERE i.bill_id = b.id), "
                                "b.subtotal_paise, b.discount_paise, b.tax_paise, b.round_off_paise, b.total_paise, "
                                "b.payment_mode, b.credit_paise FROM bills b LEFT JOIN customers c ON c.id = "
                                "b.customer_id WHERE b.is_deleted = 0 AND b.timestamp >= ?1 AND b.timestamp < ?2 "
                                "ORDER BY b.timestamp"));
  st.bind(1, from).bind(2, to);
  for (;;) {
    TV_TRY(bool row, st.step());
    if (!row) break;
    // Held in a local because the view passed to bill_label points into this string.
    const auto cloud_id = st.col_text_opt(1);
    const CivilTime at = civil_time(st.col_int(2), offset_s);
    // The cells must keep the header's order, which is not the query's: columns 0 and 1 together
    // make the bill label, and column 2 makes both date and time.
    const std::array<std::string, 14> cells = {
        bill_label(cloud_id ? std::optional<std::string_view>(*cloud_id) : std::nullopt, st.col_int(0), device),
        iso_date(at),
        two(at.hour) + ":" + two(at.minute),
        csv_text_cell(st.col_text(3)),
        csv_text_cell(st.col_text(4)),
        csv_text_cell(st.col_text(5)),
        std::to_string(st.col_int(6)),
        paise_text(st.col_int(7)),
        paise_text(st.col_int(8)),
        paise_text(st.col_int(9)),
        paise_text(st.col_int(10)),
        paise_text(st.col_int(11)),
        csv_text_cell(st.col_text(12)),
        paise_text(st.col_int(13))};
    TV_CHECK(csv.row(cells));
  }
  // A write that fails late shows up in the flush, so it has to succeed before commit puts the
  // file under its final name.
  TV_CHECK(csv.flush());
  return file.commit();
}

Status write_items(sqlite3* conn, const std::filesystem::path& path, int64_t from, int64_t to) {
  TV_TRY(platform::StagedFile file, start_file(path, kBom));
  CsvWriter csv(file.file());
  const std::array<std::string, 5> header = {"Item", "Size / pack", "Qty", "Sales", "Bills"};
  TV_CHECK(csv.row(header));
  // Lines are grouped by the name and variant written on the bill, so an item renamed during the
  // period gets two rows. A bill with the same item on two lines counts once in "Bills". ORDER BY
  // 4 is the sales sum, largest first.
  TV_TRY(Stmt st, Stmt::prepare(conn,
                                "SELECT bi.item_name, bi.variant, SUM(bi.qty), SUM(bi.total_paise), "
                                "count(DISTINCT bi.bill_id) FROM bill_items bi JOIN bills b ON b.id = bi.bill_id "
                                "WHERE b.is_deleted = 0 AND b.timestamp >= ?1 AND b.timestamp < ?2 "
                                "GROUP BY bi.item_name, bi.variant ORDER BY 4 DESC"));
  st.bind(1, from).bind(2, to);
  for (;;) {
    TV_TRY(bool row, st.step());
    if (!row) break;
    const std::array<std::string, 5> cells = {csv_text_cell(st.col_text(0)), csv_text_cell(st.col_text(1)),
                                              qty_text(st.col_double(2)), paise_text(st.col_int(3)),
                                              std::to_string(st.col_int(4))};
    TV_CHECK(csv.row(cells));
  }
  TV_CHECK(csv.flush());
  return file.commit();
}

}  // namespace

Result<std::vector<std::string>> write_reports_csv(sqlite3* conn, const std::filesystem::path& dir, int64_t from_ms,
                                                   int64_t to_ms, int64_t offset_s, int64_t now_ms) {
  TV_CHECK(platform::create_dirs(dir));
  // Worked out once, so that both files end at the same moment.
  const int64_t to = period_end(to_ms);
  TV_TRY(ThisDevice device, this_device(conn));
  const CivilTime day = civil_time(from_ms > 0 ? from_ms : now_ms, offset_s);
  // Day first, unlike the date cells: 5 March 2025 gives "05-03-2025".
  const std::string date = two(day.day) + "-" + two(day.month) + "-" + std::to_string(day.year);
  const std::filesystem::path bills = dir / ("bills-" + date + ".csv");
  const std::filesystem::path items = dir / ("items-sold-" + date + ".csv");
  // Each file is committed on its own: if the second one fails, the new bills file is already in
  // place.
  TV_CHECK(write_bills(conn, bills, from_ms, to, offset_s, device.code_view()));
  TV_CHECK(write_items(conn, items, from_ms, to));
  return std::vector<std::string>{platform::path_text(bills), platform::path_text(items)};
}

}  // namespace tv
