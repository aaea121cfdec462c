/*
 * Checks and keeps the shop's UPI id and builds the payment link drawn as a QR picture. A typed id
 * is trimmed, lower-cased and tested before it is written in the caller's transaction, and the
 * owner row is marked in that same transaction. For a QR the stored id is read back, escaped into
 * a link with the shop's name and the amount, and turned into SVG.
 */
#include "shop/upi.h"

#include "base/text.h"
#include "db/mod.h"
#include "shop/profile.h"

namespace tv {

namespace {

constexpr std::string_view kBadUpiId = "UPI ID looks wrong (like shopname@okhdfcbank)";

bool all_of(std::string_view s, bool (*ok)(char)) {
  for (char c : s)
    if (!ok(c)) return false;
  return true;
}

bool name_char(char c) { return is_ascii_alnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-'; }
bool handle_char(char c) { return is_ascii_alnum(static_cast<unsigned char>(c)); }

}  // namespace

bool valid_upi_id(std::string_view text) {
  // The first "@" splits the text, so a second one falls into the handle and fails `handle_char`:
  // "shop@bank@x" is refused.
  const size_t at = text.find('@');
  if (at == std::string_view::npos) return false;
  const std::string_view name = text.substr(0, at);
  const std::string_view handle = text.substr(at + 1);
  return name.size() >= 2 && name.size() <= 64 && all_of(name, name_char) && handle.size() >= 2 &&
         handle.size() <= 32 && all_of(handle, handle_char);
}

std::optional<std::string> kept_upi_id(std::string_view typed) {
  std::string id = to_lower(trim_white_space(typed));
  // An empty id skips the test because it is how the stored id is cleared; nullopt is kept for
  // text that is no id.
  if (!id.empty() && !valid_upi_id(id)) return std::nullopt;
  return id;
}

Status store_upi_id(Tx& tx, std::string_view typed) {
  const std::optional<std::string> id = kept_upi_id(typed);
  if (!id) return AppError::invalid(std::string(kBadUpiId));
  TV_CHECK(setting_set(tx, setting_key::kUpiId, *id));
  return mark_owner_unsynced(tx);
}

void percent_encode_into(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (char ch : text) {
    // Unsigned, since a negative `char` would shift to an index outside kHex; byte 0xE0 gives
    // digits 14 and 0, so "%E0".
    const auto c = static_cast<unsigned char>(ch);
    if (is_ascii_alnum(c) || c == '-' || c == '.' || c == '_' || c == '@') {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
}

std::string upi_uri(std::string_view upi_id, std::string_view payee_name, int64_t amount_paise) {
  std::string out = "upi://pay?pa=";
  percent_encode_into(out, upi_id);
  out += "&pn=";
  percent_encode_into(out, payee_name);
  // 12305 paise gives 123 and 5, and the ".0" keeps that as "123.05" instead of "123.5".
  const int64_t paise = amount_paise % 100;
  out += "&am=" + std::to_string(amount_paise / 100) + (paise < 10 ? ".0" : ".") + std::to_string(paise);
  out += "&cu=INR";
  return out;
}

Result<std::string> shop_upi_qr(sqlite3* conn, std::string_view shop_name, int64_t amount_paise) {
  TV_TRY(auto id, setting_get(conn, setting_key::kUpiId));
  if (!id || id->empty() || amount_paise <= 0) return std::string();
  return payment_qr_svg(upi_uri(*id, shop_name, amount_paise));
}

}  // namespace tv
