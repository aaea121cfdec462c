#include "db/users.h"

namespace tv {

Result<Perms> session_perms(CounterSession&, sqlite3*) {
  // Counter users are not in use yet: everyone at this PC acts as the owner.
  return Perms{.role = "owner"};
}

AppError not_allowed(std::string_view right) {
  return AppError::invalid("not allowed for you: " + std::string(right) + ". Ask the owner");
}

}  // namespace tv
