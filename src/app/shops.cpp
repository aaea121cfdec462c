/*
 * Tracks the shops on this PC in shops.json and picks the folder the program opens. To switch,
 * register_shop_folder saves the open shop's entry, finds or makes the target folder and stores it
 * as active with a pending switch; active_shop_dir then leads to that folder, and
 * take_pending_shop hands over the phone once. Changes rewrite the whole registry. Reading treats
 * a damaged file as empty, so a write first moves that file aside.
 */
#include "app/shops.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "base/text.h"
#include "platform/files.h"
#include "platform/random.h"

namespace tv {
namespace {

namespace fs = std::filesystem;

fs::path registry_path(const fs::path& data_dir) { return data_dir / "shops.json"; }

// The registry in the file: none when there is no file, an error when the
// file is there but does not read as a registry.
Result<std::optional<Registry>> load_registry(const fs::path& data_dir) {
  const fs::path file = registry_path(data_dir);
  auto bytes = platform::read_file(file);
  if (!bytes) {
    std::error_code ec;
    // symlink_status doesn't follow links, so a dangling link counts as present and gives the read
    // error instead of "no registry".
    if (!fs::exists(fs::symlink_status(file, ec))) return std::optional<Registry>{};
    return bytes.error();
  }
  TV_TRY(Registry r, ipc::registry_from_text(
                         std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size())));
  return std::optional<Registry>(std::move(r));
}

// Moves a `shops.json` that does not read as a registry out of the way, to
// the first free name among shops.json.bad, shops.json.bad.1, …
Status keep_damaged_aside(const fs::path& data_dir) {
  if (load_registry(data_dir)) return {};
  for (int n = 0; n < 1000; ++n) {
    fs::path aside = data_dir / (n == 0 ? std::string("shops.json.bad") : "shops.json.bad." + std::to_string(n));
    std::error_code ec;
    // A rename would replace an existing file, so taken names are skipped to keep earlier damaged
    // copies.
    if (fs::exists(fs::symlink_status(aside, ec))) continue;
    fs::rename(registry_path(data_dir), aside, ec);
    if (ec) return io_error(ec.value());
    return {};
  }
  return io_error(EEXIST);
}

}  // namespace

fs::path app_data_dir() {
  if (const char* d = std::getenv("TAVRELON_DATA_DIR"); d && *d) return d;
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return fs::path(x) / "tavrelon";
  const char* home = std::getenv("HOME");
  return fs::path(home ? home : ".") / ".local" / "share" / "tavrelon";
}

// The id becomes part of a path; allowing letters and digits alone rules out separators and "..",
// so the folder stays under shops.
bool is_folder_id(std::string_view id) {
  return !id.empty() && id.size() <= 32 &&
         std::all_of(id.begin(), id.end(), [](char c) { return is_ascii_alnum(static_cast<unsigned char>(c)); });
}

Registry read_shop_registry(const fs::path& data_dir) {
  auto r = load_registry(data_dir);
  if (!r || !*r) return {};
  return std::move(**r);
}

Status write_shop_registry(const fs::path& data_dir, const Registry& r) {
  const std::string text = ipc::registry_to_text(r);
  auto st = keep_damaged_aside(data_dir);
  if (st) st = platform::write_file_atomic(registry_path(data_dir), data_dir / "shops.json.tmp", text);
  if (!st) return AppError::invalid("can't save the shop list: " + st.error().detail);
  return {};
}

fs::path active_shop_dir(const fs::path& data_dir) {
  Registry r = read_shop_registry(data_dir);
  // An empty or unfit id means the shop kept directly in the data folder.
  if (is_folder_id(r.active)) return data_dir / "shops" / r.active;
  return data_dir;
}

Result<Registry> update_shop_registry(const fs::path& data_dir, const ShopEntry& open_shop) {
  Registry r = read_shop_registry(data_dir);
  // A shop with neither an account nor bills gets no entry, and nothing is written.
  if (open_shop.uid.empty() && open_shop.bills == 0) return r;
  ShopEntry entry = open_shop;
  entry.folder = r.active;
  entry.open = false;
  // Matched by folder, not uid, so a shop that has since been linked to an account updates its
  // entry instead of gaining a second.
  auto same = std::find_if(r.shops.begin(), r.shops.end(), [&](const ShopEntry& e) { return e.folder == r.active; });
  if (same != r.shops.end()) *same = std::move(entry);
  else r.shops.push_back(std::move(entry));
  TV_CHECK(write_shop_registry(data_dir, r));
  return r;
}

Result<std::string> register_shop_folder(const fs::path& data_dir, const ShopEntry& open_shop, std::string_view uid,
                                         std::string_view phone) {
  if (trim_white_space(uid).empty()) return AppError::invalid("no account");
  if (open_shop.uid == uid) return AppError::invalid("this shop is already open on this PC");
  TV_TRY(Registry r, update_shop_registry(data_dir, open_shop));

  std::string target;
  auto known = std::find_if(r.shops.begin(), r.shops.end(), [&](const ShopEntry& e) { return e.uid == uid; });
  if (known != r.shops.end()) {
    // A known account goes back to its own folder, which may be "" for the shop in the data folder
    // itself.
    target = known->folder;
  } else {
    // 6 bytes give 12 hex digits, which is_folder_id accepts. The folder is made before the
    // registry names it, so a failure here leaves the active shop as it was.
    target = to_hex(platform::random_bytes(6));
    if (auto st = platform::create_dirs(data_dir / "shops" / target); !st)
      return AppError::invalid("can't make the shop's folder: " + st.error().detail);
    r.shops.push_back(ShopEntry{.folder = target, .uid = std::string(uid), .phone = std::string(phone)});
  }
  r.active = target;
  r.pending = PendingSwitch{std::string(uid), std::string(phone)};
  TV_CHECK(write_shop_registry(data_dir, r));
  return target;
}

Result<std::optional<std::string>> take_pending_shop(const fs::path& data_dir, std::string_view uid) {
  Registry r = read_shop_registry(data_dir);
  if (!r.pending) return std::optional<std::string>{};
  PendingSwitch pending = std::move(*r.pending);
  r.pending.reset();
  // Cleared and saved before the uid is compared, so a call with another uid uses the switch up
  // too, and a failed save hands out no phone.
  TV_CHECK(write_shop_registry(data_dir, r));
  if (pending.uid != uid) return std::optional<std::string>{};
  return std::optional<std::string>(std::move(pending.phone));
}

}  // namespace tv
