/*
 * Runs the salesman commands through the dispatcher against a real database and checks both the
 * answers and the rows left behind. The fixture's helpers build a save request and unpack its
 * answer, so a test can either read the stored salesman or compare a refusal's message. Saved ids
 * feed later steps: they turn a save into an update, tie bills to a salesman for the commission
 * report, and drive the name lookups that billing uses. Expected ids such as 1 and 2 rely on each
 * test starting with an empty table.
 */
#include <gtest/gtest.h>

#include "shop/salesmen.h"
#include "shop_support.h"

namespace tv {
namespace {

using ipc::json;

class Salesmen : public test::ShopFixture {
 protected:
  // Answers the raw reply, so a caller can check a refusal as well as a success.
  Reply save(const char* code, const char* name = "Raju", double pct = 2, bool active = true,
             std::optional<int64_t> id = std::nullopt) {
    json s{{"code", code}, {"name", name}, {"commissionPct", pct}, {"isActive", active}};
    // The id is sent only when given: without it the command adds a row, with it the command
    // changes that row.
    if (id) s["id"] = *id;
    return h.call("save_salesman", {{"salesman", s}});
  }
  int64_t saved(const char* code, const char* name = "Raju", double pct = 2, bool active = true) {
    return test::ok_body(save(code, name, pct, active))["id"].get<int64_t>();
  }
  json report(int64_t from, int64_t to) { return test::ok_body(h.call("salesman_report", {{"fromMs", from}, {"toMs", to}})); }
};

TEST_F(Salesmen, CodeAndNameAreStoredClean) {
  auto s = test::ok_body(save(" ab1 ", "  Raju   Kumar "));
  EXPECT_EQ(s["code"], "AB1");
  EXPECT_EQ(s["name"], "Raju Kumar");
  EXPECT_EQ(s["isActive"], true);
  EXPECT_EQ(text("SELECT code FROM salesmen"), "AB1");
  EXPECT_EQ(count("SELECT is_synced FROM salesmen"), 0);
}

TEST_F(Salesmen, BadFieldsAnswerTheirMessageAndWriteNothing) {
  struct Case { const char* code; const char* name; double pct; const char* message; };
  for (const auto& c : std::initializer_list<Case>{
           {"A-1", "Raju", 1, "code must be 1 to 6 letters or numbers"},
           {"1234567", "Raju", 1, "code must be 1 to 6 letters or numbers"},
           {"  ", "Raju", 1, "code must be 1 to 6 letters or numbers"},
           {"१२", "Raju", 1, "code must be 1 to 6 letters or numbers"},
           {"A1", "   ", 1, "name is required"},
           {"A1", "Raju", 50.5, "commission must be between 0 and 50%"},
           {"A1", "Raju", -1, "commission must be between 0 and 50%"},
       }) {
    // The code is printed on failure because several cases share one message.
    EXPECT_EQ(test::error_message(save(c.code, c.name, c.pct)), c.message) << c.code;
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM salesmen"), 0);
  // The length limit is met after upper-casing: one letter becomes two here. The commission of 50
  // is the highest accepted value, next to the refused 50.5 above.
  test::ok_body(save("ß", "Raju", 50));  // full upper case: SS
  EXPECT_EQ(text("SELECT code FROM salesmen"), "SS");
}

TEST_F(Salesmen, AnActiveCodeIsUsedOnce) {
  const int64_t raju = saved("AB1");
  auto dup = save("ab1", "Mohan");
  EXPECT_EQ(test::error_message(dup), "code AB1 is already used");
  EXPECT_EQ(test::body(dup)["code"], "conflict");
  // An inactive salesman may share a code with an active one. The clash returns when he is made
  // active again, as the save with Mohan's id shows.
  const int64_t mohan = test::ok_body(save("AB1", "Mohan", 2, false))["id"].get<int64_t>();
  test::ok_body(save("AB1", "Raju", 3, true, raju));  // its own row is no duplicate
  EXPECT_EQ(test::error_message(save("AB1", "Mohan", 2, true, mohan)), "code AB1 is already used");
  auto missing = save("ZZ", "Nobody", 1, true, 999);
  EXPECT_EQ(test::body(missing)["code"], "not_found");
}

TEST_F(Salesmen, ListPutsActiveFirstThenShortCodes) {
  saved("10");
  saved("A");
  saved("2");
  saved("B", "Gone", 1, false);
  auto codes = [&](bool all) {
    std::vector<std::string> out;
    for (auto& s : test::ok_body(h.call("list_salesmen", {{"includeInactive", all}}))) out.push_back(s["code"]);
    return out;
  };
  // Shorter codes come first and equal lengths go by text, so 2 and A precede 10; a plain text
  // sort would start with 10. Inactive B comes last although its code is short.
  EXPECT_EQ(codes(false), (std::vector<std::string>{"2", "A", "10"}));
  EXPECT_EQ(codes(true), (std::vector<std::string>{"2", "A", "10", "B"}));
}

TEST_F(Salesmen, OnlyTheOwnerSaves) {
  login_as(perms_preset_cashier());
  EXPECT_EQ(test::error_message(save("A1")), "not allowed for you: shop settings. Ask the owner");
  EXPECT_EQ(test::error_message(h.call("salesman_report", {{"fromMs", 0}, {"toMs", 0}})),
            "not allowed for you: reports. Ask the owner");
  // With the counter locked nobody is logged in, yet the list is still answered, unlike saving and
  // the report.
  ASSERT_TRUE(h.call("lock_counter").ok);
  test::ok_body(h.call("list_salesmen", {{"includeInactive", true}}));
}

TEST_F(Salesmen, ReportSumsNetSalesAndRoundsTheCommission) {
  const int64_t a = saved("A", "Asha", 50);
  const int64_t b = saved("B", "Bina", 2.5);
  const int64_t idle = saved("C", "Chetan", 10);
  // Commission is taken on the total less tax: 109 - 10 = 99, and 50% of that is 49.5, which
  // rounds to 50.
  add_bill({.timestamp = 1000, .total_paise = 109, .tax_paise = 10, .salesman_id = a});  // 99 net
  add_bill({.timestamp = 1500, .total_paise = 12345, .salesman_id = b});
  add_bill({.timestamp = 1600, .total_paise = 5000, .deleted = true, .salesman_id = b});
  add_bill({.timestamp = 2000, .total_paise = 7000, .salesman_id = b});  // at toMs: outside
  add_bill({.timestamp = 999, .total_paise = 7000, .salesman_id = a});   // before fromMs
  (void)idle;
  // The range includes fromMs and leaves out toMs. B has only the 12345 bill in it, and 2.5% gives
  // 308.625, rounded to 309. Chetan has no bill, so he gets no row, and B stands before A despite
  // the higher id.
  EXPECT_EQ(report(1000, 2000),
            json::parse(R"([{"id":2,"code":"B","name":"Bina","commissionPct":2.5,"bills":1,"salesPaise":12345,"commissionPaise":309},
                            {"id":1,"code":"A","name":"Asha","commissionPct":50.0,"bills":1,"salesPaise":99,"commissionPaise":50}])"));
  // Gone salesmen still count; toMs 0 has no end.
  test::ok_body(save("B", "Bina", 2.5, false, b));
  // With no end the bill at 2000 joins in: 12345 + 7000 = 19345.
  EXPECT_EQ(report(1000, 0)[0]["salesPaise"], 19345);
  EXPECT_EQ(report(5000, 0), json::array());
}

TEST_F(Salesmen, BillingLooksUpNames) {
  const int64_t id = saved("A", "Asha");
  EXPECT_EQ(*active_salesman_name(conn(), id), "Asha");
  test::ok_body(save("A", "Asha", 2, false, id));
  EXPECT_EQ(active_salesman_name(conn(), id).error().message(), "salesman not found");
  // This lookup ignores the active flag, so the name of an inactive salesman can still be found.
  // An unknown or absent id gives an empty name, not an error.
  EXPECT_EQ(*salesman_name(conn(), id), "Asha");
  EXPECT_EQ(*salesman_name(conn(), 999), "");
  EXPECT_EQ(*salesman_name(conn(), std::nullopt), "");
}

}  // namespace
}  // namespace tv
