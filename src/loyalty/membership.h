// A customer's place in the programme by choice: joining, leaving, the
// birthday and a tier given by hand, with the welcome bonus of a join.
//
// Writes `loyalty_members` (loyalty/programme.h owns it), the welcome row
// and the "loyalty.join"/"loyalty.leave" audit rows. Call with `Db` locked.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <sqlite3.h>

#include "base/error.h"
#include "db/sqlite.h"
#include "ipc/result_loyalty.h"

namespace tv {

// "5-9" → "05-09"; blanks only → "" (cleared). Invalid "birthday is month
// and day" unless two whole numbers remain, month 1–12 and day 1–31.
Result<std::string> normalise_birthday(std::string_view typed);

// An absent status, birthday or tier leaves it unchanged; a status is
// exactly "in" or "out". `by` is the acting user's name or "whatsapp".
// Answers the card as written and the welcome points given; an error
// leaves nothing changed.
// In a transaction of its own.
Result<MemberSet> loyalty_member_set(sqlite3* conn, int64_t customer_id, const std::optional<std::string>& status,
                                     const std::optional<std::string>& birthday, std::optional<int64_t> tier_id,
                                     std::string_view by);
// The same inside the caller's transaction.
Result<MemberSet> loyalty_member_write(Tx& tx, int64_t customer_id, const std::optional<std::string>& status,
                                       const std::optional<std::string>& birthday, std::optional<int64_t> tier_id,
                                       std::string_view by);

}  // namespace tv
