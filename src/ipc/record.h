// Declared records: one table per record gives its JSON keys in declaration
// order, the member each key fills and the key's presence rule; from that
// table come the record's reader (an object by key, an array by position)
// and its writer (an ordered object with every key).
//
//   template <> struct ipc::Record<GstLineIn> {
//     static constexpr std::string_view name = "GstLineIn";
//     static constexpr auto fields = std::tuple{
//         req("rate", &GstLineIn::rate), req("taxablePaise", &GstLineIn::taxable_paise), ...};
//   };
//
// Presence: `req` must be given; `opt` (a std::optional member) reads an
// absent key as none but must keep its place in the array form; `def` takes
// the member's value in a default-constructed record when absent or left off
// the end of an array, so the struct's member initialisers are the defaults
// (a record whose keys are all `def` is a record with a record-wide default);
// `written` is written but never read and takes no array place.
//
// Range: a number's field names its range of ipc/range.h after its member,
// `req("mrpPaise", &ProductForm::mrp_paise, kAmount)`; a value outside it
// fails the read with "<key> is out of range".
//
// Reading never fails half-way into `out`: the record is built aside and
// moved in whole. Detail texts are those the front end shows
// ("missing field `lines`", "invalid length 9, expected struct BillDraft
// with 16 elements").
#pragma once

#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "ipc/number.h"
#include "ipc/range.h"
#include "ipc/read.h"
#include "ipc/writer.h"

