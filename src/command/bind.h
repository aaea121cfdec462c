// The command binder: turns a plain function into a command body. (Named
// `bound`, not `bind`, because argument lookup would find std::bind.)
//
//   t.define("update_shop", bound(update_shop, "form"));
//
// The function's parameters are read in order:
// - a non-const reference to a state type (a type with `kStateKey`, such as
//   `Db&` or `CounterSession&`) is looked up in the shared states;
// - `ShellApi&` is the calling shell, `Invocation&` the call itself (for raw
//   payloads and headers);
// - `Channel` is a channel argument, read by the next key;
// - every other parameter is a JSON argument, read by the next key, in the
//   order the keys are given; `std::optional<T>` may be absent or null.
// The number of keys must equal the number of argument parameters; a
// mismatch does not compile, and a key given twice stops the table's build. The function answers `Result<T>` or `Status`.
// A number's key names its range of ipc/range.h through `ranged`:
//
//   t.define("upi_qr", bound(upi_qr, ranged("amountPaise", ipc::kAmount)));
//
// The binder also keeps the command's contract: its keys, and a function that
// writes the TypeScript of its argument and result types (command/contract.h)
// for the generated front-end contract. Every argument and result type must
// have a TypeScript text (ipc/ts_type.h), or the definition does not compile.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "command/contract.h"
#include "command/crash_log.h"
#include "command/dispatch.h"
#include "ipc/ts_type.h"

namespace tv {

// An argument key, with the range of its number when it has one.
struct ArgKey {
  const char* name;
  const ipc::Range* range = nullptr;
  constexpr ArgKey(const char* n) : name(n) {}  // NOLINT: a plain key reads as itself
  constexpr ArgKey(const char* n, const ipc::Range& r) : name(n), range(&r) {}
};
constexpr ArgKey ranged(const char* name, const ipc::Range& r) { return {name, r}; }

namespace bind_detail {

template <class T>
concept StateType = requires { T::kStateKey; };

template <class P>
using Bare = std::remove_cvref_t<P>;

template <class P>
inline constexpr bool kIsState = std::is_lvalue_reference_v<P> && !std::is_const_v<std::remove_reference_t<P>> &&
                                 StateType<Bare<P>>;
template <class P>
inline constexpr bool kIsShell = std::is_same_v<P, ShellApi&>;
template <class P>
inline constexpr bool kIsInvocation = std::is_same_v<P, Invocation&>;
template <class P>
inline constexpr bool kIsArg = !kIsState<P> && !kIsShell<P> && !kIsInvocation<P>;

// What one parameter is held in while the call is read.
template <class P>
using Slot = std::conditional_t<kIsArg<P>, Bare<P>, std::remove_reference_t<P>*>;

template <class... P>
inline constexpr size_t kArgCount = (size_t{0} + ... + (kIsArg<P> ? 1 : 0));

// For each argument key in order: whether its parameter is a number.
template <class... P>
constexpr std::array<bool, kArgCount<P...>> arg_numbers() {
  std::array<bool, kArgCount<P...>> out{};
  size_t i = 0;
  ((kIsArg<P> ? (out[i++] = ipc::RangedField<Bare<P>>, 0) : 0), ...);
  return out;
}

template <class P, size_t N>
bool fill(Invocation& in, Slot<P>& slot, const std::array<ArgKey, N>& keys, size_t& next_key) {
  if constexpr (kIsState<P>) {
    return in.state(Bare<P>::kStateKey, slot);
  } else if constexpr (kIsShell<P>) {
    slot = &in.app();
    return true;
  } else if constexpr (kIsInvocation<P>) {
    slot = &in;
    return true;
  } else if constexpr (std::is_same_v<Bare<P>, Channel>) {
    return in.channel(keys[next_key++].name, slot);
  } else {
    const ArgKey& key = keys[next_key++];
    return in.arg(key.name, slot, key.range);
  }
}

template <class P>
decltype(auto) unwrap(Slot<P>& slot) {
  if constexpr (kIsArg<P>) return static_cast<Slot<P>&>(slot);
  else return static_cast<P>(*slot);
}

template <class R>
struct Answer;
template <class T>
struct Answer<Result<T>> {
  using Type = T;
};

template <class R, class... P>
void shape(ipc::TsRecords& records, CommandShape& out) {
  static_assert(!std::is_same_v<R, Reply>, "a bound body answers a Result, so that its result has a type");
  using T = typename Answer<R>::Type;
  if constexpr (std::is_void_v<T>) out.result = "null";
  else out.result = ipc::ts_type<T>(records, ipc::TsView::Written);
  out.raw = (kIsInvocation<P> || ...);
  [[maybe_unused]] auto one = [&]<class Q>() {
    if constexpr (std::is_same_v<Bare<Q>, Channel>) out.args.push_back({"string", false});
    else if constexpr (kIsArg<Q>)
      out.args.push_back({ipc::ts_type<Bare<Q>>(records, ipc::TsView::Read), ipc::ts::Opt<Bare<Q>>::value});
  };
  (one.template operator()<P>(), ...);
}

}  // namespace bind_detail

template <class R, class... P, class... K>
Bound bound(R (*fn)(P...), K... keys) {
  using namespace bind_detail;
  static_assert(sizeof...(K) == kArgCount<P...>, "give one key for each argument parameter, in order");
  static_assert(((std::is_convertible_v<K, const char*> || std::is_same_v<K, ArgKey>) && ...),
                "keys are string literals, or ranged ones");
  std::array<ArgKey, sizeof...(K)> ks{ArgKey(keys)...};
  // Keys are not template arguments, so a repeated one is caught when the
  // table is built (every test builds it), not by the compiler.
  for (size_t i = 0; i < ks.size(); ++i)
    for (size_t j = i + 1; j < ks.size(); ++j)
      if (std::string_view(ks[i].name) == ks[j].name) panic("command key `" + std::string(ks[i].name) + "` given twice");
  constexpr auto numbers = arg_numbers<P...>();
  for (size_t i = 0; i < ks.size(); ++i)
    if (ks[i].range && !numbers[i]) panic("command key `" + std::string(ks[i].name) + "` has a range but no number");
  Body body = [fn, ks](Invocation& in) -> Reply {
    std::tuple<Slot<P>...> slots{};
    size_t next_key = 0;
    bool ok = true;
    [&]<size_t... I>(std::index_sequence<I...>) {
      ((ok = ok && fill<P>(in, std::get<I>(slots), ks, next_key)), ...);
    }(std::index_sequence_for<P...>{});
    if (!ok) return in.refusal();
    return [&]<size_t... I>(std::index_sequence<I...>) {
      return in.result(fn(unwrap<P>(std::get<I>(slots))...));
    }(std::index_sequence_for<P...>{});
  };
  std::vector<std::string_view> names;
  for (const ArgKey& k : ks) names.emplace_back(k.name);
  return {std::move(body), std::move(names), &shape<R, P...>};
}

}  // namespace tv
