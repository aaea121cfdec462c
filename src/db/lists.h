// Rules that domain modules apply to each element of a list: the lines of a
// customer's khata statement, the fan-out of WhatsApp messages into the
// queue, the order of the stock-profit report and the CRM customer filter.
//
// Each takes only what its rule reads, so the calling module keeps its own
// records. None of them touches the database by itself; enqueue_each hands
// the connection to the caller's enqueue function (call it with `Db` locked).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <sqlite3.h>

#include "base/error.h"
#include "ipc/result_khata.h"

namespace tv {

// --- khata statement ----------------------------------------------------

// +1 for TAKE and DEBIT, -1 for GIVE and CREDIT, 0 for any other type;
// the type is compared without regard to ASCII case.
int entry_sign(std::string_view type);

// One khata row, in statement order, with the cloud id of its bill.
struct StatementRow {
  int64_t id = 0;
  int64_t timestamp = 0;
  std::string type;
  int64_t amount_paise = 0;
  std::string note;
  std::optional<int64_t> bill_id;
  std::optional<std::string> bill_cloud_id;
};

// One ledger entry per row, in order, with the running balance from
// `opening_paise`; `kind` is the type with its ASCII letters upper-cased and
// `bill_label` is empty for a row without a bill.
std::vector<LedgerEntry> statement_lines(std::span<const StatementRow> rows, int64_t opening_paise,
                                           std::optional<std::string_view> device_code);

// --- WhatsApp fan-out ---------------------------------------------------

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

// --- stock-profit order -------------------------------------------------

// What the order reads of a stock-profit row.
struct ProfitKey {
  std::optional<double> margin_pct;  // none: no price or no cost
  std::string_view name;
};

// True when a goes before b: rows with a margin first, smaller margin first
// (IEEE 754 total order), then rows without by lower-cased name. Use with a
// stable sort.
bool stock_profit_order(const ProfitKey& a, const ProfitKey& b);

// --- CRM customer filter ------------------------------------------------

// What the filter reads of a CRM customer row.
struct CrmKey {
  std::string_view name;
  std::string_view phone;
  int64_t udhaar_paise = 0;
  bool birthday_soon = false;
  int segment = 0;  // the row's segment code
};

// "vip" 0, "new" 1, "at_risk" 2, "lost" 3, "regular" 4, "occasional" 5,
// "no_visits" 6, compared exactly; none for any other text.
std::optional<int> parse_segment(std::string_view name);

// True when the row stays: it passes the segment filter ("" all, "udhaar",
// "birthday", or a segment name) and the search text (already trimmed and
// lower-cased by the caller) is empty or found in the lower-cased name or
// in the phone.
bool crm_row_matches(const CrmKey& row, std::string_view segment, std::string_view search);

}  // namespace tv
