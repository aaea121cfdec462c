// Coupons and rewards: the check and its refusals in order, the shared
// discount cases, saving, listing, deleting, new codes and the customer's
// loyalty record, on a real database and through the commands.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include <sqlite3.h>

#include "loyalty/coupons.h"
#include "platform/clock.h"
#include "support.h"
#include "users/users.h"

namespace tv {
namespace {

using ipc::json;
using test::ok_body;

// Coupon dates below are set as offsets from this moment, so a test can stand one millisecond to
// either side of a limit.
constexpr int64_t kCouponsNow = 1'750'000'000'000;

// Three customers cover the membership states: Asha is a member, Ravi has opted out, and Meena has
// no membership row at all.
class CouponTest : public test::CommandTest {
 protected:
  void SetUp() override {
    platform::set_test_clock([] { return kCouponsNow; });
    set("loyalty.json", R"({"enabled":true})");
    exec("INSERT INTO customers (id, name) VALUES (7, 'Asha'), (8, 'Ravi'), (9, 'Meena');"
         "INSERT INTO loyalty_members (customer_id, status) VALUES (7, 'in'), (8, 'out')");
  }
  // The test clock is set outside the fixture object, so it has to be cleared here or later tests
  // would go on running at the fixed time.
  void TearDown() override { platform::set_test_clock({}); }
  // A percent coupon of 10 % with the given extra columns.
  void coupon(const std::string& code, const std::string& cols = "", const std::string& values = "") {
    // Both extra strings are spliced in as they stand, so each must begin with a comma and they
    // must name as many values as columns.
    exec("INSERT INTO coupons (code, kind, percent" + cols + ") VALUES ('" + code + "', 'percent', 10" + values + ")");
  }
  void use(const std::string& code, std::optional<int64_t> customer, int64_t bill, int reversed = 0) {
    // The coupon's id is looked up by its code as stored; a code that matches no coupon inserts
    // nothing and raises no error. Each use records 100 paise of discount.
    exec("INSERT INTO coupon_uses (coupon_id, customer_id, bill_id, discount_paise, at, reversed) SELECT id, " +
         (customer ? std::to_string(*customer) : std::string("NULL")) + ", " + std::to_string(bill) + ", 100, 0, " +
         std::to_string(reversed) + " FROM coupons WHERE code = '" + code + "'");
  }
  Reply check(const std::string& code, std::optional<int64_t> customer, int64_t subtotal,
              std::optional<int64_t> bill = {}) {
    json args{{"code", code}, {"subtotalPaise", subtotal}};
    // A missing customer or bill is sent as an explicit null, not left out of the arguments.
    args["customerId"] = customer ? json(*customer) : json(nullptr);
    args["billId"] = bill ? json(*bill) : json(nullptr);
    return call("coupon_check", args);
  }
};

TEST_F(CouponTest, EachRefusalComesInItsOrder) {
  // Each coupon would also fail every later test; only its first one shows.
  coupon("REWARD", ", reward_points, active, ends_at", ", 200, 0, 1");
  coupon("OFF", ", active, starts_at", ", 0, " + std::to_string(kCouponsNow + 1));
  // Its end is long past as well, which shows that the start is tested before the end.
  coupon("LATER", ", starts_at, ends_at", ", " + std::to_string(kCouponsNow + 1) + ", 1");
  coupon("OVER", ", ends_at, customer_id", ", " + std::to_string(kCouponsNow - 1) + ", 8");
  coupon("ASHA", ", customer_id, members_only, min_bill_paise", ", 7, 1, 900000");
  coupon("MEMBERS", ", members_only, min_bill_paise", ", 1, 900000");
  coupon("GOLDUP", ", min_tier_id, min_bill_paise", ", 2, 900000");
  // 49999 paise is refused for the minimum although the one permitted use is already gone; at
  // 50000 the used-up refusal shows instead.
  coupon("BIG", ", min_bill_paise, max_uses", ", 50000, 1");
  // 49950 paise is worded as ₹499.50, while the 50000 above is worded as ₹500: paise are shown
  // when there are some.
  coupon("ODD", ", min_bill_paise", ", 49950");
  // Checked below without a customer, this would also fail the per-customer limit, so the overall
  // limit has to be tested first.
  coupon("USEDUP", ", max_uses, per_customer", ", 2, 1");
  coupon("ONCE", ", per_customer", ", 1");
  coupon("THRICE", ", per_customer", ", 3");
  // 10 % of the 9 paise used below is 0.9, which rounds down to 0, and a coupon that takes nothing
  // off is refused.
  coupon("TINY");
  use("BIG", 9, 1);
  use("USEDUP", 7, 1);
  use("USEDUP", 8, 2);
  use("USEDUP", 9, 3, 1);  // reversed: no longer counts
  use("ONCE", 7, 4);
  for (int b : {5, 6, 7}) use("THRICE", 7, b);

  struct Case {
    const char* code;
    std::optional<int64_t> customer;
    int64_t subtotal;
    std::string refusal;
  };
  const Case cases[] = {
      {" nope ", 7, 100000, "no coupon with the code NOPE"},
      {"reward", 7, 100000, "this is a reward: a customer gets their own code for it with points"},
      {"OFF", 7, 100000, "this coupon is switched off"},
      {"LATER", 7, 100000, "this coupon isn't valid yet"},
      {"OVER", 7, 100000, "this coupon has expired"},
      {"ASHA", {}, 100000, "this coupon is for Asha: choose the customer first"},
      {"ASHA", 8, 100000, "this coupon is for Asha only"},
      {"MEMBERS", {}, 100000, "this coupon is for loyalty members: choose the customer first"},
      {"MEMBERS", 8, 100000, "this coupon is for loyalty members"},
      {"GOLDUP", 7, 100000, "this coupon is for Gold members and above"},
      {"BIG", 7, 49999, "this coupon needs a bill of ₹500 or more"},
      {"ODD", 7, 49949, "this coupon needs a bill of ₹499.50 or more"},
      {"USEDUP", {}, 100000, "this coupon has been used up"},
      {"ONCE", {}, 100000, "choose the customer first: this coupon is limited per customer"},
      {"ONCE", 7, 100000, "this customer has already used this coupon"},
      {"THRICE", 7, 100000, "this customer has already used this coupon 3 times"},
      {"TINY", 7, 9, "nothing to take off this bill"},
  };
  // Taken after the coupons and uses are in place, so that a difference later can come from the
  // checks alone.
  const std::string before = test::fingerprint(conn());
  for (const auto& c : cases) EXPECT_EQ(test::error_message(check(c.code, c.customer, c.subtotal)), c.refusal) << c.code;
  EXPECT_EQ(test::fingerprint(conn()), before) << "a refused check changes nothing";

  // The same coupons pass once their first refusal is out of the way.
  EXPECT_EQ(test::error_message(check("BIG", 7, 50000)), "this coupon has been used up");
  // Bill 1 holds the single permitted use. Passing its id leaves that use out, so the bill can be
  // checked again: 10 % of 50000 is 5000.
  EXPECT_EQ(ok_body(check("BIG", 9, 50000, 1))["discountPaise"], 5000) << "the uses of the bill itself don't count";
  // Asha's three uses count against her alone; Ravi still has his own three.
  EXPECT_TRUE(check("THRICE", 8, 100000).ok);
  EXPECT_TRUE(check("ONCE", 7, 100000, 4).ok);
}

TEST_F(CouponTest, ATypedCodeFindsItsCouponAndTheBoundariesHold) {
  // 10 % of the 100000 checked below would be 10000, so the 3000 in the answer comes from the cap.
  coupon("DIWALI10", ", title, max_discount_paise, min_bill_paise", ", 'Diwali', 3000, 1000");
  for (const char* typed : {"  diwali 10 ", "diwali10", "DIWALI10"}) {
    auto a = ok_body(check(typed, {}, 100000));
    EXPECT_EQ(a, json::parse(R"({"couponId":1,"code":"DIWALI10","title":"Diwali","discountPaise":3000,
      "kind":"percent","percent":10.0,"flatPaise":0,"maxDiscountPaise":3000,"minBillPaise":1000})"))
        << typed;
  }
  // Spaces are dropped from a typed code, but a tab stays in it and makes it a different code.
  EXPECT_EQ(test::error_message(check("diwali\t10", {}, 100000)), "no coupon with the code DIWALI\t10");

  coupon("EDGE", ", starts_at, ends_at", ", " + std::to_string(kCouponsNow) + ", " + std::to_string(kCouponsNow));
  EXPECT_TRUE(check("EDGE", {}, 1000).ok) << "the first and last moments are valid";
  // One millisecond past the end is enough to expire the coupon.
  platform::set_test_clock([] { return kCouponsNow + 1; });
  EXPECT_EQ(test::error_message(check("EDGE", {}, 1000)), "this coupon has expired");
}

TEST_F(CouponTest, AMembersCouponTakesANewCustomerOnlyWhenTheBillWillEnrolHim) {
  coupon("MEMBERS", ", members_only", ", 1");
  struct Case {
    const char* settings;
    bool ok;
  };
  // Meena passes when the programme and automatic enrolment are both on, because her bill would
  // make her a member. With either one off she is refused.
  for (const Case& c : {Case{R"({"enabled":true,"autoEnroll":true})", true},
                        Case{R"({"enabled":true,"autoEnroll":false})", false},
                        Case{R"({"enabled":false,"autoEnroll":true})", false}}) {
    set("loyalty.json", c.settings);
    const Reply r = check("MEMBERS", 9, 10000);
    EXPECT_EQ(r.ok, c.ok) << c.settings << " " << r.json;
    EXPECT_TRUE(check("MEMBERS", 7, 10000).ok) << "a member passes whatever the settings";
  }
}

TEST_F(CouponTest, AMinimumTierThatWasDeletedOnlyNeedsMembership) {
  coupon("GOLDUP", ", min_tier_id", ", 2");
  exec("UPDATE loyalty_members SET tier_id = 2 WHERE customer_id = 7");
  EXPECT_TRUE(check("GOLDUP", 7, 10000).ok) << "a hand-set Gold";
  // With tier 0 the hand-set tier is gone, and Asha, who has no spending, falls short of Gold.
  exec("UPDATE loyalty_members SET tier_id = 0");
  EXPECT_FALSE(check("GOLDUP", 7, 10000).ok);
  exec("DELETE FROM loyalty_tiers WHERE id = 2");
  // Once the tier row is gone there is nothing left to compare with, so a member passes with no
  // tier of her own; Ravi, who opted out, is still refused.
  EXPECT_TRUE(check("GOLDUP", 7, 10000).ok);
  EXPECT_EQ(test::error_message(check("GOLDUP", 8, 10000)), "this coupon is for loyalty members");
}

TEST_F(CouponTest, ABillKeepsItsCouponWhateverChangedSince) {
  coupon("KEPT", ", min_bill_paise, max_uses", ", 5000, 1");
  use("KEPT", 7, 50);
  exec("UPDATE coupons SET active = 0");
  // Bill 50 already carries the coupon, so neither the switched-off state, the spent limit of 1
  // nor the change of customer from 7 to 8 refuses it. The discount is worked out afresh: 10 % of
  // 20000 is 2000.
  auto a = ok_body(check(" kept ", 8, 20000, 50));
  EXPECT_EQ(a["discountPaise"], 2000);
  EXPECT_EQ(test::error_message(check("KEPT", 8, 20000)), "this coupon is switched off");
  EXPECT_EQ(test::error_message(check("KEPT", 7, 20000, 51)), "this coupon is switched off") << "another bill";
  // The minimum bill is the one condition here that still binds a bill with its coupon: 4999 is
  // one paisa short.
  EXPECT_EQ(test::error_message(check("KEPT", 7, 4999, 50)), "this coupon needs a bill of ₹50 or more");

  exec("UPDATE coupons SET min_bill_paise = 0");
  // A new bill of 9 paise would be refused as having nothing to take off; this one passes with a
  // discount of 0.
  EXPECT_EQ(ok_body(check("KEPT", 7, 9, 50))["discountPaise"], 0) << "nothing off, but the bill keeps it";
  use("KEPT", 7, 50, 1);
  // With its live use reversed too, bill 50 no longer holds the coupon and meets the ordinary
  // refusals again.
  exec("UPDATE coupon_uses SET reversed = 1");
  EXPECT_EQ(test::error_message(check("KEPT", 7, 20000, 50)), "this coupon is switched off") << "a reversed use";
}

TEST(CouponCases, TheDiscountArithmeticOfBothHalves) {
  // The path starts from the source folder, so the test can be run from any working directory.
  std::ifstream f(std::string(TAVRELON_SOURCE_DIR) + "/tests/data/coupon-cases.json");
  ASSERT_TRUE(f);
  const json cases = json::parse(f);
  // Without this an empty file would pass, as the loop would check nothing.
  ASSERT_FALSE(cases.empty());
  for (const auto& c : cases) {
    const auto& k = c["coupon"];
    Coupon coupon{.kind = k["kind"], .percent = k["percent"], .flat_paise = k["flatPaise"],
                  .max_discount_paise = k["maxDiscountPaise"]};
    EXPECT_EQ(coupon_discount(coupon, c["subtotalPaise"]), c["discountPaise"].get<int64_t>()) << c["name"];
  }
}

TEST_F(CouponTest, SaveNormalisesTheCodeAndRefusesBadCoupons) {
  // Carries values a caller may not set, such as source, createdAt, parentId and used. The checks
  // below show that the save puts its own in their place.
  auto base = [] {
    return json{{"code", " diwali sale 24 "}, {"title", std::string(100, 't')}, {"kind", "percent"}, {"percent", 10},
                {"source", "campaign"}, {"createdAt", 5}, {"parentId", 3}, {"used", 9}};
  };
  auto saved = ok_body(call("coupon_save", {{"coupon", base()}}));
  EXPECT_EQ(saved["code"], "DIWALISALE24");
  EXPECT_EQ(saved["title"], std::string(80, 't'));
  EXPECT_EQ(saved["source"], "manual");
  EXPECT_EQ(saved["createdAt"], kCouponsNow);
  EXPECT_EQ(saved["parentId"], 0);
  EXPECT_EQ(saved["used"], 0);
  // The draft names no validDays, so this is the default.
  EXPECT_EQ(saved["validDays"], 30);

  // Starts from a fresh valid draft every time, so a refusal can come just from the fields that
  // were changed.
  auto with = [&](std::initializer_list<std::pair<const char*, json>> changes) {
    json c = base();
    for (const auto& [k, v] : changes) c[k] = v;
    return c;
  };
  const std::string code = "coupon code is 3 to 20 letters / digits";
  const std::string amount = "discount is 1 to 100 %, or a ₹ amount";
  const std::string limits = "check the coupon's dates and limits";
  // Most values sit just outside a limit: 2 and 21 characters, one paisa over the largest flat
  // amount, an end one millisecond before its start. "Flat" fails because the kind is matched by
  // case, while "DiwaliSale24" clashes because codes are compared after upper-casing.
  const std::vector<std::pair<json, std::string>> refused = {
      {with({{"code", "ab"}}), code},
      {with({{"code", std::string(21, 'A')}}), code},
      {with({{"code", "SALE.24"}}), code},
      {with({{"code", "SALE\t24"}}), code},
      {with({{"kind", "Flat"}, {"flatPaise", 100}}), amount},
      {with({{"kind", "flat"}, {"flatPaise", 0}}), amount},
      {with({{"kind", "flat"}, {"flatPaise", 10000001}}), amount},
      {with({{"percent", 0}}), amount},
      {with({{"percent", 100.5}}), amount},
      {with({{"validDays", 0}}), limits},
      {with({{"maxUses", -1}}), limits},
      {with({{"startsAt", 1000}, {"endsAt", 999}}), limits},
      {with({{"rewardPoints", 200}, {"customerId", 7}}),
       "a reward is for every member; issue it to a customer from their loyalty card"},
      {with({{"customerId", 99}}), "customer not found"},
      {with({{"code", "DiwaliSale24"}}), "another coupon already has the code DIWALISALE24"},
      {with({{"id", 42}, {"code", "OTHER"}}), "coupon not found"},
  };
  for (const auto& [c, why] : refused)
    EXPECT_EQ(test::error_message(call("coupon_save", {{"coupon", c}})), why) << c.dump();
  // The one coupon is the first save; no refused draft left a row behind.
  EXPECT_EQ(count("SELECT COUNT(*) FROM coupons"), 1);

  // Accepted edges, and an update that keeps what the save doesn't own.
  EXPECT_TRUE(call("coupon_save", {{"coupon", with({{"code", "A-1_B"}, {"kind", "flat"}, {"flatPaise", 10000000},
                                                    {"validDays", 3650}, {"startsAt", 5}, {"endsAt", 5}})}})
                  .ok);
  exec("UPDATE coupons SET source = 'reward', parent_id = 4 WHERE id = 1");
  // The draft keeps the coupon's own code, which isn't a clash with itself. A title of spaces is
  // stored as empty, and the draft's createdAt of 5 is ignored again.
  auto again = ok_body(call("coupon_save", {{"coupon", with({{"id", 1}, {"percent", 100}, {"title", "   "}})}}));
  EXPECT_EQ(again["title"], "");
  EXPECT_EQ(again["source"], "reward");
  EXPECT_EQ(again["parentId"], 4);
  EXPECT_EQ(again["createdAt"], kCouponsNow);

  act_as(perms_preset_cashier());
  EXPECT_EQ(test::error_message(call("coupon_save", {{"coupon", base()}})),
            "not allowed for you: coupons. Ask the owner");
  EXPECT_EQ(test::error_message(call("coupon_delete", {{"id", 1}})), "not allowed for you: coupons. Ask the owner");
  // A cashier may not change coupons but can still list them.
  EXPECT_TRUE(call("coupon_list", {{"filter", "counter"}}).ok);
}

TEST_F(CouponTest, ListsByGroupAndDeletesOnlyWhatNoBillCarried) {
  coupon("OLD");
  coupon("NEWER");
  coupon("SHUT", ", active", ", 0");
  coupon("RWD", ", reward_points", ", 200");
  // The ids follow the order of insertion, so parent 4 is RWD, and this is a code issued from that
  // reward to Asha.
  coupon("RW1", ", parent_id, customer_id", ", 4, 7");
  use("OLD", 7, 1, 1);
  use("NEWER", 7, 2);
  auto codes = [&](const char* filter) {
    std::string out;
    for (const auto& c : ok_body(call("coupon_list", {{"filter", filter}}))) out += c["code"].get<std::string>() + " ";
    return out;
  };
  // Newest first among the active ones, with the switched-off coupon after them although it was
  // added last.
  EXPECT_EQ(codes("counter"), "NEWER OLD SHUT ");
  EXPECT_EQ(codes("COUNTER"), "NEWER OLD SHUT ");
  EXPECT_EQ(codes("rewards"), "RWD ");
  EXPECT_EQ(codes("issued"), "RW1 ");
  auto first = ok_body(call("coupon_list", {{"filter", "counter"}}))[0];
  EXPECT_EQ(first["used"], 1);
  EXPECT_EQ(first["discountGivenPaise"], 100);

  // Three outcomes with the same null answer: OLD has a use and is only switched off, SHUT has
  // none and is removed, and 99 doesn't exist.
  for (int id : {1, 3, 99}) EXPECT_EQ(ok_body(call("coupon_delete", {{"id", id}})), nullptr);
  EXPECT_EQ(text("SELECT group_concat(code || ':' || active, ' ') FROM coupons"), "OLD:0 NEWER:1 RWD:1 RW1:1")
      << "a reversed use still keeps the coupon";
}

TEST_F(CouponTest, NewCodesSkipTakenOnesAndGiveUpAfterTwenty) {
  // Each draw is six equal bytes; byte b gives the alphabet's character b & 31.
  int draws = 0;
  auto scripted = [&](void* out, size_t n) { std::memset(out, draws++ % 32, n); };
  auto made = new_coupon_code(conn(), " diwali, sale! 2024 ", scripted);
  ASSERT_TRUE(made);
  // The prefix is upper-cased, stripped to letters and digits and cut to eight, DIWALISA; the six
  // As come from draw 0.
  EXPECT_EQ(*made, "DIWALISAAAAAAA");
  // A prefix with nothing usable in it leaves just the six drawn characters.
  EXPECT_EQ(*new_coupon_code(conn(), "..", scripted), "BBBBBB");
  EXPECT_EQ(*new_coupon_code(conn(), "rw", scripted), "RWCCCCCC");

  draws = 0;
  const std::string alphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  // Takes the codes that draws 0 to 19 will give. They are stored with a lower-case prefix, so the
  // search for a taken code has to ignore case.
  for (int i = 0; i < 20; ++i) coupon("rw" + std::string(6, alphabet[i]));
  auto none = new_coupon_code(conn(), "RW", scripted);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message(), "couldn't make a new code, try again");
  EXPECT_EQ(draws, 20);
  // The counter now stands at 20, so this draw gives the first code that isn't taken.
  EXPECT_EQ(*new_coupon_code(conn(), "RW", scripted), "RW" + std::string(6, alphabet[20]));

