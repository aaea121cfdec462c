/*
 * Builds both sheets in memory and writes each in one go, the register first; a failure in the
 * second half leaves the register on disk. Bills are read out whole, then matched with their
 * supplier's ledger for what is paid and due, so those columns show the state as of now and not at
 * the period's end. The balances come from a fresh ledger of each live supplier, whatever the
 * period. Every row of either sheet goes through add_row, which guards and joins the cells.
 */
#include "suppliers/sheets.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>

#include "base/csv.h"
#include "base/dates.h"
#include "db/sqlite.h"
#include "platform/files.h"
#include "suppliers/ledger.h"

namespace tv {

namespace {

// Year first: the one form every spreadsheet reads as a date whatever the
// order of day and month in its language settings.
std::string date_text(int64_t t, int64_t offset_s) {
  const CivilTime c = civil_time(t, offset_s);
  char buf[24];
  std::snprintf(buf, sizeof buf, "%04lld-%02d-%02d", static_cast<long long>(c.year), c.month, c.day);
  return buf;
}

// Only =, + and @ start a formula worth guarding here; a leading "-" stays
// as typed.
std::string guarded(std::string_view text) {
  // A leading apostrophe makes a spreadsheet take the cell as text. The minus sign must pass,
  // since negative amounts go through here too and would stop being numbers.
  if (!text.empty() && (text.front() == '=' || text.front() == '+' || text.front() == '@'))
    return "'" + std::string(text);
  return std::string(text);
}

// To the minute only, so a second export within that minute gets the same names.
std::string file_stamp(int64_t now, int64_t offset_s) {
  const CivilTime c = civil_time(now, offset_s);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04lld%02d%02d_%02d%02d", static_cast<long long>(c.year), c.month, c.day, c.hour,
                c.minute);
  return buf;
}

// Three decimals at most, the shortest text that reads back the same.
std::string qty_text(double qty) {
  // Rounding clears the noise of binary sums: 0.1 + 0.2 prints as 0.3, 1.23456 as 1.235 and 2.0 as
  // 2.
  const double q = std::round(qty * 1000) / 1000;
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, q);
  return ec == std::errc() ? std::string(buf, end) : "0";
}

void add_row(std::string& out, const std::vector<std::string>& cells) {
  for (size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) out += ',';
    // The guard comes before the quoting: once a field is wrapped in quotes, its first character
    // is no longer the "=" the guard looks for.
    out += csv_field(guarded(cells[i]));
  }
  out += "\r\n";
}

Status write_sheet(const std::filesystem::path& path, const std::string& body) {
  // The temporary file sits beside the target, for instance "x.csv.tmp", so both are on one file
  // system, which an atomic rename needs.
  auto tmp = path;
  tmp += ".tmp";
  return platform::write_file_atomic(path, tmp, body);
}

std::string status_text(std::string_view status) {
  if (status == "PAID") return "Paid";
  if (status == "PARTIAL") return "Partly paid";
  return "Unpaid";
}

// One bill copied out of the query, so that the statement is done before ledgers and lines are
// read. Amounts are in paise, dates in Unix milliseconds with 0 for no due date.
struct RegisterBill {
  int64_t id = 0, bill_date = 0, subtotal = 0, tax = 0, discount = 0, other = 0, total = 0, supplier_id = 0,
          due_date = 0;
  std::string bill_number, supplier, gstin, type;
};

}  // namespace

