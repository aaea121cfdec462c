// The records of `shops.json`, the registry of the shops on this PC:
// `Registry` (the whole file) and `ShopEntry` (one shop), with the strict
// reader of the file's text and its pretty writer. `ipc::write_record` of a
// `ShopEntry` gives the compact form in which `pc_shops` answers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/error.h"
#include "ipc/record.h"

namespace tv {

struct ShopEntry {
  std::string folder;     // the `active` value that opens this shop; empty: the data folder itself
  std::string uid;        // the cloud account the shop's database is linked to
  std::string phone;      // that account's phone
  std::string shop_name;
  int64_t bills = 0;      // bills not deleted, at the last refresh
  int64_t last_used = 0;  // Unix ms of the last refresh
  bool open = false;      // written, never read back: true only in the `pc_shops` answer
  bool operator==(const ShopEntry&) const = default;
};

// A switch waiting for the restart: the account uid, then its phone. Its
// JSON form is an array of exactly these two texts.
struct PendingSwitch {
  std::string uid;
  std::string phone;
  bool operator==(const PendingSwitch&) const = default;
};

struct Registry {
  std::string active;  // folder id of the shop to open at start
  std::vector<ShopEntry> shops;
  std::optional<PendingSwitch> pending;
  bool operator==(const Registry&) const = default;
};

void to_json(ipc::ojson& j, const PendingSwitch& p);

}  // namespace tv

namespace tv::ipc {

template <>
struct Record<ShopEntry> {
  static constexpr std::string_view name = "ShopEntry";
  static constexpr auto fields =
      std::tuple{def("folder", &ShopEntry::folder), def("uid", &ShopEntry::uid), def("phone", &ShopEntry::phone),
                 def("shopName", &ShopEntry::shop_name), def("bills", &ShopEntry::bills),
                 def("lastUsed", &ShopEntry::last_used), written("open", &ShopEntry::open)};
};

template <>
struct Record<Registry> {
  static constexpr std::string_view name = "Registry";
  static constexpr auto fields = std::tuple{def("active", &Registry::active), def("shops", &Registry::shops),
                                            def("pending", &Registry::pending)};
};

template <>
struct Read<PendingSwitch> {
  static Detail from(const json& j, PendingSwitch& out);
};
template <>
struct TsType<PendingSwitch> {
  static constexpr std::string_view text = "[uid: string, phone: string]";
};
// The whole record or an error; never a partly read registry. Unknown keys
// (and `open`) are skipped; a repeated key, a value of the wrong kind or
// anything but white space after the value fails the text.
Result<Registry> registry_from_text(std::string_view text);

// The file's text: pretty-printed, every key present, no final line break.
std::string registry_to_text(const Registry& r);

}  // namespace tv::ipc
