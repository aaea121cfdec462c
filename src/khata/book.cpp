/*
 * Builds the khata book from SQLite in passes whose order matters. The ledger is read first, for
 * each customer's latest payment and earliest credit, because the age of a debt rests on those
 * dates. The customers are then walked once: each is dated, added to the totals, and only then
 * tested against search and filter. The month's movements are summed by a separate query, and the
 * rows kept are sorted last. A failing query returns its error in place of a partial book.
 * Reminder times are written by a separate upsert and appear in the next book built.
 */
#include "khata/book.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/dates.h"
#include "base/money.h"
#include "base/text.h"
#include "db/sqlite.h"
#include "khata/customers.h"
#include "platform/clock.h"

namespace tv {

namespace {

// Lower bounds of the next bucket, compared in milliseconds: an age of exactly 8 days is already
// "WEEKS", and exactly 31 days is both "MONTH" and overdue.
constexpr int64_t kFreshMs = 8 * kDayMs;
constexpr int64_t kOverdueMs = 31 * kDayMs;
constexpr int64_t kOldMs = 61 * kDayMs;

struct BookLine {
  KhataRow row;
  std::string lower_name;  // filled only when a search or the name sort needs it
};

// Whatever is not one of the first three names lands in slot 3, "SETTLED" included, so the caller
// asks only for balances above zero.
size_t bucket_slot(std::string_view bucket) {
  if (bucket == "FRESH") return 0;
  if (bucket == "WEEKS") return 1;
  if (bucket == "MONTH") return 2;
  return 3;
}

// "SETTLED" takes in customers with an advance (negative balance) as well as those at zero. An
// unknown or empty filter keeps every row.
bool keeps(const KhataRow& r, std::string_view filter) {
  if (filter == "DUE") return r.balance_paise >= 1;
  if (filter == "OVERDUE") return r.overdue;
  if (filter == "SETTLED") return r.balance_paise <= 0;
  if (filter == "FRESH" || filter == "WEEKS" || filter == "MONTH" || filter == "OLD") return r.bucket == filter;
  return true;
}

// Rows arrive in id order and the sorts are stable, so full ties stay in id order. An unknown sort
// name falls to the last branch, largest balance first.
void sort_lines(std::vector<BookLine>& lines, std::string_view sort) {
  auto recent = [](const BookLine& a, const BookLine& b) { return a.row.last_visit > b.row.last_visit; };
  if (sort == "name") {
    std::stable_sort(lines.begin(), lines.end(), [&](const BookLine& a, const BookLine& b) {
      if (a.lower_name != b.lower_name) return a.lower_name < b.lower_name;
      return recent(a, b);
    });
  } else if (sort == "oldest") {
    std::stable_sort(lines.begin(), lines.end(), [&](const BookLine& a, const BookLine& b) {
      // Debtors come before everyone else; without this, a settled customer with an old date would
      // head the list of oldest debts.
      const bool owes_a = a.row.balance_paise > 0, owes_b = b.row.balance_paise > 0;
      if (owes_a != owes_b) return owes_a;
      if (a.row.days != b.row.days) return a.row.days > b.row.days;
      return recent(a, b);
    });
  } else if (sort == "recent") {
    std::stable_sort(lines.begin(), lines.end(), recent);
  } else {
    std::stable_sort(lines.begin(), lines.end(), [&](const BookLine& a, const BookLine& b) {
      if (a.row.balance_paise != b.row.balance_paise) return a.row.balance_paise > b.row.balance_paise;
      return recent(a, b);
    });
  }
}

}  // namespace

std::string_view khata_bucket(int64_t balance_paise, int64_t age_ms) {
  if (balance_paise <= 0) return "SETTLED";
  if (age_ms < kFreshMs) return "FRESH";
  if (age_ms < kOverdueMs) return "WEEKS";
  if (age_ms < kOldMs) return "MONTH";
  return "OLD";
}

bool khata_overdue(int64_t balance_paise, int64_t age_ms) { return balance_paise > 0 && age_ms >= kOverdueMs; }

int64_t month_start_ms(int64_t clock_ms, int64_t offset_s) {
  const int64_t offset_ms = offset_s * 1000;
  // Days are counted in local time, and rounding down keeps times before 1970 on the right day.
  // With an offset of 19800 s, clock 0 is 05:30 on 1 January: day 0, first day 0, result
  // -19800000, which is local midnight in UTC milliseconds.
  const int64_t day = floor_div(clock_ms + offset_ms, kDayMs);
  const int64_t first = day - (civil_time(clock_ms, offset_s).day - 1);
  return first * kDayMs - offset_ms;
}

Result<KhataBook> khata_book(sqlite3* conn, const BookFilter& f) {
  const int64_t now = platform::now_ms();
  const std::string q = to_lower(trim_white_space(f.query));
  const std::string digits = digits_only(q);
  // Lowering every name is skipped unless the search or the name sort will read it.
  const bool lower_names = !q.empty() || f.sort == "name";

  // The last payment and the first credit of every customer, in one pass
  // over the ledger: a lookup per customer costs ten times as much. Ids are
  // dense, so a table indexed by id beats a hash map by far.
  struct Dates {
    int64_t last_paid = 0;                                    // 0: none
    int64_t first_credit = std::numeric_limits<int64_t>::max();  // max: none
  };
  int64_t max_id = 0;
  {
    TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT COALESCE(MAX(id), 0) FROM customers"));
    TV_TRY(bool row, st.step());
    if (row) max_id = st.col_int(0);
  }
  constexpr int64_t kDenseIds = 2'000'000;
  // Slot 0 exists even with no customers, so an empty vector means just one thing: the ids are
  // unfit for a table and the hash map is used. At the limit the table takes about 32 MB, 16 bytes
  // an id.
  std::vector<Dates> dense(max_id >= 0 && max_id <= kDenseIds ? size_t(max_id) + 1 : 0);
  std::unordered_map<int64_t, Dates> sparse;
  auto dates_of = [&](int64_t id) -> Dates* {
    if (!dense.empty()) return id >= 0 && id <= max_id ? &dense[size_t(id)] : nullptr;
    return &sparse[id];
  };
  {
    TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT customer_id, type, timestamp FROM udhaar_transactions"));
    for (;;) {
      TV_TRY(bool more, st.step());
      if (!more) break;
      // A NULL type becomes an empty view, as a string_view must not be built from a null pointer.
      // The text belongs to the statement and is valid only until the next step.
      const auto* type = reinterpret_cast<const char*>(sqlite3_column_text(st.raw(), 1));
      const int sign = entry_sign(type ? std::string_view(type) : std::string_view());
      if (sign == 0) continue;
      Dates* d = dates_of(st.col_int(0));
      if (d == nullptr) continue;  // an entry of no customer
      const int64_t at = st.col_int(2);
      // A negative sign is a payment, of which the latest counts; a positive one is a credit, of
      // which the earliest counts.
      if (sign < 0) d->last_paid = std::max(d->last_paid, at);
      else d->first_credit = std::min(d->first_credit, at);
    }
  }

  KhataBook book;
  std::vector<BookLine> lines;
  lines.reserve(dense.size());
  {
    TV_TRY(Stmt st, Stmt::prepare(conn,
                                  "SELECT c.id, c.name, COALESCE(c.phone, ''), c.udhaar_paise, c.last_visit, "
                                  "c.created_at, COALESCE(r.at, 0) FROM customers c "
                                  "LEFT JOIN customer_reminders r ON r.customer_id = c.id "
                                  "WHERE c.is_deleted = 0 ORDER BY c.id"));
    for (;;) {
      TV_TRY(bool more, st.step());
      if (!more) break;
      KhataRow r{.id = st.col_int(0),
                 .name = st.col_text(1),
                 .phone = st.col_text(2),
                 .balance_paise = st.col_int(3),
                 .last_visit = st.col_int(4),
                 .reminded_at = st.col_int(6)};
      const Dates* found = dates_of(r.id);
      const Dates d = found ? *found : Dates{};
      const int64_t first_credit = d.first_credit == std::numeric_limits<int64_t>::max() ? 0 : d.first_credit;
      int64_t since = r.last_visit;
      // The age runs from the first of these that is set: last payment, first credit, creation;
      // failing all, the last visit. A debt begun 90 days ago with a payment 10 days ago is thus
      // 10 days old, "WEEKS" and not overdue.
      for (int64_t t : {d.last_paid, first_credit, st.col_int(5)})
        if (t > 0) {
          since = t;
          break;
        }
      const int64_t age = now - since;
      // A reference time in the future shows as 0 days; the bucket gets the negative age and comes
      // out "FRESH" if money is owed.
      r.days = std::max<int64_t>(age / kDayMs, 0);
      r.bucket = std::string(khata_bucket(r.balance_paise, age));
      r.overdue = khata_overdue(r.balance_paise, age);

      // Totals are added before the search and filter below can skip the row, so they cover the
      // whole shop whatever is shown.
      if (r.balance_paise > 0) {
        book.due_paise = add_sat(book.due_paise, r.balance_paise);
        book.due_count += 1;
        int64_t& bucket = book.buckets[bucket_slot(r.bucket)];
        bucket = add_sat(bucket, r.balance_paise);
      } else if (r.balance_paise < 0) {
        // Subtracting the negative balance builds a positive total: -500 adds 500.
        book.advance_paise = sub_sat(book.advance_paise, r.balance_paise);
        book.advance_count += 1;
      }
      if (r.overdue) book.overdue_paise = add_sat(book.overdue_paise, r.balance_paise), book.overdue_count += 1;

      BookLine line{.row = std::move(r)};
      if (lower_names) line.lower_name = to_lower(line.row.name);
      // A row stays if its name contains the query or its phone contains the query's digits. Fewer
      // than three digits are not tried on phones, as they would match far too many.
      if (!q.empty() && line.lower_name.find(q) == std::string::npos &&
          !(digits.size() >= 3 && line.row.phone.find(digits) != std::string::npos))
        continue;
      if (!keeps(line.row, f.filter)) continue;
      lines.push_back(std::move(line));
    }
  }
  {
    const int64_t clock = platform::now_ms();
    const int64_t start = month_start_ms(clock, platform::standard_utc_offset_s(clock));
    // The join leaves out entries of deleted or absent customers. `GIVE` and `CREDIT` add up to
    // the money collected, `TAKE` and `DEBIT` to the money given; a sum over no rows is NULL,
    // hence the outer COALESCE.
    TV_TRY(Stmt st, Stmt::prepare(conn,
                                  "SELECT COALESCE(SUM(CASE WHEN upper(t.type) IN ('GIVE', 'CREDIT') "
                                  "THEN t.amount_paise END), 0), "
                                  "COALESCE(SUM(CASE WHEN upper(t.type) IN ('TAKE', 'DEBIT') THEN t.amount_paise END), 0) "
                                  "FROM udhaar_transactions t JOIN customers c ON c.id = t.customer_id "
                                  "WHERE c.is_deleted = 0 AND t.timestamp >= ?1"));
    TV_TRY(bool row, st.bind(1, start).step());
    if (row) book.collected_month_paise = st.col_int(0), book.given_month_paise = st.col_int(1);
  }
  sort_lines(lines, f.sort);
  book.rows.reserve(lines.size());
  for (BookLine& l : lines) book.rows.push_back(std::move(l.row));
  return book;
}

Status mark_reminded(sqlite3* conn, int64_t customer_id) {
  // Keeps one row per customer: a repeated reminder overwrites the earlier time. The conflict
  // clause needs `customer_id` to be unique in the table.
  TV_TRY(Stmt st, Stmt::prepare(conn,
                                "INSERT INTO customer_reminders (customer_id, at) VALUES (?1, ?2) "
                                "ON CONFLICT(customer_id) DO UPDATE SET at = excluded.at"));
  return st.bind(1, customer_id).bind(2, platform::now_ms()).exec();
}

}  // namespace tv
