/*
 * Turns the user and rights records into JSON and back, for callers and for the rights text kept
 * in the database. Reading goes field by field through one helper and stops at the first problem,
 * whose text travels up as the error. The key names written and read here must stay in step, or
 * stored rights no longer load.
 */
#include "db/user_records.h"

namespace tv {

void to_json(ipc::ojson& j, const Perms& p) {
  j = ipc::ojson::object();
  j["role"] = p.role;
  j["modes"] = p.modes;
  j["maxDisc"] = p.max_disc;
  j["returns"] = p.returns;
  j["reports"] = p.reports;
  j["cost"] = p.cost;
  j["inventory"] = p.inventory;
  j["udhaar"] = p.udhaar;
  j["edits"] = p.edits;
  j["editMin"] = p.edit_min;
}

void to_json(ipc::ojson& j, const CounterUser& u) {
  j = ipc::ojson::object();
  // A user without an id is written with an explicit null, so the key is present either way.
  j["id"] = u.id ? ipc::ojson(*u.id) : ipc::ojson(nullptr);
  j["name"] = u.name;
  j["perms"] = u.perms;
  j["isActive"] = u.is_active;
  j["staffPhone"] = u.staff_phone;
}

void to_json(ipc::ojson& j, const SessionInfo& s) {
  j = ipc::ojson::object();
  j["usersEnabled"] = s.users_enabled;
  j["locked"] = s.locked;
  j["user"] = s.user ? ipc::ojson(*s.user) : ipc::ojson(nullptr);
  j["perms"] = s.perms;
}

std::string perms_to_text(const Perms& p) { return ipc::ojson(p).dump(); }

namespace {
// An empty Detail means success. A missing optional key leaves `out` as it was, so the caller's
// default stands; a key that is present must still read as the right type.
template <class T>
ipc::Detail field(const ipc::json& j, const char* key, T& out, bool required) {
  auto it = j.find(key);
  if (it == j.end()) return required ? ipc::Detail("missing field `" + std::string(key) + "`") : ipc::Detail{};
  return ipc::read(*it, out);
}
}  // namespace

namespace ipc {

Detail Read<Perms>::from(const json& j, Perms& out) {
  if (!j.is_object()) return invalid_type(j, "struct Perms");
  // Filled apart and moved out at the end, so a failure half-way leaves the caller's record
  // untouched.
  Perms p;
  if (auto d = field(j, "role", p.role, true)) return d;
  if (auto d = field(j, "modes", p.modes, true)) return d;
  if (auto d = field(j, "maxDisc", p.max_disc, true)) return d;
  if (auto d = field(j, "returns", p.returns, true)) return d;
  if (auto d = field(j, "reports", p.reports, true)) return d;
  if (auto d = field(j, "cost", p.cost, true)) return d;
  if (auto d = field(j, "inventory", p.inventory, true)) return d;
  if (auto d = field(j, "udhaar", p.udhaar, true)) return d;
  // Without these two keys the rights read as "own_recent" and 10, the struct's defaults.
  if (auto d = field(j, "edits", p.edits, false)) return d;
  if (auto d = field(j, "editMin", p.edit_min, false)) return d;
  out = std::move(p);
  return {};
}

Detail Read<CounterUser>::from(const json& j, CounterUser& out) {
  if (!j.is_object()) return invalid_type(j, "struct CounterUser");
  CounterUser u;
  if (auto d = field(j, "id", u.id, false)) return d;
  if (auto d = field(j, "name", u.name, true)) return d;
  if (auto d = field(j, "perms", u.perms, true)) return d;
  if (auto d = field(j, "isActive", u.is_active, true)) return d;
  if (auto d = field(j, "staffPhone", u.staff_phone, false)) return d;
  out = std::move(u);
  return {};
}

Detail Read<UserForm>::from(const json& j, UserForm& out) {
  if (!j.is_object()) return invalid_type(j, "struct UserForm");
  UserForm f;
  if (auto d = field(j, "user", f.user, true)) return d;
  if (auto d = field(j, "pin", f.pin, false)) return d;
  out = std::move(f);
  return {};
}

}  // namespace ipc

Result<Perms> perms_from_text(std::string_view text) {
  // With exceptions off, malformed text comes back as a discarded value, which must be caught
  // before it is read.
  ipc::json j = ipc::json::parse(text, nullptr, false);
  if (j.is_discarded()) return AppError::invalid("not a JSON text");
  Perms p;
  if (auto d = ipc::read(j, p)) return AppError::invalid(*d);
  return p;
}

}  // namespace tv
