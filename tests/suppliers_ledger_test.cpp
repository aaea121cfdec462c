/*
 * Checks the supplier statement at two levels. The first tests pass hand-built bills and payments
 * to supplier_statement with a fixed current time, so ages and balances can be worked out on
 * paper. The rest send the save, pay and list commands and read back the reply or the stored rows.
 * Those tests share the fixture's connection and its settable now. Refusal tests compare a
 * fingerprint of the database before and after, so set-up writes have to come before the first
 * one.
 */
#include <gtest/gtest.h>

#include "suppliers/ledger.h"
#include "suppliers_fixture.h"

namespace tv {
namespace {

using ipc::json;
using test::ok_body;
using test::kDayMs;

constexpr int64_t kSuppliersNow = 1'750'000'000'000;

Supplier made_days_ago(int64_t days, int64_t opening) {
  return Supplier{.id = 1, .name = "Gupta Traders", .opening_paise = opening, .created_at = kSuppliersNow - days * kDayMs};
}

// A due_in_days of 0 gives due_date 0, meaning no due date, so this helper can't build a bill due
// exactly now. The boundary test fills a StatementBill itself.
StatementBill bill(int64_t id, const char* type, int64_t age_days, int64_t total, int64_t due_in_days = 0) {
  return {.id = id,
          .type = type,
          .bill_number = "B" + std::to_string(id),
          .bill_date = kSuppliersNow - age_days * kDayMs,
          .due_date = due_in_days == 0 ? 0 : kSuppliersNow + due_in_days * kDayMs,
          .total_paise = total};
}

TEST(SupplierStatement, WorkedExampleAllocatesAgesAndOrders) {
  // The payment of 1,500 names bill 2 and goes there first. The unlinked 2,000 and the return of
  // 500 make 2,500 to share out: 1,000 clears the opening and 1,500 goes to bill 1.
  const auto led = supplier_statement(
      made_days_ago(100, 1000),
      {bill(1, "PURCHASE", 50, 5000, -20), bill(2, "PURCHASE", 10, 3000, 20), bill(3, "RETURN", 5, 500)},
      {{.id = 1, .purchase_id = 2, .amount_paise = 1500, .payment_date = kSuppliersNow - 3 * kDayMs, .label = "CASH"},
       {.id = 2, .amount_paise = 2000, .payment_date = kSuppliersNow - kDayMs, .label = "UPI 77"}},
      kSuppliersNow);
  std::vector<std::pair<std::string, int64_t>> entries;
  for (const auto& e : led.entries) entries.emplace_back(e.kind, e.balance_paise);
  EXPECT_EQ(entries, (std::vector<std::pair<std::string, int64_t>>{
                         {"OPENING", 1000}, {"PURCHASE", 6000}, {"PURCHASE", 9000}, {"RETURN", 8500},
                         {"PAYMENT", 7000}, {"PAYMENT", 5000}}));
  EXPECT_EQ(led.balance_paise, 5000);
  EXPECT_EQ(led.opening_due_paise, 0);
  ASSERT_EQ(led.bills.size(), 2u);
  EXPECT_EQ(led.bills[0].id, 2);  // newest first
  EXPECT_EQ(led.bills[0].paid_paise, 1500);
  EXPECT_EQ(led.bills[0].due_paise, 1500);
  EXPECT_EQ(led.bills[0].status, "PARTIAL");
  EXPECT_EQ(led.bills[0].overdue_days, 0);
  EXPECT_EQ(led.bills[1].paid_paise, 1500);
  EXPECT_EQ(led.bills[1].due_paise, 3500);
  EXPECT_EQ(led.bills[1].status, "PARTIAL");
  // Due exactly 20 days ago: whole days past the due moment, plus one.
  EXPECT_EQ(led.bills[1].overdue_days, 21);
  EXPECT_EQ(led.overdue_paise, 3500);
  // Buckets go by age since the bill date, not the due date. Bill 2 is 10 days old and puts its
  // 1,500 in the first, bill 1 at 50 days its 3,500 in the second.
  EXPECT_EQ(led.ageing, (std::array<int64_t, 4>{1500, 3500, 0, 0}));
  // A due date already past still counts as the next one while its bill is unpaid, so bill 1 comes
  // before bill 2.
  EXPECT_EQ(led.next_due_date, kSuppliersNow - 20 * kDayMs);
  EXPECT_EQ(led.total_purchased_paise, 8000);
  EXPECT_EQ(led.total_returned_paise, 500);
  EXPECT_EQ(led.total_paid_paise, 3500);
  EXPECT_EQ(led.last_activity, kSuppliersNow - kDayMs);
}

TEST(SupplierStatement, OpeningBalanceIsDatedNoLaterThanABackDatedBill) {
  // Made today with a balance brought in, then a bill of five days ago entered.
  const auto led = supplier_statement(made_days_ago(0, 1000), {bill(1, "PURCHASE", 5, 3000)}, {}, kSuppliersNow);
  // The supplier was made five days after the bill's date. Without moving the opening back to that
  // date, the running balance would start after its first bill.
  ASSERT_EQ(led.entries.size(), 2u);
  EXPECT_EQ(led.entries[0].kind, "OPENING");
  EXPECT_EQ(led.entries[0].date, kSuppliersNow - 5 * kDayMs);
  EXPECT_LE(led.entries[0].date, led.entries[1].date);
  // Made before its first bill, it keeps the day it was made.
  EXPECT_EQ(supplier_statement(made_days_ago(100, 1000), {bill(1, "PURCHASE", 5, 3000)}, {}, kSuppliersNow).entries[0].date,
            kSuppliersNow - 100 * kDayMs);
}

TEST(SupplierStatement, AdvanceOverpaymentAndEmptyLedger) {
  const auto empty = supplier_statement(made_days_ago(1, 0), {}, {}, kSuppliersNow);
  EXPECT_TRUE(empty.entries.empty());
  EXPECT_EQ(empty.ageing, (std::array<int64_t, 4>{}));
  EXPECT_EQ(empty.last_activity + empty.next_due_date + empty.balance_paise, 0);

  // An opening below zero is an advance. It appears as a positive credit of 2,000 and pays the
  // bill like a payment: 5,000 - 2,000 leaves 3,000 due.
  const auto advance = supplier_statement(made_days_ago(1, -2000), {bill(1, "PURCHASE", 1, 5000)}, {}, kSuppliersNow);
  EXPECT_EQ(advance.entries[0].credit_paise, 2000);
  EXPECT_EQ(advance.balance_paise, 3000);
  EXPECT_EQ(advance.bills[0].status, "PARTIAL");
  EXPECT_EQ(advance.bills[0].due_paise, 3000);

  // 4,000 against a bill of 3,000: the rest pays the opening, then the other bill.
  const auto over = supplier_statement(
      made_days_ago(9, 500), {bill(1, "PURCHASE", 8, 3000), bill(2, "PURCHASE", 5, 1000)},
      {{.id = 1, .purchase_id = 2, .amount_paise = 4000, .payment_date = kSuppliersNow, .label = "CASH"},
       {.id = 2, .purchase_id = 99, .amount_paise = 100, .payment_date = kSuppliersNow, .label = "CASH"}},
      kSuppliersNow);
  // Bill 2 takes 1,000 of the 4,000 that names it. The 3,000 left and the 100 for bill 99, which
  // isn't in the list, make 3,100: 500 clears the opening and 2,600 goes to bill 1, leaving 400.
  // Newest first, bill 2 is bills[0].
  EXPECT_EQ(over.opening_due_paise, 0);
  EXPECT_EQ(over.bills[0].status, "PAID");
  EXPECT_EQ(over.bills[1].due_paise, 400);
  EXPECT_EQ(over.balance_paise, 400);
}

TEST(SupplierStatement, OverdueDaysAndAgeingBoundaries) {
  // Ages are cut to whole days: 30 days 23 hours is still bucket 0, 31 days is bucket 1. Overdue
  // time is cut the same way and counted from one, so 10 hours late gives 1. The last bill is
  // dated a day ahead, and its negative age must land in bucket 0.
  struct Case {
    int64_t bill_age_ms, due_offset_ms;
    int64_t overdue_days;
    size_t bucket;
  } cases[] = {
      {30 * kDayMs + 23 * 3'600'000, -10 * 3'600'000, 1, 0},
      {31 * kDayMs, -20 * kDayMs, 21, 1},
      {91 * kDayMs, 0, 0, 3},  // due exactly now: not overdue
      {-kDayMs, 5 * kDayMs, 0, 0},
  };
  for (const auto& c : cases) {
    StatementBill b{.id = 1, .type = "PURCHASE", .bill_date = kSuppliersNow - c.bill_age_ms, .due_date = kSuppliersNow + c.due_offset_ms,
                    .total_paise = 700};
    const auto led = supplier_statement(made_days_ago(200, 0), {b}, {}, kSuppliersNow);
    EXPECT_EQ(led.bills[0].overdue_days, c.overdue_days) << c.bill_age_ms;
    EXPECT_EQ(led.ageing[c.bucket], 700) << c.bill_age_ms;
  }
}

class SupplierRecords : public test::SupplierTest {};

TEST_F(SupplierRecords, SaveTidiesTheTextsAndAnEditKeepsTheCreation) {
  json s = supplier_json("  Gupta   General  Traders ", 30, 150000, "  gupta@okaxis ");
  s["gstin"] = " 27abcde1234f1z5 ";
  auto saved = ok_body(call("save_supplier", {{"supplier", s}}));
  EXPECT_EQ(saved["name"], "Gupta General Traders");
  EXPECT_EQ(saved["gstin"], "27ABCDE1234F1Z5");
  EXPECT_EQ(saved["upiId"], "gupta@okaxis");
  EXPECT_EQ(saved["createdAt"], now);
  const int64_t id = saved["id"];

  // Marked as synced first, so that the last check shows the edit setting it back to 0. Moving now
  // by 5,000 ms tells updated_at apart from the creation time.
  exec("UPDATE suppliers SET is_synced = 1");
  now += 5000;
  s["id"] = id;
  s["upiId"] = "   ";
  auto edited = ok_body(call("save_supplier", {{"supplier", s}}));
  EXPECT_EQ(edited["createdAt"], now - 5000);
  EXPECT_EQ(edited["upiId"], "");
  EXPECT_EQ(text("SELECT updated_at || ' ' || is_synced FROM suppliers"), std::to_string(now) + " 0");
}

TEST_F(SupplierRecords, APhoneIsKeptAsItsTenDigits) {
  for (const auto& [typed, kept] : {std::pair{"+91 98220 12314", "9822012314"}, {"91 9822012314", "9822012314"},
                                     {"09822012314", "9822012314"}, {" 98220-12314 ", "9822012314"}, {"", ""}}) {
    json s = supplier_json(std::string("Gupta ") + typed);
    s["phone"] = typed;
    EXPECT_EQ(ok_body(call("save_supplier", {{"supplier", s}}))["phone"], kept) << typed;
  }
}

TEST_F(SupplierRecords, RefusedSavesWriteNothing) {
  const int64_t gone = supplier("Old Firm");
  exec("UPDATE suppliers SET is_deleted = 1 WHERE id = " + std::to_string(gone));
  struct Case {
    // Each case replaces one field of a valid form, so the refusal can come only from that field.
    json change;
    std::string message;
  } cases[] = {
      {{{"name", "   "}}, "supplier name is required"},
      {{{"creditDays", 366}}, "credit days must be 0 to 365"},
      {{{"creditDays", -1}}, "credit days must be 0 to 365"},
      {{{"upiId", "gupta"}}, "UPI ID is not correct (like name@bank)"},
      {{{"upiId", "g@okaxis"}}, "UPI ID is not correct (like name@bank)"},
      {{{"phone", "98220 123145"}}, "enter a 10-digit mobile number"},
      {{{"phone", "0091 98220 12314"}}, "enter a 10-digit mobile number"},
      {{{"phone", "98220"}}, "enter a 10-digit mobile number"},
      {{{"id", gone}}, "not found"},
      {{{"id", 999}}, "not found"},
  };
  const std::string before = test::fingerprint(conn());
  for (const auto& c : cases) {
    json s = supplier_json("Gupta Traders");
    for (auto& [k, v] : c.change.items()) s[k] = v;
    EXPECT_EQ(test::error_message(call("save_supplier", {{"supplier", s}})), c.message) << c.change.dump();
  }
  EXPECT_EQ(test::fingerprint(conn()), before);
  // 365 is the highest number of credit days accepted. This save writes, so it must come after the
  // comparison.
  EXPECT_TRUE(call("save_supplier", {{"supplier", supplier_json("Edge", 365)}}).ok);
}

TEST_F(SupplierRecords, ASaveIsOneTransaction) {
  expect_nothing_kept("save_supplier", {{"supplier", supplier_json("Gupta", 0, 0, "gupta@okaxis")}}, "suppliers",
                      "UPDATE");
}

TEST_F(SupplierRecords, PaymentIsInTheLedgerItAnswersWithItsAuditRow) {
  const int64_t id = supplier("Gupta Traders");
  const int64_t bill = purchase(form(id, json::array({line(std::nullopt, "Rice", 10, 5000)})));
  auto led = ok_body(call("pay_supplier", {{"supplierId", id}, {"purchaseId", bill}, {"amountPaise", 20000},
                                           {"mode", "UPI"}, {"reference", " 4471 "}, {"note", ""}}));
  EXPECT_EQ(led["balancePaise"], 30000);
  EXPECT_EQ(led["bills"][0]["status"], "PARTIAL");
  EXPECT_EQ(led["entries"].back()["label"], "UPI 4471");
  EXPECT_EQ(text("SELECT detail_json FROM audit_log WHERE action = 'supplier.pay'"), R"({"amount":20000,"mode":"UPI"})");
  EXPECT_EQ(count("SELECT COUNT(*) FROM supplier_payments WHERE is_synced = 0 AND payment_date = " +
                  std::to_string(now)),
            1);
  led = ok_body(call("pay_supplier", {{"supplierId", id}, {"amountPaise", 100}, {"mode", "CASH"},
                                      {"reference", ""}, {"note", ""}}));
  // Both payments have the same payment_date, since now hasn't moved, so the one entered later
  // must sort last. An empty reference leaves the bare mode as the label.
  EXPECT_EQ(led["entries"].back()["label"], "CASH");
}

TEST_F(SupplierRecords, RefusedPaymentsWriteNothing) {
  const int64_t id = supplier("Gupta Traders"), other = supplier("Shah Bros");
  const int64_t theirs = purchase(form(other, json::array({line(std::nullopt, "Rice", 1, 5000)})));
  const int64_t ret = purchase(form(id, json::array({line(std::nullopt, "Rice", 1, 5000)}), 0, "RETURN"));
  const int64_t deleted = purchase(form(id, json::array({line(std::nullopt, "Dal", 1, 5000)})));
  ASSERT_TRUE(call("delete_purchase", {{"id", deleted}, {"reverseStock", false}}).ok);
  auto pay = [&](int64_t supplier_id, json purchase_id, int64_t amount, const std::string& mode) {
    return call("pay_supplier", {{"supplierId", supplier_id}, {"purchaseId", purchase_id}, {"amountPaise", amount},
                                 {"mode", mode}, {"reference", ""}, {"note", ""}});
  };
  const std::string before = test::fingerprint(conn());
  // Supplier, amount and mode are all wrong here, and the answer shows that the supplier is
  // checked first.
  EXPECT_EQ(test::error_message(pay(999, nullptr, 0, "CARD")), "not found");
  EXPECT_EQ(test::error_message(pay(id, nullptr, 0, "CASH")), "enter the amount");
  EXPECT_EQ(test::error_message(pay(id, nullptr, 100, "CARD")), "unknown payment mode");
  EXPECT_EQ(test::error_message(pay(id, nullptr, 100, "cash")), "unknown payment mode");
  // Another supplier's bill, a return, a deleted bill and an unknown id share one message. The
  // braced list needs a single element type, hence int64_t{999}.
  for (int64_t bill : {theirs, ret, deleted, int64_t{999}})
    EXPECT_EQ(test::error_message(pay(id, bill, 100, "CASH")), "this bill is not one of this supplier's bills");
  EXPECT_EQ(test::fingerprint(conn()), before);
}

TEST_F(SupplierRecords, APaymentIsOneTransaction) {
  const int64_t id = supplier("Gupta Traders");
  // Payment and audit row are kept together or not at all, so no money is booked without its
  // trace.
  expect_nothing_kept("pay_supplier", {{"supplierId", id}, {"amountPaise", 100}, {"mode", "CASH"},
                                       {"reference", ""}, {"note", ""}},
                      "audit_log");
}

TEST_F(SupplierRecords, ListOrdersByBalanceThenNameBytesAndMatchesPhones) {
  for (const char* name : {"beta", "Alpha", "Zeta"}) supplier(name);
  const int64_t owed = supplier("Mehta", 0, 500), advance = supplier("Kumar", 0, -500);
  exec("UPDATE suppliers SET phone = '9812345678' WHERE id = " + std::to_string(advance));
  const int64_t gone = supplier("Gone");
  exec("UPDATE suppliers SET is_deleted = 1 WHERE id = " + std::to_string(gone));
  auto names = [&](const std::string& q) {
    std::vector<std::string> out;
    for (const auto& r : ok_body(call("list_suppliers", {{"query", q}}))) out.push_back(r["supplier"]["name"]);
    return out;
  };
  // Mehta is owed 500 and Kumar holds an advance of 500. The three at zero between them go by
  // bytes, so capitals come before small letters and beta follows Zeta.
  EXPECT_EQ(names(""), (std::vector<std::string>{"Mehta", "Alpha", "Zeta", "beta", "Kumar"}));
  EXPECT_EQ(names("%_"), names(""));
  EXPECT_EQ(names("98"), std::vector<std::string>{"Kumar"});
  EXPECT_EQ(names("TA"), (std::vector<std::string>{"Mehta", "Zeta", "beta"}));
  (void)owed;
}

}  // namespace
}  // namespace tv
