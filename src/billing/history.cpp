/*
 * Answers the bill list, the list of deleted bills and the summary figures. The list and the
 * summary share one filter: bill_filter_where turns it into a condition text with its values, and
 * bind_filter binds those values by fixed parameter numbers. The text names the aliases `b` and
 * `c`, so it has to follow kFrom or kLinesFrom. The list's totals cover all bills of the filter
 * while its rows are one page of them, and both are read under one snapshot. A period without
 * further filter parts takes its totals from per-day sums where whole days allow it.
 */
#include "billing/history.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "base/dates.h"
#include "base/ids.h"
#include "base/money.h"
#include "base/text.h"
#include "db/mod.h"
#include "db/settings.h"
#include "shop/mode_split.h"

namespace tv {

namespace {

// The left join keeps bills without a customer. The text ends in WHERE, so a condition must follow
// it.
constexpr std::string_view kFrom = " FROM bills b LEFT JOIN customers c ON c.id = b.customer_id WHERE ";
// Only lines of sale bills pass, so figures built on this are not reduced by returns.
constexpr std::string_view kLinesFrom =
    " FROM bill_items i JOIN bills b ON b.id = i.bill_id LEFT JOIN customers c ON c.id = b.customer_id "
    "WHERE b.kind = 'sale' AND ";

// The filter's parts, each added only while its guard leaves it open: a
// condition that names `c` or a column outside the bills' covering index
// makes every bill of the period read its row, and the customer's.
constexpr std::string_view kWhere = "b.is_deleted = 0 AND b.timestamp >= ?1 AND b.timestamp < ?2";
// The local number is compared only while a bill has no cloud id; once it has one, the bill is
// found by that id. The other branches search the customer, the buyer and the item names for the
// typed text.
constexpr std::string_view kQueryPart =
    " AND (b.cloud_id = ?4 OR (b.cloud_id IS NULL AND b.id = ?5) OR c.name LIKE ?6 OR c.phone LIKE ?6 "
    "OR b.buyer_name LIKE ?6 OR b.customer_gstin LIKE ?6 OR EXISTS (SELECT 1 FROM bill_items li WHERE li.bill_id = b.id AND li.item_name LIKE ?6))";
// A bill made out to a GST buyer is listed under the buyer's name.
constexpr std::string_view kListedName = "COALESCE(NULLIF(b.buyer_name, ''), c.name, '')";
constexpr std::string_view kModePart = " AND b.payment_mode = ?7";
// PARTIAL is the narrower case: something paid and something still owed. A status other than these
// two matches no bill.
constexpr std::string_view kStatusPart =
    " AND ((?8 = 'DUE' AND b.balance_paise > 0) OR (?8 = 'PARTIAL' AND b.balance_paise > 0 AND "
    "b.amount_paid_paise > 0))";
// Returns carry totals below zero, so a minimum drops them while a maximum lets them through.
constexpr std::string_view kMinPart = " AND b.total_paise >= ?9";
constexpr std::string_view kMaxPart = " AND b.total_paise <= ?10";
// Counts a discount on the whole bill as well as one given on its items.
constexpr std::string_view kDiscountPart = " AND (b.discount_paise > 0 OR b.item_discount_paise > 0)";
// Finds both sides of a return: the return bill itself, and the sale that has a return not
// deleted.
constexpr std::string_view kReturnPart =
    " AND (b.kind = 'return' OR EXISTS (SELECT 1 FROM bills r WHERE r.return_of = b.id AND r.is_deleted = 0))";

// An optional sign, then digits only; -1 for anything else or an overflow.
int64_t signed_number(std::string_view s) {
  // from_chars takes a minus but no plus, so the plus is removed here. "+12" gives 12, "-12" gives
  // -12, and "12a" or an empty text gives -1.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  const std::string_view digits = !s.empty() && s.front() == '-' ? s.substr(1) : s;
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return -1;
  int64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // Digits alone don't prove that the number fits: 9223372036854775808 is one past the largest
  // 64-bit value and ends here as -1.
  if (ec != std::errc() || p != s.data() + s.size()) return -1;
  return v;
}

std::string label_of(const std::optional<std::string>& cloud_id, int64_t id, const std::optional<std::string>& code) {
  // An empty cloud id or device code is treated like a missing one.
  auto view = [](const std::optional<std::string>& s) {
    return s && !s->empty() ? std::optional<std::string_view>(*s) : std::nullopt;
  };
  return bill_label(view(cloud_id), id, view(code));
}

// The sort word is only compared; the text that enters the query is one of these literals, and an
// unknown word lists the newest first. In the high, low, old and default orders the id settles
// ties, so bills with equal values keep their places from page to page.
std::string order_by(std::string_view sort) {
  if (sort == "high") return "b.total_paise DESC, b.id DESC";
  if (sort == "low") return "b.total_paise ASC, b.id DESC";
  if (sort == "old") return "b.timestamp ASC, b.id ASC";
  if (sort == "due") return "b.balance_paise DESC, b.timestamp DESC";
  return "b.timestamp DESC, b.id DESC";
}

// Binds only the filter's own parameters; a query that adds ?13 or higher must bind those itself.
Result<Stmt> filtered(sqlite3* conn, const std::string& sql, const BillFilterSql& w) {
  TV_TRY(Stmt st, Stmt::prepare(conn, sql));
  bind_filter(st, w);
  return st;
}

}  // namespace

// The value fields are filled whether or not their part is added, and `where` alone decides which
// of them count. With no optional part set, `where` stays equal to kWhere, which add_period_sums
// relies on to recognise a plain period.
BillFilterSql bill_filter_where(const BillFilter& f) {
  BillFilterSql w{.where = std::string(kWhere)};
  w.from_ms = f.from_ms;
  // The end is exclusive, and zero or less means no end.
  w.to_ms = f.to_ms > 0 ? f.to_ms : std::numeric_limits<int64_t>::max();
  w.query = std::string(trim_white_space(f.query));
  // A typed label is turned into the form of a cloud id: "a1-25" and " a1 - 25 " both become
  // "bill_A1_25". Only the first dash splits, and without one "25" becomes "bill_25".
  if (const auto dash = w.query.find('-'); dash != std::string::npos) {
    w.cloud_id = "bill_" + ascii_upper(trim_white_space(std::string_view(w.query).substr(0, dash))) + "_" +
                 std::string(trim_white_space(std::string_view(w.query).substr(dash + 1)));
  } else {
    w.cloud_id = "bill_" + w.query;
  }
  // The whole query has to be a number for this: "25" gives 25, while "a1-25" gives -1.
  w.local_id = signed_number(w.query);
  // Percent signs on both sides let the text match anywhere in a name or number.
  w.like = "%" + strip_like_wildcards(w.query) + "%";
  w.mode = f.mode;
  w.status = f.status;
  w.min_paise = f.min_paise;
  w.max_paise = f.max_paise;
  w.with_discount = f.with_discount;
  w.with_return = f.with_return;
  if (!w.query.empty()) w.where += kQueryPart;
  if (!w.mode.empty()) w.where += kModePart;
  if (!w.status.empty()) w.where += kStatusPart;
  // Zero or less leaves a bound open, so a limit of exactly zero can't be asked for.
  if (w.min_paise > 0) w.where += kMinPart;
  if (w.max_paise > 0) w.where += kMaxPart;
  if (w.with_discount) w.where += kDiscountPart;
  if (w.with_return) w.where += kReturnPart;
  return w;
}

void bind_filter(Stmt& st, const BillFilterSql& w) {
  // A closed part leaves its parameters out of the text; past the largest
  // the text holds, a bind is refused.
  const int last = sqlite3_bind_parameter_count(st.raw());
  auto bind = [&](int i, const auto& v) {
    if (i <= last) st.bind(i, v);
  };
  bind(1, w.from_ms);
  bind(2, w.to_ms);
  bind(3, w.query);
  bind(4, w.cloud_id);
  bind(5, w.local_id);
  bind(6, w.like);
  bind(7, w.mode);
  bind(8, w.status);
  bind(9, w.min_paise);
  bind(10, w.max_paise);
  bind(11, int64_t{w.with_discount});
  bind(12, int64_t{w.with_return});
}

namespace {

// Day n of the day totals covers the times from n * kDay up to, but not including, (n + 1) * kDay.
constexpr int64_t kDay = 86'400'000;

// The count, the total and the modes of the filter's bills, walked one by one.
Status walk_sums(sqlite3* conn, const BillFilterSql& w, BillPage& page, ModeSplit& modes) {
  // Adds to what `page` and `modes` already hold, so several stretches of time can be walked one
  // after the other into the same sums.
  TV_TRY(Stmt sums, filtered(conn,
                             "SELECT b.payment_mode, b.total_paise, b.credit_paise, " + std::string(kPointsPaid) +
                                 std::string(kFrom) + w.where,
                             w));
  for (;;) {
    TV_TRY(bool more, sums.step());
    if (!more) return {};
    const int64_t total = sums.col_int(1);
    page.total += 1;
    page.total_paise = add_sat(page.total_paise, total);
    modes.add(sums.col_text(0), total, sums.col_int(2), sums.col_int(3) == 1);
  }
}

// A period alone, with no other filter part, takes its whole days from the
// day totals and walks only the part days at either end.
Status add_period_sums(sqlite3* conn, const BillFilterSql& w, BillPage& page, ModeSplit& modes) {
  // The start is rounded up and the end down to whole days. From 129,600,000 (day 1.5) to
  // 453,600,000 (day 5.25) gives first_day 2 and end_day 5, so days 2, 3 and 4 come from the
  // totals.
  const int64_t first_day = floor_div(w.from_ms, kDay) + (w.from_ms % kDay != 0 ? 1 : 0);
  const int64_t end_day = floor_div(w.to_ms, kDay);
  // The day totals are kept by day and payment mode only, so any further filter part needs the
  // bills themselves. The same holds for a period with no whole day inside it.
  if (w.where != kWhere || first_day >= end_day) return walk_sums(conn, w, page, modes);
  TV_TRY(Stmt days, Stmt::prepare(conn, "SELECT payment_mode, sum(bills), sum(total_paise), sum(credit_paise), "
                                        "sum(credit_note_paise), sum(points_paise) FROM bill_day_totals WHERE day >= ?1 AND day < ?2 "
                                        "GROUP BY payment_mode HAVING sum(bills) > 0"));
  days.bind(1, first_day).bind(2, end_day);
  for (;;) {
    TV_TRY(bool more, days.step());
    if (!more) break;
    page.total += days.col_int(1);
    page.total_paise = add_sat(page.total_paise, days.col_int(2));
    modes.add_sums(days.col_text(0), days.col_int(1), days.col_int(2), days.col_int(3), days.col_int(4),
                   days.col_int(5));
  }
  // In the example above the head runs from 129,600,000 to 172,800,000 and the tail from
  // 432,000,000 to 453,600,000, so no bill is counted twice or left out. A period that starts or
  // ends exactly on a day boundary has an empty stretch there, which adds nothing. With an open
  // end the products still fit, since end_day was rounded down and first_day lies below it.
  BillFilterSql head = w, tail = w;
  head.to_ms = first_day * kDay;
  tail.from_ms = end_day * kDay;
  TV_CHECK(walk_sums(conn, head, page, modes));
  return walk_sums(conn, tail, page, modes);
}

}  // namespace

Result<BillPage> list_bills_page(sqlite3* conn, const BillFilter& f) {
  TV_TRY(ThisDevice device, this_device(conn));
  const auto& code = device.code;
  const BillFilterSql w = bill_filter_where(f);
  BillPage page;

  // Held to the end of the function, so the totals and the rows describe the same state even if
  // another connection writes between the two queries.
  const ReadSnapshot snapshot(conn);
  ModeSplit modes;
  TV_CHECK(add_period_sums(conn, w, page, modes));
  page.by_mode = modes.rows();

  // A version of kind 'cloud_id' does not make a bill count as edited; any other kind does.
  TV_TRY(Stmt rows, filtered(conn,
                             "SELECT b.id, b.cloud_id, b.timestamp, " + std::string(kListedName) + ", "
                             "(SELECT count(*) FROM bill_items n WHERE n.bill_id = b.id), b.total_paise, "
                             "b.payment_mode, b.kind, b.balance_paise, b.amount_paid_paise, "
                             "EXISTS (SELECT 1 FROM bill_versions v WHERE v.bill_id = b.id AND v.kind <> 'cloud_id')" +
                                 std::string(kFrom) + w.where + " ORDER BY " + order_by(f.sort) +
                                 " LIMIT ?13 OFFSET ?14",
                             w));
  // A limit of zero or less becomes 100 and one of 2,000 becomes 500; a negative offset becomes 0.
  // These two numbers lie past the twelve that bind_filter handles.
  rows.bind(13, f.limit <= 0 ? int64_t{100} : std::min<int64_t>(f.limit, 500)).bind(14, std::max<int64_t>(f.offset, 0));
  for (;;) {
    TV_TRY(bool more, rows.step());
    if (!more) break;
    const int64_t id = rows.col_int(0);
    page.rows.push_back(BillRow{.id = id,
                                .label = label_of(rows.col_text_opt(1), id, code),
                                .timestamp = rows.col_int(2),
                                .customer_name = rows.col_text(3),
                                .item_count = rows.col_int(4),
                                .total_paise = rows.col_int(5),
                                .payment_mode = rows.col_text(6),
                                .kind = rows.col_text(7),
                                .balance_paise = rows.col_int(8),
                                .paid_paise = rows.col_int(9),
                                .edited = rows.col_int(10) != 0});
  }
  return page;
}

Result<std::vector<DeletedBill>> list_deleted_bills(sqlite3* conn, int64_t from_ms, int64_t to_ms) {
  TV_TRY(ThisDevice device, this_device(conn));
  // The newest 'delete' version supplies the time, the name and the reason, and picking it by its
  // highest id keeps each bill to one row. Without such a version the row's `updated_at` stands in
  // for the time, and name and reason are blank. The period is that of the bill, not of its
  // deletion.
  TV_TRY(Stmt st, Stmt::prepare(conn,
                                "SELECT b.id, b.cloud_id, b.gst_invoice_no, b.timestamp, " + std::string(kListedName) +
                                    ", b.total_paise, COALESCE(v.at, b.updated_at), COALESCE(v.by_name, ''), "
                                "COALESCE(v.reason, '') FROM bills b LEFT JOIN customers c ON c.id = b.customer_id "
                                "LEFT JOIN bill_versions v ON v.id = (SELECT MAX(d.id) FROM bill_versions d WHERE "
                                "d.bill_id = b.id AND d.kind = 'delete') "
                                "WHERE b.is_deleted = 1 AND b.timestamp >= ?1 AND b.timestamp < ?2 "
                                "ORDER BY b.timestamp DESC, b.id DESC LIMIT 500"));
  st.bind(1, from_ms).bind(2, to_ms > 0 ? to_ms : std::numeric_limits<int64_t>::max());
  std::vector<DeletedBill> out;
  for (;;) {
    TV_TRY(bool row, st.step());
    if (!row) return out;
    const int64_t id = st.col_int(0);
    out.push_back(DeletedBill{.id = id,
                              .label = label_of(st.col_text_opt(1), id, device.code),
                              .invoice_no = st.col_text(2),
                              .timestamp = st.col_int(3),
                              .customer_name = st.col_text(4),
                              .total_paise = st.col_int(5),
                              .deleted_at = st.col_int(6),
                              .by_name = st.col_text(7),
                              .reason = st.col_text(8)});
  }
}

Result<BillSummary> bills_summary(sqlite3* conn, const BillFilter& f, int64_t prev_from, int64_t prev_to) {
  TV_TRY(ThisDevice device, this_device(conn));
  const auto& code = device.code;
  const BillFilterSql w = bill_filter_where(f);
  BillSummary s;

  // Sales and returns are summed together, and returns are negative, so the sum is the net figure.
  // A sale of 100,000 and a return of -20,000 give net 80,000, returns 20,000 and one bill. Bills
  // without a customer add nothing to the count of customers, as DISTINCT skips NULL.
  TV_TRY(Stmt fig, filtered(conn,
                            "SELECT count(CASE WHEN b.kind = 'sale' THEN 1 END), COALESCE(SUM(b.total_paise), 0), "
                            "COALESCE(SUM(b.balance_paise), 0), count(CASE WHEN b.balance_paise > 0 THEN 1 END), "
                            "COALESCE(SUM(b.discount_paise + b.item_discount_paise), 0), "
                            "COALESCE(-SUM(CASE WHEN b.kind = 'return' THEN b.total_paise END), 0), "
                            "count(DISTINCT b.customer_id)" +
                                std::string(kFrom) + w.where,
                            w));
  TV_TRY(bool row, fig.step());
  if (row) {
    s.bills = fig.col_int(0);
    s.net_paise = fig.col_int(1);
    s.due_paise = fig.col_int(2);
    s.due_bills = fig.col_int(3);
    s.discount_paise = fig.col_int(4);
    s.returns_paise = fig.col_int(5);
    s.customers = fig.col_int(6);
  }
  // With net 80,000 and 30,000 still owed, 50,000 counts as collected.
  s.collected_paise = s.net_paise - s.due_paise;
  s.avg_paise = average_paise(s.net_paise, s.bills);

  // Pieces count one by one; a line sold by weight or length counts as one item, or kilograms would add to pieces.
  TV_TRY(Stmt items, filtered(conn,
                              "SELECT COALESCE(SUM(CASE WHEN i.qty <> CAST(i.qty AS INTEGER) OR EXISTS (SELECT 1 FROM "
                              "items it WHERE it.id = i.product_id AND it.loose = 1) THEN 1 ELSE i.qty END), 0)" +
                                  std::string(kLinesFrom) + w.where,
                              w));
  TV_TRY(bool irow, items.step());
  if (irow) s.items_sold = items.col_double(0);

  // The biggest bill is a nicety of the cards: its failure leaves it empty.
  if (auto big = filtered(conn,
                          "SELECT b.id, b.cloud_id, b.total_paise" + std::string(kFrom) + "b.kind = 'sale' AND " +
                              w.where + " ORDER BY b.total_paise DESC, b.id DESC LIMIT 1",
                          w)) {
    // When no sale matches there is no row, and the three fields keep their defaults.
    if (auto more = big->step(); more && *more) {
      s.biggest_id = big->col_int(0);
      s.biggest_label = label_of(big->col_text_opt(1), s.biggest_id, code);
      s.biggest_paise = big->col_int(2);
    }
  }

  // Grouped by name and not by product id, so "Rice" and "rice" form one entry, shown as "Rice"
  // because MIN puts capitals first. ORDER BY 3 and 1 mean the amount, then the name.
  TV_TRY(Stmt top, filtered(conn,
                            "SELECT MIN(i.item_name), SUM(i.qty), SUM(i.total_paise)" + std::string(kLinesFrom) +
                                w.where + " GROUP BY lower(i.item_name) ORDER BY 3 DESC, 1 LIMIT 5",
                            w));
  for (;;) {
    TV_TRY(bool more, top.step());
    if (!more) break;
    s.top_items.push_back(ItemQtyTotal{.name = top.col_text(0), .qty = top.col_double(1), .total_paise = top.col_int(2)});
  }

  // Skipped unless both ends are given and in order; `prev_paise` then keeps its default.
  if (prev_from > 0 && prev_to > prev_from) {
    // Compares by time alone: the filter's other parts don't narrow this sum.
    TV_TRY(Stmt prev, Stmt::prepare(conn,
                                    "SELECT COALESCE(SUM(total_paise), 0) FROM bills WHERE is_deleted = 0 AND "
                                    "timestamp >= ?1 AND timestamp < ?2"));
    prev.bind(1, prev_from).bind(2, prev_to);
    TV_TRY(bool prow, prev.step());
    s.prev_paise = prow ? prev.col_int(0) : 0;
  }
  return s;
}

}  // namespace tv
