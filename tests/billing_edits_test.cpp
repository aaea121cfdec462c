// Changing and deleting saved bills: the edit rules and the shop's time
// limit, stock by difference, versions that keep the hash chain whole, and
// changes that keep nothing when they fail half-way.
#include <gtest/gtest.h>

#include "billing/chain.h"
#include "billing/edits.h"
#include "billing_fixture.h"
#include "platform/clock.h"

namespace tv {
namespace {

using json = nlohmann::json;

constexpr int64_t kT0 = 1'760'000'000'000;  // a fixed "now" for the saves
constexpr int64_t kMin = 60'000;

// The clock stands still at the time last given to at(), so time limits can be checked to the
// millisecond and stored times compared exactly.
class BillEdits : public test::BillingDb {
 protected:
  void SetUp() override {
    BillingDb::SetUp();
    at(kT0);
  }
  void TearDown() override { platform::set_test_clock({}); }
  void at(int64_t ms) {
    // The time is captured by value, because the function is called long after at() has returned.
    platform::set_test_clock([ms] { return ms; });
  }

  // Gives the new bill's id, or 0 if the answer has none.
  int64_t sale(const json& lines, const std::string& mode = "CASH") {
    return test::ok_body(save(draft(lines, mode))).value("id", int64_t{0});
  }
  Reply update(int64_t id, const json& d) { return call("update_bill", {{"id", id}, {"draft", d}}); }
  Reply remove(int64_t id) { return call("delete_bill", {{"id", id}}); }
  // The line amount is cut to whole paise, so 1.5 pieces at 1000 make 1500.
  json item_line(int64_t id, double qty) { return line(id, "Rice", 1000, qty, static_cast<int64_t>(1000 * qty)); }

