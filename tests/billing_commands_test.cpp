// The small billing commands: held carts, the open cart and the credit-note lookup.
#include "billing_fixture.h"

namespace tv {
namespace {

using test::json;

class BillingCommands : public test::BillingDb {};

TEST_F(BillingCommands, HeldCartsComeBackByteForByte) {
  EXPECT_EQ(test::ok_body(h.call("load_held")), "[]");
  const std::string held = "[\n  {\"id\": \"h1\", \"items\": [ ], \"customer\": null}\n] \n";
  ASSERT_TRUE(h.call("save_held", {{"json", held}}).ok);
  EXPECT_EQ(test::ok_body(h.call("load_held")), held);
  ASSERT_TRUE(h.call("save_held", {{"json", "[]"}}).ok);
  EXPECT_EQ(test::ok_body(h.call("load_held")), "[]");

  for (const std::string bad : {"{}", "5", "\"[]\"", "[1] x", "[1,", "", "not json"}) {
    EXPECT_EQ(test::error_message(h.call("save_held", {{"json", bad}})), "held bills could not be saved") << bad;
  }
  EXPECT_EQ(test::ok_body(h.call("load_held")), "[]");

  std::string big = "[\"" + std::string(2'000'000 - 4, 'x') + "\"]";
  ASSERT_EQ(big.size(), 2'000'000u);
  EXPECT_TRUE(h.call("save_held", {{"json", big}}).ok);
  EXPECT_EQ(test::error_message(h.call("save_held", {{"json", big + " "}})), "held bills could not be saved");
  EXPECT_EQ(test::ok_body(h.call("load_held")).get<std::string>().size(), 2'000'000u);
}

TEST_F(BillingCommands, OpenCartKeptApartFromTheHeldOnes) {
  EXPECT_EQ(test::ok_body(h.call("load_open_cart")), "null");
  const std::string cart = "{\"items\": [{\"key\": \"l1\", \"qty\": 2}], \"customer\": null}\n";
  ASSERT_TRUE(h.call("save_open_cart", {{"json", cart}}).ok);
  EXPECT_EQ(test::ok_body(h.call("load_open_cart")), cart);
  EXPECT_EQ(test::ok_body(h.call("load_held")), "[]");

  const std::string too_big = "{\"a\": \"" + std::string(2'000'000, 'x') + "\"}";
  for (const std::string& bad : std::vector<std::string>{"[]", "5", "\"{}\"", "{} x", "", too_big}) {
    EXPECT_EQ(test::error_message(h.call("save_open_cart", {{"json", bad}})), "the open bill could not be kept")
        << bad.substr(0, 8);
  }
  EXPECT_EQ(test::ok_body(h.call("load_open_cart")), cart);
  ASSERT_TRUE(h.call("save_open_cart", {{"json", "null"}}).ok);
  EXPECT_EQ(test::ok_body(h.call("load_open_cart")), "null");
}

// A crash between the sale's commit and the screen's next write must not
// bring the sold items back as a bill in progress.
TEST_F(BillingCommands, ASavedSaleTakesTheOpenCartWithIt) {
  const int64_t rice = item("Rice", 5000, 10);
  ASSERT_TRUE(h.call("save_open_cart", {{"json", "{\"items\": [1]}"}}).ok);
  ASSERT_TRUE(h.call("save_held", {{"json", "[{\"id\": \"h1\"}]"}}).ok);
  ASSERT_TRUE(save(draft(json::array({line(rice, "Rice", 5000, 1, 5000)}))).ok);
  EXPECT_EQ(test::ok_body(h.call("load_open_cart")), "null");
  EXPECT_EQ(test::ok_body(h.call("load_held")), "[{\"id\": \"h1\"}]");
}

TEST_F(BillingCommands, CreditNoteFoundByWhatTheCashierTypes) {
  exec("INSERT INTO credit_notes (number, customer_id, bill_id, amount_paise, used_paise, created_at) VALUES "
       "('CN-D1-13', NULL, 13, 2500, 300, 77), ('PTS-1', 4, 0, 100, 0, 78)");
  const json note = {{"id", 1}, {"number", "CN-D1-13"}, {"customerId", nullptr}, {"amountPaise", 2500},
                     {"usedPaise", 300}, {"createdAt", 77}};
  for (const char* typed : {"cn-d1-13", " CN-D1-13 ", "D1-13", "d1 - 13"})
    EXPECT_EQ(test::ok_body(h.call("find_credit_note", {{"number", typed}})), note) << typed;
  for (const char* typed : {"CN D1 13x", "PTS-1", "", "CN5"})
    EXPECT_EQ(test::ok_body(h.call("find_credit_note", {{"number", typed}})), nullptr) << typed;
}

}  // namespace
}  // namespace tv
