/*
 * Turns stored setting texts into typed printer and label records and back. The two get functions
 * read key by key and put a default in place of an absent row or a number that does not parse. The
 * two save functions check the record, pass its rows to store_rows and answer through the matching
 * get, so the caller sees what the next read will see. The keys are spelled out once in each
 * direction, and the two spellings must agree.
 */
#include "printing/settings.h"

#include <algorithm>
#include <array>
#include <span>
#include <string>

#include "base/text.h"
#include "db/mod.h"

namespace tv {

namespace {

constexpr std::array<std::string_view, 8> kLanguages = {"en", "hi", "pa", "gu", "mr", "bn", "ta", "te"};
constexpr std::string_view kBadPrinterSetting = "unknown printer setting";
constexpr std::string_view kBadLabelSetting = "unknown label setting";

// An absent row counts as off here, which suits the flags that start off; a flag that starts on
// has to deal with the absent row itself.
bool is_one(const std::optional<std::string>& v) { return v && *v == "1"; }
std::string flag(bool on) { return on ? "1" : "0"; }
using Row = std::pair<std::string_view, std::string>;
// One statement per key, in order; a failed write leaves the later keys alone.
Status store_rows(sqlite3* conn, std::span<const Row> rows) {
  for (const auto& [key, value] : rows) TV_CHECK(setting_set(conn, key, value));
  return {};
}
// The array size is a template parameter so that the language list and the shorter list of label
// sizes share one search.
template <size_t N>
bool one_of(std::string_view v, const std::array<std::string_view, N>& set) {
  return std::find(set.begin(), set.end(), v) != set.end();
}

}  // namespace

std::optional<uint32_t> plain_u32(std::string_view text) {
  // Only one sign is dropped: "+80" gives 80, "++80" fails on its second sign, and "+" alone is
  // empty by the next test.
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<uint64_t>(c - '0');
    // Testing after each digit keeps v small enough that the next multiplication cannot overflow
    // 64 bits, however long the text is. "4294967295" passes and "4294967296" gives no value.
    if (v > UINT32_MAX) return std::nullopt;
  }
  return static_cast<uint32_t>(v);
}

bool no_printer(std::string_view name) { return trim_white_space(name).empty(); }

Result<PrintSettings> print_settings_get(sqlite3* conn) {
  PrintSettings s;
  TV_TRY(auto name, setting_get(conn, "printer.name"));
  s.printer = name.value_or("");
  TV_TRY(auto paper, setting_get(conn, "printer.paper"));
  // 80 serves both for an absent row and for a text that is not a plain number.
  s.paper_mm = paper ? plain_u32(*paper).value_or(80) : 80;
  TV_TRY(auto mode, setting_get(conn, "printer.mode"));
  s.mode = mode.value_or("auto");
  TV_TRY(auto autop, setting_get(conn, "printer.auto"));
  // Unlike the flags read through is_one, this one is on when the row is absent; a stored text
  // other than "1" turns it off.
  s.auto_print = autop ? *autop == "1" : true;
  TV_TRY(auto drawer, setting_get(conn, "printer.drawer"));
  s.drawer_on_cash = is_one(drawer);
  TV_TRY(auto copies, setting_get(conn, "printer.copies"));
  uint32_t c = copies ? plain_u32(*copies).value_or(1) : 1;
  // A stored "0" becomes 1 and "9" becomes 3, so the record stays within the range that
  // print_settings_save accepts.
  s.copies = std::clamp<uint32_t>(c, 1, 3);
  TV_TRY(auto lang, setting_get(conn, "printer.lang"));
  // A code outside kLanguages reads as "en", so a record read here can be saved again without
  // failing the language check.
  s.language = lang && one_of(*lang, kLanguages) ? *lang : "en";
  TV_TRY(auto logo, setting_get(conn, "printer.logo"));
  s.show_logo = is_one(logo);
  TV_TRY(auto qr, setting_get(conn, "printer.qr"));
  s.show_qr = is_one(qr);
  TV_TRY(auto mrp, setting_get(conn, "printer.mrp"));
  s.show_mrp = is_one(mrp);
  TV_TRY(auto note, setting_get(conn, "printer.note"));
  s.footer_note = note.value_or("");
  TV_TRY(auto days, setting_get(conn, "printer.exchange_days"));
  // The cap applies after the fallback: "120" becomes 90, an unreadable text becomes 7, and "0"
  // stays 0.
  s.exchange_days = std::min<uint32_t>(days ? plain_u32(*days).value_or(7) : 7, 90);
  return s;
}

