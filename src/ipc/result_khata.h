// Result records of customers and the khata (udhaar ledger): the customer
// list, a customer's statement and its entries.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ipc/writer.h"

namespace tv::ipc {

struct KhataParty {
  int64_t id = 0;
  std::string name;
  std::string phone;
  int64_t balance_paise = 0;
  int64_t last_visit = 0;
  int64_t bill_count = 0;
};

struct LedgerEntry {
  int64_t id = 0;
  int64_t timestamp = 0;
  std::string kind;  // as stored: "TAKE"/"DEBIT" credit given, "GIVE"/"CREDIT" paid
  int64_t amount_paise = 0;
  std::string note;
  std::optional<int64_t> bill_id;
  std::string bill_label;
  int64_t balance_after_paise = 0;
};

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
  std::optional<int64_t> pays_every_days;
};

void to_json(ojson& j, const KhataParty& p);
void to_json(ojson& j, const LedgerEntry& e);
void to_json(ojson& j, const CustomerPage& p);
void to_json(ojson& j, const CustomerLedger& l);

}  // namespace tv::ipc
