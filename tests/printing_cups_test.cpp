// Printing through a real CUPS: a private cupsd with its own configuration
// folder, socket and port, and two raw queues whose device is a file.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <thread>

#include "billing_fixture.h"
#include "escpos_decode.h"
#include "platform/clock.h"
#include "platform/spooler.h"
#include "printing_support.h"

namespace tv {
namespace {

using namespace std::chrono_literals;
using namespace std::string_view_literals;
using test::json;

// A queue with a file device and no PPD reports raw jobs done but writes
// nothing; this one-filter PPD makes it write each job byte for byte.
constexpr const char* kRawPpd = R"PPD(*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "RAW.PPD"
*Manufacturer: "Generic"
*Product: "(Raw)"
*ModelName: "Raw file queue"
*ShortNickName: "Raw file queue"
*NickName: "Raw file queue"
*PSVersion: "(3010.000) 0"
*LanguageLevel: "3"
*ColorDevice: False
*DefaultColorSpace: Gray
*FileSystem: False
*Throughput: "1"
*cupsVersion: 2.4
*cupsFilter: "application/vnd.cups-raw 0 gziptoany"
*OpenUI *PageSize: PickOne
*DefaultPageSize: X
*PageSize X: ""
*CloseUI: *PageSize
*DefaultImageableArea: X
*ImageableArea X: "0 0 100 100"
*DefaultPaperDimension: X
*PaperDimension X: "100 100"
)PPD";

void write_file(const fs::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary) << text;
}

// A file that does not exist or cannot be opened reads as an empty string, which wait_output
// relies on while a queue has not written anything yet.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Lets the kernel pick an unused loopback port and reads the number back. The socket is closed
// before returning, so cupsd can bind the port, or, in the NoCups test, so that nothing listens
// there. 0 means failure, and start() reports it.
int free_port() {
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  // The port in `a` is still zero here, which asks bind for any free port; getsockname then
  // overwrites `a` with the one chosen.
  if (s < 0 || ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0)
    return 0;
  ::close(s);
  return ntohs(a.sin_port);
}

// Connects instead of looking for the socket file, because the connection succeeds only once a
// process is listening on it. start() uses this to know when lpadmin can be run.
bool accepts(const fs::path& sock) {
  int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::snprintf(a.sun_path, sizeof a.sun_path, "%s", sock.c_str());
  bool ok = s >= 0 && ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  if (s >= 0) ::close(s);
  return ok;
}

