/*
 * Tests GSTINs, numbers GST invoices, checks a bill's per-line tax and places that tax as
 * CGST/SGST or IGST. Most functions are pure; the numbering also reads the bills and keeps a
 * running top serial for each prefix, so it must run in the transaction that saves the bill. The
 * two-digit state code cut from a GSTIN links the parts: the placing of tax depends only on
 * whether both codes are present and differ.
 */
#include "shop/gst.h"

#include <cstdio>

#include "base/dates.h"
#include "base/text.h"
#include "db/mod.h"
#include "db/sqlite.h"
#include "db/settings.h"

namespace tv {

namespace {

// The position is the character's value: '0' is 0, 'A' is 10 and 'Z' is 35. char_value is the
// inverse and must stay in step.
constexpr std::string_view kCheckChars = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

bool digit(char c) { return c >= '0' && c <= '9'; }
bool upper(char c) { return c >= 'A' && c <= 'Z'; }

// Expects a digit or a capital letter; anything else gives a meaningless number, so the classes
// are tested before this is called.
int char_value(char c) { return digit(c) ? c - '0' : c - 'A' + 10; }

std::string two_digits(int64_t v) {
  v %= 100;
  // The remainder of a negative number is negative in C++, so it is lifted back: -1 becomes 99.
  // The result fits two characters plus the terminator.
  if (v < 0) v += 100;
  char buf[4];
  std::snprintf(buf, sizeof buf, "%02d", static_cast<int>(v));
  return buf;
}

// One capital letter and 1 to 6 digits.
bool device_code_form(std::string_view code) {
  if (code.size() < 2 || code.size() > 7 || !upper(code[0])) return false;
  for (char c : code.substr(1))
    if (!digit(c)) return false;
  return true;
}

Result<std::string> invoice_prefix(sqlite3* conn, std::string_view label) {
  TV_TRY(ThisDevice pc, this_device(conn));
  const std::string device = pc.code.value_or("");
  // M1 would also pass the general form below, so it has to be tested first to get its "GST/"
  // series. A PC coded T3 gets "T3/25-26/".
  if (device == "M1") return "GST/" + std::string(label) + "/";
  if (device_code_form(device)) return device + "/" + std::string(label) + "/";
  // Without a usable code the install id tells PCs apart. The added zeros make sure four
  // characters exist: "A9-f" becomes "a9f0000", is cut to "a9f0" and gives "Ta9f0/25-26/".
  std::string four = to_lower(alnum_only(pc.install_id)) + "0000";
  four.resize(4);
  return "T" + four + "/" + std::string(label) + "/";
}

}  // namespace

bool gstin_check_char(std::string_view g) {
  if (g.size() != 15) return false;
  for (size_t i = 0; i < 15; ++i) {
    const char c = g[i];
    bool ok = false;
    if (i < 2 || (i >= 7 && i <= 10)) ok = digit(c);
    else if (i <= 6 || i == 11 || i == 13) ok = upper(c);
    else if (i == 12) ok = (digit(c) && c != '0') || upper(c);
    else ok = digit(c) || upper(c);
    if (!ok) return false;
  }
  const int state = (g[0] - '0') * 10 + (g[1] - '0');
  if (!((state >= 1 && state <= 38) || state == 97)) return false;
  int sum = 0;
  for (size_t i = 0; i < 14; ++i) {
    // Weights alternate 1 and 2 from the left, and the two base-36 digits of each product are
    // added. A 'Z' at weight 2 gives 70, which counts as 1 + 34 = 35.
    const int product = char_value(g[i]) * (i % 2 == 0 ? 1 : 2);
    sum += product / 36 + product % 36;
  }
  // The outer remainder matters when the sum divides evenly by 36: 36 - 0 would index past the
  // table, and it becomes 0 instead. A remainder of 1 gives 35, so 'Z'.
  return g[14] == kCheckChars[(36 - sum % 36) % 36];
}

std::string gstin_state_code(std::string_view gstin) {
  // Only two leading digits are required; neither the state's range nor the rest of the text is
  // checked, so partial input still yields a code.
  const std::string_view t = trim_white_space(gstin);
  if (t.size() < 2 || !digit(t[0]) || !digit(t[1])) return {};
  return std::string(t.substr(0, 2));
}

Result<OwnerGst> owner_gst(sqlite3* conn) {
  TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT gst_type, gstin FROM owner WHERE id = 1"));
  TV_TRY(bool row, st.step());
  if (!row) return OwnerGst{};
  return OwnerGst{.gst_type = st.col_text_opt(0).value_or(""), .gstin = st.col_text_opt(1).value_or("")};
}

std::string gst_year_label(int64_t bill_ms, int64_t utc_offset_s) {
  const CivilTime d = civil_time(bill_ms, utc_offset_s);
  // The year starts in April: March 2026 gives "25-26", April 2026 gives "26-27", and December
  // 1999 gives "99-00".
  const int64_t start = d.month >= 4 ? d.year : d.year - 1;
  return two_digits(start) + "-" + two_digits(start + 1);
}

Result<std::string> next_gst_invoice_no(sqlite3* conn, int64_t bill_ms, int64_t utc_offset_s) {
  // Nothing is reserved: the stored top is the highest number seen on a bill, not the one
  // returned. Two calls without a saved bill in between return the same number.
  TV_TRY(std::string prefix, invoice_prefix(conn, gst_year_label(bill_ms, utc_offset_s)));
  // The series' kept serial covers the bills up to its mark; only the bills
  // after it are read, then the mark moves to the last bill.
  std::optional<int64_t> top;
  // With no row for the prefix the mark stays 0, so every bill is scanned once.
  int64_t through = 0;
  {
    TV_TRY(Stmt kept, Stmt::prepare(conn, "SELECT top, through_id FROM gst_series WHERE prefix = ?1"));
    kept.bind(1, prefix);
    TV_TRY(bool row, kept.step());
    if (row) {
      top = kept.col_int_opt(0);
      through = kept.col_int(1);
    }
  }
  // The last id is fixed before the scan and used both as its upper bound and as the new mark, so
  // the mark never covers an unread bill.
  TV_TRY(int64_t last, query_int(conn, "SELECT COALESCE(MAX(id), 0) FROM bills"));
  // The prefix is made of letters, digits and "/" only, so it holds no LIKE
  // wildcard; deleted bills keep their numbers taken.
  TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT gst_invoice_no FROM bills WHERE id > ?2 AND id <= ?3 AND "
                                      "gst_invoice_no LIKE ?1 || '%'"));
  st.bind(1, prefix).bind(2, through).bind(3, last);
  for (;;) {
    TV_TRY(bool row, st.step());
    if (!row) break;
    const std::string no = st.col_text(0);
    // Guards the substr below, which throws when its start lies beyond the text.
    if (no.size() < prefix.size()) continue;
    // A suffix that doesn't parse as a number is passed over and doesn't stop the numbering.
    auto serial = parse_setting_i64(trim_white_space(std::string_view(no).substr(prefix.size())));
    if (serial && (!top || *serial > *top)) top = serial;
  }
  TV_TRY(Stmt keep, Stmt::prepare(conn, "INSERT INTO gst_series (prefix, top, through_id) VALUES (?1, ?2, ?3) "
                                        "ON CONFLICT (prefix) DO UPDATE SET top = excluded.top, "
                                        "through_id = excluded.through_id"));
  // The top may still be empty here; it is saved that way, and the next call reads it back as no
  // number yet.
  TV_CHECK(keep.bind(1, prefix).bind(2, top).bind(3, last).exec());
  // A top of 12 gives "0013". Four digits is a minimum width, so 9999 is followed by "10000".
  const int64_t next = top ? *top + 1 : 1;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04lld", static_cast<long long>(next));
  return prefix + buf;
}

