// Customers' WhatsApp replies: a 1-to-5 rating of a feedback request, a
// comment after an unhappy rating, and the join word that puts a customer
// on the shop's list.
//
// Writes `feedback` (rating and comment), and for a join `customers`,
// `loyalty_members`, the "join" campaign and its recipients; the answers go
// into the WhatsApp queue. Acts for the shop, so it checks no counter user.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include <sqlite3.h>

#include "base/error.h"
#include "db/mod.h"

namespace tv {

// "5", "5/5", "4 out of 5", "3 stars", "५", "5 स्टार", up to five star signs.
std::optional<int64_t> parse_rating(std::string_view text);
// The text's first word is the join word, "join" or "जुड़ें", in any case.
bool is_join_request(std::string_view text, std::string_view join_word);

// Handles one reply from `from` (the sender's digits) in one transaction;
// true when an answer was queued. A sender that is not a phone number (8 to
// 15 digits, not starting with 0) and a blank text are ignored before
// anything is read. Call with `Db` locked; `media_dir` is the shop's
// `wa-media` folder.
Result<bool> feedback_reply(sqlite3* conn, const std::filesystem::path& media_dir, std::string_view from,
                            std::string_view text, std::string_view name, int64_t now);
// The same for the bridge's reader: takes the lock for the whole handling
// and the time from the clock.
Result<bool> feedback_reply(Db& db, const std::filesystem::path& media_dir, std::string_view from,
                            std::string_view text, std::string_view name);

}  // namespace tv
