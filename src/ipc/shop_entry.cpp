/*
 * Turns the shop registry into text and back. A PendingSwitch travels as an array, so its writer
 * and its reader must agree on the order: uid, then phone.
 */
#include "ipc/shop_entry.h"

#include "ipc/stored_text.h"

namespace tv {

void to_json(ipc::ojson& j, const PendingSwitch& p) { j = ipc::ojson::array({p.uid, p.phone}); }

}  // namespace tv

namespace tv::ipc {

Detail Read<PendingSwitch>::from(const json& j, PendingSwitch& out) {
  if (!j.is_array()) return invalid_type(j, "a tuple of size 2");
  if (j.size() != 2) return "invalid length " + std::to_string(j.size()) + ", expected a tuple of size 2";
  // Filled aside and moved at the end, so a failed read leaves `out` untouched.
  PendingSwitch p;
  if (auto d = read(j[0], p.uid)) return d;
  if (auto d = read(j[1], p.phone)) return d;
  out = std::move(p);
  return {};
}

Result<Registry> registry_from_text(std::string_view text) { return read_stored<Registry>(text); }

std::string registry_to_text(const Registry& r) {
  // With `replace`, invalid UTF-8 becomes U+FFFD; the default handler would throw.
  return write_record(r).dump(2, ' ', false, ojson::error_handler_t::replace);
}

}  // namespace tv::ipc