Status check_bill_gst(const std::vector<GstLineIn>& lines, size_t item_lines, int64_t tax_paise) {
  if (lines.empty()) return {};
  if (lines.size() != item_lines) return AppError::invalid("GST lines don't match the items");
  for (const auto& l : lines) {
    // The rate test is written as a negated range so that NaN, for which both comparisons are
    // false, is refused too.
    if (l.tax_paise < 0 || l.taxable_paise < 0 || !(l.rate >= 0 && l.rate <= 40))
      return AppError::invalid("wrong GST on an item");
  }
  int64_t sum = 0;
  for (const auto& l : lines) {
    // The lines are known to be non-negative by now, so the sum only grows; an overflow is
    // reported as a mismatch and not allowed to wrap.
    if (__builtin_add_overflow(sum, l.tax_paise, &sum))
      return AppError::invalid("item GST doesn't add up to the bill's GST");
  }
  if (sum != tax_paise) return AppError::invalid("item GST doesn't add up to the bill's GST");
  return {};
}

GstTotals compare_gst_totals(const GstTotals& t, std::string_view shop_gstin, std::string_view buyer_gstin) {
  const std::string shop_state = gstin_state_code(shop_gstin);
  const std::string buyer_state = gstin_state_code(buyer_gstin);
  const int64_t tax = t.cgst_paise + t.sgst_paise + t.igst_paise;
  GstTotals out = t;
  if (!shop_state.empty() && !buyer_state.empty() && shop_state != buyer_state) {
    out.cgst_paise = 0;
    out.sgst_paise = 0;
    out.igst_paise = tax;
  } else if (t.igst_paise != 0) {
    // The halves are made by subtraction so no paisa is lost: 901 becomes 450 CGST and 451 SGST.
    // This branch also runs when a state code is missing; tax that is already split stays as it
    // was.
    out.cgst_paise = tax / 2;
    out.sgst_paise = tax - out.cgst_paise;
    out.igst_paise = 0;
  }
  return out;
}

}  // namespace tv
