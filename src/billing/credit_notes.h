// Credit notes: amounts the shop owes a customer, spent on later bills.
// A return refunded by credit note makes one numbered "CN-" + the return
// bill's label; a loyalty redemption makes one numbered "PTS-...".
//
// Owns: `credit_notes`, except the "PTS-" notes of redemptions, which
// loyalty (loyalty/spending.h, below billing) writes and deletes; billing
// only reads and spends them. The cloud download (src/cloud/) also writes
// notes from cloud documents, by cloud id. What is left on a note is `amount_paise` −
// `used_paise`. Call with `Db` locked; writers take the caller's `Tx&`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <sqlite3.h>

#include "base/error.h"
#include "db/sqlite.h"
#include "ipc/result_bill.h"

namespace tv {

// A typed receipt or note number as it is compared: trimmed, upper-cased,
// every inner blank removed.
std::string clean_typed_number(std::string_view typed);

// The note the cashier typed: trimmed, upper-cased, inner blanks removed,
// "CN-" put in front unless it is there; none when no note has that number.
Result<std::optional<CreditNote>> credit_note_by_number(sqlite3* conn, std::string_view typed);
// Invalid "credit note not found" for an unknown id.
Result<CreditNote> credit_note_by_id(sqlite3* conn, int64_t id);
// A bill takes `amount_paise` from the note; it is marked unsynced.
Status spend_credit_note(Tx& tx, int64_t id, int64_t amount_paise, int64_t now);

}  // namespace tv
