// Receipt-printer and label-printer settings: the twelve `printer.` keys and
// the seven `label.` keys of the settings table.
//
// Owns: the settings rows whose keys begin with `printer.` or `label.`.
// Nothing is cached: every print reads the rows afresh. Reading never fails
// on a stored text; it falls back or clamps. Saving checks the whole record
// first ("unknown printer setting", "unknown label setting"), then writes
// each key with its own statement, in a fixed order. Call all of these with
// `Db` locked.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include <sqlite3.h>

#include "base/error.h"
#include "ipc/args_printing.h"

namespace tv {

Result<PrintSettings> print_settings_get(sqlite3* conn);
// Answers the settings read back (the printer name and note trimmed).
Result<PrintSettings> print_settings_save(sqlite3* conn, const PrintSettings& s);

Result<LabelSettings> label_settings_get(sqlite3* conn);
Result<LabelSettings> label_settings_save(sqlite3* conn, const LabelSettings& s);

// An optional "+" then one or more ASCII digits, nothing else, within 32 bits.
std::optional<uint32_t> plain_u32(std::string_view text);

// Nothing but white space (or nothing at all): no printer chosen.
bool no_printer(std::string_view name);

}  // namespace tv
