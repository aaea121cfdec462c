/*
 * Reads rights and loyalty settings into fresh records and writes settings records as compact
 * text; a read that fails gives an `Invalid` error, never a half-filled record.
 */
#include "ipc/stored_settings.h"

#include "ipc/stored_text.h"
#include "ipc/writer.h"

namespace tv {

namespace ipc {

Result<Perms> perms_from_text(std::string_view text) { return read_stored<Perms>(text); }

Result<LoyaltySettings> loyalty_settings_from_doc(const json& value) {
  LoyaltySettings s{};
  if (auto why = read(value, s)) return AppError::invalid(*why);
  return s;
}

std::string grow_settings_to_text(const GrowSettings& s) { return write_compact(ojson(s)); }
std::string loyalty_settings_to_text(const LoyaltySettings& s) { return write_compact(ojson(s)); }

}  // namespace ipc

}  // namespace tv