  // "change@balance" of the bill's movements with this reason, in order.
  std::string moves(int64_t bill, const std::string& reason) {
    // Each movement is written as item id, colon, change and a space. A change of -3 on item 7
    // reads "7:-3.0 ", since the JSON dump keeps the decimal on a whole double.
    std::string out;
    auto st = Stmt::prepare(conn(),
                            "SELECT item_id, change FROM stock_movements WHERE bill_id = ?1 AND reason = ?2 ORDER BY id");
    EXPECT_TRUE(st);
    st->bind(1, bill).bind(2, reason);
    while (*st->step()) out += std::to_string(st->col_int(0)) + ":" + json(st->col_double(1)).dump() + " ";
    return out;
  }
  double stock(int64_t item) {
    auto st = Stmt::prepare(conn(), "SELECT stock FROM items WHERE id = ?1");
    EXPECT_TRUE(st && st->bind(1, item).step());
    return st->col_double(0);
  }
  // The answer is null while the chain holds, otherwise the id of a bill that does not match.
  json verify() { return test::ok_body(call("verify_bills")); }
};

TEST_F(BillEdits, StockMovesByTheDifferenceOfEachItem) {
  struct Case {
    const char* what;
    std::vector<double> before;  // quantities of item A, by line
    std::vector<double> after;
    // The sign is that of the stock: raising a quantity takes goods out and gives a negative
    // change, and lowering it gives a positive one.
    std::string moved;  // A's BILL_EDIT movements, "" for none
  };
  // The quantities of an item are summed over its lines before they are compared: 5 split into 2
  // and 3 is still 5 and moves nothing, while 4 lowered to 1.5 puts 2.5 back.
  const Case cases[] = {
      {"2 raised to 5", {2}, {5}, "-3.0"},
      {"line removed", {2, 0}, {0}, "2.0"},  // 0: a line of another item, kept
      {"one line split into two of the same total", {5}, {2, 3}, ""},
      {"two lines merged into one", {2, 3}, {5}, ""},
      {"lowered", {4}, {1.5}, "2.5"},
  };
  for (const auto& c : cases) {
    // New items for each case, so the expected text can name this case's item.
    const int64_t a = item(std::string("A ") + c.what, 1000, 100);
    const int64_t other = item("Other", 1000, 100);
    auto lines = [&](const std::vector<double>& qtys) {
      json out = json::array();
      // The 0 stands for one piece of the other item, which is in the bill before and after. It
      // keeps the bill from becoming empty when A's line goes, and must bring no movement of its
      // own.
      for (double q : qtys) out.push_back(q > 0 ? item_line(a, q) : item_line(other, 1));
      return out;
    };
    const int64_t bill = sale(lines(c.before));
    test::ok_body(update(bill, draft(lines(c.after))));
    EXPECT_EQ(moves(bill, "BILL_EDIT"), c.moved.empty() ? "" : std::to_string(a) + ":" + c.moved + " ") << c.what;
  }
}

TEST_F(BillEdits, LinesWithoutAnItemMoveNoStockAndTheAnswerIsTheNewBill) {
  const int64_t rice = item("Rice", 1000, 10);
  // The sale takes the stock from 10 to 8. The edit leaves the rice at 2, so the stock must still
  // read 8 at the end.
  const int64_t bill = sale(json::array({item_line(rice, 2)}));
  const json saved = test::ok_body(call("get_bill", {{"id", bill}}));
  at(kT0 + kMin);
  // The new line has item id 0, meaning typed in without an item, so no stock stands behind its 3
  // pieces. The total becomes 1500 + 2000.
  const json after = test::ok_body(update(bill, draft(json::array({line(0, "Bag", 500, 3, 1500),
                                                                    item_line(rice, 2)}), "UPI")));
  EXPECT_EQ(moves(bill, "BILL_EDIT"), "");
  EXPECT_EQ(after["id"], bill);
  // Id and label are those given at the first save; an edit changes the bill in place and does not
  // make a new one.
  EXPECT_EQ(after["label"], saved["label"]);
  EXPECT_EQ(after["totalPaise"], 3500);
  EXPECT_EQ(after["paymentMode"], "UPI");
  EXPECT_EQ(after["lines"].size(), 2u);
  EXPECT_EQ(after["lines"][0]["name"], "Bag");
  EXPECT_EQ(stock(rice), 8);
  EXPECT_EQ(text("SELECT detail_json FROM audit_log WHERE action = 'bill.edit'"),
            R"({"by":"Owner","from":2000,"to":3500})");
  // One entry from the save and one from the edit, so the change is sent out as well.
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_outbox WHERE entity = 'bill'"), 2);
}

TEST_F(BillEdits, ChainStaysWholeThroughTwoEditsAndADelete) {
  const int64_t rice = item("Rice", 1000, 50);
  const int64_t first = sale(json::array({item_line(rice, 1)}));
  const int64_t second = sale(json::array({item_line(rice, 2)}));
  // The links are noted before the first change. Edits must leave them alone and record their
  // changes in versions, because a rewritten hash would break the link of the next bill.
  const std::string links = text("SELECT group_concat(hash || prev_hash, ',') FROM bills");

  test::ok_body(update(first, draft(json::array({item_line(rice, 4)}))));
  json changed = draft(json::array({item_line(rice, 4), line(0, "Bag", 500, 1, 500)}), "UPI");
  changed["customerId"] = customer("Meena");
  test::ok_body(update(first, changed));
  ASSERT_TRUE(remove(first).ok);
  // The second bill, whose link points back to the first, is changed too, so the check covers a
  // changed bill following another changed one.
  test::ok_body(update(second, draft(json::array({item_line(rice, 3)}))));

  EXPECT_TRUE(verify().is_null());
  EXPECT_EQ(text("SELECT group_concat(hash || prev_hash, ',') FROM bills"), links) << "a stored link was rewritten";
  // The newest version comes first, and each holds the bill as it was before that change. The
  // deletion shows the UPI bill left by the second edit, the second edit shows quantity 4, and the
  // first edit shows the quantity 1 that was sold.
  const json versions = test::ok_body(call("bill_versions", {{"id", first}}));
  ASSERT_EQ(versions.size(), 3u);
  EXPECT_EQ(versions[0]["kind"], "delete");
  EXPECT_EQ(versions[0]["before"]["paymentMode"], "UPI");
  EXPECT_EQ(versions[1]["before"]["lines"][0]["qty"], 4.0);
  EXPECT_EQ(versions[2]["kind"], "edit");
  EXPECT_EQ(versions[2]["byName"], "Owner");
  EXPECT_EQ(versions[2]["before"]["lines"][0]["qty"], 1.0);
  // A deletion does not change the hashed content.
  EXPECT_EQ(count("SELECT COUNT(*) FROM bill_versions WHERE kind = 'delete' AND after_digest = "
                  "(SELECT after_digest FROM bill_versions WHERE kind = 'edit' AND bill_id = " +
                  std::to_string(first) + " ORDER BY id DESC LIMIT 1)"),
            1);

  // The versions are what let it pass: content changed by hand still shows.
  exec("UPDATE bills SET total_paise = total_paise + 1 WHERE id = " + std::to_string(first));
  // Content that differs from what the last version recorded is reported by the id of its bill,
  // even if only one paisa is off.
  EXPECT_EQ(verify(), first);
}

TEST_F(BillEdits, DeletedBillsSayWhoDeletedThemWhenAndWhy) {
  const int64_t kept = sale(json::array({line(0, "Bag", 500, 1, 500)}));
  const int64_t second = sale(json::array({line(0, "Bag", 500, 2, 1000)}));
  const int64_t third = sale(json::array({line(0, "Bag", 500, 3, 1500)}));
  const std::string label = test::ok_body(call("get_bill", {{"id", second}}))["label"];

  // One character over the limit. The refusal comes before anything is written, as the count below
  // shows.
  EXPECT_EQ(test::error_message(call("delete_bill", {{"id", second}, {"reason", std::string(201, 'x')}})),
            "the reason for deleting can be at most 200 characters long");
  EXPECT_EQ(count("SELECT COUNT(*) FROM bills WHERE is_deleted = 1"), 0);
  at(kT0 + kMin);
  // Spaces and line breaks at the ends are dropped and runs of them inside become one space, so
  // the reason is kept as "customer changed mind".
  ASSERT_TRUE(call("delete_bill", {{"id", second}, {"reason", "  customer \n changed   mind "}}).ok);
  at(kT0 + 2 * kMin);
  // Deleted without a reason, which is allowed and listed as an empty text.
  ASSERT_TRUE(remove(third).ok);

  // Zero at both ends sets no bound: the bills dated kT0 would otherwise lie outside a period that
  // ends at 0.
  const json gone = test::ok_body(call("deleted_bills", {{"fromMs", 0}, {"toMs", 0}}));
  ASSERT_EQ(gone.size(), 2u);
  EXPECT_EQ(gone[0]["id"], third);
  EXPECT_EQ(gone[0]["reason"], "");
  EXPECT_EQ(gone[0]["deletedAt"], kT0 + 2 * kMin);
  // The whole row is compared, so a field added to the answer has to be added here. The bill's own
  // date stays kT0, while deletedAt is a minute later.
  EXPECT_EQ(gone[1], (json{{"id", second}, {"label", label}, {"invoiceNo", ""}, {"timestamp", kT0},
                           {"customerName", ""}, {"totalPaise", 1000}, {"deletedAt", kT0 + kMin},
                           {"byName", "Owner"}, {"reason", "customer changed mind"}}));
  EXPECT_EQ(test::ok_body(call("bill_versions", {{"id", second}}))[0]["reason"], "customer changed mind");
  // The period is the bills' own date; a live bill is never listed.
  EXPECT_TRUE(test::ok_body(call("deleted_bills", {{"fromMs", kT0 + 1}, {"toMs", 0}})).empty());
  // The start is included: from kT0 both bills are found, from kT0 + 1 neither.
  EXPECT_EQ(test::ok_body(call("deleted_bills", {{"fromMs", kT0}, {"toMs", kT0 + 1}})).size(), 2u);
  // The comma after the number keeps id 1 from matching inside 10 or 12. It does follow the id,
  // because the dump sorts its keys and others come after it.
  EXPECT_EQ(gone.dump().find("\"id\":" + std::to_string(kept) + ","), std::string::npos);

  Perms cashier = perms_preset_cashier();
  // Switched off explicitly, so the refusal doesn't hang on what the preset allows.
  cashier.reports = false;
  act_as(cashier);
  EXPECT_EQ(test::error_message(call("deleted_bills", {{"fromMs", 0}, {"toMs", 0}})),
            "not allowed for you: bill history. Ask the owner");
}

TEST_F(BillEdits, DeletionGivesBackWhatTheBillHoldsAfterItsEdits) {
  const int64_t rice = item("Rice", 1000, 20);
  const int64_t gone = item("Gone", 1000, 20);
  const int64_t bill = sale(json::array({item_line(rice, 3), item_line(gone, 2)}));
  // Rice goes from 3 to 5, and the line of the other item is dropped, which already puts its 2
  // pieces back.
  test::ok_body(update(bill, draft(json::array({item_line(rice, 5)}))));
  EXPECT_EQ(stock(rice), 15);
  EXPECT_EQ(stock(gone), 20);

  ASSERT_TRUE(remove(bill).ok);
  // The deletion returns the sum of the bill's movements, not the quantities first sold: 3 and
  // then 2 more make 5 for rice, while 2 out and 2 back make 0 for the other item. Giving back the
  // first sale again would leave that item with 22.
  EXPECT_EQ(moves(bill, "BILL_DELETE"), std::to_string(rice) + ":5.0 ") << "an item that nets 0 moves nothing";
  EXPECT_EQ(stock(rice), 20);
  // The bill's row stays and is marked as deleted, and also as not synced.
  EXPECT_EQ(text("SELECT is_deleted || ' ' || is_synced FROM bills"), "1 0");
  // The one line left is that of the last edit, so a deleted bill can still be shown with its
  // content.
  EXPECT_EQ(count("SELECT COUNT(*) FROM bill_items"), 1) << "lines stay";
  EXPECT_EQ(text("SELECT detail_json FROM audit_log WHERE action = 'bill.delete'"), R"({"by":"Owner","total":5000})");
  EXPECT_EQ(test::error_message(remove(bill)), "this bill is deleted");
  // Deleting twice and deleting an unknown bill are refused with different messages; the first
  // also keeps the stock from being given back twice.
  EXPECT_EQ(test::error_message(remove(bill + 1)), "bill not found");
}

TEST_F(BillEdits, AChangeThatFailsHalfWayKeepsNothing) {
  const int64_t rice = item("Rice", 1000, 20);
  const int64_t bill = sale(json::array({item_line(rice, 2)}));
  const json args = {{"id", bill}, {"draft", draft(json::array({item_line(rice, 5)}))}};
  // A failure at each of these tables must undo the work on the others too. The same bill serves
  // all the rounds, which works only if no earlier round has left a trace.
  for (const char* table : {"stock_movements", "bill_versions", "audit_log", "sync_outbox"}) {
    SCOPED_TRACE(table);
    expect_nothing_kept("update_bill", args, table);
    expect_nothing_kept("delete_bill", {{"id", bill}}, table);
  }
  // And the same bill still takes the change once nothing stands in the way.
  test::ok_body(update(bill, args["draft"]));
  // A single movement of -3, from 2 to 5 pieces, although the edit was tried four times before.
  EXPECT_EQ(moves(bill, "BILL_EDIT"), std::to_string(rice) + ":-3.0 ");
}

TEST_F(BillEdits, TheShopsTimeLimitBindsTheOwnerToTheMillisecond) {
  const int64_t bill = sale(json::array({line(0, "Bag", 500, 1, 500)}));
  // The facts are read once, while the limit is changed between the checks, so the rule has to
  // take it from the settings on each call.
  auto facts = bill_edit_facts(conn(), bill);
  ASSERT_TRUE(facts);
  const Perms owner = perms_preset_owner();
  auto reason = [&](int64_t now) {
    auto r = check_bill_editable(conn(), *facts, bill, owner, "", now);
    EXPECT_TRUE(r);
    // The outer result tells whether the check could run, the inner one holds the reason for
    // refusing. No reason means the bill can be changed, and "allowed" stands for that in these
    // tests.
    return r ? r->value_or("allowed") : "";
  };
  const std::string late = "the shop's time limit for changing bills has passed";
  for (int64_t limit : {int64_t{60}, int64_t{1440}, int64_t{10080}, int64_t{43200}}) {
    set(setting_key::kBillEditLockMin, std::to_string(limit));
    // The last millisecond still counts. With a limit of 60 minutes, kT0 + 3,600,000 is allowed
    // and one millisecond more is not, even for the owner.
    EXPECT_EQ(reason(kT0 + limit * kMin), "allowed") << limit;
    EXPECT_EQ(reason(kT0 + limit * kMin + 1), late) << limit;
  }
  // A stored value that is not one of the offered limits means no limit: zero, a number that isn't
  // offered, text, nothing, and a number too large for 64 bits. Taking "15" at its word would lock
  // bills by a limit nobody can choose.
  for (const char* no_limit : {"0", "15", "abc", "", "99999999999999999999"}) {
    set(setting_key::kBillEditLockMin, no_limit);
    // 400 days on, far beyond the longest limit of 30 days.
    EXPECT_EQ(reason(kT0 + 400 * 1440 * kMin), "allowed") << no_limit;
  }

  // Through the commands, for a bill dated two days back under a one-day limit.
  set(setting_key::kBillEditLockMin, "1440");
  json old = draft(json::array({line(0, "Bag", 500, 1, 500)}));
  // The limit runs from the bill's date, not from the time it was entered, so a bill saved just
  // now but dated two days back is already locked.
  old["extra"]["billDate"] = kT0 - 2 * 1440 * kMin;
  const int64_t back = test::ok_body(save(old)).value("id", int64_t{0});
  // This command gives the reason as its normal answer, while the two that change the bill fail
  // with the same text. For a bill that can be changed the answer is null.
  EXPECT_EQ(test::body(call("bill_edit_check", {{"id", back}})), late);
  EXPECT_EQ(test::error_message(remove(back)), late);
  EXPECT_EQ(test::error_message(update(back, old)), late);
  EXPECT_TRUE(test::ok_body(call("bill_edit_check", {{"id", bill}})).is_null());
  // An unknown bill is an error here, not a reason.
  EXPECT_EQ(test::error_message(call("bill_edit_check", {{"id", 999}})), "bill not found");
}

TEST_F(BillEdits, RulesOfTheBillComeFirstAndInOrder) {
  const int64_t sold = sale(json::array({line(0, "Bag", 500, 1, 500)}));
  // Written directly into the table, so only the columns the rules look at are filled. It points
  // back to the sale through return_of.
  exec("INSERT INTO bills (timestamp, subtotal_paise, total_paise, payment_mode, kind, return_of) "
       "VALUES (" + std::to_string(kT0) + ", -500, -500, 'CASH', 'return', " + std::to_string(sold) + ")");
  // Must follow the insert at once on the same connection, as any later insert would replace the
  // value.
  const int64_t ret = sqlite3_last_insert_rowid(conn());
  const Perms owner = perms_preset_owner();
  auto reason = [&](int64_t bill, auto change) {
    auto f = bill_edit_facts(conn(), bill);
    EXPECT_TRUE(f);
    // The change is made to the facts in memory only, so a rule can be tried without building a
    // real bill of that sort.
    change(*f);
    auto r = check_bill_editable(conn(), *f, bill, owner, "", kT0);
    EXPECT_TRUE(r);
    return r ? r->value_or("allowed") : "";
  };
  auto same = [](BillEditFacts&) {};
  // The row is both deleted and a return, so this shows that the deletion is reported first.
  EXPECT_EQ(reason(ret, [](BillEditFacts& f) { f.is_deleted = true; }), "this bill is deleted");
  EXPECT_EQ(reason(ret, same), "a return can't be changed");
  // Goods of this bill were returned as well, yet the udhaar reason wins; the credit note case
  // below shows the same for its rule. With the order turned round, both would give the reason
  // about returned goods.
  EXPECT_EQ(reason(sold, [](BillEditFacts& f) { f.payment_mode = "UDHAAR"; }),
            "udhaar bills can't be changed: the amount is in the customer's khata. Make a return or a khata entry "
            "instead");
  EXPECT_EQ(reason(sold, [](BillEditFacts& f) { f.credit_paise = 1; }),
            "a bill paid with a credit note can't be changed; make a return instead");
  EXPECT_EQ(reason(sold, same), "goods of this bill were returned; it can't be changed");
  // A deleted return no longer holds the bill, so the same facts are now allowed.
  exec("UPDATE bills SET is_deleted = 1 WHERE id = " + std::to_string(ret));
  EXPECT_EQ(reason(sold, same), "allowed");
}

TEST_F(BillEdits, UsersChangeBillsAsTheirRightsSay) {
  Perms cashier = perms_preset_cashier();
  // Only cash is permitted, which the refused change to UPI at the end of the test relies on.
  cashier.modes = {"CASH"};
  cashier.edits = "own_recent";
  cashier.edit_min = 10;
  const int64_t ravi = act_as(cashier);
  const int64_t own = sale(json::array({line(0, "Bag", 500, 1, 500)}));
  // The rules for own bills compare this tag with the one of the logged-in user, so its form has
  // to be exactly "user:" and the id.
  ASSERT_EQ(text("SELECT created_by FROM bills WHERE id = " + std::to_string(own)), "user:" + std::to_string(ravi));
  auto facts = bill_edit_facts(conn(), own);
  ASSERT_TRUE(facts);
  // Copies of the facts with another creator and with none; the stored bill remains the cashier's.
  BillEditFacts theirs = *facts;
  theirs.created_by = "user:1";
  BillEditFacts nobodys = *facts;
  nobodys.created_by = "";

  const std::string tag = "user:" + std::to_string(ravi);
  const std::string refused = "you can't change this bill; ask the owner";
  // The rights are taken by value, so a row of the table can't change the rights used by the next
  // one.
  auto with = [](Perms p, const char* role, const char* edits, int64_t minutes) {
    p.role = role;
    p.edits = edits;
    p.edit_min = minutes;
    return p;
  };
  struct Case {
    Perms perms;
    // Points at one of the three facts above, which have to outlive the table.
    const BillEditFacts* bill;
    std::string tag;
    int64_t minutes_later;
    std::string want;
  };
  // The minutes include the last one: 10 is allowed and 11 is not. An empty tag matches no bill,
  // not even one with an empty creator, or a session without a user would own such bills. Only the
  // exact role "owner" passes without an edit right; "Owner" with "none" is refused, and a manager
  // passes through "all".
  const Case cases[] = {
      {with(cashier, "cashier", "own_recent", 10), &*facts, tag, 9, "allowed"},
      {with(cashier, "cashier", "own_recent", 10), &*facts, tag, 10, "allowed"},
      {with(cashier, "cashier", "own_recent", 10), &*facts, tag, 11, "you can change your bills for 10 minutes only"},
      {with(cashier, "cashier", "own_recent", 10), &theirs, tag, 1, refused},
      {with(cashier, "cashier", "own_recent", -5), &*facts, tag, 1, "you can change your bills for -5 minutes only"},
      {with(cashier, "cashier", "own", 0), &*facts, tag, 5000, "allowed"},
      {with(cashier, "cashier", "own", 0), &nobodys, "", 1, refused},
      {with(cashier, "cashier", "own", 0), &*facts, "", 1, refused},
      {with(cashier, "manager", "all", 0), &theirs, tag, 5000, "allowed"},
      {with(cashier, "cashier", "none", 0), &*facts, tag, 1, refused},
      {with(cashier, "Owner", "none", 0), &theirs, tag, 1, refused},
      {with(cashier, "owner", "none", 0), &theirs, "", 5000, "allowed"},
  };
  for (const auto& c : cases) {
    // The bill is dated kT0, so minutes_later is its age. No time limit is set for the shop, so
    // the users' own rules decide alone.
    auto r = check_bill_editable(conn(), *c.bill, own, c.perms, c.tag, kT0 + c.minutes_later * kMin);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->value_or("allowed"), c.want) << c.perms.role << " " << c.perms.edits << " " << c.minutes_later;
  }

