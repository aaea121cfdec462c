// The bill list and the bill summary over one filter.
#include <gtest/gtest.h>

#include "billing_fixture.h"
#include "shop/mode_split.h"

namespace tv {
namespace {

using test::json;

class BillHistory : public test::BillingDb {
 protected:
  // Without a customer the key is left out of the draft altogether rather than sent as null. The
  // id returned is the one the save command reports.
  int64_t sale(json lines, const std::string& mode = "CASH", std::optional<int64_t> customer = std::nullopt) {
    json d = draft(std::move(lines), mode);
    if (customer) d["customerId"] = *customer;
    return test::ok_body(save(d))["id"].get<int64_t>();
  }
  // Returns part of one line only, the bill's first by row id, so a bill with several lines needs
  // its returned item placed first. The result is the id of the return's own bill, not of the
  // sale.
  int64_t cash_return(int64_t bill, double qty) {
    const int64_t line = count("SELECT MIN(id) FROM bill_items WHERE bill_id = " + std::to_string(bill));
    const json r = test::ok_body(h.call(
        "save_return", {{"input", {{"billId", bill}, {"lines", {{{"itemId", line}, {"qty", qty}}}}, {"mode", "CASH"}}}}));
    return r["bill"]["id"].get<int64_t>();
  }
  // Zeros and empty strings stand for no restriction, and keys in `extra` replace these defaults.
  // The object check matters because a bare {} argument becomes a JSON null, on which update would
  // throw; here it simply leaves the defaults.
  static json filter(json extra = json::object()) {
    json f = {{"fromMs", 0}, {"toMs", 0}, {"query", ""}, {"mode", ""}, {"offset", 0}, {"limit", 0}};
    if (extra.is_object()) f.update(extra);
    return f;
  }
  json page(json extra = json::object()) { return test::ok_body(h.call("list_bills", {{"filter", filter(extra)}})); }
  std::vector<int64_t> ids(json extra) {
    std::vector<int64_t> out;
    // The page is held in a named value because looping over page(extra)["rows"] directly would
    // refer into a temporary already destroyed. Row order is kept, so comparing ids also checks
    // the sorting.
    const json p = page(extra);
    for (const auto& r : p["rows"]) out.push_back(r["id"].get<int64_t>());
    return out;
  }
  // The previous period is sent beside the filter, not inside it. Its default of 0 to 0 means
  // there is no period to compare with, and prevPaise then comes back null.
  json summary(json extra = json::object(), int64_t prev_from = 0, int64_t prev_to = 0) {
    return test::ok_body(h.call("bill_summary", {{"filter", filter(extra)}, {"prevFrom", prev_from}, {"prevTo", prev_to}}));
  }
};

TEST_F(BillHistory, ModesAddUpToTheTotalWithTheCreditNoteSplit) {
  exec("INSERT INTO credit_notes (number, bill_id, amount_paise, created_at) VALUES ('CN-9', 0, 40000, 0)");
  json d = draft(json::array({line(0, "Saree", 100000, 1, 100000)}));
  // The note inserted above is the first in its table, hence id 1. It pays 40000 of the 100000,
  // leaving 60000 in cash.
  d["creditNoteId"] = 1;
  d["creditPaise"] = 40000;
  const int64_t paid_by_note = test::ok_body(save(d))["id"].get<int64_t>();
  sale(json::array({line(0, "Shawl", 20000, 1, 20000)}), "UPI");
  cash_return(paid_by_note, 0.1);  // 10000 back in cash

  const json p = page();
  EXPECT_EQ(p["total"], 3);
  EXPECT_EQ(p["totalPaise"], 110000);
  // Cash is 60000 less the 10000 returned, and counts both the sale and the return. The note's
  // 40000 is split out of the sale with a count of 0, so no bill is counted twice: 2 + 0 + 1 makes
  // the total of 3. The array comparison also fixes the order, largest amount first.
  EXPECT_EQ(p["byMode"], json::parse(R"([{"mode":"CASH","count":2,"totalPaise":50000},
      {"mode":"CREDIT_NOTE","count":0,"totalPaise":40000},{"mode":"UPI","count":1,"totalPaise":20000}])"));
  int64_t sum = 0;
  for (const auto& m : p["byMode"]) sum += m["totalPaise"].get<int64_t>();
  EXPECT_EQ(sum, p["totalPaise"].get<int64_t>());
  EXPECT_EQ(p["rows"][0]["kind"], "return");
  EXPECT_EQ(p["rows"][0]["totalPaise"], -10000);
  EXPECT_EQ(p["rows"][2]["itemCount"], 1);
}

// A bill the credit note pays in full took no cash: it is the note's, in the
// list and in the counts, and the drawer is not told of cash.
TEST_F(BillHistory, ABillPaidWhollyByCreditNoteIsTheNotes) {
  exec("INSERT INTO credit_notes (number, bill_id, amount_paise, created_at) VALUES ('CN-7', 0, 79900, 0)");
  json d = draft(json::array({line(0, "Kurta", 79900, 1, 79900)}));
  d["creditNoteId"] = 1;
  d["creditPaise"] = 79900;
  // Cash equal to the full total is sent on purpose: the saved bill must still report 0 given,
  // because the note covers all 79900.
  d["cashGivenPaise"] = 79900;
  const json saved = test::ok_body(save(d));
  EXPECT_EQ(saved["paymentMode"], "CREDIT_NOTE");
  EXPECT_EQ(saved["cashGivenPaise"], 0);
  sale(json::array({line(0, "Shawl", 20000, 1, 20000)}), "CASH");
  const json p = page();
  EXPECT_EQ(p["rows"][1]["paymentMode"], "CREDIT_NOTE");
  EXPECT_EQ(p["byMode"], json::parse(R"([{"mode":"CREDIT_NOTE","count":1,"totalPaise":79900},
      {"mode":"CASH","count":1,"totalPaise":20000}])"));

  // Points are named as points: a part of a cash bill, and a whole bill.
  ASSERT_TRUE(h.call("save_loyalty_settings", {{"settings", {{"enabled", true}, {"maxRedeemPct", 100}}}}).ok);
  exec("INSERT INTO credit_notes (number, bill_id, amount_paise, created_at) VALUES ('PTS-2', 0, 5500, 0), "
       "('PTS-3', 0, 3000, 0)");
  // Notes 2 and 3 follow CN-7, which took id 1. The first pays 5500 of 9000 and leaves 3500 in
  // cash; the second pays all of a 3000 bill, which needs the redeem limit of 100 percent set
  // above.
  for (const auto& [note, paise] : {std::pair{2, 5500}, std::pair{3, 3000}}) {
    json part = draft(json::array({line(0, "Dupatta", 9000, 1, 9000)}));
    if (note == 3) part = draft(json::array({line(0, "Socks", 3000, 1, 3000)}));
    part["creditNoteId"] = note;
    part["creditPaise"] = paise;
    ASSERT_TRUE(save(part).ok);
  }
  const json q = page();
  EXPECT_EQ(q["rows"][0]["paymentMode"], "POINTS");
  EXPECT_EQ(q["rows"][1]["paymentMode"], "CASH");
  // Cash is 20000 + 3500 = 23500 over two bills. Points are 5500 + 3000 = 8500 but count one bill,
  // since the part-paid one is already counted under cash.
  EXPECT_EQ(q["byMode"], json::parse(R"([{"mode":"CREDIT_NOTE","count":1,"totalPaise":79900},
      {"mode":"CASH","count":2,"totalPaise":23500},{"mode":"POINTS","count":1,"totalPaise":8500}])"));
}

// Bills written as rows at chosen moments; a period's totals must be those of
// its bills walked one by one, whatever the writes since.
TEST_F(BillHistory, PeriodTotalsAgreeWithTheirBillsAcrossDayEdges) {
  constexpr int64_t D = 86'400'000;
  // A whole multiple of D, so it is the first millisecond of a day. The bills below sit on, just
  // before and just after such edges, with one before zero, one already deleted and one with a
  // negative credit.
  const int64_t day = 20'000 * D;
  exec("INSERT INTO bills (id, timestamp, kind, payment_mode, subtotal_paise, total_paise, credit_paise, is_deleted) "
       "VALUES (1, -1, 'sale', 'CASH', 100, 100, 0, 0), (2, 0, 'sale', 'UPI', 200, 200, 0, 0), "
       "(3, " + std::to_string(day - 1) + ", 'sale', 'CASH', 400, 400, 150, 0), "
       "(4, " + std::to_string(day) + ", 'sale', 'CARD', 800, 800, 0, 0), "
       "(5, " + std::to_string(day + 5 * 3'600'000) + ", 'sale', 'CASH', 1600, 1600, 0, 1), "
       "(6, " + std::to_string(day + D + 1) + ", 'return', 'CASH', -300, -300, 0, 0), "
       "(7, " + std::to_string(day + 2 * D - 1) + ", 'sale', 'UPI', 3200, 3200, 3200, 0), "
       "(8, " + std::to_string(day + 3 * D) + ", 'sale', 'CASH', 6400, 6400, -5, 0)");
  // What points paid is kept apart, also when a bill's note changes.
  exec("INSERT INTO credit_notes (id, number, bill_id, amount_paise, created_at) VALUES (1, 'PTS-4', 0, 9000, 0)");
  // Bill 3 is thereby part paid by points, 150 of 400, and bill 7 wholly, 3200 of 3200. The change
  // comes after the insert, so the kept totals must move credit already recorded to points.
  exec("UPDATE bills SET credit_note_id = 1 WHERE id IN (3, 7)");
  auto expect_agree = [&](const std::string& when) {
    const int64_t half = day + 12 * 3'600'000;
    // The periods cover an open end, negative time, whole days, ends one millisecond off an edge,
    // half days and a span with no live bill. The end is exclusive: day - 1 to day + 2 * D - 1
    // takes in bill 3 but not bill 7, which falls exactly on the end.
    for (const auto& [from, to] : {std::pair{int64_t{0}, int64_t{0}}, std::pair{-D, D}, std::pair{day, day + 2 * D},
                                   std::pair{day - 1, day + 2 * D - 1}, std::pair{half, half + 2 * D},
                                   std::pair{day + 1, day + 2}, std::pair{half - D, int64_t{0}}}) {
      SCOPED_TRACE(when + ": " + std::to_string(from) + " to " + std::to_string(to));
      auto walk = *Stmt::prepare(conn(), "SELECT payment_mode, total_paise, credit_paise, " + std::string(kPointsPaid) +
                                             " FROM bills b WHERE is_deleted = 0 AND timestamp >= ?1 AND timestamp < ?2");
      // An end of 0 means no end, so the walk binds the largest integer in its place. A start of 0
      // is still a real bound here and leaves out bill 1 at -1.
      walk.bind(1, from).bind(2, to > 0 ? to : std::numeric_limits<int64_t>::max());
      ModeSplit modes;
      int64_t n = 0, total = 0;
      while (*walk.step()) {
        ++n;
        total += walk.col_int(1);
        modes.add(walk.col_text(0), walk.col_int(1), walk.col_int(2), walk.col_int(3) == 1);
      }
      json by_mode = json::array();
      for (const ModeTotal& m : modes.rows())
        by_mode.push_back({{"mode", m.mode}, {"count", m.count}, {"totalPaise", m.total_paise}});
      const json p = page({{"fromMs", from}, {"toMs", to}});
      EXPECT_EQ(p["total"], n);
      EXPECT_EQ(p["totalPaise"], total);
      EXPECT_EQ(p["byMode"], by_mode);
    }
  };
  expect_agree("as written");
  // These edits go straight to the table, so the day totals must follow plain row writes and not
  // just the billing commands. They cover deleting, restoring with a new mode, moving to another
  // day with new amounts, a write that changes no figure, and removing rows. Bill 3 moves from the
  // last millisecond of one day to that of the day two later.
  exec("UPDATE bills SET is_deleted = 1 WHERE id = 4");
  exec("UPDATE bills SET is_deleted = 0, payment_mode = 'UPI' WHERE id = 5");
  exec("UPDATE bills SET timestamp = timestamp + 2 * 86400000, total_paise = 999, credit_paise = 7 WHERE id = 3");
  exec("UPDATE bills SET cloud_id = 'bill_X_2', payment_mode = payment_mode WHERE id = 2");
  exec("DELETE FROM bills WHERE id IN (6, 7)");
  expect_agree("after edits");
  // Each stored day and mode with bills left must equal a fresh grouping of the live bills; rows
  // emptied to 0 are skipped because grouping yields none. The day formula rounds down below zero
  // too: for -1 the inner remainder is 86399999, giving -86400000 / 86400000 = -1, where plain
  // division would give 0.
  EXPECT_EQ(count("SELECT count(*) FROM (SELECT day, payment_mode, bills, total_paise, credit_paise FROM bill_day_totals "
                  "WHERE bills > 0 EXCEPT SELECT (timestamp - (timestamp % 86400000 + 86400000) % 86400000) / 86400000, "
                  "payment_mode, count(*), sum(total_paise), sum(credit_paise) FROM bills WHERE is_deleted = 0 "
                  "GROUP BY 1, 2)"),
            0);
}

TEST_F(BillHistory, SummaryFigures) {
  const int64_t asha = customer("Asha");
  const int64_t a = sale(json::array({line(0, "Milk", 5000, 2, 10000)}), "CASH", asha);
  sale(json::array({line(0, "MILK", 5000, 2, 10000), line(0, "Bread", 10000, 1, 10000)}), "UDHAAR", asha);
  cash_return(a, 1.2);  // 6000 back

  const json s = summary();
  EXPECT_EQ(s["bills"], 2);
  // Sales of 10000 and 20000 less the 6000 returned give 24000, and the average divides that by
  // the two sales. Collected is the 10000 cash sale less the same 6000, while the 20000 on udhaar
  // stays due.
  EXPECT_EQ(s["netPaise"], 24000);
  EXPECT_EQ(s["avgPaise"], 12000);
  EXPECT_EQ(s["returnsPaise"], 6000);
  EXPECT_EQ(s["duePaise"], 20000);
  EXPECT_EQ(s["collectedPaise"], 4000);
  EXPECT_EQ(s["dueBills"], 1);
  EXPECT_EQ(s["customers"], 1);
  // Sold quantities are not reduced by the return: 2 + 2 + 1 = 5. The top item likewise keeps its
  // full 20000, and joins "Milk" and "MILK" regardless of case.
  EXPECT_EQ(s["itemsSold"], 5.0);
  EXPECT_EQ(s["biggestPaise"], 20000);
  EXPECT_EQ(s["topItems"][0], json::parse(R"({"name":"MILK","qty":4.0,"totalPaise":20000})"));
  EXPECT_TRUE(s["prevPaise"].is_null());
  // A period that holds no bills gives 0, while an empty one such as 5 to 5 gives null, as no
  // period does. The two must stay distinct.
  EXPECT_EQ(summary({}, 1, 2)["prevPaise"], 0);
  EXPECT_EQ(summary({}, 1, std::numeric_limits<int64_t>::max())["prevPaise"], 24000);
  EXPECT_TRUE(summary({}, 5, 5)["prevPaise"].is_null());

  // Only returns in the period: no sale, no average, no biggest bill.
  const json r = summary({{"withReturn", true}, {"mode", "CASH"}, {"maxPaise", -1}, {"minPaise", -100000}});
  EXPECT_EQ(r["bills"], 1);  // the sale that has a live return
  // The return was saved last, so searching for the highest bill id finds it alone. With no sale
  // to divide by, the average must be 0 while the net is still -6000.
  const json only = summary({{"query", std::to_string(count("SELECT MAX(id) FROM bills"))}});
  EXPECT_EQ(only["bills"], 0);
  EXPECT_EQ(only["avgPaise"], 0);
  EXPECT_EQ(only["netPaise"], -6000);
  EXPECT_EQ(only["biggestId"], 0);
  EXPECT_EQ(only["biggestLabel"], "");

  // Kilograms do not add to pieces: each loose line is one item.
  exec("INSERT INTO items (id, name, price_paise, loose) VALUES (70, 'Sugar', 4000, 1)");
  const int64_t loose = sale(json::array({line(0, "Rice", 6000, 0.75, 4500), line(70, "Sugar", 4000, 2, 8000),
                                          line(0, "Soap", 3000, 3, 9000)}));
  // Rice at 0.75 counts as one, Sugar counts as one because its item is marked loose although its
  // quantity is a whole 2, and Soap counts as 3, making 5 where a plain sum gives 5.75.
  EXPECT_EQ(summary({{"query", std::to_string(loose)}})["itemsSold"], 5.0);
}

TEST_F(BillHistory, Filters) {
  set(setting_key::kDeviceCode, "A1");
  const int64_t ravi = customer("Ravi Kumar");
  exec("UPDATE customers SET phone = '9876500000' WHERE id = " + std::to_string(ravi));
  const int64_t big = sale(json::array({line(0, "Rice", 60000, 1, 60000)}), "CASH", ravi);  // bill_A1_1
  json d = draft(json::array({line(0, "Soap 50%", 4000, 1, 4000)}), "UPI");
  d["discountPaise"] = 500;
  d["totalPaise"] = 3500;
  const int64_t disc = test::ok_body(save(d))["id"].get<int64_t>();
  json u = draft(json::array({line(0, "Oil", 20000, 1, 20000)}), "UDHAAR");
  u["customerId"] = ravi;
  // Paying 5000 of 20000 now makes this bill both DUE and PARTIAL. Amount filters still see the
  // full 20000.
  u["extra"]["paidNowPaise"] = 5000;
  const int64_t partial = test::ok_body(save(u))["id"].get<int64_t>();
  const int64_t udhaar = sale(json::array({line(0, "Salt", 2000, 1, 2000)}), "UDHAAR", ravi);
  const int64_t ret = cash_return(udhaar, 1);
  exec("UPDATE bills SET cloud_id = NULL WHERE id = " + std::to_string(disc));
  // Puts this bill at a fixed early time, so a bound of 2000 separates it from the others, which
  // keep the time they were saved.
  exec("UPDATE bills SET timestamp = 1000 WHERE id = " + std::to_string(big));

  using V = std::vector<int64_t>;
  struct Case {
    json filter;
    V ids;
  };
  // Expected ids are in list order, newest first unless sorted. Text search ignores case and
  // spaces around the dash in a bill number, but mode and status need exact case. Amount bounds
  // are inclusive, and a return counts as negative, so a maximum of 2000 takes in the -2000
  // return. A cash return leaves the udhaar bill DUE. withReturn lists the return as well as its
  // sale, unless another part such as the mode excludes it. A negative offset starts at the first
  // row.
  const std::vector<Case> cases = {
      {{}, {ret, udhaar, partial, disc, big}},
      {{{"query", "a1 - 1"}}, {big}},
      {{{"query", std::to_string(disc)}}, {disc}},
      {{{"query", "98765"}}, {ret, udhaar, partial, big}},
      {{{"query", "rice"}}, {big}},
      {{{"query", "%_"}}, {ret, udhaar, partial, disc, big}},
      {{{"query", "p 50%"}}, {disc}},
      {{{"mode", "UPI"}}, {disc}},
      {{{"mode", "upi"}}, {}},
      {{{"status", "DUE"}}, {udhaar, partial}},
      {{{"status", "PARTIAL"}}, {partial}},
      {{{"status", "due"}}, {}},
      {{{"minPaise", 20000}}, {partial, big}},
      {{{"minPaise", 3000}, {"maxPaise", 4000}}, {disc}},
      {{{"withDiscount", true}}, {disc}},
      {{{"withReturn", true}}, {ret, udhaar}},
      {{{"fromMs", 2000}}, {ret, udhaar, partial, disc}},
      {{{"toMs", 2000}}, {big}},
      {{{"sort", "high"}}, {big, partial, disc, udhaar, ret}},
      {{{"sort", "low"}}, {ret, udhaar, disc, partial, big}},
      {{{"sort", "old"}}, {big, disc, partial, udhaar, ret}},
      {{{"limit", 2}, {"offset", 1}}, {udhaar, partial}},
      {{{"limit", 2}, {"offset", -5}}, {ret, udhaar}},
      // Parts together, and a part alone above the ones left out.
      {{{"mode", "UDHAAR"}, {"status", "DUE"}, {"maxPaise", 5000}}, {udhaar}},
      {{{"query", "ravi"}, {"mode", "UDHAAR"}, {"withReturn", true}}, {udhaar}},
      {{{"query", "kumar"}, {"minPaise", 20000}, {"withDiscount", false}}, {partial, big}},
      {{{"maxPaise", 2000}}, {ret, udhaar}},
      {{{"withReturn", true}, {"fromMs", 2000}, {"toMs", 0}}, {ret, udhaar}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ids(c.filter), c.ids) << c.filter;
    // The count walks the same filter as the rows.
    if (!c.filter.contains("limit")) {
      // Cases with a limit are left out because their id list is cut short and cannot stand for
      // the number of matches.
      EXPECT_EQ(page(c.filter)["total"], c.ids.size()) << c.filter;
    }
  }

  // Once its only return is deleted, the sale also drops out of withReturn, so just live returns
  // qualify.
  exec("UPDATE bills SET is_deleted = 1 WHERE id = " + std::to_string(ret));
  EXPECT_EQ(ids({{"withReturn", true}}), V{});
  EXPECT_EQ(page()["rows"][0]["label"], "A1-" + std::to_string(udhaar));
  json no_limit = filter();
  no_limit.erase("limit");
  // A missing limit is refused, unlike a limit of 0. The next check shows that offset and limit
  // alone are enough, with the other parts read as unrestricted.
  EXPECT_FALSE(h.call("list_bills", {{"filter", no_limit}}).ok);
  EXPECT_EQ(test::ok_body(h.call("list_bills", {{"filter", {{"offset", 0}, {"limit", 0}}}})), page());
  EXPECT_FALSE(h.call("bill_summary", {{"filter", filter()}, {"prevFrom", 0}}).ok);
}

// A bill made out to a GST buyer is listed under the buyer, found by the
// buyer's name and GSTIN, and a bill without one keeps its customer's name.
TEST_F(BillHistory, ABillToAGstBuyerIsListedAndFoundByTheBuyer) {
  const int64_t ravi = customer("Ravi Kumar");
  json b2b = draft(json::array({line(0, "Cement", 40000, 1, 40000)}));
  b2b["extra"]["buyerName"] = "Mehta Traders";
  // Sent in lower case so that the searches below, in upper case and by a fragment, show that case
  // does not matter.
  b2b["extra"]["buyerGstin"] = "27aapfu0939f1zv";
  const int64_t walk_in = test::ok_body(save(b2b))["id"].get<int64_t>();
  // The same draft is saved again with a customer. The buyer's name then takes the place of the
  // customer's in the list, yet searching for the customer still finds the bill.
  b2b["customerId"] = ravi;
  const int64_t on_khata = test::ok_body(save(b2b))["id"].get<int64_t>();
  const int64_t plain = sale(json::array({line(0, "Sand", 1000, 1, 1000)}), "CASH", ravi);
  const int64_t nobody = sale(json::array({line(0, "Nails", 500, 1, 500)}));

  using V = std::vector<int64_t>;
  for (const auto& [query, want] : std::vector<std::pair<std::string, V>>{{"mehta", {on_khata, walk_in}},
                                                                        {"27AAPFU0939F1ZV", {on_khata, walk_in}},
                                                                        {"u0939", {on_khata, walk_in}},
                                                                        {"ravi", {plain, on_khata}}})
    EXPECT_EQ(ids({{"query", query}}), want) << query;
  std::map<int64_t, std::string> names;
  const json all = page();
  for (const auto& r : all["rows"]) names[r["id"].get<int64_t>()] = r["customerName"];
  EXPECT_EQ(names, (std::map<int64_t, std::string>{
                       {walk_in, "Mehta Traders"}, {on_khata, "Mehta Traders"}, {plain, "Ravi Kumar"}, {nobody, ""}}));
  // The deleted list must pick the buyer's name by the same rule as the live one, here for a bill
  // that has no customer to fall back on.
  exec("UPDATE bills SET is_deleted = 1 WHERE id = " + std::to_string(walk_in));
  const json deleted = test::ok_body(h.call("deleted_bills", {{"fromMs", 0}, {"toMs", 0}}));
  ASSERT_EQ(deleted.size(), 1u);
  EXPECT_EQ(deleted[0]["customerName"], "Mehta Traders");
}

}  // namespace
}  // namespace tv