// Runs a program to its end, its output to `log`; its exit status.
int run(const std::vector<std::string>& argv, const fs::path& log) {
  // The program is executed directly, with no shell between, so paths in `argv` need no quoting
  // and argv[0] must be a full path.
  pid_t pid = ::fork();
  if (pid == 0) {
    // Appends, because start() sends several lpadmin runs to the same log and a later run must not
    // wipe an earlier message.
    int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    ::dup2(fd, 1);
    ::dup2(fd, 2);
    // execv wants a null-terminated array of mutable pointers. They point into the strings of
    // `argv`, which stay alive in the child until the program is replaced.
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A program that could not be executed gives 127 and one killed by a signal gives -1, so a
  // caller need only compare with 0.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A cupsd of our own, stopped when the test ends.
class PrivateCups {
 public:
  // Only prepares the folders and configuration; nothing runs until start() is called.
  PrivateCups() : root_(dir_.path() / "cups") {
    for (const char* d : {"", "/spool", "/cache", "/state", "/tmp", "/log", "/out"}) fs::create_directories(root_.string() + d);
    // Filters run as the `lp` user when cupsd runs as root: it must reach the spool.
    for (const fs::path& p : {dir_.path(), root_, root_ / "out"}) ::chmod(p.c_str(), 0755);
    sock_ = root_ / "cups.sock";
    port_ = free_port();
    // Access is opened at two levels: Location covers the HTTP requests and Policy the IPP
    // operations. With both open and no authentication, lpadmin can add queues without asking for
    // a password.
    write_file(root_ / "cupsd.conf", "Listen " + sock_.string() + "\nListen 127.0.0.1:" + std::to_string(port_) +
                                         "\nLogLevel warn\nBrowsing No\nWebInterface No\nDefaultAuthType None\n"
                                         "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                         "<Policy default>\n  <Limit All>\n    Order allow,deny\n    Allow all\n"
                                         "  </Limit>\n</Policy>\n");
    const std::string r = root_.string();
    // Everything cupsd writes goes below root_, apart from the system's own CUPS. DataDir and
    // ServerBin still point to the installed copy, since the filters, such as the gziptoany named
    // in the PPD, come from there. FileDevice must be on or cupsd refuses queues with a file:
    // device.
    std::string files = "ServerRoot " + r + "\nRequestRoot " + r + "/spool\nCacheDir " + r + "/cache\nStateDir " + r +
                        "/state\nTempDir " + r + "/tmp\nAccessLog " + r + "/log/access_log\nErrorLog " + r +
                        "/log/error_log\nPageLog " + r + "/log/page_log\nDataDir /usr/share/cups\n"
                        "ServerBin /usr/lib/cups\nFileDevice Yes\n";
    // Only root can switch to another user, so these lines are left out for an ordinary user,
    // whose cupsd runs under their own account.
    if (::geteuid() == 0) files += "User lp\nGroup lp\nSystemGroup root\n";
    write_file(root_ / "cups-files.conf", files);
    write_file(root_ / "raw.ppd", kRawPpd);
  }

  ~PrivateCups() {
    // The test for a positive pid matters: kill with 0 would signal the test's own process group,
    // and with -1, left by a failed fork, every process it may signal. Waiting after the signal
    // means cupsd has ended before dir_ is destroyed.
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  // Starts cupsd and adds the queues; a failure says why.
  ::testing::AssertionResult start() {
    if (port_ == 0) return ::testing::AssertionFailure() << "no free port";
    const fs::path log = root_ / "log" / "cupsd.out";
    pid_ = ::fork();
    if (pid_ == 0) {
      int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(fd, 1);
      ::dup2(fd, 2);
      // -f keeps cupsd in the foreground, so pid_ stays the process that start() watches and the
      // destructor stops. Without it cupsd would detach and pid_ would name a parent that has
      // already exited.
      const std::string c = (root_ / "cupsd.conf").string(), s = (root_ / "cups-files.conf").string();
      ::execl("/usr/sbin/cupsd", "cupsd", "-f", "-c", c.c_str(), "-s", s.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    if (pid_ < 0) return ::testing::AssertionFailure() << "fork failed";
    const auto until = std::chrono::steady_clock::now() + 20s;
    // Polls every 50 ms for up to 20 s. Each round also checks whether cupsd has exited, so a
    // rejected configuration fails at once with its log instead of using up the whole wait.
    while (!accepts(sock_)) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        // The child has just been reaped, so its pid may be reused; clearing it keeps the
        // destructor from signalling a stranger.
        pid_ = 0;
        return ::testing::AssertionFailure() << "cupsd ended: " << read_file(log)
                                             << read_file(root_ / "log" / "error_log");
      }
      // pid_ is kept here, since cupsd is still running and the destructor has to stop it.
      if (std::chrono::steady_clock::now() > until) return ::testing::AssertionFailure() << "cupsd did not answer";
      std::this_thread::sleep_for(50ms);
    }
    for (const char* q : {"receipt", "label"}) {
      const std::vector<std::string> add = {"/usr/sbin/lpadmin", "-h", sock_.string(), "-p", q, "-E",
                                            "-v", "file://" + output(q).string(), "-P", (root_ / "raw.ppd").string()};
      if (run(add, root_ / "log" / "lpadmin.out") != 0)
        return ::testing::AssertionFailure() << "lpadmin failed: " << read_file(root_ / "log" / "lpadmin.out");
    }
    // Sets the default queue, which is why list_printers is expected to show isDefault true for
    // receipt and false for label.
    if (run({"/usr/sbin/lpadmin", "-h", sock_.string(), "-d", "receipt"}, root_ / "log" / "lpadmin.out") != 0)
      return ::testing::AssertionFailure() << "lpadmin -d failed";
    return ::testing::AssertionSuccess();
  }

  // The job's bytes once the file ends with `tail` (waits up to 30 s).
  std::string wait_output(const char* queue, std::string_view tail) {
    const auto until = std::chrono::steady_clock::now() + 30s;
    std::string got;
    while (std::chrono::steady_clock::now() < until) {
      got = read_file(output(queue));
      // The file may be read while it is still being written, so its last bytes are what mark the
      // job as complete. `tail` must therefore be the very end of the stream, not just something
      // near it.
      if (got.ends_with(tail)) return got;
      std::this_thread::sleep_for(50ms);
    }
    // Records the failure without stopping the test; the caller goes on with whatever bytes had
    // arrived, and its own comparisons then show how far the job got.
    ADD_FAILURE() << "no output on " << queue << "; error log: " << read_file(root_ / "log" / "error_log");
    return got;
  }

  std::string server() const { return sock_.string(); }
  // Used both for the queue's device URI and for reading the job back, so the two cannot drift
  // apart: "receipt" becomes out/receipt.bin.
  fs::path output(const char* queue) const { return root_ / "out" / (std::string(queue) + ".bin"); }

 private:
  // Must stay declared before root_, which the constructor derives from dir_.path(); members are
  // initialised in the order of declaration.
  test::TempDir dir_;
  fs::path root_, sock_;
  int port_ = 0;
  // 0 while there is no child to stop: before start(), and after start() has seen cupsd end.
  pid_t pid_ = 0;
};

class CupsPrinting : public test::PrintingHarness {};

class NoCups : public test::PrintingHarness {};

TEST_F(NoCups, TheListSaysThereIsNoServiceAndPrintingSaysItIsNotRunning) {
  const int port = free_port();
  // Tries both forms of server address, a socket path and a host with a port, with nobody
  // listening on either.
  for (const std::string& server : {(t.dir / "no-cups.sock").string(), "127.0.0.1:" + std::to_string(port)}) {
    test::SpoolerScope none(platform::make_cups_spooler(server));
    // A missing service is not an error for the list, which succeeds with an empty array; only
    // printing fails.
    const auto listed = h.call("list_printers");
    EXPECT_TRUE(listed.ok) << server;
    EXPECT_EQ(listed.json, R"({"service":false,"printers":[]})") << server;
    set("printer.name", "Receipt");
    EXPECT_EQ(test::error_message(h.call("test_print")), "printer not found: the printing service is not running")
        << server;
  }
}

TEST_F(CupsPrinting, BillAndLabelReachTheirQueues) {
  PrivateCups cups;
  ASSERT_TRUE(cups.start());
  // Declared after `cups`, so it is destroyed first and the spooler is gone before its cupsd is
  // stopped. The other tests keep the same order.
  test::SpoolerScope real(platform::make_cups_spooler(cups.server()));

  EXPECT_EQ(h.call("list_printers").json,
            R"({"service":true,"printers":[{"name":"receipt","isDefault":true},{"name":"label","isDefault":false}]})");

  const int64_t id = store_cash_sale();
  set("printer.name", "receipt");
  set("printer.paper", "58");
  ASSERT_TRUE(h.call("print_bill_text", {{"billId", id}, {"openDrawer", true}}).ok);
  // The expected end is the paper cut followed by the drawer pulse. The `sv` suffix is needed
  // because the bytes include zeros: taken as a plain C string, the tail would stop at the first
  // one.
  const std::string out = cups.wait_output("receipt", "\x1D\x56\x42\x00\x1B\x70\x00\x19\xFA"sv);
  const auto tokens = test::decode_escpos(std::vector<uint8_t>(out.begin(), out.end())).tokens;
  const std::vector<std::string> head = {"[init]", "[centre]", "[bold on]", "[size 11]", "Sharma Stores",
                                         "[size 00]", "[bold off]", "MG Road", "Ph: 9800012345", "[left]",
                                         std::string(32, '-')};
  // Guards the next line, where begin() + head.size() would run past the end of a shorter stream.
  ASSERT_GT(tokens.size(), head.size());
  EXPECT_EQ(std::vector<std::string>(tokens.begin(), tokens.begin() + head.size()), head);
  auto has = [&](const std::string& s) { return std::find(tokens.begin(), tokens.end(), s) != tokens.end(); };
  EXPECT_TRUE(has("Shirt (XL)"));
  // Tokens are compared whole, so the padding is tested too: on 58 paper the amount must end at
  // column 32, the width of the dashed rule.
  EXPECT_TRUE(has("  2 x 50.00               100.00"));
  EXPECT_TRUE(has("TOTAL                 Rs. 380.00"));
  EXPECT_TRUE(has("Change                    120.00"));
  EXPECT_EQ(tokens.back(), "[drawer]");

  set("label.printer", "label");
  ASSERT_TRUE(h.call("test_label").ok);
  // The label is plain text commands in CRLF lines, and PRINT is the last one, so it serves as the
  // end mark.
  const std::string label = cups.wait_output("label", "PRINT 1,1\r\n");
  EXPECT_TRUE(label.starts_with("SIZE 50 mm,25 mm\r\nGAP 2 mm,0 mm\r\n")) << label;
  EXPECT_NE(label.find("TEXT 12,8,\"1\",0,1,1,\"Sharma Stores\"\r\n"), std::string::npos);

  set("printer.name", "no-such-queue");
  // Here the service is running but has no such queue. Only the start of the message is checked,
  // unlike in the NoCups test, where the reason after it is fixed.
  const std::string missing = test::error_message(h.call("test_print"));
  EXPECT_TRUE(missing.starts_with("printer not found: ")) << missing;
}

// Real bills, saved by the counter's own command and read back by billing,
// printed to the private cupsd and decoded from what the queue wrote.
class CupsSavedBills : public test::BillingDb {
 protected:
  void SetUp() override {
    BillingDb::SetUp();
    // India's time without the zone files: the receipt prints local time.
    const char* tz = std::getenv("TZ");
    // Keeps "not set" apart from "set to empty", so TearDown can either restore the old value or
    // remove the variable.
    old_tz_ = tz ? std::optional<std::string>(tz) : std::nullopt;
    ::setenv("TZ", "IST-5:30", 1);
    ::tzset();
    // The value is 05:00 UTC in milliseconds. The zone's minus sign means east of Greenwich in
    // POSIX notation, so local time is 05:00 + 5:30 = 10:30, as the receipts expect.
    platform::set_test_clock([] { return int64_t(1709614800000); });  // 05/03/2024 10:30 in India
    set(setting_key::kDeviceCode, "B2");
    exec("INSERT INTO owner (id, shop_name, address, phone) VALUES (1, 'Sharma Stores', 'MG Road', '9800012345') "
         "ON CONFLICT (id) DO NOTHING");
  }
  void TearDown() override {
    // The clock and TZ belong to the whole process, so both are put back for the tests that run
    // after this one.
    platform::set_test_clock({});
    if (old_tz_) ::setenv("TZ", old_tz_->c_str(), 1);
    else ::unsetenv("TZ");
    ::tzset();
  }
  // Prints the bill and answers the decoded stream once the queue wrote it.
  std::vector<std::string> print(PrivateCups& cups, int64_t id, bool drawer) {
    std::error_code ec;
    // Removes the previous bill's output. Otherwise wait_output could find the same tail in the
    // old file and return the wrong receipt at once. With the error code, a file that is not there
    // yet, as before the first print, does not throw.
    fs::remove(cups.output("receipt"), ec);
    auto r = h.call("print_bill_text", {{"billId", id}, {"openDrawer", drawer}});
    EXPECT_TRUE(r.ok) << r.json;
    // With the drawer, the pulse follows the cut, so the cut alone would never be the end of the
    // file; without it, the cut comes last.
    const std::string out = cups.wait_output("receipt", drawer ? "\x1B\x70\x00\x19\xFA"sv : "\x1D\x56\x42\x00"sv);
    return test::decode_escpos(std::vector<uint8_t>(out.begin(), out.end())).tokens;
  }
  std::optional<std::string> old_tz_;
};

TEST_F(CupsSavedBills, CashAndUdhaarSalesPrintTheirReceipts) {
  PrivateCups cups;
  ASSERT_TRUE(cups.start());
  test::SpoolerScope real(platform::make_cups_spooler(cups.server()));
  set("printer.name", "receipt");

  const int64_t rice = item("Rice", 5000, 10);
  // Amounts are in paise: 2 x 5000 + 2 x 450 = 10900, printed as 109.00. Cash of 20000 then leaves
  // 9100, the 91.00 shown as change.
  json cash = draft(json::array({line(rice, "Rice", 5000, 2, 10000), line(0, "Loose tea", 450, 2, 900)}));
  cash["cashGivenPaise"] = 20000;
  const int64_t cash_id = test::ok_body(save(cash))["id"];
  set("printer.paper", "58");
  const std::string d32(32, '-');
  EXPECT_EQ(print(cups, cash_id, true),
            (std::vector<std::string>{
                "[init]", "[centre]", "[bold on]", "[size 11]", "Sharma Stores", "[size 00]", "[bold off]",
                "MG Road", "Ph: 9800012345", "[left]", d32,
                "Bill: B2-1      05/03/2024 10:30",
                d32,
                "Rice",
                "  2 x 50.00               100.00",
                "Loose tea",
                "  2 x 4.50                  9.00",
                d32,
                "Subtotal                  109.00",
                "[bold on]", "TOTAL                 Rs. 109.00", "[bold off]",
                "Paid (CASH)               200.00",
                "Change                     91.00",
                d32,
                "[centre]", "Thank you! Visit again", "Powered by Tavrelon", "", "", "[cut]", "[drawer]"}));

  // The customer starts with a debt of 100000 paise, which the receipt below shows as a previous
  // due of 1000.00.
  exec("INSERT INTO customers (name, phone, udhaar_paise) VALUES ('Meena Devi', '9811122233', 100000)");
  const int64_t atta = item("Atta 10kg", 42000, 5);
  json udhaar = draft(json::array({line(atta, "Atta 10kg", 42000, 1, 42000), line(0, "Toor Dal", 14000, 2, 28000)}),
                      "UDHAAR");
  // The id is looked up by name because the row was inserted with plain SQL.
  udhaar["customerId"] = count("SELECT id FROM customers WHERE name = 'Meena Devi'");
  // The bill is 42000 + 28000 = 70000, so paying 20000 now leaves 500.00 on udhaar. The other
  // 40000 goes towards the old debt: 1000.00 + 700.00 = 1700.00 grand total, less 200.00 and
  // 400.00, leaves 1100.00 outstanding.
  udhaar["extra"]["paidNowPaise"] = 20000;
  udhaar["extra"]["prevDuePaise"] = 40000;
  const int64_t udhaar_id = test::ok_body(save(udhaar))["id"];
  set("printer.paper", "80");
  const std::string d48(48, '-');
  // 80 paper has 48 columns instead of 32, so the same kinds of lines are padded wider. The number
  // B2-2 follows the cash bill saved earlier in this test.
  EXPECT_EQ(print(cups, udhaar_id, false),
            (std::vector<std::string>{
                "[init]", "[centre]", "[bold on]", "[size 11]", "Sharma Stores", "[size 00]", "[bold off]",
                "MG Road", "Ph: 9800012345", "[left]", d48,
                "Bill: B2-2                      05/03/2024 10:30",
                "Meena Devi 9811122233",
                d48,
                "Atta 10kg",
                "  1 x 420.00                              420.00",
                "Toor Dal",
                "  2 x 140.00                              280.00",
                d48,
                "Subtotal                                  700.00",
                "[bold on]", "TOTAL                                 Rs. 700.00", "[bold off]",
                "Paid now                                  200.00",
                "On udhaar                                 500.00",
                d48,
                "Previous due                             1000.00",
                "Grand total                              1700.00",
                "Old due received                          400.00",
                "[bold on]", "Outstanding                              1100.00", "[bold off]",
                d48,
                "[centre]", "Thank you! Visit again", "Powered by Tavrelon", "", "", "[cut]"}));
}

TEST_F(CupsSavedBills, CashReturnPrintsItsRefund) {
  PrivateCups cups;
  ASSERT_TRUE(cups.start());
  test::SpoolerScope real(platform::make_cups_spooler(cups.server()));
  set("printer.name", "receipt");
  set("printer.paper", "58");
  set("loyalty.json", R"({"enabled":true,"rupeesPerPoint":10})");

  // 109.00 less 9.00 off earns 10 points; half the rice comes back.
  const int64_t meena = customer("Meena Devi");
  // The phone is set separately because the receipt prints it beside the customer's name.
  exec("UPDATE customers SET phone = '9811122233' WHERE id = " + std::to_string(meena));
  const int64_t rice = item("Rice", 5000, 10);
  json sale = draft(json::array({line(rice, "Rice", 5000, 2, 10000), line(0, "Loose tea", 450, 2, 900)}));
  sale["discountPaise"] = 900;
  // Changed together with the discount so that the two agree: 10900 - 900 = 10000. At 10 rupees a
  // point, 100.00 earns the 10 points.
  sale["totalPaise"] = 10000;
  sale["customerId"] = meena;
  const int64_t sale_id = test::ok_body(save(sale))["id"];
  // save_return is given the id of the line in bill_items, not that of the stock item. Rice is the
  // first line of the sale, so it has the smallest id.
  const int64_t rice_line = count("SELECT MIN(id) FROM bill_items WHERE bill_id = " + std::to_string(sale_id));
  const json r = test::ok_body(h.call(
      "save_return", {{"input", {{"billId", sale_id}, {"lines", json::array({{{"itemId", rice_line}, {"qty", 1}}})},
                                 {"mode", "CASH"}}}}));
  const std::string d32(32, '-');
  // The return is a bill of its own with the next number, B2-2. The refund carries its share of
  // the discount: 50.00 x 100 / 109 = 45.87, not 50.00. Taking back 5 of the 10 points leaves a
  // balance of 5.
  EXPECT_EQ(print(cups, r["bill"]["id"], false),
            (std::vector<std::string>{
                "[init]", "[centre]", "[bold on]", "[size 11]", "Sharma Stores", "[size 00]", "[bold off]",
                "MG Road", "Ph: 9800012345", "[left]", d32,
                "Bill: B2-2      05/03/2024 10:30",
                "Meena Devi 9811122233",
                "[bold on]", "*** RETURN ***", "[bold off]",
                d32,
                "Rice",
                "  -1 x 45.87              -45.87",
                d32,
                "Subtotal                  -45.87",
                "[bold on]", "REFUND                 Rs. 45.87", "[bold off]",
                "Given back (CASH)          45.87",
                d32,
                "Points earned                 -5",
                "Points balance                 5",
                d32,
                "[centre]", "Thank you! Visit again", "Powered by Tavrelon", "", "", "[cut]"}));
}

}  // namespace
}  // namespace tv
