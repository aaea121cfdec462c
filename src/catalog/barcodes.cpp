/*
 * Makes the shop's own barcodes and tells which live item already holds one. A new code is a fixed
 * prefix, ten random digits and a check digit, and it is tried against the items table until a
 * free one turns up. The bulk assignment runs that search inside its transaction, so a code
 * written for one item counts as taken when the next item gets its own.
 */
#include "catalog/barcodes.h"
#include "platform/clock.h"

#include <nlohmann/json.hpp>

#include "catalog/products.h"
#include "db/audit.h"
#include "db/mod.h"
#include "db/outbox.h"
#include "platform/random.h"

namespace tv {

char ean13_check_digit(std::string_view twelve) {
  int sum = 0;
  // Digits at even indexes weigh 1 and those at odd indexes 3. For "200000000000" the sum is 2, so
  // the check digit is 8.
  for (size_t i = 0; i < twelve.size() && i < 12; ++i) sum += (twelve[i] - '0') * (i % 2 == 0 ? 1 : 3);
  // The outer % 10 turns a 10 into 0 when the sum is already a multiple of ten.
  return static_cast<char>('0' + (10 - sum % 10) % 10);
}

Result<std::optional<std::string>> barcode_holder(sqlite3* conn, std::string_view code, int64_t except) {
  if (code.empty()) return std::optional<std::string>{};
  // `barcode <> ''` lets the planner use the partial barcode index.
  TV_TRY(Stmt st, Stmt::prepare(conn,
                                "SELECT name || CASE WHEN variant <> '' THEN ' (' || variant || ')' ELSE '' END "
                                "FROM items\nWHERE barcode = ?1 AND barcode <> '' AND is_deleted = 0 AND id <> ?2"));
  st.bind(1, code).bind(2, except);
  TV_TRY(bool row, st.step());
  if (!row) return std::optional<std::string>{};
  return std::optional<std::string>{st.col_text(0)};
}

Result<std::string> new_store_barcode(sqlite3* conn, const platform::RandomSource& rnd) {
  for (int attempt = 0; attempt < 50; ++attempt) {
    uint8_t bytes[10];
    rnd(bytes, sizeof bytes);
    std::string code = "20";
    for (uint8_t b : bytes) code.push_back(static_cast<char>('0' + b % 10));
    // The digit is worked out from the twelve characters gathered so far, before it is appended as
    // the thirteenth.
    code.push_back(ean13_check_digit(code));
    TV_TRY(auto holder, barcode_holder(conn, code));
    if (!holder) return code;
  }
  return AppError::invalid("could not make a new barcode, try again");
}

Result<std::vector<std::pair<int64_t, std::string>>> assign_missing_barcodes(sqlite3* conn,
                                                                              const std::vector<int64_t>& ids,
                                                                              const platform::RandomSource& rnd) {
  TV_TRY(Tx tx, Tx::begin(conn));
  const int64_t now = platform::now_ms();
  std::vector<std::pair<int64_t, std::string>> given;
  for (int64_t id : ids) {
    TV_TRY(Stmt probe, Stmt::prepare(tx, "SELECT trim(barcode) = '' FROM items WHERE id = ?1 AND is_deleted = 0"));
    probe.bind(1, id);
    TV_TRY(bool row, probe.step());
    // An id listed twice gets one code: the second time round, the probe sees the barcode just
    // written and skips the item.
    if (!row || probe.col_int(0) == 0) continue;
    TV_TRY(std::string code, new_store_barcode(tx, rnd));
    TV_TRY(Stmt up, Stmt::prepare(tx, "UPDATE items SET barcode = ?1, is_synced = 0, updated_at = ?2 WHERE id = ?3"));
    TV_CHECK(up.bind(1, code).bind(2, now).bind(3, id).exec());
    TV_CHECK(queue_item_edit(tx, id));
    given.emplace_back(id, std::move(code));
  }
  // A run that changed nothing leaves no audit row.
  if (!given.empty()) {
    const std::string detail = nlohmann::json{{"count", given.size()}}.dump();
    TV_CHECK(audit_write(tx, AuditRow{.action = "item.barcodes", .entity = "item", .detail_json = detail}));
  }
  TV_CHECK(tx.commit());
  return given;
}

}  // namespace tv