namespace tv::ipc {

enum class Presence : uint8_t { Required, Optional, Defaulted, WriteOnly };

template <class T, class M, bool Readable = true>
struct Field {
  static constexpr bool readable = Readable;
  std::string_view key;
  M T::*member;
  Presence presence;
  const Range* range = nullptr;  // none: any value of the member's type
};

// A number, or an optional one: what a range can be given to.
template <class M>
concept Ranged = std::is_arithmetic_v<M> && !std::is_same_v<M, bool>;
template <class M>
concept RangedField = Ranged<M> || (requires { typename M::value_type; } &&
                                    std::is_same_v<M, std::optional<typename M::value_type>> &&
                                    Ranged<typename M::value_type>);

template <class T, class M>
constexpr Field<T, M> req(std::string_view key, M T::*m) { return {key, m, Presence::Required}; }
template <class T, RangedField M>
constexpr Field<T, M> req(std::string_view key, M T::*m, const Range& r) { return {key, m, Presence::Required, &r}; }
template <class T, class M>
constexpr Field<T, std::optional<M>> opt(std::string_view key, std::optional<M> T::*m) {
  return {key, m, Presence::Optional};
}
template <class T, Ranged M>
constexpr Field<T, std::optional<M>> opt(std::string_view key, std::optional<M> T::*m, const Range& r) {
  return {key, m, Presence::Optional, &r};
}
template <class T, class M>
constexpr Field<T, M> def(std::string_view key, M T::*m) { return {key, m, Presence::Defaulted}; }
template <class T, RangedField M>
constexpr Field<T, M> def(std::string_view key, M T::*m, const Range& r) { return {key, m, Presence::Defaulted, &r}; }

// Whether a read value lies in the range; none and non-numbers always do.
template <class M>
bool in_range(const M& v, const Range* r) {
  if (!r) return true;
  if constexpr (Ranged<M>) return r->contains(static_cast<double>(v));
  else if constexpr (requires { v.has_value(); *v; }) return !v || in_range(*v, r);
  else return true;
}
template <class T, class M>
constexpr Field<T, M, false> written(std::string_view key, M T::*m) {
  return {key, m, Presence::WriteOnly};
}

// Specialised once per record with `name` and `fields`.
template <class T>
struct Record;

template <class T>
concept IsRecord = requires {
  { Record<T>::name } -> std::convertible_to<std::string_view>;
  Record<T>::fields;
};

namespace rec {

template <class T>
inline constexpr auto& fields_of = Record<T>::fields;
template <class T>
inline constexpr size_t field_count = std::tuple_size_v<std::remove_cvref_t<decltype(Record<T>::fields)>>;

template <class T>
constexpr auto presences() {
  return std::apply([](const auto&... f) { return std::array<Presence, sizeof...(f)>{f.presence...}; },
                    Record<T>::fields);
}

// Keys that the reader sees: every field but the written-only ones.
template <class T>
constexpr size_t readable_count() {
  size_t n = 0;
  for (Presence p : presences<T>()) n += p != Presence::WriteOnly;
  return n;
}

// Each key once, in the reader's and the writer's view alike.
template <class T>
consteval bool keys_distinct() {
  constexpr auto keys = std::apply(
      [](const auto&... f) { return std::array<std::string_view, sizeof...(f)>{f.key...}; }, Record<T>::fields);
  for (size_t i = 0; i < keys.size(); ++i)
    for (size_t j = i + 1; j < keys.size(); ++j)
      if (keys[i] == keys[j]) return false;
  return true;
}

// The checks of a record table that need no value: one bit of the reader's
// mark of met keys (`uint64_t seen`) for each field, and no repeated key.
template <class T>
consteval bool well_formed() {
  static_assert(field_count<T> <= 64, "a record has at most 64 fields: the reader marks met keys in 64 bits");
  static_assert(keys_distinct<T>(), "a record table names a key twice");
  return true;
}

std::string missing_field(std::string_view key);
std::string too_short(size_t n, std::string_view name, size_t count);
std::string too_long(size_t n);

template <class T>
std::string struct_name() { return "struct " + std::string(Record<T>::name); }

// Reads `v` into the field whose key is `key`; false when no field has it.
template <class T>
bool read_key(std::string_view key, const json& v, T& obj, uint64_t& seen, Detail& d) {
  return [&]<size_t... I>(std::index_sequence<I...>) {
    auto one = [&](const auto& f, size_t i) {
      if constexpr (!std::remove_cvref_t<decltype(f)>::readable) {
        return false;
      } else {
        if (f.key.size() != key.size() || std::memcmp(f.key.data(), key.data(), key.size()) != 0) return false;
        seen |= uint64_t{1} << i;
        d = read(v, obj.*(f.member));
        if (!d && !in_range(obj.*(f.member), f.range)) d = out_of_range(f.key);
        return true;
      }
    };
    return (one(std::get<I>(fields_of<T>), I) || ...);
  }(std::make_index_sequence<field_count<T>>{});
}

template <class T>
Detail read_object(const json& j, T& out) {
  T obj{};
  uint64_t seen = 0;
  for (const auto& [key, v] : j.get_ref<const json::object_t&>()) {  // byte order of keys
    Detail d;
    if (read_key(key, v, obj, seen, d) && d) return d;
  }
  Detail missing;
  [&]<size_t... I>(std::index_sequence<I...>) {
    auto one = [&](const auto& f, size_t i) {
      if (seen & (uint64_t{1} << i)) return false;
      if (f.presence == Presence::Required) {
        missing = missing_field(f.key);
        return true;
      }
      if constexpr (requires { (obj.*(f.member)).reset(); })
        if (f.presence == Presence::Optional) (obj.*(f.member)).reset();
      return false;
    };
    (one(std::get<I>(fields_of<T>), I) || ...);
  }(std::make_index_sequence<field_count<T>>{});
  if (missing) return missing;
  out = std::move(obj);
  return {};
}

template <class T>
Detail read_array(const json& j, T& out) {
  constexpr size_t count = readable_count<T>();
  T obj{};
  const size_t n = j.size();
  size_t pos = 0;  // array place of the next readable field
  Detail d;
  std::apply(
      [&](const auto&... f) {
        auto one = [&](const auto& field) {
          if constexpr (!std::remove_cvref_t<decltype(field)>::readable) {
            return false;
          } else {
            size_t i = pos++;
            if (i < n) {
              d = read(j[i], obj.*(field.member));
              if (!d && !in_range(obj.*(field.member), field.range)) d = out_of_range(field.key);
              return d.has_value();
            }
            if (field.presence == Presence::Defaulted) return false;
            d = too_short(n, Record<T>::name, count);
            return true;
          }
        };
        (one(f) || ...);
      },
      Record<T>::fields);
  if (d) return d;
  if (n > count) return too_long(n);
  out = std::move(obj);
  return {};
}

}  // namespace rec

template <IsRecord T>
struct Read<T> {
  static_assert(rec::well_formed<T>());
  static Detail from(const json& j, T& out) {
    if (j.is_object()) return rec::read_object(j, out);
    if (j.is_array()) return rec::read_array(j, out);
    return invalid_type(j, rec::struct_name<T>());
  }
};

// ---- writing ---------------------------------------------------------------

ojson to_ojson(const json& j);  // keeps numbers' kinds; object keys in byte order

template <class V>
ojson write_value(const V& v);

template <class V>
concept StringMap = requires { typename V::mapped_type; } && std::is_same_v<typename V::key_type, std::string>;

template <IsRecord T>
ojson write_record(const T& v) {
  static_assert(rec::well_formed<T>());
  ojson j = ojson::object();
  std::apply([&](const auto&... f) { ((j[std::string(f.key)] = write_value(v.*(f.member))), ...); },
             Record<T>::fields);
  return j;
}

template <class V>
ojson write_value(const V& v) {
  if constexpr (IsRecord<V>) {
    return write_record(v);
  } else if constexpr (std::is_same_v<V, json>) {
    return to_ojson(v);
  } else if constexpr (std::is_same_v<V, ojson>) {
    return v;
  } else if constexpr (requires { v.has_value(); *v; }) {
    return v ? write_value(*v) : ojson(nullptr);
  } else if constexpr (StringMap<V>) {
    ojson o = ojson::object();  // a string-keyed map: an object in the map's key order
    for (const auto& [k, e] : v) o[k] = write_value(e);
    return o;
  } else if constexpr (requires { v.begin(); v.end(); } && !std::is_convertible_v<V, std::string_view>) {
    ojson a = ojson::array();
    if constexpr (requires { v.size(); }) a.get_ref<ojson::array_t&>().reserve(v.size());
    for (const auto& e : v) a.push_back(write_value(e));
    return a;
  } else {
    return ojson(v);
  }
}

// The text write_compact(write_value(v)) gives, written straight from the
// value: a long list answers without building its JSON tree first.
template <class V>
void write_text(const V& v, std::string& out, Numbers numbers = Numbers::AsIs);

template <IsRecord T>
void write_record_text(const T& v, std::string& out, Numbers numbers) {
  static_assert(rec::well_formed<T>());
  out += '{';
  bool first = true;
  std::apply(
      [&](const auto&... f) {
        ((out += first ? "" : ",", first = false, append_json_string(out, f.key), out += ':',
          write_text(v.*(f.member), out, numbers)),
         ...);
      },
      Record<T>::fields);
  out += '}';
}

template <class V>
void write_text(const V& v, std::string& out, Numbers numbers) {
  if constexpr (IsRecord<V>) {
    write_record_text(v, out, numbers);
  } else if constexpr (std::is_same_v<V, json>) {
    write_compact(to_ojson(v), out, numbers);
  } else if constexpr (std::is_same_v<V, ojson>) {
    write_compact(v, out, numbers);
  } else if constexpr (requires { v.has_value(); *v; }) {
    if (v) write_text(*v, out, numbers);
    else out += "null";
  } else if constexpr (StringMap<V>) {
    out += '{';
    bool first = true;
    for (const auto& [k, e] : v) {
      if (!first) out += ',';
      first = false;
      append_json_string(out, k);
      out += ':';
      write_text(e, out, numbers);
    }
    out += '}';
  } else if constexpr (requires { v.begin(); v.end(); } && !std::is_convertible_v<V, std::string_view>) {
    out += '[';
    bool first = true;
    for (const auto& e : v) {
      if (!first) out += ',';
      first = false;
      write_text(e, out, numbers);
    }
    out += ']';
  } else if constexpr (std::is_same_v<V, bool>) {
    out += v ? "true" : "false";
  } else if constexpr (std::is_integral_v<V>) {
    char buf[24];
    const bool figures = numbers == Numbers::Figures;
    char* end;
    if constexpr (std::is_signed_v<V>) {
      const auto i = static_cast<int64_t>(v);
      end = std::to_chars(buf, buf + sizeof buf, figures ? figure(i) : i).ptr;
    } else {
      const auto u = static_cast<uint64_t>(v);
      end = figures ? std::to_chars(buf, buf + sizeof buf, figure(u)).ptr : std::to_chars(buf, buf + sizeof buf, u).ptr;
    }
    out.append(buf, end);
  } else if constexpr (std::is_floating_point_v<V>) {
    const auto d = static_cast<double>(v);
    append_f64(out, numbers == Numbers::Figures ? figure(d) : d);
  } else if constexpr (std::is_convertible_v<const V&, std::string_view>) {
    append_json_string(out, std::string_view(v));
  } else {
    write_compact(ojson(v), out, numbers);
  }
}

}  // namespace tv::ipc

namespace tv {

// Every declared record converts to an ordered JSON object (`ojson(x)`),
// which is how command bodies answer with records.
template <ipc::IsRecord T>
void to_json(ipc::ojson& j, const T& v) { j = ipc::write_record(v); }

}  // namespace tv
