/*
 * Keeps the shop's business kind and optional modules in the settings table, and converts them to
 * and from the JSON document of the cloud copy. A local change goes through strict checks, then
 * the shared key writer, then the version counter and dirty mark; a pulled document is filtered
 * instead of refused and reaches the same writer without touching either mark. The type is never
 * passed in: it comes from the kind's table row. Writing functions take the caller's transaction
 * and do not commit, so after an error the caller must drop it.
 */
#include "shop/business.h"

#include <algorithm>
#include <array>
#include <utility>

#include "db/mod.h"
#include "shop/profile.h"
#include "db/settings.h"

namespace tv {

namespace {

struct Kind {
  std::string_view id;
  std::string_view type;
};
constexpr std::array<Kind, 10> kKinds = {{{"kirana", "retail"},
                                          {"grocery", "retail"},
                                          {"medical", "retail"},
                                          {"electronics", "retail"},
                                          {"hardware", "retail"},
                                          {"stationery", "retail"},
                                          {"bakery", "retail"},
                                          {"fruits", "retail"},
                                          {"clothes", "fashion"},
                                          {"footwear", "fashion"}}};
constexpr std::array<std::string_view, 4> kModules = {"variants", "salesmen", "scale", "alterations"};

// The pointer leads into the constant table, so it stays valid for the whole run. An id that
// differs in case or has extra spaces gives null.
const Kind* find_kind(std::string_view id) {
  auto it = std::find_if(kKinds.begin(), kKinds.end(), [&](const Kind& k) { return k.id == id; });
  return it == kKinds.end() ? nullptr : &*it;
}

bool is_module(std::string_view id) { return std::find(kModules.begin(), kModules.end(), id) != kModules.end(); }

bool holds(const std::vector<std::string>& list, std::string_view id) {
  return std::find(list.begin(), list.end(), id) != list.end();
}

// One unknown id fails the whole list. A repeat is dropped at its second place: scale, variants,
// scale becomes scale, variants.
Result<std::vector<std::string>> checked_modules(const std::vector<std::string>& ids) {
  std::vector<std::string> out;
  for (const auto& id : ids) {
    if (!is_module(id)) return AppError::invalid("unknown module " + id);
    if (!holds(out, id)) out.push_back(id);
  }
  return out;
}

// An empty list gives "", so the key is overwritten and earlier modules don't linger. The known
// ids hold no comma, which keeps the separator unambiguous.
std::string joined(const std::vector<std::string>& ids) {
  std::string out;
  for (const auto& id : ids) {
    if (!out.empty()) out += ',';
    out += id;
  }
  return out;
}

// The known module ids of a pulled list, in order, repeats kept.
std::vector<std::string> cloud_modules(const ipc::json& doc, const char* key) {
  // A missing or non-array key counts as an empty list, so applying such a document clears that
  // list locally.
  std::vector<std::string> out;
  auto it = doc.find(key);
  if (it == doc.end() || !it->is_array()) return out;
  for (const auto& v : *it)
    if (v.is_string() && is_module(v.get_ref<const std::string&>())) out.push_back(v.get<std::string>());
  return out;
}

Status write_business_keys(Tx& tx, const Kind& kind, const std::vector<std::string>& on,
                           const std::vector<std::string>& off) {
  TV_CHECK(setting_set(tx, setting_key::kBusinessKind, kind.id));
  TV_CHECK(setting_set(tx, setting_key::kBusinessType, kind.type));
  TV_CHECK(setting_set(tx, setting_key::kModulesOn, joined(on)));
  return setting_set(tx, setting_key::kModulesOff, joined(off));
}

}  // namespace

Status store_business_profile(Tx& tx, std::string_view kind_id, const std::vector<std::string>& modules_on,
                              const std::vector<std::string>& modules_off) {
  const Kind* kind = find_kind(kind_id);
  if (!kind) return AppError::invalid("unknown business kind");
  // Once a known kind is stored it can't be changed here, but sending the same kind again passes,
  // which is how modules are changed later. A stored value that isn't in the table does not block
  // a new choice.
  TV_TRY(auto stored, setting_get(tx, setting_key::kBusinessKind));
  if (stored && find_kind(*stored) && *stored != kind_id)
    return AppError::invalid("the type of shop is fixed for this account; make a new account for another business");
  TV_TRY(auto on, checked_modules(modules_on));
  TV_TRY(auto off, checked_modules(modules_off));
  for (const auto& id : on)
    if (holds(off, id)) return AppError::invalid("a module can't be both on and off");
  TV_CHECK(write_business_keys(tx, *kind, on, off));
  return mark_shop_settings_dirty(tx);
}

Result<bool> has_variants_module(sqlite3* conn) {
  TV_TRY(auto modules, read_modules(conn));
  // An explicit "on" is tested first, so it wins should both lists name the module, which a pulled
  // document can bring about. With both lists empty, clothes gives true and kirana false.
  if (holds(modules.first, "variants")) return true;
  TV_TRY(std::string kind, read_business_kind(conn));
  return (kind == "clothes" || kind == "footwear") && !holds(modules.second, "variants");
}

Result<int64_t> read_shop_settings_ver(sqlite3* conn) { return setting_i64_or(conn, "shop_settings_ver", 0); }

Status mark_shop_settings_dirty(Tx& tx) {
  TV_TRY(int64_t ver, read_shop_settings_ver(tx));
  // A counter at the top of the range has nowhere to go; keep it there.
  if (ver < INT64_MAX) ++ver;
  TV_CHECK(setting_set(tx, "shop_settings_ver", std::to_string(ver)));
  return setting_set(tx, setting_key::kShopSettingsDirty, "1");
}

Result<std::optional<ipc::json>> business_profile_doc(sqlite3* conn) {
  TV_TRY(bool set, business_kind_is_set(conn));
  // No kind yet is a successful result holding nothing, which callers must tell apart from a
  // failed read.
  if (!set) return std::optional<ipc::json>{};
  TV_TRY(std::string kind, read_business_kind(conn));
  TV_TRY(auto modules, read_modules(conn));
  return std::optional<ipc::json>{
      ipc::json{{"businessKind", kind}, {"modulesOn", modules.first}, {"modulesOff", modules.second}}};
}

// An unusable document returns false, not an error, and changes nothing. The rule that fixes the
// kind is not applied here: a pulled known kind replaces a different stored one.
Result<bool> apply_cloud_business_profile(Tx& tx, const ipc::json& doc) {
  if (!doc.is_object()) return false;
  auto it = doc.find("businessKind");
  if (it == doc.end() || !it->is_string()) return false;
  const Kind* kind = find_kind(it->get_ref<const std::string&>());
  if (!kind) return false;
  const auto on = cloud_modules(doc, "modulesOn");
  const auto off = cloud_modules(doc, "modulesOff");
  TV_TRY(auto stored, setting_get(tx, setting_key::kBusinessKind));
  TV_TRY(auto local, read_modules(tx));
  // The lists are compared element by element, so a changed order or a repeat alone counts as a
  // change and causes a write.
  if (stored && *stored == kind->id && local.first == on && local.second == off) return false;
  TV_CHECK(write_business_keys(tx, *kind, on, off));
  return true;
}

}  // namespace tv
