/*
 * Drives a cash drawer shift from opening to closing and checks what the drawer should hold at
 * each point. Bills and ledger rows are mostly written by SQL with chosen times, devices and
 * modes, while shifts and cash moves go through the commands under a clock the test sets. The
 * expected cash is then compared with sums spelled out in the test, and the audit log and table
 * counts show what was stored. A row counts only if it falls within the shift and carries this
 * PC's install id, so times and device ids matter in each setup.
 */
#include <gtest/gtest.h>

#include "db/mod.h"
#include "platform/clock.h"
#include "shop_support.h"

namespace tv {
namespace {

using ipc::json;

// The opening time of the shifts here; other times are written as offsets from it, so it is plain
// which side of the opening a row falls on.
constexpr int64_t kOpen = 1'700'000'000'000;

class Shifts : public test::ShopFixture {
 protected:
  Shifts() {
    // The lambda reads the member at each call, so a test moves time by assigning to clock. The
    // member already holds kOpen here, since member initializers run before the constructor body.
    platform::set_test_clock([this] { return clock; });
    // Rows with device_id pc1 now belong to this PC, and rows from pc2 do not.
    EXPECT_TRUE(setting_set(conn(), setting_key::kInstallId, "pc1"));
  }
  // The installed lambda holds a pointer to this fixture, so it must be removed before the fixture
  // goes away.
  ~Shifts() override { platform::set_test_clock({}); }

  json open(int64_t paise) { return test::ok_body(h.call("open_shift", {{"openingPaise", paise}})); }
  // Answers the raw reply because several tests expect a refusal; open and current unpack theirs
  // and fail the test on one.
  Reply move(const char* kind, int64_t paise, const char* note = "") {
    return h.call("cash_move", {{"kind", kind}, {"amountPaise", paise}, {"note", note}});
  }
  Reply close(int64_t counted, const char* note = "") {
    return h.call("close_shift", {{"countedPaise", counted}, {"note", note}});
  }
  json current() { return test::ok_body(h.call("current_shift")); }
  // Writes a ledger row directly, with neither a mode nor a bill, so a test can choose the note,
  // the letter case of the type and the device. The default time lies just after the opening.
  void udhaar(const char* type, int64_t paise, const char* note, const char* device = "pc1", int64_t at = kOpen + 5) {
    auto st = Stmt::prepare(conn(),
                            "INSERT INTO udhaar_transactions (customer_id, amount_paise, type, timestamp, note, "
                            "device_id) VALUES (1, ?1, ?2, ?3, ?4, ?5)");
    st->bind(1, paise).bind(2, type).bind(3, at).bind(4, note).bind(5, device);
    // A failed ASSERT leaves only this helper; the calling test runs on, marked as failed.
    ASSERT_TRUE(st->exec());
  }