  // The command uses real random bytes, so just the length, the prefix and the set of characters
  // can be checked.
  const auto code = ok_body(call("coupon_new_code", {{"prefix", "ab"}})).get<std::string>();
  EXPECT_EQ(code.size(), 8u);
  EXPECT_EQ(code.substr(0, 2), "AB");
  EXPECT_EQ(code.find_first_not_of("AB" + alphabet), std::string::npos);
}

// Counts the statements the connection starts while it lives.
class StatementCount {
 public:
  // SQLite keeps the pointer to this object, so the object must stay where it is and must not
  // outlive the connection.
  explicit StatementCount(sqlite3* conn) : conn_(conn) {
    sqlite3_trace_v2(conn_, SQLITE_TRACE_STMT, &StatementCount::seen, this);
  }
  // Clears the callback before the object goes, or the next statement would write to a dead
  // counter.
  ~StatementCount() { sqlite3_trace_v2(conn_, 0, nullptr, nullptr); }
  int n = 0;

 private:
  // Static because SQLite takes a plain function pointer; the object comes back through the
  // context argument.
  static int seen(unsigned, void* self, void*, void*) {
    ++static_cast<StatementCount*>(self)->n;
    return 0;
  }
  sqlite3* conn_;
};

TEST_F(CouponTest, CustomerLoyaltyListsWhatTheCustomerCanUse) {
  coupon("BIG5000", ", min_bill_paise", ", 500000");
  coupon("RAVIS", ", customer_id", ", 8");
  coupon("ASHAS", ", customer_id, ends_at", ", 7, " + std::to_string(kCouponsNow + 5));
  coupon("SOON", ", ends_at", ", " + std::to_string(kCouponsNow + 1));
  coupon("RW1", ", parent_id, customer_id", ", 4, 7");
  coupon("OTHERRW", ", parent_id", ", 4");
  coupon("OFF", ", active", ", 0");
  coupon("LATER", ", starts_at", ", " + std::to_string(kCouponsNow + 1));
  coupon("ONCE", ", per_customer", ", 1");
  use("ONCE", 7, 1);
  // An ends_at of 0 means no end, so this reward is listed while PAST, which ended a millisecond
  // ago, is not.
  coupon("GOLD", ", min_tier_id, reward_points, ends_at", ", 3, 500, 0");
  coupon("PAST", ", reward_points, ends_at", ", 100, " + std::to_string(kCouponsNow - 1));
  const std::string t1 = std::to_string(kCouponsNow - 2000), t2 = std::to_string(kCouponsNow - 1000);
  exec("INSERT INTO loyalty_txns (customer_id, points, at, note) VALUES (7, 5, " + t1 + ", 'earned'), (7, 6, " + t1 +
       ", 'bonus'), (7, 7, " + t2 + ", 'earned'), (8, 1, " + t2 + ", 'earned')");

  auto r = ok_body(call("customer_loyalty", {{"customerId", 7}}));
  std::string coupons;
  for (const auto& c : r["coupons"]) coupons += c["code"].get<std::string>() + " ";
  // Her own coupons come first, then the general ones; within each group an end date comes before
  // none. BIG5000 is listed despite its minimum because there is no bill to measure yet. OTHERRW
  // is an issued code that isn't hers, and ONCE is already used.
  EXPECT_EQ(coupons, "ASHAS RW1 SOON BIG5000 ");
  ASSERT_EQ(r["rewards"].size(), 1u);
  EXPECT_EQ(r["rewards"][0]["code"], "GOLD") << "a reward for a higher tier is listed";
  std::string history;
  for (const auto& t : r["history"]) history += std::to_string(t["points"].get<int64_t>()) + " ";
  // Newest first; the two rows with the same time are put in order by id, the later one first.
  EXPECT_EQ(history, "7 6 5 ");
  EXPECT_EQ(r["history"][0]["billId"], nullptr);
  EXPECT_EQ(r["member"]["balance"], 18);
  EXPECT_EQ(test::error_message(call("customer_loyalty", {{"customerId", 99}})), "customer not found");

  // As many statements for 200 candidate coupons as for the 2 of a customer with few.
  exec("DELETE FROM coupons; DELETE FROM coupon_uses");
  coupon("A1", ", members_only", ", 1");
  coupon("A2", ", per_customer, min_tier_id", ", 2, 1");
  auto statements = [&] {
    // Counting starts here and stops when the lambda returns, so the inserts between the two
    // measurements aren't included.
    StatementCount n(conn());
    EXPECT_TRUE(call("customer_loyalty", {{"customerId", 7}}).ok);
    return n.n;
  };
  const int few = statements();
  for (int i = 0; i < 198; ++i) coupon("B" + std::to_string(i), ", members_only, per_customer", ", 1, 1");
  use("B5", 7, 9);
  const int many = statements();
  // Equal counts rule out a query for each coupon, even though these have membership, tier and
  // per-customer limits to check.
  EXPECT_EQ(many, few);
  // 2 + 198 coupons, less B5, which she has already used.
  EXPECT_EQ(ok_body(call("customer_loyalty", {{"customerId", 7}}))["coupons"].size(), 199u);

  act_as(perms_preset_cashier());
  ASSERT_TRUE(session_lock(*session));
  EXPECT_EQ(test::error_message(call("customer_loyalty", {{"customerId", 7}})),
            "not allowed for you: customers. Ask the owner");
}

}  // namespace
}  // namespace tv
