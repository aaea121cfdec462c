// The TypeScript text of what commands read and write, for the generated
// command contract (web/core/contract.ts).
//
// Standard types map by rule: bool → boolean, numbers → number, strings →
// string, std::optional<T> → T | null, sequences → T[], std::pair<A, B> (a
// two-element array) → [A, B], string-keyed maps → Record<string, T>, raw
// JSON (ipc::json, ipc::ojson) → unknown. A record is
// its `name` as written and `<name>Args` as read; its interface is added to
// the TsRecords the text is made for. Any other type, such as one with its own
// Read<T> or to_json, needs its text given next to its reader, else the
// contract does not compile:
//
//   template <> struct ipc::TsType<PendingSwitch> {
//     static constexpr std::string_view text = "[uid: string, phone: string]";
//   };
#pragma once

#include <array>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "ipc/record.h"

namespace tv::ipc {

enum class TsView : uint8_t { Written, Read };

class TsRecords {
 public:
  // The TS name of record T in `view`, adding its interface (and those of the
  // records it holds) once.
  template <IsRecord T>
  std::string name(TsView view);
  // Every interface added, sorted by name: the written ones, then the read ones.
  std::string interfaces() const;
  // The first fault met: two C++ types under one record name.
  const std::optional<std::string>& fault() const { return fault_; }

 private:
  template <class T>
  static constexpr char kTag = 0;  // its address tells the C++ types apart
  bool claim(std::string_view name, const void* type);
  std::map<std::string, std::string> written_, read_;  // name → interface ("" while it is being made)
  std::map<std::string, const void*, std::less<>> owners_;
  std::optional<std::string> fault_;
};

namespace ts {

template <class T>
inline constexpr bool kUnmapped = false;

template <class T>
struct Seq : std::false_type {};
template <class T, class A>
struct Seq<std::vector<T, A>> : std::true_type { using Elem = T; };
template <class T, size_t N>
struct Seq<std::array<T, N>> : std::true_type { using Elem = T; };
template <class T, class C, class A>
struct Seq<std::set<T, C, A>> : std::true_type { using Elem = T; };

template <class T>
struct Map : std::false_type {};
template <class V, class C, class A>
struct Map<std::map<std::string, V, C, A>> : std::true_type { using Value = V; };
template <class V, class H, class E, class A>
struct Map<std::unordered_map<std::string, V, H, E, A>> : std::true_type { using Value = V; };

template <class T>
struct Pair : std::false_type {};
template <class A, class B>
struct Pair<std::pair<A, B>> : std::true_type {
  using First = A;
  using Second = B;
};

template <class T>
struct Opt : std::false_type {};
template <class T>
struct Opt<std::optional<T>> : std::true_type { using Value = T; };

// A union or an intersection inside an array needs brackets: (string | null)[], (A & {…})[].
inline std::string element(std::string t) {
  const bool bare = t.find(" | ") == std::string::npos && t.find(" & ") == std::string::npos;
  return bare ? t : "(" + t + ")";
}

std::string key(std::string_view k);  // quoted unless a plain identifier

}  // namespace ts

template <class T>
std::string ts_type(TsRecords& r, TsView view) {
  using U = std::remove_cvref_t<T>;
  if constexpr (requires { TsType<U>::text; }) {
    return std::string(TsType<U>::text);
  } else if constexpr (IsRecord<U>) {
    return r.name<U>(view);
  } else if constexpr (std::is_same_v<U, bool>) {
    return "boolean";
  } else if constexpr (std::is_arithmetic_v<U> && !std::is_same_v<U, char>) {
    return "number";
  } else if constexpr (std::is_same_v<U, std::string> || std::is_same_v<U, std::string_view>) {
    return "string";
  } else if constexpr (std::is_same_v<U, json> || std::is_same_v<U, ojson>) {
    return "unknown";
  } else if constexpr (ts::Opt<U>::value) {
    static_assert(!ts::Opt<typename ts::Opt<U>::Value>::value, "an optional of an optional has no TypeScript text");
    return ts_type<typename ts::Opt<U>::Value>(r, view) + " | null";
  } else if constexpr (ts::Seq<U>::value) {
    return ts::element(ts_type<typename ts::Seq<U>::Elem>(r, view)) + "[]";
  } else if constexpr (ts::Pair<U>::value) {
    return "[" + ts_type<typename ts::Pair<U>::First>(r, view) + ", " + ts_type<typename ts::Pair<U>::Second>(r, view) +
           "]";
  } else if constexpr (ts::Map<U>::value) {
    return "Record<string, " + ts_type<typename ts::Map<U>::Value>(r, view) + ">";
  } else {
    static_assert(ts::kUnmapped<U>,
                  "no TypeScript text for this type: declare its ipc::Record<T>, or specialise ipc::TsType<T> "
                  "next to its reader or writer");
    return {};
  }
}

template <IsRecord T>
std::string TsRecords::name(TsView view) {
  const bool read = view == TsView::Read;
  std::string n = std::string(Record<T>::name) + (read ? "Args" : "");
  auto& made = read ? read_ : written_;
  if (!claim(Record<T>::name, &kTag<T>) || made.count(n)) return n;
  made[n];  // a record that holds itself stops here
  std::string body = "export interface " + n + " {\n";
  std::apply(
      [&](const auto&... f) {
        auto one = [&](const auto& field) {
          using M = std::remove_cvref_t<decltype(std::declval<T&>().*(field.member))>;
          if (!read) {
            body += "  " + ts::key(field.key) + ": " + ts_type<M>(*this, view) + ";\n";
          } else if constexpr (std::remove_cvref_t<decltype(field)>::readable) {
            const bool may_omit = field.presence != Presence::Required;
            body += "  " + ts::key(field.key) + (may_omit ? "?: " : ": ") + ts_type<M>(*this, view) + ";\n";
          }
        };
        (one(f), ...);
      },
      Record<T>::fields);
  made[n] = body + "}\n";
  return n;
}

}  // namespace tv::ipc
