#include "pc/shops.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "base/text.h"
#include "platform/files.h"
#include "platform/private_files.h"
#include "platform/random.h"

namespace tv {
namespace {

namespace fs = std::filesystem;

fs::path registry_path(const fs::path& data_dir) { return data_dir / "shops.json"; }

// A registry of a few hundred shops is a few tens of KiB; a file far past
// that is damage, and reading it would hold up the start and every switch.
constexpr uint64_t kMaxRegistryBytes = 1 << 20;

// The registry in the file: none when there is no file, an error when the
// file is there but does not read as a registry.
Result<std::optional<Registry>> parse_registry_file(const fs::path& data_dir) {
  const fs::path file = registry_path(data_dir);
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(file, ec))) return std::optional<Registry>{};
  if (auto size = platform::file_size(file); size && *size > kMaxRegistryBytes)
    return AppError::invalid("the shop list is too large");
  TV_TRY(auto bytes, platform::read_file(file));
  TV_TRY(Registry r, ipc::registry_from_text(
                         std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
  return std::optional<Registry>(std::move(r));
}

// Moves a `shops.json` that does not read as a registry out of the way, to
// the first free name among shops.json.bad, shops.json.bad.1, …
Status keep_damaged_aside(const fs::path& data_dir) {
  if (parse_registry_file(data_dir)) return {};
  for (int n = 0; n < 1000; ++n) {
    fs::path aside = data_dir / (n == 0 ? std::string("shops.json.bad") : "shops.json.bad." + std::to_string(n));
    std::error_code ec;
    if (fs::exists(fs::symlink_status(aside, ec))) continue;
    fs::rename(registry_path(data_dir), aside, ec);
    if (ec) return io_error(ec.value());
    return {};
  }
  return io_error(EEXIST);
}

constexpr const char* kAccountFile = "account.json";

// The account a shop folder names; empty fields when it names none.
ShopEntry folder_account(const fs::path& shop_dir) {
  ShopEntry e;
  auto bytes = platform::read_file(shop_dir / kAccountFile);
  if (!bytes) return e;
  auto j = ipc::json::parse(bytes->begin(), bytes->end(), nullptr, false);
  if (!j.is_object()) return e;
  auto text = [&](const char* key) {
    auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  e.uid = text("uid");
  e.phone = text("phone");
  e.shop_name = text("shopName");
  return e;
}

// When the shop's database last changed, in Unix ms; none without one.
std::optional<int64_t> db_changed_ms(const fs::path& shop_dir) {
  std::optional<int64_t> newest;
  for (const char* name : {"tavrelon.db", "tavrelon.db-wal"}) {
    struct stat st {};
    if (::stat((shop_dir / name).c_str(), &st) != 0) continue;
    int64_t ms = int64_t(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1'000'000;
    if (!newest || ms > *newest) newest = ms;
  }
  return newest;
}

// The shop folders: the data folder itself, then the folders under `shops`
// by name.
std::vector<std::string> shop_folder_ids(const fs::path& data_dir) {
  std::vector<std::string> ids{""};
  std::error_code ec;
  std::vector<std::string> named;
  for (fs::directory_iterator it(data_dir / "shops", ec), end; !ec && it != end; it.increment(ec)) {
    std::string id = it->path().filename().string();
    if (is_folder_id(id) && it->is_directory(ec)) named.push_back(id);
  }
  std::sort(named.begin(), named.end());
  ids.insert(ids.end(), named.begin(), named.end());
  return ids;
}

fs::path shop_folder(const fs::path& data_dir, const std::string& id) {
  return id.empty() ? data_dir : data_dir / "shops" / id;
}

// The registry as the folders tell it.
Registry rebuild_registry(const fs::path& data_dir) {
  Registry r;
  std::optional<int64_t> newest;
  for (const auto& id : shop_folder_ids(data_dir)) {
    const fs::path dir = shop_folder(data_dir, id);
    ShopEntry e = folder_account(dir);
    auto changed = db_changed_ms(dir);
    if (!changed && e.uid.empty()) continue;
    e.folder = id;
    e.last_used = changed.value_or(0);
    if (changed && (!newest || *changed > *newest)) {
      newest = changed;
      r.active = id;
    }
    r.shops.push_back(std::move(e));
  }
  return r;
}

// Whether the list leaves out a shop folder that holds a database and names
// its account: a switch to that account would then make a new, empty folder
// and leave the shop's bills behind. The folder opened at start is exempt:
// it is the open shop, recorded at its next update.
bool misses_a_shop(const fs::path& data_dir, const Registry& r) {
  const std::string opened = is_folder_id(r.active) ? r.active : std::string();
  for (const auto& id : shop_folder_ids(data_dir)) {
    if (id == opened) continue;
    if (std::any_of(r.shops.begin(), r.shops.end(), [&](const ShopEntry& e) { return e.folder == id; })) continue;
    const fs::path dir = shop_folder(data_dir, id);
    if (db_changed_ms(dir) && !folder_account(dir).uid.empty()) return true;
  }
  return false;
}

// The registry to use: none when there is no file and no shop is left out,
// an error when the file does not read or leaves a shop out.
Result<std::optional<Registry>> load_registry(const fs::path& data_dir) {
  TV_TRY(std::optional<Registry> r, parse_registry_file(data_dir));
  if (misses_a_shop(data_dir, r.value_or(Registry{})))
    return AppError::invalid("the shop list leaves out a shop folder");
  return r;
}

// The cloud service's account ids are at most 128 printable ASCII characters.
bool is_plain_account_id(std::string_view uid) {
  return uid.size() <= 128 && std::all_of(uid.begin(), uid.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
}

}  // namespace

fs::path app_data_dir() {
  if (const char* d = std::getenv("TAVRELON_DATA_DIR"); d && *d) return d;
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return fs::path(x) / "tavrelon";
  const char* home = std::getenv("HOME");
  return fs::path(home ? home : ".") / ".local" / "share" / "tavrelon";
}

bool is_folder_id(std::string_view id) {
  return !id.empty() && id.size() <= 32 &&
         std::all_of(id.begin(), id.end(), [](char c) { return is_ascii_alnum(static_cast<unsigned char>(c)); });
}

Registry read_shop_registry(const fs::path& data_dir) {
  auto r = load_registry(data_dir);
  if (!r) return rebuild_registry(data_dir);
  if (!*r) return {};
  return std::move(**r);
}

Result<bool> repair_shop_registry(const fs::path& data_dir) {
  if (load_registry(data_dir)) return false;
  TV_CHECK(write_shop_registry(data_dir, rebuild_registry(data_dir)));
  return true;
}

Status write_shop_account(const fs::path& shop_dir, const ShopEntry& account) {
  ipc::ojson j{{"uid", account.uid}, {"phone", account.phone}, {"shopName", account.shop_name}};
  const std::string text = j.dump();
  auto now = platform::read_file(shop_dir / kAccountFile);
  if (now && std::string(now->begin(), now->end()) == text) return {};
  return platform::write_file_atomic(shop_dir / kAccountFile, shop_dir / "account.json.tmp", text, 0600);
}

Status write_shop_registry(const fs::path& data_dir, const Registry& r) {
  const std::string text = ipc::registry_to_text(r);
  auto st = keep_damaged_aside(data_dir);
  if (st) st = platform::write_file_atomic(registry_path(data_dir), data_dir / "shops.json.tmp", text, 0600);
  if (!st) return AppError::invalid("can't save the shop list: " + st.error().detail);
  return {};
}

fs::path active_shop_dir(const fs::path& data_dir) {
  Registry r = read_shop_registry(data_dir);
  if (is_folder_id(r.active)) return data_dir / "shops" / r.active;
  return data_dir;
}

Result<Registry> update_shop_registry(const fs::path& data_dir, const ShopEntry& open_shop) {
  Registry r = read_shop_registry(data_dir);
  if (open_shop.uid.empty() && open_shop.bills == 0) return r;
  if (!open_shop.uid.empty()) {
    // Best effort: the registry entry below is what this call promises.
    (void)write_shop_account(is_folder_id(r.active) ? data_dir / "shops" / r.active : data_dir, open_shop);
  }
  ShopEntry entry = open_shop;
  entry.folder = r.active;
  entry.open = false;
  auto same = std::find_if(r.shops.begin(), r.shops.end(), [&](const ShopEntry& e) { return e.folder == r.active; });
  if (same != r.shops.end()) *same = std::move(entry);
  else r.shops.push_back(std::move(entry));
  TV_CHECK(write_shop_registry(data_dir, r));
  return r;
}

Result<std::string> register_shop_folder(const fs::path& data_dir, const ShopEntry& open_shop, std::string_view uid,
                                         std::string_view phone) {
  if (trim_white_space(uid).empty()) return AppError::invalid("no account");
  if (!is_plain_account_id(uid)) return AppError::invalid("not a valid account");
  if (open_shop.uid == uid) return AppError::invalid("this shop is already open on this PC");
  TV_TRY(Registry r, update_shop_registry(data_dir, open_shop));

  std::string target;
  auto known = std::find_if(r.shops.begin(), r.shops.end(), [&](const ShopEntry& e) { return e.uid == uid; });
  if (known != r.shops.end()) {
    target = known->folder;
  } else {
    target = to_hex(platform::random_bytes(6));
    const fs::path dir = data_dir / "shops" / target;
    ShopEntry entry{.folder = target, .uid = std::string(uid), .phone = std::string(phone)};
    auto st = platform::create_private_dirs(dir);
    if (st) st = write_shop_account(dir, entry);
    if (!st) return AppError::invalid("can't make the shop's folder: " + st.error().detail);
    r.shops.push_back(std::move(entry));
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
  TV_CHECK(write_shop_registry(data_dir, r));
  if (pending.uid != uid) return std::optional<std::string>{};
  return std::optional<std::string>(std::move(pending.phone));
}

}  // namespace tv
