#include "shop/upi.h"

#include <cerrno>
#include <memory>

#include <qrencode.h>

#include "command/bind.h"
#include "shop/commands.h"
#include "base/text.h"
#include "db/mod.h"
#include "shop/profile.h"
#include "users/users.h"

namespace tv {

namespace {

constexpr std::string_view kBadUpiId = "UPI ID looks wrong (like shopname@okhdfcbank)";
constexpr int kQuietModules = 4;
constexpr int kMinPicturePx = 240;

bool all_of(std::string_view s, bool (*ok)(char)) {
  for (char c : s)
    if (!ok(c)) return false;
  return true;
}

bool name_char(char c) { return is_ascii_alnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-'; }
bool handle_char(char c) { return is_ascii_alnum(static_cast<unsigned char>(c)); }

struct QrFree {
  void operator()(QRcode* q) const { QRcode_free(q); }
};

Status set_upi_id(Db& db, CounterSession& session, const std::string& upi_id) {
  TV_TRY(DbLock conn, lock_for_owner(db, session, "shop settings"));
  return store_upi_id(conn, upi_id);
}

Result<std::string> upi_qr(Db& db, int64_t amount_paise) {
  TV_TRY(DbLock conn, lock_db(db));
  TV_TRY(ShopProfile shop, read_shop_profile(conn));
  return shop_upi_qr(conn, shop.name, amount_paise);
}

}  // namespace

bool valid_upi_id(std::string_view text) {
  const size_t at = text.find('@');
  if (at == std::string_view::npos) return false;
  const std::string_view name = text.substr(0, at);
  const std::string_view handle = text.substr(at + 1);
  return name.size() >= 2 && name.size() <= 64 && all_of(name, name_char) && handle.size() >= 2 &&
         handle.size() <= 32 && all_of(handle, handle_char);
}

Status store_upi_id(sqlite3* conn, std::string_view typed) {
  const std::string id = to_lower(trim_white_space(typed));
  if (!id.empty() && !valid_upi_id(id)) return AppError::invalid(std::string(kBadUpiId));
  return setting_set(conn, "upi_id", id);
}

void percent_encode_into(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (char ch : text) {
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
  const int64_t paise = amount_paise % 100;
  out += "&am=" + std::to_string(amount_paise / 100) + (paise < 10 ? ".0" : ".") + std::to_string(paise);
  out += "&cu=INR";
  return out;
}

Result<std::string> payment_qr_svg(std::string_view text) {
  const std::string data(text);
  errno = 0;
  // The string encoder picks the shortest segment modes but stops at a NUL;
  // such a text goes whole as bytes.
  std::unique_ptr<QRcode, QrFree> qr(
      data.find('\0') == std::string::npos
          ? QRcode_encodeString(data.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1)
          : QRcode_encodeData(static_cast<int>(data.size()), reinterpret_cast<const unsigned char*>(data.data()), 0,
                              QR_ECLEVEL_M));
  if (!qr) return AppError::invalid(errno == ERANGE ? "data too long" : "couldn't make the QR code");
  const int n = qr->width;
  const int side = n + 2 * kQuietModules;
  const int u = std::max(1, (kMinPicturePx + side - 1) / side);
  const std::string w = std::to_string(side * u);
  const std::string us = std::to_string(u);
  std::string svg = "<?xml version=\"1.0\" standalone=\"yes\"?>";
  svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" + w + "\" height=\"" + w +
         "\" viewBox=\"0 0 " + w + " " + w + "\" shape-rendering=\"crispEdges\">";
  svg += "<rect x=\"0\" y=\"0\" width=\"" + w + "\" height=\"" + w + "\" fill=\"#fff\"/>";
  svg += "<path fill=\"#000\" d=\"";
  for (int row = 0; row < n; ++row) {
    for (int col = 0; col < n; ++col) {
      if (!(qr->data[row * n + col] & 1)) continue;
      svg += 'M' + std::to_string((col + kQuietModules) * u) + ',' + std::to_string((row + kQuietModules) * u) + 'h' +
             us + 'v' + us + "h-" + us + 'z';
    }
  }
  svg += "\"/></svg>";
  return svg;
}

Result<std::string> shop_upi_qr(sqlite3* conn, std::string_view shop_name, int64_t amount_paise) {
  TV_TRY(auto id, setting_get(conn, "upi_id"));
  if (!id || id->empty() || amount_paise <= 0) return std::string();
  return payment_qr_svg(upi_uri(*id, shop_name, amount_paise));
}

void register_upi_commands(CommandTable& t) {
  t.define("set_upi_id", bound(set_upi_id, "upiId"));
  t.define("upi_qr", bound(upi_qr, "amountPaise"));
}

}  // namespace tv
