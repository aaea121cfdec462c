// The shop's UPI id (settings key `upi_id`), the UPI payment link and its
// QR picture as SVG text.
//
// Owns the settings key `upi_id`. Functions taking a `sqlite3*` run with
// `Db` locked.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <sqlite3.h>

#include "base/error.h"
#include "base/qr.h"
#include "db/sqlite.h"

namespace tv {

// name@handle: a name of 2-64 ASCII letters, digits, ".", "_", "-" and a
// handle of 2-32 ASCII letters and digits.
bool valid_upi_id(std::string_view text);
// Trims and lower-cases the typed id; empty clears it. Invalid "UPI ID looks
// wrong (like shopname@okhdfcbank)" leaves the stored id as it was. The
// owner row is marked for upload, since the cloud profile carries the id.
Status store_upi_id(Tx& tx, std::string_view typed);
// The id as `store_upi_id` would keep it, or nothing when it is not one.
std::optional<std::string> kept_upi_id(std::string_view typed);

// Appends the text's bytes, letters, digits and "-._@" as they are, every
// other byte as %XX.
void percent_encode_into(std::string& out, std::string_view text);
// upi://pay?pa=<id>&pn=<name>&am=<rupees.paise>&cu=INR; `amount_paise` >= 1.
std::string upi_uri(std::string_view upi_id, std::string_view payee_name, int64_t amount_paise);
// The payment QR of a text, at least 240 px square.
inline Result<std::string> payment_qr_svg(std::string_view text) { return qr_svg(text, 240); }
// The SVG of the shop's payment QR for the amount; "" when no UPI id is
// stored or the amount is 0 or less.
Result<std::string> shop_upi_qr(sqlite3* conn, std::string_view shop_name, int64_t amount_paise);

}  // namespace tv
