#include "reports/pnl.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>
#include <unordered_set>

#include "base/csv.h"
#include "base/dates.h"
#include "base/money.h"
#include "base/text.h"
#include "catalog/products.h"
#include "db/sqlite.h"
#include "platform/clock.h"
#include "platform/files.h"

namespace tv {

namespace {

constexpr std::string_view kNoCategory = "\u2014";

// The local day number of a time; the offset is added to the time's part of
// its UTC day, so no time at the ends of the range overflows.
int64_t local_day(int64_t t, int64_t offset_ms) {
  int64_t in_day = t % kDayMs;
  if (in_day < 0) in_day += kDayMs;
  return floor_div(t, kDayMs) + floor_div(in_day + offset_ms, kDayMs);
}

std::string two_digits(int v) {
  char buf[4];
  std::snprintf(buf, sizeof buf, "%02d", v);
  return buf;
}

// A line's amount without its own GST, the weight it takes of its bill's
// sales: its taxable amount where it carries GST detail, else its amount
// (`amount`, of the sign a sale's line has).
double without_own_gst(const PnlLine& l, int64_t amount) {
  if (l.taxable_paise == 0 && l.tax_paise == 0) return static_cast<double>(amount);
  return static_cast<double>(std::max<int64_t>(0, l.total_paise < 0 ? -l.taxable_paise : l.taxable_paise));
}

std::string line_label(const PnlLine& l) { return l.variant.empty() ? l.item_name : l.item_name + " " + l.variant; }

struct SaleBill {
  int64_t id = 0;
  int64_t timestamp = 0;
  int64_t total_paise = 0;
  int64_t discount_paise = 0;
  std::string mode;
  int64_t balance_paise = 0;
  int64_t tax_paise = 0;
  int64_t returned_paise = 0;
  int64_t returned_tax_paise = 0;
  int64_t net() const { return std::max<int64_t>(0, sub_sat(total_paise, returned_paise)); }
  // The GST of what the customer kept: the government's money, not sales.
  int64_t gst() const { return std::clamp<int64_t>(sub_sat(tax_paise, returned_tax_paise), 0, net()); }
  int64_t net_without_gst() const { return net() - gst(); }
};

// What return bills took back of one sold line, by the line's id.
struct LineBack {
  int64_t paise = 0;
  double qty = 0;
};

struct ItemCost {
  int64_t purchase_paise = 0;
  std::string category;
};

struct ItemFactsLite {
  int64_t price_paise = 0;
  bool weighed = false;
};

// The lookups of one call, from every item row, deleted ones first so a
// live item wins a name it shares with a deleted one.
struct ItemLookups {
  std::unordered_map<int64_t, ItemCost> by_id;
  std::unordered_map<std::string, ItemCost> by_name;
  std::unordered_map<int64_t, ItemFactsLite> facts;
};

// The sale bills of the period.
constexpr std::string_view kSaleBills =
    "SELECT b.id, b.timestamp, b.total_paise, b.discount_paise, b.payment_mode, b.balance_paise, b.tax_paise "
    "FROM bills b WHERE b.kind = 'sale' AND b.is_deleted = 0 AND b.timestamp >= ?1 AND b.timestamp < ?2";
// The ids of the period's bills of every kind, off the time index alone.
constexpr std::string_view kBillIds = "SELECT min(id), max(id), count(*) FROM bills WHERE timestamp >= ?1 AND timestamp < ?2";
// The same bills, walking the table from the least of those ids to the
// greatest: no look-up per bill.
constexpr std::string_view kSaleBillsById =
    "SELECT b.id, b.timestamp, b.total_paise, b.discount_paise, b.payment_mode, b.balance_paise, b.tax_paise "
    "FROM bills b NOT INDEXED WHERE b.id BETWEEN ?3 AND ?4 AND b.kind = 'sale' AND b.is_deleted = 0 "
    "AND b.timestamp >= ?1 AND b.timestamp < ?2";
// The amount taken back from each bill of ids ?1 to ?2 by the return bills
// of the period ?3 to ?4: one walk of the returns, where a look-up per sale
// bill costs more than reading the bills themselves.
constexpr std::string_view kReturned =
    "SELECT return_of, -SUM(total_paise), -SUM(tax_paise) FROM bills WHERE return_of BETWEEN ?1 AND ?2 "
    "AND is_deleted = 0 AND timestamp >= ?3 AND timestamp < ?4 GROUP BY return_of";
// What the return bills of the period ?3 to ?4 of the sale bills of ids ?1
// to ?2 took back of each sold line they name.
constexpr std::string_view kReturnedLines =
    "SELECT bi.returned_item_id, -SUM(bi.total_paise), -SUM(bi.qty) FROM bills b "
    "JOIN bill_items bi ON bi.bill_id = b.id WHERE b.return_of BETWEEN ?1 AND ?2 AND b.is_deleted = 0 "
    "AND b.timestamp >= ?3 AND b.timestamp < ?4 AND bi.returned_item_id > 0 GROUP BY bi.returned_item_id";
// The return bills of the period; those of the period's sale bills are
// taken off those bills, the others count on their own.
constexpr std::string_view kPeriodReturns =
    "SELECT id, timestamp, total_paise, tax_paise, payment_mode, COALESCE(return_of, 0) FROM bills "
    "WHERE kind = 'return' AND is_deleted = 0 AND timestamp >= ?1 AND timestamp < ?2";
constexpr std::string_view kBillLines =
    "SELECT bill_id, product_id, item_name, variant, price_paise, qty, discount, discount_type, total_paise, "
    "rate_paise, id, taxable_paise, tax_paise FROM bill_items WHERE bill_id = ?1 ORDER BY id";

constexpr std::string_view kSaleLines =
    "SELECT bi.bill_id, bi.product_id, bi.item_name, bi.variant, bi.price_paise, bi.qty, bi.discount, "
    "bi.discount_type, bi.total_paise, bi.rate_paise, bi.id, bi.taxable_paise, bi.tax_paise "
    "FROM bill_items bi JOIN bills b ON b.id = bi.bill_id WHERE b.kind = 'sale' AND b.is_deleted = 0 AND b.timestamp >= ?1 AND b.timestamp < ?2 "
    "ORDER BY bi.bill_id, bi.id";
// The same lines in the same order, walking the bills by id between the
// period's first and last: no sort, when the period's bills hold most of
// the ids between.
constexpr std::string_view kSaleLinesById =
    "SELECT bi.bill_id, bi.product_id, bi.item_name, bi.variant, bi.price_paise, bi.qty, bi.discount, "
    "bi.discount_type, bi.total_paise, bi.rate_paise, bi.id, bi.taxable_paise, bi.tax_paise "
    "FROM bills b CROSS JOIN bill_items bi ON bi.bill_id = b.id WHERE b.id BETWEEN ?3 AND ?4 AND b.kind = 'sale' AND b.is_deleted = 0 AND b.timestamp >= ?1 "
    "AND b.timestamp < ?2 ORDER BY b.id, bi.id";
// The line ids of bills ?1 to ?2 in bill-and-id order, off the bill index.
constexpr std::string_view kLineIds = "SELECT id FROM bill_items WHERE bill_id BETWEEN ?1 AND ?2 ORDER BY bill_id, id";
// Every line of line ids ?1 to ?2, in id order: a walk of the table alone.
constexpr std::string_view kLinesInRun =
    "SELECT bill_id, product_id, item_name, variant, price_paise, qty, discount, discount_type, total_paise, "
    "rate_paise, id, taxable_paise, tax_paise FROM bill_items WHERE id BETWEEN ?1 AND ?2 ORDER BY id";

// `n` rows of ids `first` to `last` fill most of the ids between, so one
// walk of them beats a look-up for each.
bool dense_ids(int64_t first, int64_t last, uint64_t n) {
  return n > 0 && static_cast<uint64_t>(last - first) < 2 * n + 1000;
}

struct IdRun {
  int64_t first = 0, last = 0;
};

// The least and the greatest id of `bills`, which are not empty.
IdRun id_span(const std::vector<SaleBill>& bills) {
  const auto [least, greatest] = std::minmax_element(bills.begin(), bills.end(),
                                                     [](const SaleBill& a, const SaleBill& b) { return a.id < b.id; });
  return {least->id, greatest->id};
}

// The returns of the bills, by bill and by the sold lines they name.
struct ReadBills {
  std::vector<SaleBill> bills;
  std::unordered_map<int64_t, LineBack> back_by_line;
};

Result<ReadBills> read_bills(sqlite3* conn, int64_t from_ms, int64_t to_ms) {
  TV_TRY(Stmt ids, Stmt::prepare(conn, kBillIds));
  TV_TRY(bool any, ids.bind(1, from_ms).bind(2, to_ms).step());
  const int64_t first = any ? ids.col_int(0) : 0, last = any ? ids.col_int(1) : 0;
  const bool by_id = any && dense_ids(first, last, static_cast<uint64_t>(ids.col_int(2)));
  TV_TRY(Stmt st, Stmt::prepare(conn, by_id ? kSaleBillsById : kSaleBills));
  st.bind(1, from_ms).bind(2, to_ms);
  if (by_id) st.bind(3, first).bind(4, last);
  ReadBills read;
  std::vector<SaleBill>& out = read.bills;
  for (;;) {
    TV_TRY(bool row, st.step());
    if (!row) break;
    std::string mode = st.col_text(4);
    out.push_back(SaleBill{.id = st.col_int(0), .timestamp = st.col_int(1), .total_paise = st.col_int(2),
                           .discount_paise = st.col_int(3), .mode = mode.empty() ? "CASH" : std::move(mode),
                           .balance_paise = st.col_int(5), .tax_paise = st.col_int(6)});
  }
  if (out.empty()) return read;
  const IdRun span = id_span(out);
  TV_TRY(Stmt back, Stmt::prepare(conn, kReturned));
  back.bind(1, span.first).bind(2, span.last).bind(3, from_ms).bind(4, to_ms);
  std::unordered_map<int64_t, std::pair<int64_t, int64_t>> returned;
  for (;;) {
    TV_TRY(bool row, back.step());
    if (!row) break;
    returned.emplace(back.col_int(0), std::pair{back.col_int(1), back.col_int(2)});
  }
  if (returned.empty()) return read;
  for (SaleBill& b : out)
    if (const auto r = returned.find(b.id); r != returned.end()) {
      b.returned_paise = r->second.first;
      b.returned_tax_paise = r->second.second;
    }
  TV_TRY(Stmt lines, Stmt::prepare(conn, kReturnedLines));
  lines.bind(1, span.first).bind(2, span.last).bind(3, from_ms).bind(4, to_ms);
  for (;;) {
    TV_TRY(bool row, lines.step());
    if (!row) break;
    read.back_by_line.emplace(lines.col_int(0), LineBack{.paise = lines.col_int(1), .qty = lines.col_double(2)});
  }
  return read;
}

// The line ids of bills `first` to `last` when they are exactly the ids
// from their least to their greatest and rise with the bill: then the table
// walked over that run gives the lines in bill-and-id order, each bill's
// together, and no other line. Bills saved one after another are so.
Result<std::optional<IdRun>> line_id_run(sqlite3* conn, int64_t first, int64_t last) {
  TV_TRY(Stmt st, Stmt::prepare(conn, kLineIds));
  st.bind(1, first).bind(2, last);
  IdRun run;
  int64_t n = 0;
  for (;; ++n) {
    TV_TRY(bool row, st.step());
    if (!row) break;
    const int64_t id = st.col_int(0);
    if (n == 0) run.first = id;
    else if (id <= run.last) return std::optional<IdRun>();
    run.last = id;
  }
  if (n == 0 || run.last - run.first + 1 != n) return std::optional<IdRun>();
  return std::optional<IdRun>(run);
}

// A line of the line queries, whose columns all come in one order.
PnlLine line_of(const Stmt& st) {
  return PnlLine{.bill_id = st.col_int(0), .product_id = st.col_int(1), .item_name = st.col_text(2),
                 .variant = st.col_text(3), .price_paise = st.col_int(4), .qty = st.col_double(5),
                 .discount = st.col_double(6), .discount_type = st.col_text(7), .total_paise = st.col_int(8),
                 .rate_paise = st.col_int(9), .id = st.col_int(10), .taxable_paise = st.col_int(11),
                 .tax_paise = st.col_int(12)};
}

// A return bill of the period that is taken off no sale bill of it.
struct OwnReturn {
  int64_t id = 0;
  int64_t timestamp = 0;
  int64_t refund_paise = 0;  // what went back, GST and all
  int64_t gst_paise = 0;     // the GST in it
  std::string mode;
  std::vector<PnlLine> lines;
};

// The period's return bills whose sale bill is none of `sales`, with their
// lines.
Result<std::vector<OwnReturn>> own_returns(sqlite3* conn, int64_t from_ms, int64_t to_ms,
                                           const std::unordered_set<int64_t>& sales) {
  TV_TRY(Stmt st, Stmt::prepare(conn, kPeriodReturns));
  st.bind(1, from_ms).bind(2, to_ms);
  std::vector<OwnReturn> out;
  for (;;) {
    TV_TRY(bool row, st.step());
    if (!row) break;
    if (sales.count(st.col_int(5))) continue;
    const int64_t refund = std::max<int64_t>(0, -st.col_int(2));
    std::string mode = st.col_text(4);
    out.push_back(OwnReturn{.id = st.col_int(0), .timestamp = st.col_int(1), .refund_paise = refund,
                            .gst_paise = std::clamp<int64_t>(-st.col_int(3), 0, refund),
                            .mode = mode.empty() ? "CASH" : std::move(mode)});
  }
  if (out.empty()) return out;
  TV_TRY(Stmt lines, Stmt::prepare(conn, kBillLines));
  for (OwnReturn& r : out) {
    TV_CHECK(lines.reset());
    lines.bind(1, r.id);
    for (;;) {
      TV_TRY(bool row, lines.step());
      if (!row) break;
      r.lines.push_back(line_of(lines));
    }
  }
  return out;
}

// Calls `each` with the lines of one bill at a time, bills in id order; the
// lines are never all held at once. Bills outside `bills` may come too.
template <typename F>
Status each_bill_lines(sqlite3* conn, int64_t from_ms, int64_t to_ms, const std::vector<SaleBill>& bills, F&& each) {
  const IdRun span = bills.empty() ? IdRun{} : id_span(bills);
  const bool by_id = dense_ids(span.first, span.last, bills.size());
  std::optional<IdRun> run;
  if (by_id) {
    TV_TRY(run, line_id_run(conn, span.first, span.last));
  }
  TV_TRY(Stmt st, Stmt::prepare(conn, run ? kLinesInRun : by_id ? kSaleLinesById : kSaleLines));
  if (run) {
    st.bind(1, run->first).bind(2, run->last);
  } else {
    st.bind(1, from_ms).bind(2, to_ms);
    if (by_id) st.bind(3, span.first).bind(4, span.last);
  }
  std::vector<PnlLine> lines;
  for (;;) {
    TV_TRY(bool row, st.step());
    const int64_t bill = row ? st.col_int(0) : 0;
    if (!lines.empty() && (!row || bill != lines.front().bill_id)) {
      each(lines);
      lines.clear();
    }
    if (!row) return {};
    lines.push_back(line_of(st));
  }
}

Result<ItemLookups> read_items(sqlite3* conn) {
  TV_TRY(Stmt st, Stmt::prepare(conn,
                                "SELECT id, name, variant, purchase_price_paise, category, price_paise, loose, unit "
                                "FROM items ORDER BY is_deleted DESC, id"));
  ItemLookups out;
  for (;;) {
    TV_TRY(bool row, st.step());
    if (!row) break;
    const int64_t id = st.col_int(0);
    const std::string name = st.col_text(1), variant = st.col_text(2);
    const ItemCost cost{.purchase_paise = st.col_int(3), .category = st.col_text(4)};
    out.by_id[id] = cost;
    const std::string lower = to_lower(name);
    out.by_name[lower] = cost;
    if (!variant.empty()) out.by_name[lower + " " + to_lower(variant)] = cost;
    const bool weighed = st.col_int(6) == 1 || unit_is_fractional(st.col_text(7));
    out.facts[id] = ItemFactsLite{.price_paise = st.col_int(5), .weighed = weighed};
  }
  return out;
}

const ItemCost* find_cost(const ItemLookups& items, const PnlLine& l, const std::string& label) {
  if (l.product_id > 0) {
    if (auto it = items.by_id.find(l.product_id); it != items.by_id.end()) return &it->second;
  }
  if (auto it = items.by_name.find(to_lower(label)); it != items.by_name.end()) return &it->second;
  if (auto it = items.by_name.find(to_lower(l.item_name)); it != items.by_name.end()) return &it->second;
  return nullptr;
}

// A weighed item billed by amount (a whole quantity at a rate other than the
// line's price) is costed for the weight that amount buys.
double cost_qty(const ItemLookups& items, const PnlLine& l) {
  if (l.product_id <= 0) return l.qty;
  auto it = items.facts.find(l.product_id);
  if (it == items.facts.end() || !it->second.weighed) return l.qty;
  if (!(std::abs(l.qty - std::round(l.qty)) < 0.0005)) return l.qty;
  const int64_t rate = l.rate_paise > 0 ? l.rate_paise : it->second.price_paise;
  if (rate <= 0 || rate == l.price_paise) return l.qty;
  return static_cast<double>(l.price_paise) * l.qty / static_cast<double>(rate);
}

PnlGroupSums& group(PnlGroupMap& m, const std::string& key, std::string_view label) {
  auto [it, added] = m.try_emplace(key);
  if (added) it->second.label = std::string(label);
  return it->second;
}

}  // namespace

std::string_view pnl_returned_sql() { return kReturned; }
std::string_view pnl_sale_bills_by_id_sql() { return kSaleBillsById; }

int64_t pnl_line_amount(const PnlLine& line) {
  if (line.total_paise > 0) return line.total_paise;
  const double gross = static_cast<double>(line.price_paise) * line.qty;
  const double off = line.discount_type == "PERCENTAGE" ? gross * std::clamp(line.discount, 0.0, 100.0) / 100
                                                        : line.qty * line.discount;
  return round_paise(std::max(gross - off, 0.0));
}

std::string pnl_date_unit(int64_t from_ms, int64_t to_ms) {
  const __int128 span = static_cast<__int128>(to_ms) - from_ms;
  if (span <= 2'678'400'000) return "day";
  if (span <= 10'368'000'000) return "week";
  return "month";
}

std::pair<std::string, std::string> pnl_date_bucket(int64_t offset_ms, std::string_view unit, int64_t timestamp) {
  int64_t day = local_day(timestamp, offset_ms);
  const bool week = unit == "week";
  // 1970-01-01 was a Thursday: day + 3 counts from a Monday.
  if (week) day -= day + 3 - floor_div(day + 3, 7) * 7;
  const CivilTime d = civil_day(day);
  char year[24];
  std::snprintf(year, sizeof year, "%04lld", static_cast<long long>(d.year));
  const std::string mm = two_digits(d.month), dd = two_digits(d.day), y = std::to_string(d.year);
  if (unit == "month") return {std::string(year) + "-" + mm, mm + "-" + y};
  if (week) return {std::string(year) + "-" + mm + "-" + dd, "Week of " + dd + "-" + mm};
  return {std::string(year) + "-" + mm + "-" + dd, dd + "-" + mm + "-" + y};
}

std::vector<PnlGroup> pnl_group_rows(const PnlGroupMap& groups) {
  std::vector<PnlGroup> rows;
  rows.reserve(groups.size());
  for (const auto& [key, g] : groups) {
    PnlGroup r{.key = key,
               .label = g.label,
               .count = std::round(g.count * 1000) / 1000,
               .sales_paise = round_paise(g.sales),
               .cost_paise = round_paise(g.cost),
               .uncosted_paise = round_paise(g.uncosted)};
    if (g.costed) {
      const int64_t costed_sales = sub_sat(r.sales_paise, r.uncosted_paise);
      r.profit_paise = sub_sat(costed_sales, r.cost_paise);
      if (costed_sales > 0)
        r.margin_pct = static_cast<double>(*r.profit_paise) * 100 / static_cast<double>(costed_sales);
    }
    rows.push_back(std::move(r));
  }
  std::sort(rows.begin(), rows.end(), [](const PnlGroup& a, const PnlGroup& b) {
    return a.sales_paise != b.sales_paise ? a.sales_paise > b.sales_paise : a.key < b.key;
  });
  return rows;
}

std::vector<PnlGroup> pnl_loss_items(const std::vector<PnlGroup>& by_item) {
  std::vector<PnlGroup> out;
  for (const auto& r : by_item)
    // A row of more goods back than sold is no sale below cost.
    if (r.profit_paise && *r.profit_paise < 0 && r.sales_paise >= 0) out.push_back(r);
  std::stable_sort(out.begin(), out.end(),
                   [](const PnlGroup& a, const PnlGroup& b) { return *a.profit_paise < *b.profit_paise; });
  if (out.size() > 8) out.resize(8);
  return out;
}

std::vector<PnlGroup> pnl_missing_cost(const std::vector<PnlGroup>& by_item) {
  std::vector<PnlGroup> out;
  for (const auto& r : by_item)
    if (r.uncosted_paise > 0) out.push_back(r);
  std::stable_sort(out.begin(), out.end(),
                   [](const PnlGroup& a, const PnlGroup& b) { return a.uncosted_paise > b.uncosted_paise; });
  return out;
}

Result<ProfitAndLoss> profit_and_loss_data(sqlite3* conn, int64_t from_ms, int64_t to_ms, int64_t offset_s,
                                           int64_t* lines_without_cost) {
  if (to_ms < 1) to_ms = platform::now_ms();
  ProfitAndLoss p;
  p.date_unit = pnl_date_unit(from_ms, to_ms);
  const ReadSnapshot snapshot(conn);  // the line-id run holds only while nothing writes
  TV_TRY(ReadBills read, read_bills(conn, from_ms, to_ms));
  const std::vector<SaleBill>& bills = read.bills;
  TV_TRY(ItemLookups items, read_items(conn));

  PnlGroupMap by_item, by_category, by_mode, by_date;
  struct BillGroups {
    const SaleBill* bill;
    PnlGroupSums* mode;
    PnlGroupSums* date;
    bool shared_by_lines = false;  // its net went to its lines
  };
  std::unordered_map<int64_t, BillGroups> of_bill;
  of_bill.reserve(bills.size());
  const int64_t offset_ms = offset_s * 1000;
  double uncosted = 0, cost = 0;
  int64_t gross = 0, line_total = 0, billed = 0, no_cost_lines = 0;
  // Bills come mostly a day at a time: the bucket is worked out once a day.
  int64_t last_day = std::numeric_limits<int64_t>::min();
  PnlGroupSums* date = nullptr;
  auto date_of = [&](int64_t timestamp) {
    if (const int64_t day = local_day(timestamp, offset_ms); day != last_day) {
      const auto [key, label] = pnl_date_bucket(offset_ms, p.date_unit, timestamp);
      date = &group(by_date, key, label);
      last_day = day;
    }
    return date;
  };
  for (const auto& b : bills) {
    billed = add_sat(billed, b.net());
    p.net_paise = add_sat(p.net_paise, b.net_without_gst());
    p.gst_paise = add_sat(p.gst_paise, b.gst());
    p.bill_discount_paise = add_sat(p.bill_discount_paise, b.discount_paise);
    p.returns_paise = add_sat(p.returns_paise, b.returned_paise);
    p.bills += 1;
    if (b.mode == "UDHAAR" && b.balance_paise > 0) p.due_paise = add_sat(p.due_paise, b.balance_paise);
    PnlGroupSums& mode = group(by_mode, b.mode, b.mode);
    PnlGroupSums* day = date_of(b.timestamp);
    mode.count += 1;
    day->count += 1;
    of_bill[b.id] = BillGroups{&b, &mode, day};
  }

  // An item found by its id always has the same cost, category and groups.
  struct ItemGroups {
    const ItemCost* cost;
    PnlGroupSums* item;
    PnlGroupSums* cat;
  };
  std::unordered_map<int64_t, ItemGroups> by_product;
  auto groups_of = [&](const PnlLine& l) {
    if (auto it = l.product_id > 0 ? by_product.find(l.product_id) : by_product.end(); it != by_product.end())
      return it->second;
    const std::string label = line_label(l);
    const ItemCost* found = find_cost(items, l, label);
    const std::string category = found && !found->category.empty() ? found->category : std::string(kNoCategory);
    const std::string item_key = l.product_id > 0 ? "#" + std::to_string(l.product_id) : to_lower(label);
    const ItemGroups ig{found, &group(by_item, item_key, label), &group(by_category, category, category)};
    // Kept only when found by id: a match by name may differ line to line.
    if (l.product_id > 0 && items.by_id.count(l.product_id)) by_product.emplace(l.product_id, ig);
    return ig;
  };
  // One line's quantity, share of sales and units at cost into its four
  // groups and the totals; a line that came back brings all three below 0.
  auto add_line = [&](const PnlLine& l, const BillGroups& bill, double qty, double share, double cost_units,
                      bool came_back) {
    const ItemGroups ig = groups_of(l);
    const int64_t buying = ig.cost ? ig.cost->purchase_paise : 0;
    if (came_back) p.items_sold -= -qty == std::trunc(-qty) ? -qty : 1;
    else p.items_sold += qty == std::trunc(qty) ? qty : 1;
    ig.item->count += qty;
    ig.cat->count += qty;
    PnlGroupSums* all[] = {ig.item, ig.cat, bill.mode, bill.date};
    for (PnlGroupSums* g : all) g->sales += share;
    if (buying > 0) {
      const double line_cost = cost_units * static_cast<double>(buying);
      for (PnlGroupSums* g : all) {
        g->cost += line_cost;
        g->costed = true;
      }
      cost += line_cost;
    } else {
      for (PnlGroupSums* g : all) g->uncosted += share;
      uncosted += share;
      if (!came_back) no_cost_lines += 1;
    }
  };
  // One bill's lines: what each kept after the returns that name it.
  struct Kept {
    double paise = 0;
    double qty_share = 1;  // of the line's quantity
    double weight = 0;     // of the bill's sales without GST
  };
  std::vector<Kept> kept;
  TV_CHECK(each_bill_lines(conn, from_ms, to_ms, bills, [&](const std::vector<PnlLine>& lines) {
    auto bill = of_bill.find(lines.front().bill_id);
    if (bill == of_bill.end()) return;
    int64_t sum = 0;
    for (const auto& l : lines) sum = add_sat(sum, pnl_line_amount(l));
    if (sum <= 0) return;
    bill->second.shared_by_lines = true;
    const SaleBill& b = *bill->second.bill;
    // Each line's part of the bill's total, less what returns naming it took
    // back; the rest of the returned amount is spread over what is kept.
    const double to_total = static_cast<double>(std::max<int64_t>(b.total_paise, 0)) / static_cast<double>(sum);
    double kept_sum = 0, named = 0;
    kept.assign(lines.size(), Kept{});
    for (size_t i = 0; i < lines.size(); ++i) {
      const PnlLine& l = lines[i];
      const double part = static_cast<double>(pnl_line_amount(l)) * to_total;
      kept[i].paise = part;
      if (auto back = read.back_by_line.find(l.id); back != read.back_by_line.end()) {
        const double off = std::clamp(static_cast<double>(back->second.paise), 0.0, part);
        kept[i].paise = part - off;
        named += off;
        if (l.qty > 0) kept[i].qty_share = std::clamp(1 - back->second.qty / l.qty, 0.0, 1.0);
      }
      kept_sum += kept[i].paise;
    }
    const double unnamed = std::max(0.0, static_cast<double>(b.returned_paise) - named);
    // Goods given away (a bill of 0) still left the stock: all of them are costed.
    const double unnamed_kept = kept_sum > 0 ? std::clamp((kept_sum - unnamed) / kept_sum, 0.0, 1.0) : 1.0;
    // The bill's sales without GST go to the lines by what each kept of its
    // amount without its own GST: a line at 5 % and one at 18 % each lose
    // their own rate, as on the bill's invoice.
    double weight_sum = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
      const double part = static_cast<double>(pnl_line_amount(lines[i])) * to_total;
      kept[i].weight = part > 0 ? without_own_gst(lines[i], pnl_line_amount(lines[i])) * kept[i].paise / part : 0;
      weight_sum += kept[i].weight;
    }
    const auto net = static_cast<double>(b.net_without_gst());
    for (size_t i = 0; i < lines.size(); ++i) {
      const PnlLine& l = lines[i];
      const int64_t amount = pnl_line_amount(l);
      const double share = weight_sum > 0 ? kept[i].weight * net / weight_sum
                                          : static_cast<double>(amount) * net / static_cast<double>(sum);
      add_line(l, bill->second, l.qty * kept[i].qty_share, share,
               unnamed_kept * kept[i].qty_share * cost_qty(items, l), false);
      gross = add_sat(gross, price_times_qty(l.price_paise, l.qty));
      line_total = add_sat(line_total, amount);
    }
  }));
  // A bill without lines that add up to more than 0 is sales without a cost.
  for (const auto& b : bills) {
    const BillGroups& g = of_bill[b.id];
    if (g.shared_by_lines) continue;
    const auto net = static_cast<double>(b.net_without_gst());
    for (PnlGroupSums* s : {g.mode, g.date}) {
      s->sales += net;
      s->uncosted += net;
    }
    uncosted += net;
  }

  // A return counts in the period it was made in, as the day's takings do:
  // one whose sale lies in another period takes its amount, its goods' cost
  // and its GST off this one, in its own mode and on its own date.
  std::unordered_set<int64_t> sale_ids;
  sale_ids.reserve(bills.size());
  for (const auto& b : bills) sale_ids.insert(b.id);
  TV_TRY(std::vector<OwnReturn> returns, own_returns(conn, from_ms, to_ms, sale_ids));
  for (const OwnReturn& r : returns) {
    const int64_t back = r.refund_paise - r.gst_paise;
    billed = sub_sat(billed, r.refund_paise);
    p.net_paise = sub_sat(p.net_paise, back);
    p.gst_paise = sub_sat(p.gst_paise, r.gst_paise);
    p.returns_paise = add_sat(p.returns_paise, r.refund_paise);
    const BillGroups g{nullptr, &group(by_mode, r.mode, r.mode), date_of(r.timestamp)};
    double sum = 0;
    for (const auto& l : r.lines) sum += without_own_gst(l, std::max<int64_t>(0, -l.total_paise));
    if (sum <= 0) {
      for (PnlGroupSums* s : {g.mode, g.date}) {
        s->sales -= static_cast<double>(back);
        s->uncosted -= static_cast<double>(back);
      }
      uncosted -= static_cast<double>(back);
      continue;
    }
    for (PnlLine l : r.lines) {
      l.qty = -std::abs(l.qty);
      const double weight = without_own_gst(l, std::max<int64_t>(0, -l.total_paise));
      add_line(l, g, l.qty, -weight * static_cast<double>(back) / sum, cost_qty(items, l), true);
    }
  }

  p.gross_paise = gross;
  p.item_discount_paise = std::max<int64_t>(0, sub_sat(p.gross_paise, line_total));
  p.uncosted_paise = round_paise(uncosted);
  p.cost_paise = round_paise(cost);
  const int64_t costed_sales = sub_sat(p.net_paise, p.uncosted_paise);
  p.profit_paise = sub_sat(costed_sales, p.cost_paise);
  if (costed_sales > 0) p.margin_pct = static_cast<double>(p.profit_paise) * 100 / static_cast<double>(costed_sales);
  p.estimated_profit_paise =
      add_sat(p.profit_paise, round_paise(static_cast<double>(p.uncosted_paise) * p.margin_pct.value_or(0) / 100));
  if (p.net_paise > 0) p.coverage_pct = static_cast<double>(costed_sales) * 100 / static_cast<double>(p.net_paise);
  // What came in and what is due are the bills' whole amounts, GST and all.
  p.collected_paise = sub_sat(billed, p.due_paise);
  p.avg_bill_paise = average_paise(billed, p.bills);
  const int64_t explained = sub_sat(
      sub_sat(sub_sat(sub_sat(p.gross_paise, p.item_discount_paise), p.bill_discount_paise), p.returns_paise),
      p.gst_paise);
  p.other_paise = sub_sat(p.net_paise, explained);
  if (lines_without_cost) *lines_without_cost = no_cost_lines;

  p.by_item = pnl_group_rows(by_item);
  p.by_category = pnl_group_rows(by_category);
  p.by_mode = pnl_group_rows(by_mode);
  p.by_date = pnl_group_rows(by_date);
  std::sort(p.by_date.begin(), p.by_date.end(), [](const PnlGroup& a, const PnlGroup& b) { return a.key < b.key; });
  p.loss_items = pnl_loss_items(p.by_item);
  p.missing_cost = pnl_missing_cost(p.by_item);
  return p;
}

// ---- the CSV -------------------------------------------------------------

namespace {

std::string margin_text(double pct) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.1f", pct);
  return buf;
}

Status write_section(CsvWriter& csv, std::string_view title, std::string_view count_title,
                     const std::vector<PnlGroup>& rows) {
  TV_CHECK(csv.row(std::vector<std::string>{}));
  const std::string header[] = {std::string(title), std::string(count_title), "Sales", "Cost", "Profit", "Margin %",
                                "Sales without purchase price"};
  TV_CHECK(csv.row(header));
  std::string cells[7];
  for (const auto& r : rows) {
    cells[0] = csv_text_cell(r.label);
    cells[1] = plain_decimal(r.count);
    cells[2] = paise_text(r.sales_paise);
    cells[3] = r.profit_paise ? paise_text(r.cost_paise) : "";
    cells[4] = r.profit_paise ? paise_text(*r.profit_paise) : "";
    cells[5] = r.margin_pct ? margin_text(*r.margin_pct) : "";
    cells[6] = paise_text(r.uncosted_paise);
    TV_CHECK(csv.row(cells));
  }
  return {};
}

Status write_statement(CsvWriter& csv, const ProfitAndLoss& p) {
  const std::pair<const char*, int64_t> lines[] = {
      {"Gross sales", p.gross_paise},
      {"Item discounts", -p.item_discount_paise},
      {"Bill discounts", -p.bill_discount_paise},
      {"Returns", -p.returns_paise},
      {"GST on the bills", -p.gst_paise},
      {"Other adjustments", p.other_paise},
      {"Net sales", p.net_paise},
      {"Sales without purchase price", -p.uncosted_paise},
      {"Cost of goods", -p.cost_paise},
      {"Gross profit", p.profit_paise},
      {"\u2248 Net profit (estimated)", p.estimated_profit_paise},
      {"Collected", p.collected_paise},
      {"Due", p.due_paise}};
  TV_CHECK(csv.row(std::vector<std::string>{"Statement"}));
  for (const auto& [label, paise] : lines) TV_CHECK(csv.row(std::vector<std::string>{label, paise_text(paise)}));
  return {};
}

// Days go year first, the form a spreadsheet reads as a date in every
// language setting; a week is named by its Monday the same way.
std::vector<PnlGroup> sheet_dates(const ProfitAndLoss& p) {
  std::vector<PnlGroup> rows = p.by_date;
  if (p.date_unit == "month") return rows;
  for (PnlGroup& r : rows) r.label = p.date_unit == "week" ? "Week of " + r.key : r.key;
  return rows;
}

// The whole file, byte-order mark first, in memory.
Result<std::string> csv_bytes(const ProfitAndLoss& p) {
  char* data = nullptr;
  size_t size = 0;
  std::unique_ptr<std::FILE, decltype(&std::fclose)> file(open_memstream(&data, &size), &std::fclose);
  std::unique_ptr<char, decltype(&std::free)> owned(nullptr, &std::free);
  if (!file) return io_error(errno);
  std::fputs("\xEF\xBB\xBF", file.get());
  CsvWriter csv(file.get(), "\r\n");
  Status st = write_statement(csv, p);
  if (st) st = write_section(csv, "Item", "Qty", p.by_item);
  if (st) st = write_section(csv, "Category", "Qty", p.by_category);
  if (st) st = write_section(csv, "Payment", "Bills", p.by_mode);
  if (st) st = write_section(csv, "Date", "Bills", sheet_dates(p));
  if (st) st = csv.flush();
  const int closed = std::fclose(file.release());
  owned.reset(data);
  if (!st) return st.error();
  if (closed != 0) return io_error(errno);
  return std::string(data, size);
}

}  // namespace

Result<std::string> profit_csv(sqlite3* conn, const std::filesystem::path& folder, int64_t from_ms, int64_t to_ms,
                               int64_t offset_s) {
  TV_TRY(ProfitAndLoss p, profit_and_loss_data(conn, from_ms, to_ms, offset_s));
  TV_CHECK(platform::create_dirs(folder));
  const std::string name = "Tavrelon_Profit_Report_" + std::to_string(platform::now_ms()) + ".csv";
  const auto path = folder / name;
  TV_TRY(std::string bytes, csv_bytes(p));
  if (Status st = platform::write_file_atomic(path, folder / (name + ".tmp"), bytes); !st)
    return csv_write_error(st.error().detail);
  return platform::path_text(path);
}

}  // namespace tv