  int64_t clock = kOpen;
};

TEST_F(Shifts, NewShiftExpectsItsOpeningCash) {
  auto s = open(0);
  EXPECT_EQ(s["openedBy"], "Owner");
  EXPECT_EQ(s["closedAt"], nullptr);
  EXPECT_EQ(s["expectedPaise"], 0);
  auto c = current();
  // Reading the shift back must give the same object that opening it answered.
  EXPECT_EQ(c, s);
  EXPECT_EQ(text("SELECT detail_json FROM audit_log WHERE action = 'shift.open'"), R"({"by":"Owner","opening":0})");
}

TEST_F(Shifts, OpeningIsCheckedBeforeTheOpenShift) {
  EXPECT_EQ(test::error_message(h.call("open_shift", {{"openingPaise", -1}})), "opening cash can't be negative");
  open(5000);
  auto again = h.call("open_shift", {{"openingPaise", 5000}});
  EXPECT_EQ(test::error_message(again), "a shift is already open");
  EXPECT_EQ(test::body(again)["code"], "conflict");
  // The amount is checked before the open shift is looked for, so a negative amount gets its own
  // message even while a shift is open.
  EXPECT_EQ(test::error_message(h.call("open_shift", {{"openingPaise", -1}})), "opening cash can't be negative");
  EXPECT_EQ(count("SELECT COUNT(*) FROM shifts"), 1);
  // Refused openings leave no audit row either; the one row is from the opening that worked.
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log WHERE action LIKE 'shift.%'"), 1);
}

TEST_F(Shifts, ExpectedCashFollowsTheDrawersArithmetic) {
  open(100000);
  // Time moves past the rows below, and the two cash moves are stamped with this value.
  clock = kOpen + 10;
  // The credit note covers part of the bill, so 50000 - 10000 = 40000 reaches the drawer.
  add_bill({.timestamp = kOpen + 1, .total_paise = 50000, .credit_paise = 10000, .device_id = "pc1"});  // cash
  // Only the 30000 paid now is drawer cash; the other 70000 counts as credit given.
  add_bill({.timestamp = kOpen + 2, .payment_mode = "UDHAAR", .total_paise = 100000, .amount_paid_paise = 30000,
            .balance_paise = 70000, .device_id = "pc1"});
  // The total of a return is negative. It lowers the sales figure and appears as a positive cash
  // refund of 20000.
  add_bill({.timestamp = kOpen + 3, .kind = "return", .total_paise = -20000, .device_id = "pc1"});
  add_bill({.timestamp = kOpen + 4, .payment_mode = "CARD", .total_paise = 30000, .device_id = "pc1"});
  add_bill({.timestamp = kOpen + 4, .payment_mode = "UPI", .total_paise = 1000, .device_id = "pc1"});
  add_bill({.timestamp = kOpen + 4, .total_paise = 99999, .device_id = "pc2"});                       // another PC
  add_bill({.timestamp = kOpen + 4, .total_paise = 99999, .device_id = "pc1", .deleted = true});    // deleted
  add_bill({.timestamp = kOpen - 1, .total_paise = 99999, .device_id = "pc1"});                     // before opening
  udhaar("GIVE", 5000, "");             // khata payment
  // The type is matched whatever its letter case, so this 700 joins the 5000 above.
  udhaar("give", 700, "Previous due");  // paid with a bill
  // No money comes in for this one: it stays out of the received total although its type is GIVE.
  udhaar("GIVE", 20000, "Return");      // a return credited to the account
  udhaar("TAKE", 70000, "Bill");
  udhaar("GIVE", 9999, "", "pc2");
  ASSERT_TRUE(move("IN", 2000, "change").ok);
  ASSERT_TRUE(move("OUT", 1500, " tea ").ok);

  auto s = current();
  // The return is not counted as a bill, though its amount is part of the sales total on the next
  // line.
  EXPECT_EQ(s["bills"], 4);
  EXPECT_EQ(s["salesPaise"], 50000 + 100000 - 20000 + 30000 + 1000);
  EXPECT_EQ(s["cashSalesPaise"], 40000 + 30000);
  EXPECT_EQ(s["upiCardPaise"], 31000);
  // The udhaar bill's balance and the TAKE row describe the same 70000, which must show up once,
  // not as 140000.
  EXPECT_EQ(s["udhaarGivenPaise"], 70000);
  EXPECT_EQ(s["creditNotePaise"], 10000);
  EXPECT_EQ(s["cashRefundsPaise"], 20000);
  EXPECT_EQ(s["udhaarReceivedPaise"], 5700);
  EXPECT_EQ(s["cashInPaise"], 2000);
  EXPECT_EQ(s["cashOutPaise"], 1500);
  // This comes to 156200, the figure that closing stores below. Card and UPI money has no part in
  // it.
  EXPECT_EQ(s["expectedPaise"], 100000 + 70000 + 5700 + 2000 - 20000 - 1500);
  ASSERT_EQ(s["moves"].size(), 2u);
  // Moves are listed in the order they were made. The note is trimmed and gets the name of the
  // user who made the move.
  EXPECT_EQ(s["moves"][1], (json{{"id", 2}, {"at", kOpen + 10}, {"kind", "OUT"}, {"amountPaise", 1500},
                                 {"note", "tea (Owner)"}}));

  clock = kOpen + 20;
  // The count is 6200 below the expected cash; a difference does not stop the closing.
  auto closed = test::ok_body(close(150000, "  short by a bit "));
  EXPECT_EQ(closed["closedAt"], kOpen + 20);
  EXPECT_EQ(closed["countedPaise"], 150000);
  EXPECT_EQ(closed["note"], "short by a bit");
  EXPECT_EQ(count("SELECT expected_paise FROM shifts"), 156200);
  EXPECT_EQ(text("SELECT detail_json FROM audit_log WHERE action = 'shift.close'"),
            R"({"counted":150000,"expected":156200})");
  // A bill after closing belongs to no shift.
  add_bill({.timestamp = kOpen + 20, .total_paise = 500, .device_id = "pc1"});
  // The end of a shift is exclusive: the bill above has exactly the closing time and changes
  // nothing.
  auto list = test::ok_body(h.call("recent_shifts"));
  EXPECT_EQ(list[0]["expectedPaise"], 156200);
}

// Only cash is drawer cash: a khata payment by UPI, and an old due paid with a
// UPI bill, count under "UPI / card". A payment keeps its mode whatever its
// note is changed to.
TEST_F(Shifts, UdhaarPaymentsCountByTheirMode) {
  exec("INSERT INTO customers (name, phone, udhaar_paise) VALUES ('Asha', '9876543210', 100000)");
  open(300000);
  clock = kOpen + 10;
  auto pay = [&](const char* mode, int64_t paise, const char* note = "") {
    // Takes the first entry of the answer as the one just added, so the edits below depend on the
    // newest entry being listed first.
    auto r = h.call("add_ledger_entry", {{"entry", {{"customerId", 1}, {"kind", "GIVE"}, {"amountPaise", paise},
                                                    {"note", note}, {"mode", mode}}}});
    EXPECT_TRUE(r.ok);
    return r.ok ? test::ok_body(r)["entries"][0]["id"].get<int64_t>() : 0;
  };
  auto edit_note = [&](int64_t id, int64_t paise, const char* note) {
    // Amount and time are sent unchanged, so only the note differs and the entry stays inside the
    // shift.
    EXPECT_TRUE(h.call("edit_ledger_entry", {{"id", id}, {"amountPaise", paise}, {"note", note}, {"timestamp", kOpen + 10}}).ok);
  };
  const int64_t cash = pay("CASH", 5000);
  const int64_t upi = pay("UPI", 2000, "paid on phone");
  const int64_t other = pay("OTHER", 300);
  edit_note(upi, 2000, "paid by phone");
  // The note now mentions UPI, but the payment was made in cash and must stay in the drawer total.
  edit_note(cash, 5000, "by Ravi (UPI)");
  edit_note(other, 300, "");
  const int64_t upi_bill = add_bill({.timestamp = kOpen + 11, .payment_mode = "UPI", .total_paise = 1000, .device_id = "pc1"});
  const int64_t cash_bill = add_bill({.timestamp = kOpen + 12, .total_paise = 1000, .device_id = "pc1"});
  // These rows have no mode of their own and follow the bill they point to: 400 goes with the UPI
  // bill and 700 with the cash bill.
  for (const auto& [bill, paise] : {std::pair{upi_bill, 400}, std::pair{cash_bill, 700}})
    exec("INSERT INTO udhaar_transactions (customer_id, amount_paise, type, timestamp, note, bill_id, device_id) "
         "VALUES (1, " + std::to_string(paise) + ", 'GIVE', " + std::to_string(kOpen + 13) + ", 'Previous due', " +
         std::to_string(bill) + ", 'pc1')");

  auto s = current();
  // The 300 paid by OTHER is in neither this sum nor the UPI / card sum. Rows stamped later than
  // the test clock still count, because the shift is open.
  EXPECT_EQ(s["udhaarReceivedPaise"], 5000 + 700);
  EXPECT_EQ(s["upiCardPaise"], 1000 + 2000 + 400);
  EXPECT_EQ(s["expectedPaise"], 300000 + 1000 + 5000 + 700);
}

TEST_F(Shifts, MovesNeedAnOpenShiftThenAKindAndAnAmount) {
  // Kind and amount are both wrong here, yet the missing shift is reported first.
  EXPECT_EQ(test::error_message(move("in", 0)), "open the shift first");
  EXPECT_EQ(test::error_message(close(-5)), "no shift is open");
  open(0);
  // The kind must be upper case. A wrong kind gets the same message as a missing amount.
  EXPECT_EQ(test::error_message(move("in", 100)), "enter the amount");
  EXPECT_EQ(test::error_message(move("IN", 0)), "enter the amount");
  EXPECT_EQ(test::error_message(close(-1)), "counted cash can't be negative");
  auto s = test::ok_body(move("IN", 100));
  // With an empty note only the user's name is stored, without a leading space.
  EXPECT_EQ(s["moves"][0]["note"], "(Owner)");
  EXPECT_EQ(text("SELECT detail_json FROM audit_log WHERE action = 'cash.move'"),
            R"j({"amount":100,"kind":"IN","note":"(Owner)"})j");
  test::ok_body(close(0));
  EXPECT_EQ(current(), nullptr);
  EXPECT_EQ(test::error_message(move("IN", 100)), "open the shift first");
  EXPECT_EQ(count("SELECT COUNT(*) FROM cash_moves"), 1);
}

TEST_F(Shifts, AFailedAnswerLeavesNoRowBehind) {
  // The audit row cannot be written: neither the shift nor the move stays,
  // so trying again does not record twice.
  open(0);
  // The trigger makes each audit insert fail, which must undo the work the command did before it.
  exec("CREATE TRIGGER no_audit BEFORE INSERT ON audit_log BEGIN SELECT RAISE(ABORT, 'full'); END");
  EXPECT_FALSE(move("IN", 100).ok);
  EXPECT_FALSE(close(0).ok);
  EXPECT_EQ(count("SELECT COUNT(*) FROM cash_moves"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM shifts WHERE closed_at IS NULL"), 1);
  // Closing has to work once here, otherwise the next opening would be refused for an open shift
  // and not for the audit row.
  exec("DROP TRIGGER no_audit");
  test::ok_body(close(0));
  exec("CREATE TRIGGER no_audit BEFORE INSERT ON audit_log BEGIN SELECT RAISE(ABORT, 'full'); END");
  EXPECT_FALSE(h.call("open_shift", {{"openingPaise", 0}}).ok);
  EXPECT_EQ(count("SELECT COUNT(*) FROM shifts"), 1);
}

TEST_F(Shifts, WithoutAnInstallIdOnlyRowsWithoutADeviceCount) {
  exec("DELETE FROM settings WHERE key = 'install_id'");
  open(0);
  // An empty device id matches the missing install id. The time equals the opening time, which is
  // inside the shift.
  add_bill({.timestamp = kOpen, .total_paise = 300});
  add_bill({.timestamp = kOpen, .total_paise = 900, .device_id = "pc1"});
  EXPECT_EQ(current()["cashSalesPaise"], 300);
}

TEST_F(Shifts, RecentShiftsAreTheNewestThirty) {
  EXPECT_EQ(test::ok_body(h.call("recent_shifts")), json::array());
  for (int i = 0; i < 31; ++i) {
    open(i);
    // Each shift is closed before the next one opens, as two cannot be open together; the 31st
    // stays open to show that the list includes it.
    if (i < 30) test::ok_body(close(0));
  }
  auto list = test::ok_body(h.call("recent_shifts"));
  ASSERT_EQ(list.size(), 30u);
  EXPECT_EQ(list[0]["id"], 31);
  EXPECT_EQ(list[0]["closedAt"], nullptr);
  // The clock never moves, so the opening times are equal and the ids show the order: 31 down to
  // 2, with shift 1 dropped.
  EXPECT_EQ(list[29]["id"], 2);
}

TEST_F(Shifts, TheDrawerAndTheListNeedTheirRights) {
  Perms no_cash = perms_preset_cashier();
  // The drawer right follows from the payment modes: a user who may not take CASH may not open,
  // move or close.
  no_cash.modes = {"UPI"};
  login_as(no_cash);
  EXPECT_EQ(test::error_message(h.call("open_shift", {{"openingPaise", 0}})),
            "not allowed for you: the cash drawer. Ask the owner");
  EXPECT_EQ(test::error_message(move("IN", 100)), "not allowed for you: the cash drawer. Ask the owner");
  EXPECT_EQ(test::error_message(close(0)), "not allowed for you: the cash drawer. Ask the owner");
  EXPECT_EQ(test::error_message(h.call("recent_shifts")), "not allowed for you: reports. Ask the owner");
  ASSERT_TRUE(h.call("lock_counter").ok);
  // Asking for the current shift is not refused at a locked counter. The answer is null because no
  // shift could be opened.
  EXPECT_EQ(current(), nullptr);
}

TEST_F(Shifts, OpenerIsTheLoggedInUser) {
  login_as(perms_preset_cashier());
  // Ravi is the name the login helper gives its user; the owner's name would show that the session
  // was ignored.
  EXPECT_EQ(open(0)["openedBy"], "Ravi");
  EXPECT_EQ(test::ok_body(move("OUT", 50, "bank"))["moves"][0]["note"], "bank (Ravi)");
}

}  // namespace
}  // namespace tv
