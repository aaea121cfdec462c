// The fan-out of WhatsApp messages into the queue: each message queued on
// the channel of the mode, through the caller's enqueue function (call it
// with `Db` locked, inside the caller's transaction).
#pragma once

#include <filesystem>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <sqlite3.h>

#include "base/error.h"

namespace tv {

// The queue channel of a WhatsApp mode: "cloud" for exactly "cloud", else
// "linked" ("webjs" included).
std::string_view wa_channel(std::string_view mode);

// Queues each message in order through `enqueue(conn, shop_dir, channel,
// flag, message)`, which answers Result<Outcome>. The first failure ends the
// run and is returned; messages queued before it are left to the caller's
// transaction.
template <class Message, class Enqueue,
          class Outcome = std::remove_cvref_t<decltype(*std::declval<Enqueue&>()(
              std::declval<sqlite3*>(), std::declval<const std::filesystem::path&>(), std::string_view(), false,
              std::declval<const Message&>()))>>
Result<std::vector<Outcome>> enqueue_each(sqlite3* conn, const std::filesystem::path& shop_dir, std::string_view mode,
                                          bool flag, std::span<const Message> messages, Enqueue&& enqueue) {
  const std::string_view channel = wa_channel(mode);
  std::vector<Outcome> outcomes;
  outcomes.reserve(messages.size());
  for (const Message& m : messages) {
    auto r = enqueue(conn, shop_dir, channel, flag, m);
    if (!r) return r.error();
    outcomes.push_back(std::move(*r));
  }
  return outcomes;
}

}  // namespace tv