  // The commands use the logged-in user's tag and rights.
  at(kT0 + 11 * kMin);
  // No tag is passed here: the command has to take it from the user set by act_as, and comes to
  // the same answer at 11 minutes.
  EXPECT_EQ(test::error_message(remove(own)), "you can change your bills for 10 minutes only");
  at(kT0 + 9 * kMin);
  json d = draft(json::array({line(0, "Bag", 500, 2, 1000)}));
  EXPECT_EQ(test::ok_body(update(own, d))["totalPaise"], 1000);
  // The version keeps the name of the user who made the change, not that of the bill's creator
  // role or the owner.
  EXPECT_EQ(text("SELECT by_name FROM bill_versions"), "Cashier");
  d["paymentMode"] = "UPI";
  // The bill itself may be changed, but the new payment mode is checked against the user's modes
  // as on a new sale.
  EXPECT_EQ(test::error_message(update(own, d)), "not allowed for you: this payment mode. Ask the owner");
  EXPECT_EQ(test::error_message(call("bill_versions", {{"id", own}})), "not allowed for you: bill history. Ask the owner");
  EXPECT_EQ(test::error_message(call("set_bill_edit_lock", {{"minutes", 60}})),
            "not allowed for you: shop settings. Ask the owner");
}

// Money handed back by changing a bill is a return: it needs the returns
// right, and the drawer counts it as paid out.
TEST_F(BillEdits, MoneyBackOnAChangedBillNeedsTheReturnsRightAndLeavesTheDrawer) {
  const int64_t rice = item("Rice", 1000, 50);
  // Worth 14000 and saved a minute before the shift opens, so the drawer of that shift knows
  // nothing of it. Its later changes can only show as moves.
  const int64_t bill = sale(json::array({item_line(rice, 10), item_line(rice, 4)}));
  at(kT0 + kMin);
  ASSERT_TRUE(call("open_shift", {{"openingPaise", 50000}}).ok);
  Perms cashier = perms_preset_cashier();
  cashier.edits = "all";
  act_as(cashier);
  // 10 pieces in place of 14 would hand 4000 back, which is what the missing right forbids.
  const json less = draft(json::array({item_line(rice, 10)}));
  EXPECT_EQ(test::error_message(update(bill, less)), "not allowed for you: money back on a changed bill. Ask the owner");
  EXPECT_EQ(count("SELECT total_paise FROM bills WHERE id = " + std::to_string(bill)), 14000);
  // Taking more needs no such right.
  ASSERT_TRUE(update(bill, draft(json::array({item_line(rice, 10), item_line(rice, 5)}))).ok);

  cashier.returns = true;
  act_as(cashier);
  // The bill stands at 15000 by now, so going down to 10000 pays 5000 out.
  ASSERT_TRUE(update(bill, less).ok);
  const json shift = test::ok_body(call("current_shift"));
  // Two moves only: 1000 in for the raise from 14000 to 15000, and 5000 out for the lowering. The
  // refused attempt left none.
  ASSERT_EQ(shift["moves"].size(), 2u);
  EXPECT_EQ(shift["moves"][0]["kind"], "IN");
  EXPECT_EQ(shift["moves"][0]["amountPaise"], 1000);
  EXPECT_EQ(shift["moves"][1]["kind"], "OUT");
  EXPECT_EQ(shift["moves"][1]["amountPaise"], 5000);
  EXPECT_EQ(shift["expectedPaise"], 50000 + 1000 - 5000);

  // A bill of the open shift is counted from its row: no move besides.
  const int64_t now_bill = sale(json::array({item_line(rice, 3)}));
  // Lowered from 3000 to 1000 within the shift. The cash sales read the bill's present total of
  // 1000, so a move of 2000 out as well would count the difference twice.
  ASSERT_TRUE(update(now_bill, draft(json::array({item_line(rice, 1)}))).ok);
  const json after = test::ok_body(call("current_shift"));
  EXPECT_EQ(after["moves"].size(), 2u);
  EXPECT_EQ(after["cashSalesPaise"], 1000);
  // The opening money, the two moves of the old bill, and the new bill at its changed total.
  EXPECT_EQ(after["expectedPaise"], 50000 + 1000 - 5000 + 1000);
}

TEST_F(BillEdits, OnlyTheFiveTimeLimitsAreStored) {
  set("shop_settings_ver", "4");
  EXPECT_TRUE(test::ok_body(call("set_bill_edit_lock", {{"minutes", 10080}})).is_null());
  EXPECT_EQ(setting(setting_key::kBillEditLockMin), "10080");
  EXPECT_EQ(setting("shop_settings_dirty"), "1");
  // Storing a limit raises the version of the shop settings from 4 to 5 and marks them as changed,
  // so both have to be written along with the limit itself.
  EXPECT_EQ(setting("shop_settings_ver"), "5");
  // Positive numbers that are not offered are refused just as the negative one is, and the limit
  // stored before stays.
  for (int64_t bad : {int64_t{30}, int64_t{-60}, int64_t{15}}) {
    EXPECT_EQ(test::error_message(call("set_bill_edit_lock", {{"minutes", bad}})), "pick one of the time limits");
  }
  EXPECT_EQ(setting(setting_key::kBillEditLockMin), "10080");
  // Zero is one of the five choices and stands for no limit; it is stored as "0", not removed.
  ASSERT_TRUE(call("set_bill_edit_lock", {{"minutes", 0}}).ok);
  EXPECT_EQ(setting(setting_key::kBillEditLockMin), "0");
}

TEST_F(BillEdits, TheDraftOfAnEditIsChecked) {
  const int64_t meena = customer("Meena", 1000);
  const int64_t ravi = customer("Ravi");
  const json lines = json::array({line(0, "Bag", 500, 2, 1000)});
  json took = draft(lines);
  // A bill of 1000 that also collected 300 of the customer's old due, hence 1300 in cash. Changing
  // its customer would leave that 300 settled in the wrong khata.
  took["customerId"] = meena;
  took["extra"]["prevDuePaise"] = 300;
  took["cashGivenPaise"] = 1300;
  const int64_t with_due = test::ok_body(save(took)).value("id", int64_t{0});
  const int64_t plain = sale(lines);

  // Each case starts from a fresh valid draft and changes one thing, so the message can only come
  // from that change.
  auto edited = [&](auto change) {
    json d = draft(lines);
    change(d);
    return d;
  };
  struct Case {
    int64_t bill;
    json d;
    std::string want;
  };
  // The second case on the bill with old due changes nothing in the draft, and that is the point:
  // a draft without a customer also takes the customer away. The GSTIN case fails on its last
  // character, the check character, and the last case has a valid draft so that the missing bill
  // is what gets reported.
  const Case cases[] = {
      {plain, edited([](json& d) { d["creditNoteId"] = 1;
         d["creditPaise"] = 100; }),
       "a credit note can't be used on a changed bill"},
      {plain, edited([](json& d) { d["extra"]["prevDuePaise"] = 100; }), "old due can't be taken on a changed bill"},
      {with_due, edited([&](json& d) { d["customerId"] = ravi; }),
       "this bill took the customer's old due; the customer can't change"},
      {with_due, edited([](json&) {}), "this bill took the customer's old due; the customer can't change"},
      {plain, edited([](json& d) { d["extra"]["billDate"] = kT0 + 2 * kMin; }), "bill date can't be in the future"},
      {plain, edited([](json& d) { d["extra"]["billDate"] = kT0 - 367 * 1440 * kMin; }),
       "bill date is more than a year back"},
      {plain, edited([](json& d) { d["customerId"] = 999; }), "customer not found"},
      {plain, edited([](json& d) { d["extra"]["paidNowPaise"] = 100; }), "paid-now amount is wrong"},
      {plain, edited([](json& d) { d["extra"]["buyerGstin"] = "27AAPFU0939F1ZX"; }), "buyer GSTIN is not correct"},
      {plain, edited([](json& d) { d["totalPaise"] = 999; }), "total doesn't add up"},
      {999, edited([](json&) {}), "bill not found"},
  };
  // Taken once around the whole table: none of the refused changes may have written anything.
  const std::string before = fingerprint();
  for (const auto& c : cases) EXPECT_EQ(test::error_message(update(c.bill, c.d)), c.want) << c.d.dump();
  EXPECT_EQ(fingerprint(), before);

  // The old due is not in this draft, and the change still passes, since it is the customer that
  // has to stay the same.
  json keep = edited([&](json& d) { d["customerId"] = meena; });
  EXPECT_TRUE(update(with_due, keep).ok) << "keeping the customer is allowed";
  ASSERT_TRUE(remove(plain).ok);
  // Both the total and the bill are wrong here, and the message is about the total.
  EXPECT_EQ(test::error_message(update(plain, edited([](json& d) { d["totalPaise"] = 999; }))), "total doesn't add up")
      << "the draft is checked before the bill";
}

TEST_F(BillEdits, TurningABillIntoUdhaarPutsItInTheKhataOnce) {
  // Meena owes 200 before the bill, so the balance of 1200 below is 200 + 1000 and shows that the
  // amount was added once.
  const int64_t meena = customer("Meena", 200);
  const json lines = json::array({line(0, "Bag", 500, 3, 1500)});
  json cash = draft(lines);
  // Dated an hour back, so that the bill's time and the time of the edit differ and the check on
  // the entry's date means something.
  cash["extra"]["billDate"] = platform::now_ms() - 3'600'000;
  const int64_t bill = test::ok_body(save(cash)).value("id", int64_t{0});
  json d = draft(lines, "UDHAAR");
  d["customerId"] = meena;
  // 500 of the 1500 is paid now, which leaves 1000 for the khata.
  d["extra"]["paidNowPaise"] = 500;
  const json after = test::ok_body(update(bill, d));
  EXPECT_EQ(after["customer"]["udhaarPaise"], 1200);
  // The cash given with the first save is cleared to 0, as the bill is no longer a cash bill.
  EXPECT_EQ(text("SELECT status || ' ' || amount_paid_paise || ' ' || balance_paise || ' ' || cash_given_paise FROM "
                 "bills"),
            "pending 500 1000 0");
  EXPECT_EQ(text("SELECT type || ' ' || amount_paise || ' ' || note || ' ' || bill_id FROM udhaar_transactions"),
            "TAKE 1000 Bill " + std::to_string(bill));
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_outbox WHERE entity = 'txn'"), 1);
  EXPECT_EQ(text("SELECT bill_count FROM customers"), "0") << "an edit is not a visit";
  EXPECT_EQ(count("SELECT COUNT(*) FROM udhaar_transactions t JOIN bills b ON b.id = t.bill_id "
                  "WHERE t.timestamp = b.timestamp"),
            1)
      << "the entry stands on the bill's date";
  // The bill is on udhaar now, so the same change is refused; a second one could otherwise put the
  // amount in the khata again. Only the start of the long message is compared.
  EXPECT_EQ(test::error_message(update(bill, d)).substr(0, 27), "udhaar bills can't be chang");
}

TEST_F(BillEdits, TheGstInvoiceNumberStaysWithTheBill) {
  // The first two digits of a GSTIN are the state, here 27. The buyer's number further down starts
  // with 29.
  exec("INSERT INTO owner (id, gst_type, gstin) VALUES (1, 'REGULAR', '27AAPFU0939F1ZV')");
  const json lines = json::array({line(0, "Shirt", 11800, 1, 11800)});
  auto gst = [&](bool off, const std::string& buyer = "") {
    json d = draft(lines);
    d["taxPaise"] = 1800;
    // The price includes the tax: 11800 at 18 percent is 10000 taxable and 1800 tax.
    d["gstLines"] = json::array({{{"rate", 18.0}, {"taxablePaise", 10000}, {"taxPaise", 1800}}});
    // The draft splits the tax into two halves of 900, whatever buyer is given, so an integrated
    // tax in the row can only have been worked out by the command.
    d["gstTotals"] = {{"taxablePaise", 10000}, {"cgstPaise", 900}, {"sgstPaise", 900}, {"igstPaise", 0}};
    d["extra"]["gstOff"] = off;
    d["extra"]["buyerGstin"] = buyer;
    return d;
  };
  const int64_t bill = test::ok_body(save(gst(false))).value("id", int64_t{0});
  const std::string number = text("SELECT gst_invoice_no FROM bills");
  ASSERT_NE(number, "");
  const auto row = [&] {
    return text("SELECT gst_invoice_no || '|' || gst_type || '|' || taxable_paise || '|' || cgst_paise || '|' || "
                "sgst_paise || '|' || igst_paise FROM bills WHERE id = " + std::to_string(bill));
  };
  test::ok_body(update(bill, gst(true)));
  // Switching GST off empties the type and the amounts, but the number stays: it has been given
  // out and can't go to another bill.
  EXPECT_EQ(row(), number + "||0|0|0|0");
  // A buyer of another state: the tax is integrated, as on a new bill.
  test::ok_body(update(bill, gst(false, "29AAPFU0939F1ZR")));
  // The number is the same when GST comes back, and the two halves of 900 have become 1800 of
  // integrated tax.
  EXPECT_EQ(row(), number + "|REGULAR|10000|0|0|1800");

  // Saved with GST off, the bill takes no number. It gets one when an edit switches GST on, and
  // that has to be a new one, not the first bill's.
  const int64_t plain = test::ok_body(save(gst(true))).value("id", int64_t{0});
  ASSERT_EQ(text("SELECT gst_invoice_no FROM bills WHERE id = " + std::to_string(plain)), "");
  test::ok_body(update(plain, gst(false)));
  const std::string next = text("SELECT gst_invoice_no FROM bills WHERE id = " + std::to_string(plain));
  EXPECT_NE(next, "");
  EXPECT_NE(next, number);
}

TEST_F(BillEdits, PointsAndCouponsFollowTheBill) {
  set("loyalty.enabled", "1");
  const int64_t meena = customer("Meena");
  const json lines = json::array({line(0, "Shirt", 30000, 1, 30000)});
  json d = draft(lines);
  d["customerId"] = meena;
  const int64_t bill = test::ok_body(save(d)).value("id", int64_t{0});
  const auto points = [&] {
    // The sum over the bill's rows, so an addition and its later correction are seen as one
    // figure; 0 when there are none.
    return text("SELECT COALESCE(SUM(points), 0) FROM loyalty_txns WHERE bill_id = " + std::to_string(bill));
  };
  // 30000 paise are 300 rupees and earn 3 points, so 600 rupees after the edit earn 6.
  EXPECT_EQ(points(), "3");

  d["lines"] = json::array({line(0, "Shirt", 30000, 2, 60000)});
  // The totals have to follow the changed line, or the draft is refused because it doesn't add up.
  d["subtotalPaise"] = d["totalPaise"] = 60000;
  EXPECT_EQ(test::ok_body(update(bill, d))["extra"]["pointsEarned"], 6);
  EXPECT_EQ(points(), "6");
  // The edit must not book the full points again as earned: 3 and then 6 would make 9. The sum of
  // 6 with a single "earned" row shows that it was only corrected.
  EXPECT_EQ(count("SELECT COUNT(*) FROM loyalty_txns WHERE note = 'earned'"), 1);

  // The use of a coupon is put in by hand, as this test needs only its link to the bill.
  exec("INSERT INTO coupon_uses (coupon_id, customer_id, bill_id, discount_paise, at) VALUES (1, NULL, " +
       std::to_string(bill) + ", 0, 0)");
  ASSERT_TRUE(remove(bill).ok);
  EXPECT_EQ(points(), "0");
  // The use is marked as reversed and its row stays, while the bill's points come to 0 in sum.
  EXPECT_EQ(text("SELECT reversed FROM coupon_uses"), "1");
}

TEST_F(BillEdits, VersionsListSkipsWhatItCannotShow) {
  const json lines = json::array({line(0, "Bag", 500, 1, 500)});
  const int64_t bill = sale(lines);
  test::ok_body(update(bill, draft(json::array({line(0, "Bag", 500, 2, 1000)}))));
  test::ok_body(update(bill, draft(json::array({line(0, "Bag", 500, 3, 1500)}))));
  // A row of a kind other than an edit or a deletion, which the list has to leave out.
  exec("INSERT INTO bill_versions (bill_id, at, kind, before_json, before_content, after_digest) VALUES (" +
       std::to_string(bill) + ", 5, 'cloud_id', '{}', '', '')");
  // The text starts as valid JSON but has something after it. Such a version is skipped as a
  // whole, and the others are still shown.
  exec("UPDATE bill_versions SET before_json = '{\"id\":1} x' WHERE id = 1");
  const json v = test::ok_body(call("bill_versions", {{"id", bill}}));
  ASSERT_EQ(v.size(), 1u);
  // The one left is the second edit, whose bill stood at 1000 before it; the first edit, from 500,
  // is the one made unreadable above.
  EXPECT_EQ(v[0]["before"]["totalPaise"], 1000);
  EXPECT_EQ(v[0]["at"], kT0);
  // An unknown bill has an empty list of versions and is no error here.
  EXPECT_EQ(test::ok_body(call("bill_versions", {{"id", 999}})), json::array());
}

}  // namespace
}  // namespace tv
