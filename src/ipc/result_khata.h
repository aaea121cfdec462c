// Result records of customers and the khata (udhaar ledger): the customer
// list, a customer's statement and its entries, and the khata book.
#pragma once

#include <cstdint>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "ipc/record.h"

namespace tv {

// One customer, used both as a row of CustomerPage and as the head of CustomerLedger, so a field
// added here belongs to both answers. Money is held in whole paise, 100 to the rupee: 12345 is
// 123.45 rupees.
struct KhataParty {
  int64_t id = 0;
  std::string name;
  std::string phone;
  int64_t balance_paise = 0;
  int64_t last_visit = 0;
  int64_t bill_count = 0;
};

// One line of a customer's statement. The kind gives the direction of the amount and has two
// spellings for each direction, so code that tests only for "TAKE" misses credit stored as
// "DEBIT".
struct LedgerEntry {
  int64_t id = 0;
  int64_t timestamp = 0;
  std::string kind;  // as stored: "TAKE"/"DEBIT" credit given, "GIVE"/"CREDIT" paid
  int64_t amount_paise = 0;
  std::string note;
  // None when the entry has no bill id, which is not the same as an id of 0.
  std::optional<int64_t> bill_id;
  std::string bill_label;
  int64_t balance_after_paise = 0;
};

// The counts and the sum are fields of their own. Nothing here ties total to rows.size(), so
// whoever fills the page has to set both.
struct CustomerPage {
  std::vector<KhataParty> rows;
  int64_t total = 0;
  int64_t due_count = 0;
  int64_t due_paise = 0;
};

struct CustomerLedger {
  KhataParty customer;
  std::string address;
  int64_t opening_paise = 0;
  std::vector<LedgerEntry> entries;  // newest first
  int64_t last_paid_at = 0;
  int64_t due_since = 0;
  // None means there is no figure; a reader must not take it for 0 days.
  std::optional<int64_t> pays_every_days;
};

// One live customer of the khata book, with the age of what they owe.
struct KhataRow {
  int64_t id = 0;
  std::string name;
  std::string phone;
  int64_t balance_paise = 0;
  int64_t last_visit = 0;
  int64_t days = 0;
  std::string bucket;  // "SETTLED", "FRESH", "WEEKS", "MONTH" or "OLD"
  bool overdue = false;
  int64_t reminded_at = 0;  // 0: never reminded from this PC
};

// The rows as searched, filtered and sorted; every total covers all live
// customers.
struct KhataBook {
  std::vector<KhataRow> rows;
  int64_t due_paise = 0;
  int64_t due_count = 0;
  int64_t overdue_paise = 0;
  int64_t overdue_count = 0;
  int64_t advance_paise = 0;
  int64_t advance_count = 0;
  int64_t collected_month_paise = 0;
  int64_t given_month_paise = 0;
  // One slot per bucket name in that order, so a "MONTH" row belongs to buckets[2]. "SETTLED" has
  // no slot. The braces start all four at 0.
  std::array<int64_t, 4> buckets{};  // balances owed by FRESH, WEEKS, MONTH, OLD
};

}  // namespace tv

namespace tv::ipc {

// Pairs each JSON key with a pointer to its member. The key is separate text, so renaming a member
// leaves the JSON name as it was, and a new member needs its own entry here.
template <>
struct Record<KhataParty> {
  static constexpr std::string_view name = "KhataParty";
  static constexpr auto fields = std::tuple{
      req("id", &KhataParty::id),
      req("name", &KhataParty::name),
      req("phone", &KhataParty::phone),
      req("balancePaise", &KhataParty::balance_paise),
      req("lastVisit", &KhataParty::last_visit),
      req("billCount", &KhataParty::bill_count)};
};

template <>
struct Record<LedgerEntry> {
  static constexpr std::string_view name = "LedgerEntry";
  // billId is the one opt entry because bill_id is the one std::optional member; the rest hold a
  // value at all times.
  static constexpr auto fields = std::tuple{
      req("id", &LedgerEntry::id),
      req("timestamp", &LedgerEntry::timestamp),
      req("kind", &LedgerEntry::kind),
      req("amountPaise", &LedgerEntry::amount_paise),
      req("note", &LedgerEntry::note),
      opt("billId", &LedgerEntry::bill_id),
      req("billLabel", &LedgerEntry::bill_label),
      req("balanceAfterPaise", &LedgerEntry::balance_after_paise)};
};

template <>
struct Record<CustomerPage> {
  static constexpr std::string_view name = "CustomerPage";
  static constexpr auto fields = std::tuple{
      req("rows", &CustomerPage::rows),
      req("total", &CustomerPage::total),
      req("dueCount", &CustomerPage::due_count),
      req("duePaise", &CustomerPage::due_paise)};
};

template <>
struct Record<CustomerLedger> {
  static constexpr std::string_view name = "CustomerLedger";
  // The customer and entries keys lead to records with tables of their own, so their keys are
  // changed there and not here.
  static constexpr auto fields = std::tuple{
      req("customer", &CustomerLedger::customer),
      req("address", &CustomerLedger::address),
      req("openingPaise", &CustomerLedger::opening_paise),
      req("entries", &CustomerLedger::entries),
      req("lastPaidAt", &CustomerLedger::last_paid_at),
      req("dueSince", &CustomerLedger::due_since),
      opt("paysEveryDays", &CustomerLedger::pays_every_days)};
};

template <>
struct Record<KhataRow> {
  static constexpr std::string_view name = "KhataRow";
  static constexpr auto fields = std::tuple{
      req("id", &KhataRow::id),
      req("name", &KhataRow::name),
      req("phone", &KhataRow::phone),
      req("balancePaise", &KhataRow::balance_paise),
      req("lastVisit", &KhataRow::last_visit),
      req("days", &KhataRow::days),
      req("bucket", &KhataRow::bucket),
      req("overdue", &KhataRow::overdue),
      req("remindedAt", &KhataRow::reminded_at)};
};

template <>
struct Record<KhataBook> {
  static constexpr std::string_view name = "KhataBook";
  // The totals stand beside the rows and cannot be rebuilt from them: a search that leaves one row
  // still comes with the figures of every live customer.
  static constexpr auto fields = std::tuple{
      req("rows", &KhataBook::rows),
      req("duePaise", &KhataBook::due_paise),
      req("dueCount", &KhataBook::due_count),
      req("overduePaise", &KhataBook::overdue_paise),
      req("overdueCount", &KhataBook::overdue_count),
      req("advancePaise", &KhataBook::advance_paise),
      req("advanceCount", &KhataBook::advance_count),
      req("collectedMonthPaise", &KhataBook::collected_month_paise),
      req("givenMonthPaise", &KhataBook::given_month_paise),
      req("buckets", &KhataBook::buckets)};
};

}  // namespace tv::ipc
