#include "ipc/shop_entry.h"

#include <limits>
#include <set>

namespace tv::ipc {
namespace {

using json = nlohmann::json;
using ojson = nlohmann::ordered_json;

constexpr int kMaxDepth = 128;

// Parses a stored text strictly: a key given twice in one object, nesting
// deeper than kMaxDepth, a byte-order mark or anything but white space after
// the value fails it.
Result<json> parse_strict(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) return AppError::invalid("expected value at line 1 column 1");
  std::vector<std::set<std::string>> keys;  // one set per open object
  int depth = 0;
  std::string fault;
  auto check = [&](int, json::parse_event_t ev, json& parsed) {
    if (!fault.empty()) return true;
    switch (ev) {
      case json::parse_event_t::object_start:
        keys.emplace_back();
        [[fallthrough]];
      case json::parse_event_t::array_start:
        if (++depth > kMaxDepth) fault = "recursion limit exceeded";
        break;
      case json::parse_event_t::object_end:
        keys.pop_back();
        [[fallthrough]];
      case json::parse_event_t::array_end:
        --depth;
        break;
      case json::parse_event_t::key:
        if (!keys.back().insert(parsed.get<std::string>()).second)
          fault = "duplicate field `" + parsed.get<std::string>() + "`";
        break;
      case json::parse_event_t::value:
        break;
    }
    return true;
  };
  json j = json::parse(text.begin(), text.end(), check, /*allow_exceptions=*/false);
  if (j.is_discarded()) return AppError::invalid("not valid JSON");
  if (!fault.empty()) return AppError::invalid(fault);
  return j;
}

using Fault = std::optional<std::string>;

Fault wrong(std::string_view key, std::string_view wanted) {
  return "invalid type for `" + std::string(key) + "`, expected " + std::string(wanted);
}

Fault read_text(const json& v, std::string_view key, std::string& out) {
  if (!v.is_string()) return wrong(key, "a string");
  out = v.get<std::string>();
  return {};
}

Fault read_i64(const json& v, std::string_view key, int64_t& out) {
  if (v.type() == json::value_t::number_integer) {
    out = v.get<int64_t>();
    return {};
  }
  if (v.type() == json::value_t::number_unsigned &&
      v.get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
    out = static_cast<int64_t>(v.get<uint64_t>());
    return {};
  }
  return wrong(key, "i64");
}

Fault read_pending(const json& v, std::optional<PendingSwitch>& out) {
  if (v.is_null()) {
    out.reset();
    return {};
  }
  if (!v.is_array() || v.size() != 2 || !v[0].is_string() || !v[1].is_string())
    return wrong("pending", "null or a tuple of 2 strings");
  out = PendingSwitch{v[0].get<std::string>(), v[1].get<std::string>()};
  return {};
}

// The fields of a record in table order, each with its reader; a record is
// read from an object by key or from an array by position.
template <class T>
struct Field {
  const char* key;
  Fault (*read)(const json&, T&);
};

template <class T, size_t N>
Fault read_record(const json& v, const Field<T> (&fields)[N], std::string_view name, T& out) {
  out = T{};
  if (v.is_array()) {
    if (v.size() > N) return "invalid length " + std::to_string(v.size()) + " for " + std::string(name);
    for (size_t i = 0; i < v.size(); ++i)
      if (auto f = fields[i].read(v[i], out)) return f;
    return {};
  }
  if (!v.is_object()) return "invalid type for " + std::string(name) + ", expected a map";
  for (const auto& [key, value] : v.items()) {
    for (const auto& field : fields) {
      if (key != field.key) continue;
      if (auto f = field.read(value, out)) return f;
      break;
    }
  }
  return {};
}

// `open` has no place here: it is never read back.
const Field<ShopEntry> kEntryFields[] = {
    {"folder", [](const json& v, ShopEntry& e) { return read_text(v, "folder", e.folder); }},
    {"uid", [](const json& v, ShopEntry& e) { return read_text(v, "uid", e.uid); }},
    {"phone", [](const json& v, ShopEntry& e) { return read_text(v, "phone", e.phone); }},
    {"shopName", [](const json& v, ShopEntry& e) { return read_text(v, "shopName", e.shop_name); }},
    {"bills", [](const json& v, ShopEntry& e) { return read_i64(v, "bills", e.bills); }},
    {"lastUsed", [](const json& v, ShopEntry& e) { return read_i64(v, "lastUsed", e.last_used); }},
};

Fault read_shops(const json& v, Registry& r) {
  if (!v.is_array()) return wrong("shops", "a sequence");
  for (const auto& item : v) {
    ShopEntry e;
    if (auto f = read_record(item, kEntryFields, "struct ShopEntry", e)) return f;
    r.shops.push_back(std::move(e));
  }
  return {};
}

const Field<Registry> kRegistryFields[] = {
    {"active", [](const json& v, Registry& r) { return read_text(v, "active", r.active); }},
    {"shops", [](const json& v, Registry& r) { return read_shops(v, r); }},
    {"pending", [](const json& v, Registry& r) { return read_pending(v, r.pending); }},
};

}  // namespace

Result<Registry> registry_from_text(std::string_view text) {
  TV_TRY(json j, parse_strict(text));
  Registry r;
  if (auto f = read_record(j, kRegistryFields, "struct Registry", r)) return AppError::invalid(*f);
  return r;
}

ojson to_json(const ShopEntry& e) {
  ojson j;
  j["folder"] = e.folder;
  j["uid"] = e.uid;
  j["phone"] = e.phone;
  j["shopName"] = e.shop_name;
  j["bills"] = e.bills;
  j["lastUsed"] = e.last_used;
  j["open"] = e.open;
  return j;
}

std::string registry_to_text(const Registry& r) {
  ojson j;
  j["active"] = r.active;
  j["shops"] = ojson::array();
  for (const auto& e : r.shops) j["shops"].push_back(to_json(e));
  j["pending"] = r.pending ? ojson::array({r.pending->uid, r.pending->phone}) : ojson(nullptr);
  return j.dump(2, ' ', false, ojson::error_handler_t::replace);
}

}  // namespace tv::ipc
