// The bills and items-sold files of a period.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/files.h"
#include "reports_fixture.h"

namespace tv {
namespace {

using ipc::json;

// Runs the export_reports command against a test folder and compares the two CSV files byte for
// byte. File names, dates and times follow the local day, so the fixture sets the time zone and
// the documents folder first and puts them back afterwards. Tests write rows by SQL, export
// through run() or paths(), then fetch the result with read().
class ReportsExport : public test::ReportTest {
 protected:
  ReportsExport() {
    if (const char* tz = std::getenv("TZ")) old_tz_ = tz;
    ::setenv("TZ", "IST-5:30", 1);
    ::tzset();
    ::setenv("TAVRELON_DOCUMENTS_DIR", docs.c_str(), 1);
  }
  ~ReportsExport() override {
    ::unsetenv("TAVRELON_DOCUMENTS_DIR");
    // An unset TZ is kept apart from an empty one: it is removed again, not set to "".
    if (old_tz_) ::setenv("TZ", old_tz_->c_str(), 1);
    else ::unsetenv("TZ");
    ::tzset();
    // The fault is process-wide, so one left set would fail the file writes of later tests.
    platform::set_test_open_fault({});
  }
  Reply run(int64_t from, int64_t to) { return call("export_reports", {{"fromMs", from}, {"toMs", to}}); }
  json paths(int64_t from, int64_t to) { return test::ok_body(run(from, to)); }
  static std::string read(const fs::path& p) {
    // Binary mode keeps the byte-order mark and line ends as written. A missing file reads as "",
    // which matches neither header.
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  int64_t customer(const std::string& name, const std::string& phone) {
    auto st = Stmt::prepare(conn(), "INSERT INTO customers (name, phone) VALUES (?1, ?2)");
    EXPECT_TRUE(st && st->bind(1, name).bind(2, phone).exec());
    return sqlite3_last_insert_rowid(conn());
  }

  // docs must stay declared before folder, which is built from it.
  fs::path docs = t.dir / "Documents";
  fs::path folder = docs / "Tavrelon";
  std::optional<std::string> old_tz_;
};

constexpr int64_t kMar5 = 1'741'113'000'000;  // 5 Mar 2025 00:00 IST
// The literal is split after the mark because a hex escape takes as many digits as follow: the B
// of "Bill" would join \xBF.
const std::string kBillsHeader =
    "\xEF\xBB\xBF" "Bill,Date,Time,Kind,Customer,Phone,Items,Subtotal,Discount,GST,Round off,Total,Paid by,Credit note\n";
const std::string kItemsHeader = "\xEF\xBB\xBF" "Item,Size / pack,Qty,Sales,Bills\n";

TEST_F(ReportsExport, AnEmptyPeriodGivesTwoHeaders) {
  now = kMar5 + 10 * kDay;
  EXPECT_EQ(paths(0, 0), json({(folder / "bills-15-03-2025.csv").string(), (folder / "items-sold-15-03-2025.csv").string()}))
      << "fromMs 0 names the files by today";
  EXPECT_EQ(paths(kMar5, 0)[0], (folder / "bills-05-03-2025.csv").string());
  EXPECT_EQ(read(folder / "bills-05-03-2025.csv"), kBillsHeader);
  EXPECT_EQ(read(folder / "items-sold-05-03-2025.csv"), kItemsHeader);
}

TEST_F(ReportsExport, RowsQuotedGuardedAndBounded) {
  set("device_code", "D3");
  const int64_t c = customer("Sharma, \"Ji\"", "=cmd|x");
  const int64_t a = bill({.timestamp = kMar5 + 14 * kHour + 7 * 60'000, .total_paise = -50, .tax_paise = 5});
  exec("UPDATE bills SET customer_id = " + std::to_string(c) + ", subtotal_paise = 123450, round_off_paise = -3 WHERE id = " +
       std::to_string(a));
  line(a, {.name = "+Tea", .variant = "1kg", .qty = 2.5, .total_paise = -50});
  // Tea's quantities are summed before rounding: 0.1235 + 0.0005 = 0.124. Rounded line by line,
  // halves up, they would give 0.125.
  line(a, {.name = "Tea", .qty = 0.1235, .total_paise = 10});
  // Exactly on fromMs, so it counts. The bill at kMar5 + kDay sits on toMs and does not.
  const int64_t b = bill({.timestamp = kMar5, .payment_mode = "UPI", .total_paise = 10, .credit_paise = 5});
  line(b, {.name = "Tea", .qty = 0.0005, .total_paise = 10});
  line(bill({.timestamp = kMar5 + 1, .total_paise = 99, .deleted = true}), {.name = "Gone", .total_paise = 99});
  line(bill({.timestamp = kMar5 + kDay, .total_paise = 7}), {.name = "Later", .total_paise = 7});

  paths(kMar5, kMar5 + kDay);
  // Rows run by time, not by bill number: D3-2 at 00:00 comes before D3-1 at 14:07.
  EXPECT_EQ(read(folder / "bills-05-03-2025.csv"),
            kBillsHeader + "D3-2,2025-03-05,00:00,sale,,,1,0.10,0.00,0.00,0.00,0.10,UPI,0.05\n"
                           "D3-1,2025-03-05,14:07,sale,\"Sharma, \"\"Ji\"\"\",'=cmd|x,2,1234.50,0.00,0.05,-0.03,-0.50,CASH,0.00\n");
  EXPECT_EQ(read(folder / "items-sold-05-03-2025.csv"),
            kItemsHeader + "Tea,,0.124,0.20,2\n'+Tea,1kg,2.5,-0.50,1\n");

  // The same date again replaces both files, and no temporary file stays.
  exec("UPDATE bills SET is_deleted = 1");
  paths(kMar5, kMar5 + kDay);
  EXPECT_EQ(read(folder / "bills-05-03-2025.csv"), kBillsHeader);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator{}), 2);
}

TEST_F(ReportsExport, AFailedFileLeavesTheEarlierOnesWhole) {
  line(bill({.timestamp = kMar5, .total_paise = 10}), {.name = "Tea", .total_paise = 10});
  paths(kMar5, 0);
  const std::string bills = read(folder / "bills-05-03-2025.csv"), items = read(folder / "items-sold-05-03-2025.csv");
  exec("UPDATE bills SET is_deleted = 1");
  // Bills files still open (0); the items-sold file fails as on a full disk.
  platform::set_test_open_fault([](const fs::path& p) { return p.filename().string().starts_with("items-sold") ? ENOSPC : 0; });
  EXPECT_TRUE(test::error_message(run(kMar5, 0)).starts_with("couldn't write the file: "));
  EXPECT_EQ(read(folder / "items-sold-05-03-2025.csv"), items);
  // Shows that the first export held a row, so the bare header below proves a replacement.
  EXPECT_NE(bills, kBillsHeader);
  EXPECT_EQ(read(folder / "bills-05-03-2025.csv"), kBillsHeader) << "the bills file was whole, and replaced";
}

TEST_F(ReportsExport, ACashierTouchesNoFile) {
  act_as(perms_preset_cashier());
  EXPECT_EQ(test::error_message(run(0, 0)), "not allowed for you: reports. Ask the owner");
  // The refusal comes before the folder is created.
  EXPECT_FALSE(fs::exists(docs));
}

}  // namespace
}  // namespace tv
