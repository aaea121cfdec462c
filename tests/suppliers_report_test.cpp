// The supplier report and the two CSV sheets, on bills saved through the
// commands.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "suppliers/report.h"
#include "suppliers/sheets.h"
#include "suppliers_fixture.h"

namespace tv {
namespace {

using ipc::json;
using test::ok_body;
using test::kDayMs;

// In seconds, as supplier_report_data is given it, and equal to the offset of the fixture's TZ.
// The two must agree, or direct calls and commands would cut days and months differently.
constexpr int64_t kIstSeconds = 19'800;

class SupplierReports : public test::SupplierTest {
 protected:
  void SetUp() override {
    SupplierTest::SetUp();
    // Set after the base SetUp, so that exports land in this test's own folder under t.dir.
    docs.emplace("TAVRELON_DOCUMENTS_DIR", (t.dir / "docs").string());
  }
  // Calls the report function directly to get typed figures. ASSERT can't be used in a function
  // that returns a value, so a failure is recorded and an empty report returned.
  SupplierReport report(int64_t from, int64_t to) {
    auto r = supplier_report_data(conn(), from, to, now, kIstSeconds);
    EXPECT_TRUE(r) << (r ? "" : r.error().message());
    return r ? *r : SupplierReport{};
  }
  // Pays on account, without naming a bill. A failing ASSERT leaves only this helper, and the test
  // goes on after it.
  void pay(int64_t supplier_id, int64_t amount, const std::string& mode) {
    ASSERT_TRUE(call("pay_supplier", {{"supplierId", supplier_id}, {"amountPaise", amount}, {"mode", mode},
                                      {"reference", ""}, {"note", ""}})
                    .ok);
  }
  // Binary mode keeps the CRLF line ends and the byte order mark as they were written.
  static std::string read(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  std::optional<test::ScopedEnv> docs;
  // Made with the fixture object, so the zone is already set when SetUp runs.
  test::ScopedEnv zone{"TZ", "IST-5:30"};
};

TEST_F(SupplierReports, AnEmptyShopGivesZerosAndSixMonths) {
  const json r = ok_body(call("supplier_report", {{"fromMs", 0}, {"toMs", 0}}));
  EXPECT_EQ(r["ageing"], json({0, 0, 0, 0}));
  ASSERT_EQ(r["trend"].size(), 6u);
  // The trend is the month of now and the five before it, listed even when nothing was bought.
  EXPECT_EQ(r["trend"][0]["month"], "2024-08");
  EXPECT_EQ(r["trend"][5]["month"], "2025-01");
  for (const char* list : {"topSuppliers", "topItems", "rateUp", "payModes"}) EXPECT_TRUE(r[list].empty()) << list;
  EXPECT_EQ(r["purchasesPaise"], 0);
}

// Stored rows near the 64-bit limit (an older version took such amounts)
// leave the sums at the limit the front end reads exactly, never wrapped to
// the other sign.
TEST_F(SupplierReports, SumsOfExtremeRowsStayAtTheLimit) {
  const int64_t a = supplier("Gupta"), b = supplier("Shah", 0, 100);
  exec("UPDATE suppliers SET opening_paise = 9223372036854775807 WHERE id = " + std::to_string(a));
  const json r = ok_body(call("supplier_report", {{"fromMs", 0}, {"toMs", 0}}));
  EXPECT_EQ(r["outstandingPaise"], ipc::kMaxFigure);
  EXPECT_EQ(r["ageing"][0], ipc::kMaxFigure);

  const int64_t p = purchase(form(b, json::array({line(std::nullopt, "Rice", 1, 100)})));
  purchase(form(b, json::array({line(std::nullopt, "Dal", 1, 100)}), 0, "PURCHASE", "B2"));
  exec("UPDATE purchases SET total_paise = 9223372036854775807 WHERE supplier_id = " + std::to_string(b));
  // Copies the first bill's supplier and dates into a return of the same extreme amount, so both
  // totals reach the limit in one ledger.
  exec("INSERT INTO purchases (supplier_id, type, bill_number, bill_date, total_paise, created_at, updated_at) "
       "SELECT supplier_id, 'RETURN', 'R1', bill_date, 9223372036854775807, created_at, updated_at FROM purchases "
       "WHERE id = " + std::to_string(p));
  const json led = ledger(b);
  EXPECT_EQ(led["totalPurchasedPaise"], ipc::kMaxFigure);
  EXPECT_EQ(led["totalReturnedPaise"], ipc::kMaxFigure);
  EXPECT_GE(led["balancePaise"].get<int64_t>(), 0);
  const json again = ok_body(call("supplier_report", {{"fromMs", 0}, {"toMs", 0}}));
  EXPECT_EQ(again["purchasesPaise"], ipc::kMaxFigure);
  EXPECT_EQ(again["outstandingPaise"], ipc::kMaxFigure);
  for (const auto& m : again["trend"]) EXPECT_GE(m["purchasesPaise"].get<int64_t>(), 0) << m.dump();
}

TEST_F(SupplierReports, PeriodFiguresListsAndRateRises) {
  const int64_t a = supplier("Gupta", 0, 1000), b = supplier("Shah"), c = supplier("Returns Co");
  const int64_t sugar = item("Sugar", 0);
  const int64_t from = now - 30 * kDayMs;
  // Before the period: only the rate history counts.
  purchase(form(a, json::array({line(sugar, "Sugar", 1, 9000)}), from - kDayMs));
  purchase(form(a, json::array({line(sugar, "Sugar", 2, 10000, 5), line(std::nullopt, "Jaggery", 1, 500)}),
                from + kDayMs));
  purchase(form(b, json::array({line(sugar, "Sugar loose", 3, 10002), line(std::nullopt, "JAGGERY", 1, 0)}),
                from + 2 * kDayMs));
  purchase(form(c, json::array({line(std::nullopt, "Tea", 1, 1000)}), from + 3 * kDayMs));
  purchase(form(c, json::array({line(std::nullopt, "Tea", 2, 1000)}), from + 4 * kDayMs, "RETURN"));
  const int64_t gone = purchase(form(b, json::array({line(sugar, "Sugar", 50, 99999)}), from + 5 * kDayMs));
  ASSERT_TRUE(call("delete_purchase", {{"id", gone}, {"reverseStock", true}}).ok);
  pay(a, 5000, "UPI");
  pay(b, 1000, "CASH");

  const auto r = report(from, 0);
  // Shah's 30,006 is 3 x 10,002. The deleted bill of 50 x 99,999 and the one from before the
  // period are left out, though the earlier one still counts in the outstanding sum below.
  EXPECT_EQ(r.purchases_paise, 21000 + 500 + 30006 + 1000);
  EXPECT_EQ(r.returns_paise, 2000);
  EXPECT_EQ(r.net_paise, r.purchases_paise - 2000);
  EXPECT_EQ(r.tax_paise, 1000);
  EXPECT_EQ(r.bill_count, 3);
  EXPECT_EQ(r.paid_paise, 6000);
  // Gupta: 1,000 opening + 9,000 + 21,500 - 5,000; Shah 30,006 - 1,000; Returns Co an advance of 1,000.
  EXPECT_EQ(r.outstanding_paise, 26500 + 29006);
  EXPECT_EQ(r.advance_paise, 1000);

  ASSERT_EQ(r.top_suppliers.size(), 3u);
  EXPECT_EQ(r.top_suppliers[0].name, "Shah");
  EXPECT_EQ(r.top_suppliers[2].name, "Returns Co");
  // 1,000 bought less 2,000 returned. A supplier below zero gets a share of 0, and the other two
  // divide the whole 100 % between them.
  EXPECT_EQ(r.top_suppliers[2].amount_paise, -1000);
  EXPECT_EQ(r.top_suppliers[2].extra, 0);
  EXPECT_DOUBLE_EQ(r.top_suppliers[0].extra + r.top_suppliers[1].extra, 100);

  ASSERT_EQ(r.top_items.size(), 3u);
  EXPECT_EQ(r.top_items[0].name, "Sugar");
  // 2 x 10,000 + 3 x 10,002, before tax. The line named Sugar loose has the same item id and is
  // counted in. The lowest rate is 10,000 because the 9,000 lies before the period.
  EXPECT_EQ(r.top_items[0].amount_paise, 50006);
  EXPECT_EQ(r.top_items[0].min_rate_paise, 10000);
  EXPECT_EQ(r.top_items[0].last_rate_paise, 10002);
  EXPECT_EQ(r.top_items[2].name, "Jaggery");  // JAGGERY is the same free-text item
  EXPECT_EQ(r.top_items[2].qty, 2);
  // The later line came at rate 0, which doesn't replace the last real rate.
  EXPECT_EQ(r.top_items[2].last_rate_paise, 500);

  // 9,000 to 10,000 then 10,000 to 10,002 (0.02 %): the last pair counts.
  ASSERT_EQ(r.rate_up.size(), 1u);
  EXPECT_EQ(r.rate_up[0].name, "Sugar");
  EXPECT_EQ(r.rate_up[0].prev_rate_paise, 10000);
  EXPECT_NEAR(r.rate_up[0].change_pct, 0.02, 1e-9);

  ASSERT_EQ(r.pay_modes.size(), 2u);
  EXPECT_EQ(r.pay_modes[0].name, "UPI");
  EXPECT_NEAR(r.pay_modes[0].extra, 500.0 / 6, 1e-9);
  EXPECT_EQ(r.trend.back().month, "2025-01");
  EXPECT_EQ(r.trend.back().paid_paise, 6000);

  // The dues are the same whatever the period.
  const auto later = report(now, now + 1);
  EXPECT_EQ(later.outstanding_paise, r.outstanding_paise);
  EXPECT_EQ(later.purchases_paise, 0);
}

TEST_F(SupplierReports, ARiseOfAHundredthOfAPercentIsNone) {
  const int64_t a = supplier("Gupta");
  const int64_t oil = item("Oil", 0);
  purchase(form(a, json::array({line(oil, "Oil", 1, 10000)}), now - 2 * kDayMs));
  purchase(form(a, json::array({line(oil, "Oil", 1, 10001)}), now - kDayMs));
  // 10,000 to 10,001 is 0.01 %, which is not listed; the 0.02 % in the test above is.
  EXPECT_TRUE(report(0, 0).rate_up.empty());
}

TEST_F(SupplierReports, TheSheetsAreGuardedCrlfTextWithABomAndYearFirstDates) {
  const int64_t a = supplier("-1+2 Traders", 10, -1250);
  // Text starting with = or + gets an apostrophe in front in the sheets, so a spreadsheet shows it
  // as text instead of working it out as a formula.
  exec("UPDATE suppliers SET gstin = '=x', phone = '+91 98290 12345'");
  purchase(form(a, json::array({line(std::nullopt, "Rice, \"basmati\"", 2.5, 4000, 5)}), now - kDayMs, "PURCHASE",
                "=SUM(A1)"));
  purchase(form(a, json::array({line(std::nullopt, "Rice", 1, 100)}), now - kDayMs + 1, "RETURN", "R1"));
  const json paths = ok_body(call("export_supplier_csv", {{"fromMs", 0}, {"toMs", 0}}));
  ASSERT_EQ(paths.size(), 2u);
  const std::string reg = read(paths[0]), bal = read(paths[1]);
  EXPECT_EQ(fs::path(paths[0].get<std::string>()).parent_path(), t.dir / "docs" / "Tavrelon");
  EXPECT_EQ(fs::path(paths[0].get<std::string>()).filename(), "Purchase_register_20250110_1436.csv");
  EXPECT_EQ(fs::path(paths[1].get<std::string>()).filename(), "Supplier_balances_20250110_1436.csv");
  // The mark stands in a literal of its own: directly before Date, the D would be read as one more
  // hex digit of the escape. The 13.50 paid is the advance of 12.50 plus the return of 1.00, so
  // 91.50 of 105.00 is due. Pay by is ten credit days after the 9th.
  EXPECT_EQ(reg,
            "\xEF\xBB\xBF"
            "Date,Bill no,Supplier,GSTIN,Type,Items,Items total,GST,Discount,Freight / other charges,Bill total,Paid,"
            "Due,Status,Pay by\r\n"
            "2025-01-09,'=SUM(A1),-1+2 Traders,'=x,Purchase,\"Rice, \"\"basmati\"\" x2.5 Pcs\",100.00,5.00,0.00,0.00,"
            "105.00,13.50,91.50,Partly paid,2025-01-19\r\n"
            "2025-01-09,R1,-1+2 Traders,'=x,Return,Rice x1 Pcs,1.00,0.00,0.00,0.00,1.00,,,,\r\n");
  // Paid is 0.00 here because this column counts payments alone. The balance is -12.50 + 105.00 -
  // 1.00 = 91.50.
  EXPECT_EQ(bal,
            "\xEF\xBB\xBF"
            "Supplier,Mobile number,GSTIN,Opening balance,Purchased,Returned,Paid,Balance (+ to pay / - advance),"
            "Overdue,Last purchase\r\n"
            "-1+2 Traders,'+91 98290 12345,'=x,-12.50,105.00,1.00,0.00,91.50,0.00,2025-01-09\r\n");
}

TEST_F(SupplierReports, ABillOfASupplierTheCloudDeletedStillExports) {
  const int64_t a = supplier("Gone Traders");
  purchase(form(a, json::array({line(std::nullopt, "Rice", 1, 100)})));
  exec("UPDATE suppliers SET is_deleted = 1");
  const json paths = ok_body(call("export_supplier_csv", {{"fromMs", 0}, {"toMs", 0}}));
  // The register lists bills and needs the name even of a deleted supplier. The balance sheet
  // lists suppliers, so a deleted one drops out.
  EXPECT_NE(read(paths[0]).find("Gone Traders"), std::string::npos);
  EXPECT_EQ(read(paths[1]).find("Gone Traders"), std::string::npos);
}

}  // namespace
}  // namespace tv
