// The photo of a paper purchase bill: a JPEG or PNG file on this PC only (not
// part of the cloud copy), kept in one folder for every shop and travelling
// to and from the page as a data URL.
//
// Writes the `attachment_path` and `attachment_type` columns of `purchases`
// (the table is purchases.h's). Call with `Db` locked; files are written
// and removed under it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include <sqlite3.h>

#include "base/error.h"

namespace tv {

inline constexpr size_t kMaxPhotoBytes = 8'388'608;

// Stores the data URL's picture as "bill_<id>_<now ms>.jpg|png" in `folder`
// (created when missing) and records it on the bill, deleted or not; "" clears
// the photo. The earlier file is removed only once the new one is stored, so
// a refused or failed photo leaves the earlier one in place.
Status set_purchase_photo_file(sqlite3* conn, const std::filesystem::path& folder, int64_t id,
                               std::string_view data_url);

// The bill's photo as a data URL; "" when it has none or the file is gone.
Result<std::string> read_purchase_photo(sqlite3* conn, int64_t id);

}  // namespace tv
