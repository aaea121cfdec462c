// The shops on this PC. `shops.json` in the application data folder lists
// the shops that have been open here, names the folder of the shop to open
// at the next start (`active`), and carries a requested switch across the
// restart that the switch needs (`pending`).
//
// Layout of the data folder: `shops.json` (written whole through
// `shops.json.tmp` and a rename), `shops/<id>` for every shop with a folder
// id, and the data folder itself for the shop whose folder id is empty.
//
// Each shop folder names its own account in `account.json` beside its
// database ({"uid", "phone", "shopName"}), so a damaged `shops.json` is
// rebuilt from the folders: every folder that holds a database or an
// account file is listed again, and the one whose database changed last is
// made active. A list that reads but leaves out a folder holding a database
// that names an account (other than the folder it opens) counts as damaged,
// and so does a file past 1 MiB. Before a write replaces a damaged file, it is kept aside as
// `shops.json.bad` (or `shops.json.bad.N` when that name is taken).
//
// No lock is taken: each write replaces the file whole, so a reader sees
// the old registry or the new one, never a part.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "ipc/shop_entry.h"

namespace tv {

// $TAVRELON_DATA_DIR, else $XDG_DATA_HOME/tavrelon, else ~/.local/share/tavrelon.
std::filesystem::path app_data_dir();

// A folder id: 1 to 32 ASCII letters and digits.
bool is_folder_id(std::string_view id);

// The registry; missing: the empty one; unreadable, damaged or leaving out a
// shop: the one rebuilt from the folders. Never fails.
Registry read_shop_registry(const std::filesystem::path& data_dir);

// At start: a `shops.json` that does not read, or a list (even a missing
// one) that leaves out a shop, is replaced by the registry rebuilt from the
// folders. True when that happened.
Result<bool> repair_shop_registry(const std::filesystem::path& data_dir);

inline constexpr const char* kShopListRebuilt =
    "the list of shops on this PC was damaged and has been rebuilt from the shop folders";

// Writes the shop folder's `account.json` unless it already says the same.
Status write_shop_account(const std::filesystem::path& shop_dir, const ShopEntry& account);

// Writes the whole registry; Invalid "can't save the shop list: …" on failure.
Status write_shop_registry(const std::filesystem::path& data_dir, const Registry& r);

// shops/<active> for a valid folder id, else the data folder itself. Never fails.
std::filesystem::path active_shop_dir(const std::filesystem::path& data_dir);

// Records the open shop's entry (E) under `active`, unless it has neither an
// account uid nor bills; gives the registry after the update.
Result<Registry> update_shop_registry(const std::filesystem::path& data_dir, const ShopEntry& open_shop);

// Registers a switch to the account `uid`: records the open shop, finds or
// makes the account's folder, makes it `active` and stores the pending
// switch. Gives the folder id to open next.
Result<std::string> register_shop_folder(const std::filesystem::path& data_dir, const ShopEntry& open_shop,
                                         std::string_view uid, std::string_view phone);

// Takes the pending switch out of the registry (whatever its uid); gives its
// phone when its uid is `uid`.
Result<std::optional<std::string>> take_pending_shop(const std::filesystem::path& data_dir, std::string_view uid);

}  // namespace tv