Result<std::vector<std::string>> supplier_csv(sqlite3* conn, const std::filesystem::path& folder, int64_t from,
                                              int64_t to_ms, int64_t now, int64_t offset_s) {
  TV_CHECK(platform::create_dirs(folder));
  const int64_t to = to_ms >= 1 ? to_ms : std::numeric_limits<int64_t>::max();
  const std::string stamp = file_stamp(now, offset_s);

  std::vector<RegisterBill> bills;
  {
    TV_TRY(Stmt st, Stmt::prepare(conn,
                                  "SELECT p.id, p.bill_date, p.bill_number, s.name, s.gstin, p.type, "
                                  "p.subtotal_paise, p.tax_paise, p.discount_paise, p.other_charges_paise, "
                                  "p.total_paise, p.supplier_id, p.due_date FROM purchases p JOIN suppliers s ON "
                                  "s.id = p.supplier_id WHERE p.is_deleted = 0 AND p.bill_date >= ?1 AND "
                                  "p.bill_date < ?2 ORDER BY p.bill_date, p.id"));
    st.bind(1, from).bind(2, to);
    for (;;) {
      TV_TRY(bool row, st.step());
      if (!row) break;
      bills.push_back({.id = st.col_int(0),
                       .bill_date = st.col_int(1),
                       .subtotal = st.col_int(6),
                       .tax = st.col_int(7),
                       .discount = st.col_int(8),
                       .other = st.col_int(9),
                       .total = st.col_int(10),
                       .supplier_id = st.col_int(11),
                       .due_date = st.col_int(12),
                       .bill_number = st.col_text(2),
                       .supplier = st.col_text(3),
                       .gstin = st.col_text(4),
                       .type = st.col_text(5)});
    }
  }
  // The UTF-8 byte order mark; without it some spreadsheets read the file in a local code page and
  // garble names outside ASCII.
  std::string reg = "\xEF\xBB\xBF";
  // The titles are tied to the cells by position alone; a column added here must go into the
  // bill's add_row call at the same place.
  add_row(reg, {"Date", "Bill no", "Supplier", "GSTIN", "Type", "Items", "Items total", "GST", "Discount",
                "Freight / other charges", "Bill total", "Paid", "Due", "Status", "Pay by"});
  // One ledger per supplier, loaded at its first bill and kept for the later ones.
  std::map<int64_t, SupplierLedger> ledgers;
  TV_TRY(Stmt lines, Stmt::prepare(conn,
                                   "SELECT item_name, qty, unit FROM purchase_lines WHERE purchase_id = ?1 ORDER BY id"));
  for (const auto& b : bills) {
    auto it = ledgers.find(b.supplier_id);
    if (it == ledgers.end()) {
      TV_TRY(SupplierLedger led, load_supplier_ledger(conn, b.supplier_id, now, true));
      it = ledgers.emplace(b.supplier_id, std::move(led)).first;
    }
    std::string items;
    // SQLite refuses to bind a statement that has been stepped and not reset, so the reset comes
    // first.
    TV_CHECK(lines.reset());
    lines.bind(1, b.id);
    for (;;) {
      TV_TRY(bool row, lines.step());
      if (!row) break;
      if (!items.empty()) items += "; ";
      // Two lines come out as "Rice x2.5 kg; Soap x3", the unit left off where there is none.
      items += lines.col_text(0) + " x" + qty_text(lines.col_double(1));
      if (std::string unit = lines.col_text(2); !unit.empty()) items += " " + unit;
    }
    const bool ret = b.type == "RETURN";
    std::string paid, due, status, pay_by;
    // A return leaves its last four columns blank; paid, due and status also stay blank when the
    // ledger doesn't list the bill.
    if (!ret) {
      const auto& rows = it->second.bills;
      auto row = std::find_if(rows.begin(), rows.end(), [&](const PurchaseBillRow& r) { return r.id == b.id; });
      if (row != rows.end()) {
        paid = paise_text(row->paid_paise);
        due = paise_text(row->due_paise);
        status = status_text(row->status);
      }
      if (b.due_date >= 1) pay_by = date_text(b.due_date, offset_s);
    }
    add_row(reg, {date_text(b.bill_date, offset_s), b.bill_number, b.supplier, b.gstin, ret ? "Return" : "Purchase",
                  items, paise_text(b.subtotal), paise_text(b.tax), paise_text(b.discount), paise_text(b.other),
                  paise_text(b.total), paid, due, status, pay_by});
  }
  const auto register_path = folder / ("Purchase_register_" + stamp + ".csv");
  TV_CHECK(write_sheet(register_path, reg));

  // Loaded anew, as the ledgers kept above cover only suppliers with a bill in the period and may
  // include deleted ones.
  std::vector<SupplierLedger> live;
  {
    std::vector<int64_t> ids;
    TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT id FROM suppliers WHERE is_deleted = 0"));
    for (;;) {
      TV_TRY(bool row, st.step());
      if (!row) break;
      ids.push_back(st.col_int(0));
    }
    for (int64_t id : ids) {
      TV_TRY(SupplierLedger led, load_supplier_ledger(conn, id, now));
      live.push_back(std::move(led));
    }
  }
  // Largest debts first, so advances, being negative, come last.
  std::stable_sort(live.begin(), live.end(),
                   [](const auto& a, const auto& b) { return a.balance_paise > b.balance_paise; });
  std::string bal = "\xEF\xBB\xBF";
  add_row(bal, {"Supplier", "Mobile number", "GSTIN", "Opening balance", "Purchased", "Returned", "Paid",
                "Balance (+ to pay / - advance)", "Overdue", "Last purchase"});
  TV_TRY(Stmt last, Stmt::prepare(conn,
                                  "SELECT MAX(bill_date) FROM purchases WHERE supplier_id = ?1 AND is_deleted = 0 "
                                  "AND type = 'PURCHASE'"));
  for (const auto& led : live) {
    TV_CHECK(last.reset());
    last.bind(1, *led.supplier.id);
    TV_TRY(bool row, last.step());
    // MAX over no rows still gives a row, holding NULL, so a supplier without purchases gets a
    // blank cell rather than the date of day 0.
    const auto latest = row ? last.col_int_opt(0) : std::nullopt;
    const Supplier& s = led.supplier;
    add_row(bal, {s.name, s.phone, s.gstin, paise_text(s.opening_paise), paise_text(led.total_purchased_paise),
                  paise_text(led.total_returned_paise), paise_text(led.total_paid_paise),
                  paise_text(led.balance_paise), paise_text(led.overdue_paise),
                  latest ? date_text(*latest, offset_s) : ""});
  }
  const auto balances_path = folder / ("Supplier_balances_" + stamp + ".csv");
  TV_CHECK(write_sheet(balances_path, bal));
  return std::vector<std::string>{register_path.string(), balances_path.string()};
}

}  // namespace tv
