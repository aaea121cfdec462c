/*
 * Changes a customer's member row and answers the resulting card. loyalty_member_set only wraps
 * loyalty_member_write in a transaction; the latter checks its input before writing, makes sure a
 * row exists, then applies status, birthday and tier as separate updates. The status read before
 * any write decides the audit row and the welcome bonus, and the card is read last so that it
 * shows all of it.
 */
#include "loyalty/membership.h"

#include <cstdio>
#include <vector>

#include "base/text.h"
#include "db/audit.h"
#include "db/sqlite.h"
#include "loyalty/member.h"
#include "loyalty/programme.h"
#include "loyalty/settings.h"
#include "platform/clock.h"

namespace tv {

namespace {

// An unsigned decimal within 32 bits, with one optional leading "+".
std::optional<uint64_t> birthday_piece(std::string_view p) {
  if (p.starts_with('+')) p.remove_prefix(1);
  if (p.empty()) return std::nullopt;
  uint64_t v = 0;
  for (char c : p) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<uint64_t>(c - '0');
    // Checked after each digit, so v never exceeds 32 bits before the next multiplication and the
    // 64-bit sum can't wrap.
    if (v > 0xFFFF'FFFFull) return std::nullopt;
  }
  return v;
}

}  // namespace

Result<std::string> normalise_birthday(std::string_view typed) {
  const std::string_view t = trim_white_space(typed);
  if (t.empty()) return std::string();
  std::vector<uint64_t> nums;
  size_t from = 0;
  for (;;) {
    const size_t dash = t.find('-', from);
    // Pieces that are not numbers are dropped, not refused: "5--9" still gives 05-09. "5 - 9" is
    // refused, as the inner blanks spoil both pieces, and "2000-5-9" is refused for having three
    // numbers.
    if (auto v = birthday_piece(t.substr(from, dash == std::string_view::npos ? t.npos : dash - from)))
      nums.push_back(*v);
    if (dash == std::string_view::npos) break;
    from = dash + 1;
  }
  if (nums.size() != 2 || nums[0] < 1 || nums[0] > 12 || nums[1] < 1 || nums[1] > 31)
    return AppError::invalid("birthday is month and day");
  char out[8];
  std::snprintf(out, sizeof out, "%02u-%02u", static_cast<unsigned>(nums[0]), static_cast<unsigned>(nums[1]));
  return std::string(out);
}

Result<MemberSet> loyalty_member_set(sqlite3* conn, int64_t customer_id, const std::optional<std::string>& status,
                                     const std::optional<std::string>& birthday, std::optional<int64_t> tier_id,
                                     std::string_view by) {
  TV_TRY(Tx tx, Tx::begin(conn));
  TV_TRY(MemberSet out, loyalty_member_write(tx, customer_id, status, birthday, tier_id, by));
  TV_CHECK(tx.commit());
  return out;
}

// An error can come after some rows are written, so a caller must not commit its transaction after
// one.
Result<MemberSet> loyalty_member_write(Tx& tx, int64_t customer_id, const std::optional<std::string>& status,
                                       const std::optional<std::string>& birthday, std::optional<int64_t> tier_id,
                                       std::string_view by) {
  TV_TRY(LoyaltySettings s, loyalty_settings_get(tx));
  if (status && *status != "in" && *status != "out") return AppError::invalid("status is in or out");
  std::optional<std::string> day;
  if (birthday) {
    TV_TRY(day, normalise_birthday(*birthday));
  }
  const int64_t now = platform::now_ms();
  MemberSet out;
  TV_TRY(Stmt cust, Stmt::prepare(tx, "SELECT 1 FROM customers WHERE id = ?1"));
  cust.bind(1, customer_id);
  TV_TRY(bool known, cust.step());
  if (!known) return AppError::invalid("customer not found");
  TV_TRY(Stmt old, Stmt::prepare(tx, "SELECT status FROM loyalty_members WHERE customer_id = ?1"));
  old.bind(1, customer_id);
  TV_TRY(bool has_row, old.step());
  const std::optional<std::string> stored = has_row ? std::optional(old.col_text(0)) : std::nullopt;
  // The updates below need a row to act on. "none" is neither in nor out, so a birthday alone does
  // not make the customer a member.
  if (!has_row) {
    TV_TRY(Stmt make, Stmt::prepare(tx,
                                    "INSERT INTO loyalty_members (customer_id, status, joined_at, changed_at) "
                                    "VALUES (?1, 'none', 0, ?2)"));
    TV_CHECK(make.bind(1, customer_id).bind(2, now).exec());
  }
  if (status) {
    // SQLite evaluates the right-hand sides against the old row, so the CASE still sees the former
    // status. joined_at moves only on a change to "in"; repeating "in" or leaving keeps it.
    TV_TRY(Stmt up, Stmt::prepare(tx,
                                  "UPDATE loyalty_members SET joined_at = CASE WHEN ?1 = 'in' AND status <> 'in' "
                                  "THEN ?2 ELSE joined_at END, status = ?1, changed_at = ?2 WHERE customer_id = ?3"));
    TV_CHECK(up.bind(1, *status).bind(2, now).bind(3, customer_id).exec());
    // Repeating the stored status writes no audit row, while a first "out" for a customer without
    // a row does.
    if (stored != status) {
      const std::string detail = ipc::json{{"by", std::string(by)}}.dump();
      TV_CHECK(audit_write(tx, {.action = *status == "in" ? "loyalty.join" : "loyalty.leave",
                                .entity = "customer",
                                .entity_id = customer_id,
                                .detail_json = detail}));
    }
  }
  // An empty day is a value too and clears the birthday; only an absent one skips this.
  if (day) {
    TV_TRY(Stmt up, Stmt::prepare(tx, "UPDATE loyalty_members SET birthday = ?1 WHERE customer_id = ?2"));
    TV_CHECK(up.bind(1, *day).bind(2, customer_id).exec());
  }
  if (tier_id) {
    TV_TRY(Stmt up, Stmt::prepare(tx, "UPDATE loyalty_members SET tier_id = ?1 WHERE customer_id = ?2"));
    TV_CHECK(up.bind(1, *tier_id > 0 ? *tier_id : 0).bind(2, customer_id).exec());
  }
  // Runs on each change to "in", a return after "out" included, but not when "in" is repeated.
  if (status == "in" && stored != "in" && s.enabled) {
    TV_TRY(out.welcome_points, welcome_bonus(tx, s, customer_id, now));
  }
  TV_TRY(out.member, loyalty_member_view(tx, customer_id));
  return out;
}

}  // namespace tv