Result<PrintSettings> print_settings_save(sqlite3* conn, const PrintSettings& s) {
  // The note is measured as given, before the trimming below, so white space around it counts
  // towards the 300. The printer name is not tested, since a blank one means that none is chosen.
  bool ok = (s.paper_mm == 58 || s.paper_mm == 80) && (s.mode == "picture" || s.mode == "auto" || s.mode == "text") &&
            s.copies >= 1 && s.copies <= 3 && one_of(s.language, kLanguages) && char_count(s.footer_note) <= 300 &&
            s.exchange_days <= 90;
  if (!ok) return AppError::invalid(std::string(kBadPrinterSetting));
  // Each key must match the one print_settings_get reads: with a key renamed on one side only, the
  // saved value would never come back and the default would show instead.
  const Row rows[] = {
      {"printer.name", std::string(trim_white_space(s.printer))},
      {"printer.paper", std::to_string(s.paper_mm)},
      {"printer.mode", s.mode},
      {"printer.auto", flag(s.auto_print)},
      {"printer.drawer", flag(s.drawer_on_cash)},
      {"printer.copies", std::to_string(s.copies)},
      {"printer.lang", s.language},
      {"printer.logo", flag(s.show_logo)},
      {"printer.qr", flag(s.show_qr)},
      {"printer.mrp", flag(s.show_mrp)},
      {"printer.note", std::string(trim_white_space(s.footer_note))},
      {"printer.exchange_days", std::to_string(s.exchange_days)},
  };
  TV_CHECK(store_rows(conn, rows));
  return print_settings_get(conn);
}

Result<LabelSettings> label_settings_get(sqlite3* conn) {
  LabelSettings s;
  TV_TRY(auto printer, setting_get(conn, "label.printer"));
  s.printer = printer.value_or("");
  TV_TRY(auto language, setting_get(conn, "label.language"));
  s.language = language.value_or("tspl");
  TV_TRY(auto size, setting_get(conn, "label.size"));
  s.size = size.value_or("50x25");
  TV_TRY(auto columns, setting_get(conn, "label.columns"));
  s.columns = columns ? plain_u32(*columns).value_or(1) : 1;
  // The default gap stands twice, as the text passed to setting_or and as the number used when the
  // text does not parse; change both together.
  TV_TRY(std::string gap, setting_or(conn, "label.gap", "2"));
  s.gap_mm = plain_u32(gap).value_or(2);
  TV_TRY(std::string shop, setting_or(conn, "label.shop", "1"));
  s.show_shop = shop == "1";
  TV_TRY(std::string mrp, setting_or(conn, "label.mrp", "1"));
  s.show_mrp = mrp == "1";
  return s;
}

Result<LabelSettings> label_settings_save(sqlite3* conn, const LabelSettings& s) {
  constexpr std::array<std::string_view, 3> kSizes = {"50x25", "38x25", "50x38"};
  // A gap of 0 passes; only the upper end is limited. As with receipts, nothing is written unless
  // the whole record passes.
  bool ok = (s.language == "zpl" || s.language == "tspl") && one_of(s.size, kSizes) &&
            (s.columns == 1 || s.columns == 2) && s.gap_mm <= 10;
  if (!ok) return AppError::invalid(std::string(kBadLabelSetting));
  const Row rows[] = {
      {"label.printer", std::string(trim_white_space(s.printer))},
      {"label.language", s.language},
      {"label.size", s.size},
      {"label.columns", std::to_string(s.columns)},
      {"label.gap", std::to_string(s.gap_mm)},
      {"label.shop", flag(s.show_shop)},
      {"label.mrp", flag(s.show_mrp)},
  };
  TV_CHECK(store_rows(conn, rows));
  return label_settings_get(conn);
}

}  // namespace tv
