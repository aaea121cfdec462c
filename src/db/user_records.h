// The records of counter users and their rights, with their JSON forms.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/error.h"
#include "ipc/read.h"

namespace tv {

struct Perms {
  std::string role;                // "owner", "manager" or "cashier"
  std::vector<std::string> modes;  // "CASH", "UPI", "UDHAAR"
  double max_disc = 0;             // percent of the subtotal
  bool returns = false;
  bool reports = false;
  bool cost = false;
  bool inventory = false;
  bool udhaar = false;
  std::string edits = "own_recent";  // "all", "own", "own_recent", "none"
  int64_t edit_min = 10;
  bool operator==(const Perms&) const = default;
};

struct CounterUser {
  std::optional<int64_t> id;
  std::string name;
  Perms perms;
  bool is_active = false;
  std::string staff_phone;
  bool operator==(const CounterUser&) const = default;
};

struct UserForm {
  CounterUser user;
  std::optional<std::string> pin;
};

struct SessionInfo {
  bool users_enabled = false;
  bool locked = false;
  std::optional<CounterUser> user;
  Perms perms;
};

void to_json(ipc::ojson& j, const Perms& p);
void to_json(ipc::ojson& j, const CounterUser& u);
void to_json(ipc::ojson& j, const SessionInfo& s);
// The text stored in `perms_json`.
std::string perms_to_text(const Perms& p);
// The stored rights text; an error for a text that is not a whole `Perms`.
Result<Perms> perms_from_text(std::string_view text);

namespace ipc {
template <>
struct Read<Perms> {
  static Detail from(const json& j, Perms& out);
};
template <>
struct Read<CounterUser> {
  static Detail from(const json& j, CounterUser& out);
};
template <>
struct Read<UserForm> {
  static Detail from(const json& j, UserForm& out);
};
}  // namespace ipc

}  // namespace tv
