/*
 * Loads and saves one settings record, and holds the checks that joining by WhatsApp and referrals
 * rest on. Saving cleans and validates the whole record before its single write, using
 * keep_letters_digits for the join word; loading reads the same key back. The customer functions
 * work on the customers table directly, and a database error is passed up as it occurs.
 */
#include "growth/settings.h"

#include <unicode/uchar.h>

#include "base/qr.h"
#include "base/text.h"
#include "db/settings.h"
#include "ipc/stored_settings.h"
#include "khata/customers.h"

namespace tv {

Result<GrowSettings> grow_settings_load(sqlite3* conn) {
  TV_TRY(auto stored, stored_setting<GrowSettings>(conn, setting_key::kGrowSettings));
  return stored.value_or(GrowSettings{});
}

Result<GrowSettings> grow_settings_save(sqlite3* conn, GrowSettings s) {
  s.google_review_link = std::string(trim_white_space(s.google_review_link));
  if (!s.google_review_link.empty() && !s.google_review_link.starts_with("https://"))
    return AppError::invalid("the review link starts with https://");
  // " ok-shop! " is cut to "okshop" and stored as OKSHOP. The two-character minimum applies only
  // while joining is enabled; otherwise a single letter is accepted and an empty result becomes
  // JOIN.
  const std::string word = keep_letters_digits(trim_white_space(s.join_word), 15);
  if (s.join_enabled && char_count(word) < 2) return AppError::invalid("the join word needs 2 letters or more");
  s.join_word = word.empty() ? "JOIN" : to_upper(word);
  for (const std::string* text : {&s.thanks_message, &s.sorry_message, &s.join_message})
    if (char_count(*text) > 1000) return AppError::invalid("a message is too long (1000 letters at most)");
  TV_CHECK(setting_set(conn, setting_key::kGrowSettings, ipc::grow_settings_to_text(s)));
  return s;
}

std::string keep_letters_digits(std::string_view text, size_t n) {
  std::string out;
  size_t kept = 0;
  for (size_t i = 0; i < text.size() && kept < n;) {
    // next_char moves i past the character it reads, so the loop needs no step of its own, and n
    // counts characters, not bytes.
    const char32_t c = next_char(text, i);
    const bool keep = c < 0x80 ? is_ascii_alnum(c)
                               : u_hasBinaryProperty(UChar32(c), UCHAR_ALPHABETIC) ||
                                     u_getIntPropertyValue(UChar32(c), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
    if (!keep) continue;
    append_utf8(out, c);
    ++kept;
  }
  return out;
}

std::optional<std::string> indian_mobile(std::string_view phone) {
  const std::string d = digits_only(phone);
  auto mobile_start = [](char c) { return c >= '6' && c <= '9'; };
  if (d.size() == 10 && mobile_start(d[0])) return d;
  // "+91 98765 43210" has twelve digits and answers 9876543210. Ten digits are tested first, so a
  // ten-digit number that itself begins with 91 is kept whole.
  if (d.size() == 12 && d.starts_with("91") && mobile_start(d[2])) return d.substr(2);
  return std::nullopt;
}

Result<std::optional<int64_t>> customer_id_by_phone(sqlite3* conn, std::string_view phone) {
  TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT id FROM customers WHERE phone = ?1 AND is_deleted = 0"));
  TV_TRY(bool row, st.bind(1, phone).step());
  if (!row) return std::optional<int64_t>{};
  return std::optional{st.col_int(0)};
}

Result<std::string> grow_qr_svg(std::string_view link) {
  if (!link.starts_with(kChatLinkPrefix) || link.size() > 300) return AppError::invalid("not a WhatsApp link");
  return qr_svg(link, 240);
}

Status set_customer_referrer(sqlite3* conn, int64_t id, std::optional<int64_t> referrer) {
  TV_TRY(auto customer, customer_by_id(conn, id));
  if (!customer) return AppError::invalid("customer not found");
  if (referrer) {
    if (*referrer == id) return AppError::invalid("a customer can't refer themselves");
    TV_TRY(auto by, customer_by_id(conn, *referrer));
    if (!by) return AppError::invalid("the customer who referred them was not found");
    TV_TRY(Stmt theirs, Stmt::prepare(conn, "SELECT referred_by FROM customers WHERE id = ?1"));
    TV_TRY(bool row, theirs.bind(1, *referrer).step());
    // An empty referred_by never equals an id, so a referrer whom nobody brought passes.
    if (row && theirs.col_int_opt(0) == id) return AppError::invalid("these two can't have referred each other");
  }
  TV_TRY(Stmt st, Stmt::prepare(conn, "UPDATE customers SET referred_by = ?2 WHERE id = ?1"));
  return st.bind(1, id).bind(2, referrer).exec();
}

}  // namespace tv
