// Counter users and their rights as they cross the IPC boundary: `Perms`
// (also the text of `counter_users.perms_json`), `CounterUser`, the owner's
// `UserForm` and `StaffForm`, and `CloudStaff` (one staff entry of the cloud
// account). The readers test JSON kinds and presence and each number's range
// (ipc/range.h) only; the counter-user commands bring the values into range.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ipc/record.h"

namespace tv {

struct Perms {
  std::string role;                // "owner", "manager" or "cashier"
  std::vector<std::string> modes;  // payment modes the user may take
  double max_disc = 0;             // percent of the subtotal
  bool returns = false;
  bool reports = false;
  bool cost = false;
  bool inventory = false;
  bool udhaar = false;
  std::string edits = "own_recent";  // "all", "own", "own_recent" or "none"
  int64_t edit_min = 10;             // the window of "own_recent", minutes
  bool operator==(const Perms&) const = default;
};

struct CounterUser {
  std::optional<int64_t> id;  // none: not stored yet
  std::string name;
  Perms perms;
  bool is_active = false;
  std::string staff_phone;  // empty: a user of this PC only
  bool operator==(const CounterUser&) const = default;
};

struct UserForm {
  CounterUser user;
  std::optional<std::string> pin;  // none keeps the stored PIN
  bool operator==(const UserForm&) const = default;
};

struct StaffForm {
  CounterUser user;
  std::optional<std::string> pin;
  std::optional<std::string> password;  // passed on to the account service
  bool operator==(const StaffForm&) const = default;
};

struct CloudStaff {
  std::string phone;
  std::string name;
  std::string status;  // "removed": taken off the shop
  ipc::json perms;     // as the cloud entry holds it, null included
  bool has_password = false;
  bool operator==(const CloudStaff&) const = default;
};

}  // namespace tv

namespace tv::ipc {

template <>
struct Record<Perms> {
  static constexpr std::string_view name = "Perms";
  static constexpr auto fields = std::tuple{
      req("role", &Perms::role),       req("modes", &Perms::modes),     req("maxDisc", &Perms::max_disc, kPercent),
      req("returns", &Perms::returns), req("reports", &Perms::reports), req("cost", &Perms::cost),
      req("inventory", &Perms::inventory), req("udhaar", &Perms::udhaar), def("edits", &Perms::edits),
      def("editMin", &Perms::edit_min, kCount)};
};

template <>
struct Record<CounterUser> {
  static constexpr std::string_view name = "CounterUser";
  static constexpr auto fields =
      std::tuple{opt("id", &CounterUser::id), req("name", &CounterUser::name), req("perms", &CounterUser::perms),
                 req("isActive", &CounterUser::is_active), def("staffPhone", &CounterUser::staff_phone)};
};

template <>
struct Record<UserForm> {
  static constexpr std::string_view name = "UserForm";
  static constexpr auto fields = std::tuple{req("user", &UserForm::user), opt("pin", &UserForm::pin)};
};

template <>
struct Record<StaffForm> {
  static constexpr std::string_view name = "StaffForm";
  static constexpr auto fields = std::tuple{req("user", &StaffForm::user), opt("pin", &StaffForm::pin),
                                            opt("password", &StaffForm::password)};
};

template <>
struct Record<CloudStaff> {
  static constexpr std::string_view name = "CloudStaff";
  static constexpr auto fields =
      std::tuple{req("phone", &CloudStaff::phone), req("name", &CloudStaff::name),
                 req("status", &CloudStaff::status), req("perms", &CloudStaff::perms),
                 def("hasPassword", &CloudStaff::has_password)};
};

}  // namespace tv::ipc

namespace tv {

// The compact text of `Perms` kept in `counter_users.perms_json`.
std::string perms_to_text(const Perms& p);

}  // namespace tv
