/*
 * Tests the automation settings and the lists of customers due a message, mostly at the exact
 * edges of each rule. Settings go through the same commands the app calls, while on(), sent() and
 * birthday() put rows in place without the save command, so a test can choose any past time. due()
 * then flattens the reply of automations_due into short strings that e() can build for comparison.
 * Times are offsets from the fixture's now, which a test may also move forward.
 */
#include <gtest/gtest.h>

#include "growth/automations.h"
#include "growth/campaigns.h"
#include "growth/insight.h"
#include "growth/stamps.h"
#include "growth_fixture.h"

namespace tv {
namespace {

using ipc::json;
using test::error_message;
using test::kDay;
using test::ok_body;

constexpr int64_t kHour = 3'600'000;

class Automations : public test::GrowthShop {
 protected:
  Reply save(json a) { return call("automation_save", {{"automation", std::move(a)}}); }
  // Writes the row past the checks of automation_save, with a flat reward of 100. Calling it again
  // for a kind switches it on and replaces the days, start and minimum bill, so arguments left out
  // fall back to 0; the reward columns stay as they were.
  void on(const std::string& kind, int64_t days, int64_t started_at = 0, int64_t min_bill = 0) {
    exec("INSERT INTO automations (kind, enabled, days, started_at, min_bill_paise, reward_kind, reward_value) "
         "VALUES ('" + kind + "', 1, " + std::to_string(days) + ", " + std::to_string(started_at) + ", " +
         std::to_string(min_bill) + ", 'flat', 100) "
         "ON CONFLICT(kind) DO UPDATE SET enabled = 1, days = excluded.days, started_at = excluded.started_at, "
         "min_bill_paise = excluded.min_bill_paise");
  }
  // A recipient row of the kind's running campaign.
  void sent(const std::string& kind, int64_t customer_id, int64_t at, int64_t ref = 0, const std::string& code = "",
            const std::string& outcome = "queued") {
    // The meaning of ref depends on the kind: the friend's id for a referral, the card number for
    // stamps. A failed ASSERT here leaves only this helper, not the calling test.
    auto id = automation_campaign_id(conn(), kind, at);
    ASSERT_TRUE(id);
    ASSERT_TRUE(add_campaign_recipient(conn(), *id,
                                       CampaignRecipient{.customer_id = customer_id, .phone = "x", .outcome = outcome,
                                                         .ref_id = ref, .coupon_code = code},
                                       at));
  }
  // Joins the customer to the loyalty programme with a birthday of month and day, without a year.
  void birthday(int64_t customer_id, const std::string& mm_dd) {
    exec("INSERT INTO loyalty_members (customer_id, status, birthday) VALUES (" + std::to_string(customer_id) +
         ", 'in', '" + mm_dd + "')");
  }
  // kind → "id:refId:friend" of each due customer.
  std::map<std::string, std::vector<std::string>> due() {
    // A kind with nobody due has no entry, so due()["x"] yields an empty list. The order within a
    // kind is that of the reply, and tests that do not depend on it sort first.
    std::map<std::string, std::vector<std::string>> out;
    for (const json& d : ok_body(call("automations_due")))
      for (const json& c : d["customers"])
        out[d["automation"]["kind"]].push_back(std::to_string(c["id"].get<int64_t>()) + ":" +
                                               std::to_string(c["refId"].get<int64_t>()) + ":" +
                                               c["friend"].get<std::string>());
    return out;
  }
  static std::string e(int64_t id, int64_t ref = 0, const std::string& f = "") {
    return std::to_string(id) + ":" + std::to_string(ref) + ":" + f;
  }
};

// Nothing is saved first, so the six kinds, their order and their default days come from the code
// and not from stored rows.
TEST_F(Automations, ANewShopListsSixOffWithTheirDefaults) {
  const json all = ok_body(call("automations_get"));
  ASSERT_EQ(all.size(), 6u);
  const std::vector<std::pair<std::string, int>> want = {{"birthday", 0}, {"win_back", 30}, {"welcome", 1},
                                                         {"feedback", 2}, {"stamps", 10},  {"referral", 0}};
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(all[i]["kind"], want[i].first);
    EXPECT_EQ(all[i]["days"], want[i].second);
    EXPECT_EQ(all[i]["enabled"], false);
    EXPECT_EQ(all[i]["rewardDays"], 30);
    EXPECT_EQ(all[i]["results"], nullptr);
  }
}

TEST_F(Automations, SaveRefusesEachRuleWithItsText) {
  // Each letter takes three bytes in UTF-8, so accepting this 3000-byte text shows that the limit
  // counts letters.
  const std::string devanagari1000 = [] {
    std::string s;
    for (int i = 0; i < 1000; ++i) s += "\u0915";
    return s;
  }();
  const std::string bad_reward = "the reward is 1 to 100 % off, or \u20b91 or more off";
  const std::string bounds = "check the reward's valid days and the minimum bill";
  // An empty text means the save must succeed. Limits come in pairs on either side of the edge,
  // such as 13 and 14 days, or 99 and 100 paise for the ₹1 minimum. The message with one extra
  // space is refused although saving trims it, so its length is measured before trimming.
  // Switching stamps on without a reward fails even after an earlier case stored one, so the
  // reward must be in the request itself.
  const std::vector<std::pair<json, std::string>> cases = {
      {{{"kind", "Birthday"}}, "unknown automation Birthday"},
      {json::object(), "unknown automation "},
      {{{"kind", "win_back"}, {"days", 13}}, "days must be between 14 and 180"},
      {{{"kind", "win_back"}, {"days", 181}}, "days must be between 14 and 180"},
      {{{"kind", "win_back"}, {"days", 14}}, ""},
      {{{"kind", "win_back"}, {"days", 180}}, ""},
      {{{"kind", "referral"}, {"days", 1}}, "days must be between 0 and 0"},
      {{{"kind", "birthday"}, {"message", devanagari1000}}, ""},
      {{{"kind", "birthday"}, {"message", devanagari1000 + " "}}, "the message is too long (1000 letters at most)"},
      {{{"kind", "stamps"}, {"days", 10}, {"rewardKind", "flat"}, {"rewardValue", 99}}, bad_reward},
      {{{"kind", "stamps"}, {"days", 10}, {"rewardKind", "flat"}, {"rewardValue", 100}}, ""},
      {{{"kind", "stamps"}, {"days", 10}, {"rewardKind", "flat"}, {"rewardValue", 10'000'000}}, ""},
      {{{"kind", "stamps"}, {"days", 10}, {"rewardKind", "flat"}, {"rewardValue", 10'000'001}}, bad_reward},
      {{{"kind", "referral"}, {"rewardKind", "percent"}, {"rewardValue", 0}}, bad_reward},
      {{{"kind", "referral"}, {"rewardKind", "percent"}, {"rewardValue", 1}}, ""},
      {{{"kind", "referral"}, {"rewardKind", "percent"}, {"rewardValue", 100}}, ""},
      {{{"kind", "referral"}, {"rewardKind", "percent"}, {"rewardValue", 101}}, bad_reward},
      {{{"kind", "stamps"}, {"days", 10}, {"rewardKind", "points"}}, "unknown reward"},
      {{{"kind", "stamps"}, {"days", 10}, {"enabled", true}}, "set the reward first (\u20b9 off or % off)"},
      {{{"kind", "stamps"}, {"days", 10}, {"enabled", false}}, ""},
      {{{"kind", "birthday"}, {"rewardDays", 0}}, bounds},
      {{{"kind", "stamps"}, {"days", 10}, {"rewardKind", "flat"}, {"rewardValue", 100}, {"rewardDays", 366}}, bounds},
      {{{"kind", "welcome"}, {"minBillPaise", -1}}, bounds},
  };
  for (const auto& [a, want] : cases) {
    // Taken anew for each case, because accepted saves change the shared database. A refused save
    // must leave it exactly as it was.
    const std::string before = test::fingerprint(conn());
    const Reply r = save(a);
    if (want.empty()) {
      EXPECT_TRUE(r.ok) << a.dump() << r.json;
    } else {
      EXPECT_EQ(error_message(r), want) << a.dump();
      EXPECT_EQ(test::fingerprint(conn()), before) << a.dump();
    }
  }
}

TEST_F(Automations, SaveTrimsKeepsItsCampaignAndStampsTheSwitchOn) {
  // A birthday automation drops the reward kind but keeps the value, and its start stays 0 because
  // it is not switched on.
  const json birthday = ok_body(save({{"kind", "birthday"}, {"rewardKind", "percent"}, {"rewardValue", 5},
                                      {"message", "  Happy birthday {name} "}, {"offer", " 10% "},
                                      {"couponCode", " BDAY "}}));
  EXPECT_EQ(birthday["rewardKind"], "");
  EXPECT_EQ(birthday["rewardValue"], 5);
  EXPECT_EQ(birthday["message"], "Happy birthday {name}");
  EXPECT_EQ(birthday["offer"], "10%");
  EXPECT_EQ(birthday["couponCode"], "BDAY");
  EXPECT_EQ(birthday["startedAt"], 0);

  const int64_t c = customer("Asha", 1);
  // This recipient row creates the stamps campaign before the first save, so the saves below must
  // find that campaign and count its one message.
  sent("stamps", c, now - kDay);
  const json stamps = {{"kind", "stamps"}, {"days", 10}, {"enabled", true}, {"rewardKind", "flat"}, {"rewardValue", 5000}};
  const json first = ok_body(save(stamps));
  EXPECT_EQ(first["startedAt"], now);
  EXPECT_GT(first["campaignId"].get<int64_t>(), 0);
  EXPECT_EQ(first["sent30"], 1);
  EXPECT_EQ(first["results"]["queued"], 1);
  // With T as the first switch-on, saving at T+1000 while on and switching off at T+2000 both keep
  // the start at T. Switching on again at T+3000 moves it to T+3000, and the campaign stays the
  // same throughout.
  now += 1000;
  EXPECT_EQ(ok_body(save(stamps))["startedAt"], now - 1000);  // kept while on
  json off = stamps;
  off["enabled"] = false;
  now += 1000;
  EXPECT_EQ(ok_body(save(off))["startedAt"], now - 2000);
  now += 1000;
  const json again = ok_body(save(stamps));
  EXPECT_EQ(again["startedAt"], now);  // moved on the next switch-on
  EXPECT_EQ(again["campaignId"], first["campaignId"]);
}

TEST_F(Automations, AllOffAnswersNothingWithoutReadingTheCustomers) {
  int reads = 0;
  // Stands in for the source of customer rows and counts its calls before passing them on. The
  // count must stay 0 with all kinds off, and be 1 when two kinds are on, since they share one
  // read.
  const CrmRowsSource spy = [&](sqlite3* c, int64_t t) {
    ++reads;
    return crm_customer_stats(c, t);
  };
  customer("Asha", 1);
  auto none = automations_due_list(conn(), now, spy);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
  EXPECT_EQ(reads, 0);
  on("birthday", 0);
  on("win_back", 30);
  ASSERT_TRUE(automations_due_list(conn(), now, spy));
  EXPECT_EQ(reads, 1);
}

TEST_F(Automations, BirthdaysComeOnTheDayOrWithinTheDaysBeforeAndOnceIn300Days) {
  // kGrowNow is 15 March.
  const int64_t today = customer("Today", 1), tomorrow = customer("Tomorrow", 2), week = customer("Week", 3);
  const int64_t late = customer("Late", 4), blank = customer("Blank", 5);
  // A phone of spaces counts as no phone, so this customer is left out although the birthday is
  // today.
  exec("UPDATE customers SET phone = '   ' WHERE id = " + std::to_string(blank));
  birthday(today, "03-15");
  birthday(tomorrow, "03-16");
  birthday(week, "03-22");
  birthday(late, "03-23");
  birthday(blank, "03-15");
  on("birthday", 0);
  EXPECT_EQ(due()["birthday"], std::vector<std::string>{e(today)});
  // Seven days ahead of 15 March reaches 22 March, so Week is listed and Late, on the 23rd, is
  // not.
  on("birthday", 7);
  EXPECT_EQ(due()["birthday"], (std::vector<std::string>{e(today), e(tomorrow), e(week)}));
  // A message exactly 300 days old still blocks the next one, while a millisecond more lets it
  // through. Today therefore drops out and Tomorrow stays.
  sent("birthday", today, now - 300 * kDay);
  sent("birthday", tomorrow, now - 300 * kDay - 1);
  EXPECT_EQ(due()["birthday"], (std::vector<std::string>{e(tomorrow), e(week)}));
}

TEST_F(Automations, WinBackWelcomeAndFeedbackWindows) {
  on("win_back", 30);
  std::vector<std::string> want;
  // With 30 days set, a last bill 30 to 60 days old is due, both ends included; 29 and 61 fall
  // outside.
  for (int64_t days : {29, 30, 60, 61}) {
    const int64_t c = customer("W" + std::to_string(days), days);
    bill(c, now - days * kDay, 100);
    if (days == 30 || days == 60) want.push_back(e(c));
  }
  EXPECT_EQ(due()["win_back"], want);
  // Switched off between the parts so that each one exercises a single kind.
  exec("UPDATE automations SET enabled = 0");

  on("welcome", 1);
  const int64_t young = customer("Young", 101), day = customer("Day", 102), week = customer("Week", 103);
  const int64_t welcomed = customer("Welcomed", 104);
  // One millisecond short of a full day, so not yet due. Bills one and eight days old are due,
  // while the win-back customers above, last billed 29 days ago or more, are too late for a
  // welcome.
  bill(young, now - kDay + 1, 100);
  bill(day, now - kDay, 100);
  bill(week, now - 8 * kDay, 100);
  bill(welcomed, now - 2 * kDay, 100);
  // An earlier welcome blocks another however old it is, and even when its outcome was opted_out.
  sent("welcome", welcomed, now - 400 * kDay, 0, "", "opted_out");
  EXPECT_EQ(due()["welcome"], (std::vector<std::string>{e(day), e(week)}));
  exec("UPDATE automations SET enabled = 0");
  // Clears the bills of the earlier parts, which would otherwise enter the feedback window.
  exec("DELETE FROM bills");

  // For feedback the number counts hours: a bill two hours old is due and one an hour old is not.
  on("feedback", 2, now - 30 * kHour);
  const int64_t two = customer("Two", 201), one = customer("One", 202), old = customer("Old", 203);
  const int64_t asked29 = customer("Asked29", 204), asked31 = customer("Asked31", 205);
  const int64_t before_start = customer("Early", 206);
  bill(two, now - 2 * kHour - 5, 100);
  // Of this customer's two bills, 5 ms apart, the newer one is the refId expected below.
  const int64_t newer = bill(two, now - 2 * kHour, 100);
  bill(one, now - kHour, 100);
  bill(old, now - 26 * kHour, 100);
  bill(asked29, now - 3 * kHour, 100);
  bill(asked31, now - 3 * kHour, 100);
  // A customer asked 29 days ago is not asked again yet, and one asked 31 days ago is.
  exec("INSERT INTO feedback (customer_id, phone, asked_at) VALUES (" + std::to_string(asked29) + ", 'x', " +
       std::to_string(now - 29 * kDay) + "), (" + std::to_string(asked31) + ", 'x', " +
       std::to_string(now - 31 * kDay) + ")");
  // Moves the start to four hours ago, so the bills made 5 and 26 hours ago lie before it.
  exec("UPDATE automations SET started_at = " + std::to_string(now - 4 * kHour) + " WHERE kind = 'feedback'");
  bill(before_start, now - 5 * kHour, 100);
  auto listed = due()["feedback"];
  std::sort(listed.begin(), listed.end());
  // Bill ids run in order of insertion: after newer come the bills of One, Old, Asked29 and
  // Asked31, which makes the last newer + 4.
  std::vector<std::string> expect = {e(two, newer), e(asked31, newer + 4)};
  std::sort(expect.begin(), expect.end());
  EXPECT_EQ(listed, expect);
}

TEST_F(Automations, StampsCountVisitsPerCardAndRewardsWithCodes) {
  // Ten visits fill a card, and only bills of at least 500 paise since the start, 100 days ago,
  // count.
  on("stamps", 10, now - 100 * kDay, 500);
  const int64_t nine = customer("Nine", 1), ten = customer("Ten", 2), twenty = customer("Twenty", 3);
  const int64_t nineteen = customer("Nineteen", 4);
  auto visits = [&](int64_t c, int n) {
    // Bills one millisecond apart still count as separate visits.
    for (int i = 0; i < n; ++i) bill(c, now - kDay - i, 500);
  };
  visits(nine, 9);
  bill(nine, now - kDay, 499);        // under the minimum
  bill(nine, now - 101 * kDay, 900);  // before the start
  visits(ten, 10);
  visits(nineteen, 19);
  visits(twenty, 20);
  // The first card is rewarded already and the second holds only nine visits, so nothing is due.
  sent("stamps", nineteen, now - 2 * kDay, 1, "ST1");
  sent("stamps", twenty, now - 2 * kDay, 1, "ST2");
  // Twenty has filled two cards. The first was rewarded with a code, but this row for the second
  // has none, so card 2 is still due.
  sent("stamps", twenty, now - 2 * kDay, 2);  // no code: no reward
  auto listed = due()["stamps"];
  std::sort(listed.begin(), listed.end());
  std::vector<std::string> expect = {e(ten, 1), e(twenty, 2)};
  std::sort(expect.begin(), expect.end());
  EXPECT_EQ(listed, expect);

  const int64_t lots = customer("Lots", 5);
  // 23 visits are two full cards and three stamps on the next, hence 3 of 10.
  visits(lots, 23);
  auto p = stamp_card_progress(conn(), lots);
  // The outer value tells whether the call worked, the inner one whether there is a card to show.
  // Once stamps are off, the inner one is empty.
  ASSERT_TRUE(p && *p);
  EXPECT_EQ(**p, (std::pair<int64_t, int64_t>{3, 10}));
  exec("UPDATE automations SET enabled = 0");
  EXPECT_FALSE(*stamp_card_progress(conn(), lots));
}

TEST_F(Automations, ReferralsPayEachLiveFriendsFirstBillOnce) {
  on("referral", 0, now - 10 * kDay);
  const int64_t a = customer("A", 1), self = customer("Self", 2), gone_friend = customer("GoneFriend", 3, true);
  const int64_t f1 = customer("Friend One", 4), early = customer("Early", 5), paid = customer("Paid", 6);
  const int64_t blank = customer("Blank", 7), f2 = customer("Friend Two", 8);
  exec("UPDATE customers SET phone = ' ' WHERE id = " + std::to_string(blank));
  // The link is stored on the friend's row and points to the referrer, who is the one to be
  // messaged.
  auto by = [&](int64_t friend_id, int64_t referrer) {
    exec("UPDATE customers SET referred_by = " + std::to_string(referrer) + " WHERE id = " + std::to_string(friend_id));
  };
  by(self, self);
  by(gone_friend, a);
  by(f1, a);
  by(early, a);
  by(paid, a);
  by(f2, blank);
  for (int64_t c : {self, gone_friend, f1, paid, f2}) bill(c, now - kDay, 100);
  // This first bill came a day before the automation started, so it earns the referrer nothing.
  bill(early, now - 11 * kDay, 100);
  // The ref names the friend already paid for. It blocks that friend only, since A is still due
  // for Friend One.
  sent("referral", a, now - 2 * kDay, paid);
  // Just one of A's friends is left. Self names itself as referrer, Friend Two's referrer has a
  // blank phone, and GoneFriend, created with the extra flag, does not count.
  EXPECT_EQ(due()["referral"], std::vector<std::string>{e(a, f1, "Friend One")});
}

}  // namespace
}  // namespace tv
