// The loyalty card and expiry, tiers, bonus-points offers and the customer's
// whole loyalty record, on a real database and through the commands.
#include <gtest/gtest.h>

#include <numeric>

#include <sqlite3.h>

#include "base/dates.h"
#include "loyalty/member.h"
#include "platform/clock.h"
#include "support.h"

namespace tv {
namespace {

using ipc::json;
using test::ok_body;

// Fixed time in milliseconds. Ledger rows are dated back from it in whole days, so the expiry
// boundaries tested below don't drift with the real clock.
constexpr int64_t kMemberNow = 1'750'000'000'000;

class LoyaltyCard : public test::CommandTest {
 protected:
  // Neither customer gets a member row here, so a status of "none" has to come from the view
  // itself. Tests add ledger and member rows as they need them.
  void SetUp() override {
    platform::set_test_clock([] { return kMemberNow; });
    exec("INSERT INTO customers (id, name, phone) VALUES (7, 'Asha', '9876543210'), (8, 'Ravi', NULL)");
  }
  // An empty function takes the frozen clock away, so that it doesn't leak into later tests of the
  // same process.
  void TearDown() override { platform::set_test_clock({}); }
  // Writes the row straight to the table, past the commands and their checks. The note goes into
  // the SQL as it is and must hold no quote.
  void ledger(int64_t customer, int64_t points, int64_t days_ago, const std::string& note, int64_t spend = 0) {
    exec("INSERT INTO loyalty_txns (customer_id, points, at, note, spend_paise) VALUES (" + std::to_string(customer) +
         ", " + std::to_string(points) + ", " + std::to_string(kMemberNow - days_ago * kDayMs) + ", '" + note + "', " +
         std::to_string(spend) + ")");
  }
  // A tier_id of 0 means that no tier is set by hand and the spend decides.
  void member(int64_t customer, const std::string& status, int64_t tier_id = 0) {
    exec("INSERT INTO loyalty_members (customer_id, status, tier_id) VALUES (" + std::to_string(customer) + ", '" +
         status + "', " + std::to_string(tier_id) + ")");
  }
  // Reading is not passive: the view also writes off points that are past their expiry, which
  // several tests rely on. On an error the failure is recorded and an empty record returned, so
  // the caller's checks still run without reading an empty result.
  LoyaltyMember view(int64_t customer = 7) {
    auto v = loyalty_member_view(conn(), customer);
    EXPECT_TRUE(v) << (v ? "" : v.error().message());
    return v ? *v : LoyaltyMember{};
  }
  // Joins the names in reply order, so one string comparison checks both which tiers are there and
  // how they are sorted.
  std::string tier_names(const json& list) {
    std::string out;
    for (const auto& t : list) out += (out.empty() ? "" : ",") + t["name"].get<std::string>();
    return out;
  }
};

TEST_F(LoyaltyCard, ANewCustomerStandsInTheLowestTier) {
  const auto m = view();
  EXPECT_EQ(m.status, "none");
  EXPECT_EQ(m.balance, 0);
  EXPECT_FALSE(m.can_redeem);
  EXPECT_EQ(m.last_activity, 0);
  // Both tiers are dereferenced below, so the test must stop here if one is missing.
  ASSERT_TRUE(m.tier && m.next_tier);
  EXPECT_EQ(m.tier->name, "Silver");
  EXPECT_EQ(m.next_tier->name, "Gold");
  // Nothing is spent yet, so the distance is Gold's whole threshold of 1500000 paise.
  EXPECT_EQ(m.to_next_paise, 1500000);

  EXPECT_EQ(loyalty_member_view(conn(), 99).error().message(), "customer not found");
  auto points = ok_body(call("customer_points", {{"customerId", 8}}));
  // The whole answer is compared, so an extra or missing key fails too.
  EXPECT_EQ(points, json::parse(R"({"balance":0,"valuePaise":0,"canRedeem":false,"status":"none","tier":"Silver"})"));
}

TEST_F(LoyaltyCard, OldPointsExpireOnceAndSoonToExpireOnesAreCounted) {
  set("loyalty.json", R"({"enabled":true,"minRedeem":10})");
  member(7, "in");
  // Twelve months come to 366 days, so 367 days is one day past the cutoff, while the row of 10
  // days stays.
  ledger(7, 100, 367, "earned");
  ledger(7, 40, 10, "earned");
  auto m = view();
  EXPECT_EQ(m.balance, 40);
  // The expiry row has just been written at the current time and is itself the newest ledger row.
  EXPECT_EQ(m.last_activity, kMemberNow);
  EXPECT_TRUE(m.can_redeem);
  EXPECT_EQ(text("SELECT points || ' ' || reason || ' ' || (at = " + std::to_string(kMemberNow) +
                 ") || ' ' || (bill_id IS NULL) FROM loyalty_txns WHERE note = 'expired'"),
            "-100 Older than 12 months 1 1");
  EXPECT_EQ(count("SELECT n FROM loyalty_points_dirty WHERE customer_id = 7"), 4) << "the expiry marks the customer";
  // A second read must find nothing more to expire: the -100 row counts as used against the old
  // 100, which leaves 0.
  view();
  EXPECT_EQ(count("SELECT COUNT(*) FROM loyalty_txns WHERE note = 'expired'"), 1);

  // 340 days old: due within 30 days; what was used counts against it.
  ledger(8, 100, 340, "earned");
  // 340 days is 26 short of the 366, so the points are still in the balance but fall due within
  // the next 30 days.
  EXPECT_EQ(view(8).expiring, 100);
  ledger(8, -30, 5, "redeemed");
  EXPECT_EQ(view(8).expiring, 70);
  EXPECT_EQ(view(8).balance, 70);

  set("loyalty.json", R"({"expiryMonths":0})");
  // With expiryMonths at 0 even points of 900 days stay, and the count of expired rows remains at
  // the one written above.
  ledger(7, 5, 900, "earned");
  EXPECT_EQ(view().expiring, 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM loyalty_txns WHERE note = 'expired'"), 1);
}

TEST_F(LoyaltyCard, ExpiryCutoffAndTheGroupedFormAgree) {
  // 30 days and half a day per month, the halves in whole days.
  EXPECT_EQ(kMemberNow - expiry_cutoff(kMemberNow, 1), 30 * kDayMs);
  // 6 × 30 = 180 days plus 6 halves = 3 days. A single month has only half a day extra, which is
  // dropped, hence 30 above; 12 months give 360 + 6.
  EXPECT_EQ(kMemberNow - expiry_cutoff(kMemberNow, 6), 183 * kDayMs);
  EXPECT_EQ(kMemberNow - expiry_cutoff(kMemberNow, 12), 366 * kDayMs);
  EXPECT_EQ(kMemberNow - expiry_cutoff(kMemberNow, 60), 1830 * kDayMs);

  // Customer 7 has 100 - 30 = 70 old points left. Customer 8 used more than the 20 old ones, and
  // the 10 of customer 9 are too new, so neither has anything to expire.
  ledger(7, 100, 400, "earned");
  ledger(7, -30, 1, "redeemed");
  ledger(8, 20, 400, "earned");
  ledger(8, -50, 1, "adjust");
  exec("INSERT INTO customers (id, name) VALUES (9, 'Meena')");
  ledger(9, 10, 1, "earned");
  const int64_t cutoff = expiry_cutoff(kMemberNow, 12);
  // Id 10 has no customer at all, and must be treated as having nothing due.
  const std::vector<int64_t> ids = {7, 8, 9, 10};
  auto many = points_to_expire(conn(), ids, cutoff);
  ASSERT_TRUE(many);
  // The grouped form leaves out customers with nothing to expire instead of listing them at 0.
  EXPECT_EQ(*many, (std::map<int64_t, int64_t>{{7, 70}}));
  // The single form answers 0 where the grouped one has no entry. Both must agree, or a card and a
  // sweep would write off different amounts.
  for (int64_t id : ids) EXPECT_EQ(*points_to_expire(conn(), id, cutoff), many->contains(id) ? (*many)[id] : 0) << id;

  // A long list is read in parts: the customers at its end still count.
  std::vector<int64_t> long_list(2500);
  // Fills in the ids 100 to 2599, none of which exists, so the three real customers come after
  // 2500 others and are lost if just the first part is read.
  std::iota(long_list.begin(), long_list.end(), int64_t{100});
  long_list.insert(long_list.end(), {9, 8, 7});
  EXPECT_EQ(*points_to_expire(conn(), long_list, cutoff), *many);
}

TEST_F(LoyaltyCard, TiersFollowTheSpendOrTheHandSetTier) {
  // 5000000 paise is above Platinum's 4000000, so the spend alone would give Platinum; the
  // hand-set tier 2 must win over it.
  ledger(7, 0, 10, "earned", 5000000);
  ledger(7, 0, 400, "earned", 9000000);  // outside the window
  member(7, "in", 2);
  auto m = view();
  EXPECT_EQ(m.spend_paise, 5000000);
  EXPECT_EQ(m.tier->name, "Gold");
  EXPECT_TRUE(m.manual_tier);
  EXPECT_EQ(m.next_tier->name, "Platinum");
  // Platinum is named as next, but its threshold is already passed, so the distance stops at 0 and
  // doesn't go negative.
  EXPECT_EQ(m.to_next_paise, 0);

  // A deleted hand-set tier falls back to the spend's, and the member row is reset.
  ok_body(call("loyalty_delete_tier", {{"id", 2}}));
  EXPECT_EQ(text("SELECT tier_id FROM loyalty_members WHERE customer_id = 7"), "0");
  // Puts the deleted id back by hand, as the command has just cleared it. This way the view's own
  // fallback is tested and not only the reset.
  exec("UPDATE loyalty_members SET tier_id = 2");
  m = view();
  EXPECT_EQ(m.tier->name, "Platinum");
  EXPECT_FALSE(m.manual_tier);
  EXPECT_FALSE(m.next_tier);

  // Two tiers of the same spend: the higher id is the spend's tier.
  exec("INSERT INTO loyalty_tiers (id, name, min_spend_paise, multiplier) VALUES (9, 'Diamond', 4000000, 2)");
  // Diamond (id 9) shares Platinum's 4000000. It is inserted by SQL because saving through the
  // command refuses two tiers of the same spend.
  EXPECT_EQ(view().tier->name, "Diamond");

  set("loyalty.json", R"({"tiersOn":false})");
  m = view();
  EXPECT_FALSE(m.tier || m.next_tier || m.manual_tier);
  EXPECT_EQ(m.to_next_paise, 0);
}

TEST_F(LoyaltyCard, RedeemingNeedsAMemberOfAProgrammeThatIsOn) {
  struct Case {
    const char* settings;
    const char* status;
    int64_t balance;
    bool can;
  };
  // The rows cover a balance exactly at the minimum and one below it, the programme switched off,
  // the two statuses other than "in", and a negative balance with the lowest minimum.
  const Case cases[] = {
      {R"({"enabled":true,"minRedeem":50})", "in", 50, true},
      {R"({"enabled":true,"minRedeem":50})", "in", 49, false},
      {R"({"enabled":false,"minRedeem":50})", "in", 500, false},
      {R"({"enabled":true,"minRedeem":1})", "out", 500, false},
      {R"({"enabled":true,"minRedeem":1})", "none", 500, false},
      {R"({"enabled":true,"minRedeem":1})", "in", -5, false},
  };
  for (const auto& c : cases) {
    // Each case needs a fresh ledger, or the balances of earlier cases would add up.
    exec("DELETE FROM loyalty_txns; DELETE FROM loyalty_members");
    set("loyalty.json", c.settings);
    member(7, c.status);
    ledger(7, c.balance, 1, c.balance > 0 ? "earned" : "adjust");
    const auto m = view();
    EXPECT_EQ(m.can_redeem, c.can) << c.settings << " " << c.status << " " << c.balance;
    // A point is worth 100 paise unless the settings say otherwise, so 50 points show 5000. A
    // negative balance is worth 0, not a negative amount.
    EXPECT_EQ(m.value_paise, c.balance > 0 ? c.balance * 100 : 0) << c.balance;
  }
}

TEST_F(LoyaltyCard, TierSaveTidiesAndRefuses) {
  // Id 0 asks for a new tier. The perks and the colour carry outer spaces on purpose: the first is
  // trimmed on saving, the second kept as typed.
  auto tier = [](std::string name, int64_t min, double mult) {
    return json{{"id", 0}, {"name", name}, {"minSpendPaise", min}, {"multiplier", mult}, {"perks", "  free tea  "},
                {"color", " teal "}};
  };
  auto list = ok_body(call("loyalty_save_tier", {{"tier", tier("  Rose   Gold ", 800000, 1.1)}}));
  // The list is sorted by spend, which puts 800000 between Silver's 0 and Gold's 1500000. Inner
  // runs of spaces in the name shrink to one.
  EXPECT_EQ(tier_names(list), "Silver,Rose Gold,Gold,Platinum");
  EXPECT_EQ(list[1]["perks"], "free tea");
  EXPECT_EQ(list[1]["color"], " teal ");
  EXPECT_EQ(setting("loyalty.cfg_rev"), "1");

  const std::string name = "give the tier a name";
  const std::string range = "points multiplier is 1 to 10, spend can't be negative";
  const std::string clash = "another tier has this name or this spend";
  // Each row breaks one rule, mostly by the smallest step past the limit. "gold" clashes with
  // Gold, so names are compared without regard to case.
  const std::vector<std::pair<json, std::string>> refused = {
      {tier("   ", 100, 1), name},
      {tier(std::string(31, 'a'), 100, 1), name},
      {tier("Bronze", -1, 1), range},
      {tier("Bronze", 10'000'000'001, 1), range},
      {tier("Bronze", 100, 0.99), range},
      {tier("Bronze", 100, 10.01), range},
      {tier("gold", 100, 1), clash},
      {tier("Bronze", 1500000, 1), clash},
  };
  for (const auto& [t, why] : refused)
    EXPECT_EQ(test::error_message(call("loyalty_save_tier", {{"tier", t}})), why) << t.dump();
  std::string deva;
  // Each round adds two code points of three bytes each. The limit of 30 counts characters, so a
  // check on bytes would wrongly refuse this name. The call also uses the highest spend and
  // multiplier allowed.
  for (int i = 0; i < 15; ++i) deva += "सो";  // 30 characters, 90 bytes
  EXPECT_TRUE(call("loyalty_save_tier", {{"tier", tier(deva, 10'000'000'000, 10)}}).ok);

  // Editing a tier under its own name and spend passes; an unknown id changes nothing.
  auto gold = tier("Gold", 1500000, 1.5);
  // With its own id given, the clash check must leave out the tier being edited, or no tier could
  // be saved unchanged.
  gold["id"] = 2;
  EXPECT_TRUE(call("loyalty_save_tier", {{"tier", gold}}).ok);
  // The name and spend are changed too, so that the clash check doesn't refuse first and the
  // unknown id is what gets tested.
  gold["id"] = 77;
  gold["name"] = "Ghost";
  gold["minSpendPaise"] = 1;
  EXPECT_EQ(tier_names(ok_body(call("loyalty_save_tier", {{"tier", gold}}))),
            "Silver,Rose Gold,Gold,Platinum," + deva);
}

TEST_F(LoyaltyCard, TierAndOfferChangesNeedTheirRoles) {
  act_as(perms_preset_manager());
  const std::string owner_only = "not allowed for you: shop settings. Ask the owner";
  // The name, spend and multiplier are all invalid, yet the answer must be about the role.
  EXPECT_EQ(test::error_message(call("loyalty_save_tier", {{"tier", {{"id", 0}, {"name", ""}, {"minSpendPaise", -1},
                                                                     {"multiplier", 0}, {"perks", ""}, {"color", ""}}}})),
            owner_only)
      << "the role before the input";
  EXPECT_EQ(test::error_message(call("loyalty_delete_tier", {{"id", 1}})), owner_only);
  EXPECT_EQ(test::error_message(call("save_loyalty_settings", {{"settings", json::object()}})), owner_only);
  // No offer 5 exists. Deleting an absent one succeeds, so the reply depends on the role alone.
  EXPECT_TRUE(call("loyalty_delete_offer", {{"id", 5}}).ok) << "a manager runs the offers";
  EXPECT_TRUE(call("loyalty_tiers").ok);

  act_as(perms_preset_cashier());
  EXPECT_EQ(test::error_message(call("loyalty_delete_offer", {{"id", 5}})),
            "not allowed for you: loyalty offers. Ask the owner");
  EXPECT_EQ(count("SELECT COUNT(*) FROM loyalty_tiers"), 3);
}

TEST_F(LoyaltyCard, ADeletedTierWhoseResetFailsIsKept) {
  // The member stands on the tier being deleted, so the reset has a row to update and the fault
  // can strike there. The delete must then be undone with it.
  member(7, "in", 3);
  expect_nothing_kept("loyalty_delete_tier", {{"id", 3}}, "loyalty_members", "UPDATE");
}

TEST_F(LoyaltyCard, OffersAreCheckedAndListedActiveFirst) {
  auto offer = [](std::string kind, double value) {
    return json{{"id", 0},         {"name", "  Sunday   double "}, {"kind", kind}, {"value", value},
                {"minBillPaise", 0}, {"days", 1},                 {"startsAt", 0}, {"endsAt", 0},
                {"minTierId", 0},  {"active", true}};
  };
  const std::string value = "points × 1.1 to 10, or 1 to 100000 extra points";
  const std::string dates = "check the offer's dates and amounts";
  // Changes one key on a copy and returns it, so calls can be nested to change two.
  auto with = [&](json o, const char* key, json v) {
    o[key] = std::move(v);
    return o;
  };
  // Extra points must be whole, the kind is matched in exact case, and 128 is the first value past
  // the 127 accepted below for days.
  const std::vector<std::pair<json, std::string>> refused = {
      {offer("multiplier", 1.05), value},  {offer("multiplier", 10.5), value}, {offer("bonus", 50.5), value},
      {offer("bonus", 0), value},          {offer("bonus", 100001), value},    {offer("Bonus", 50), value},
      {with(offer("bonus", 5), "days", 128), dates},
      {with(offer("bonus", 5), "days", -1), dates},
      {with(offer("bonus", 5), "minBillPaise", -1), dates},
      {with(with(offer("bonus", 5), "startsAt", 1000), "endsAt", 999), dates},
      {with(offer("bonus", 5), "name", std::string(61, 'x')), "give the offer a name"},
  };
  for (const auto& [o, why] : refused)
    EXPECT_EQ(test::error_message(call("loyalty_save_offer", {{"offer", o}})), why) << o.dump();
  EXPECT_EQ(count("SELECT COUNT(*) FROM loyalty_offers"), 0);

  ok_body(call("loyalty_save_offer", {{"offer", offer("multiplier", 1.1)}}));
  ok_body(call("loyalty_save_offer", {{"offer", with(offer("bonus", 50), "days", 127)}}));
  auto list = ok_body(call("loyalty_save_offer", {{"offer", with(offer("multiplier", 10), "minTierId", 42)}}));
  ASSERT_EQ(list.size(), 3u);
  // The newest active offer leads. Its minTierId of 42 names no tier and is stored all the same.
  EXPECT_EQ(list[0]["id"], 3);
  EXPECT_EQ(list[0]["minTierId"], 42);
  EXPECT_EQ(list[1]["value"], 50);
  EXPECT_EQ(list[2]["name"], "Sunday double");

  // Switching the newest off puts it last; an update keeps created_at.
  exec("UPDATE loyalty_offers SET created_at = 5 WHERE id = 3");
  auto off = with(offer("multiplier", 10), "active", false);
  off["id"] = 3;
  list = ok_body(call("loyalty_save_offer", {{"offer", off}}));
  // Offer 2 is now the newest one still active and moves to the top.
  EXPECT_EQ(list[0]["id"], 2);
  EXPECT_EQ(list[2]["id"], 3);
  EXPECT_EQ(text("SELECT created_at FROM loyalty_offers WHERE id = 3"), "5");
  EXPECT_EQ(ok_body(call("loyalty_delete_offer", {{"id", 99}})).size(), 3u);
}

}  // namespace
}  // namespace tv
