/*
 * Runs the campaign commands on a small SQL shop and checks both the replies and the rows they
 * leave. Tests of results write campaigns, recipients, queue rows and bills straight into the
 * tables, then read them back through campaign_list and campaign_detail. Tests of sending go
 * through campaign_send and then look at the queue, the recipients, the coupons or the feedback
 * rows. The times of a campaign, its recipients and the commands come from the fixture's clock
 * `now`, so a test moves that before it makes the next campaign. Refusals are checked by comparing
 * a fingerprint of the database before and after.
 */
#include <gtest/gtest.h>

#include "growth/campaigns.h"
#include "growth/send.h"
#include "growth_fixture.h"
#include "wa/queue.h"

namespace tv {
namespace {

using ipc::json;
using test::error_message;
using test::kDay;
using test::ok_body;

// Builders for the two sides of a campaign: msg, send and named make the command's JSON, while the
// rest write rows directly, so that results can be tested in states a send would not leave by
// itself.
class Campaigns : public test::GrowthShop {
 protected:
  // The customer and the number `n` are given apart so a test can pair a customer with somebody
  // else's number. For a message that should be queued, `n` must be the one given to customer().
  // An empty key leaves the message to share its campaign's key.
  json msg(int64_t customer_id, int64_t n, const std::string& body = "Hi {code}", int64_t ref = 0,
           const std::string& key = "") {
    return {{"customerId", customer_id}, {"phone", phone12(n)}, {"body", body}, {"refId", ref}, {"dedupeKey", key}};
  }
  // Hands back the raw Reply, since callers need either its body or its error.
  Reply send(const json& campaign, const json& messages) {
    return call("campaign_send", {{"campaign", campaign}, {"messages", messages}});
  }
  // A window of 0 is stored as the default of 14 days.
  json named(const std::string& name = "Diwali", int64_t window = 0) {
    return {{"name", name}, {"windowDays", window}};
  }
  // A campaign row and recipients written as the send writes them.
  int64_t campaign(const std::string& kind = "campaign", int64_t window = 14) {
    // The kind goes into the SQL unescaped, so it must hold no quote. The row takes `now` as it
    // stands at the call.
    exec("INSERT INTO campaigns (kind, name, window_days, created_at) VALUES ('" + kind + "', 'c', " +
         std::to_string(window) + ", " + std::to_string(now) + ")");
    // Must be read on the same connection, before any other insert.
    return sqlite3_last_insert_rowid(conn());
  }
  // Stamped with the current `now`, which is the moment the came-back window is counted from. The
  // function has to return void because ASSERT_TRUE leaves by a plain return; on failure it ends
  // this helper, not the test.
  void recipient(int64_t campaign_id, int64_t customer_id, const std::string& outcome, int64_t wa_id = 0) {
    ASSERT_TRUE(add_campaign_recipient(conn(), campaign_id,
                                       CampaignRecipient{.customer_id = customer_id, .phone = "x", .outcome = outcome,
                                                         .wa_message_id = wa_id},
                                       now));
  }
  // The returned id links a recipient to its message, and from this row's status the results tell
  // sent, failed and still queued apart.
  int64_t wa_row(const std::string& status) {
    exec("INSERT INTO wa_messages (channel, to_phone, kind, body, status, created_at) VALUES ('linked', '1', "
         "'loyalty', 'b', '" + status + "', 1)");
    return sqlite3_last_insert_rowid(conn());
  }
  // The 400 reward days are more than a coupon may run; the send holds them to 365.
  void stamps_reward(const std::string& kind, int64_t value, const std::string& automation = "stamps") {
    exec("INSERT INTO automations (kind, enabled, days, reward_kind, reward_value, reward_days) VALUES ('" + automation +
         "', 1, 10, '" + kind + "', " + std::to_string(value) + ", 400)");
  }
};

// Each bill is twice the one before, so the revenue shows which bills were counted: 200 is Edge's
// second bill alone, while 300 would mean the one at the sending moment had slipped in.
TEST_F(Campaigns, ResultsCountQueuedMessagesAndBillsInsideTheWindow) {
  const int64_t empty = campaign();
  // With no recipients the six figures are still there, as zeros rather than nulls.
  EXPECT_EQ(ok_body(call("campaign_list"))[0]["results"],
            json::parse(R"({"queued":0,"sent":0,"failed":0,"skipped":0,"cameBack":0,"revenuePaise":0})"));

  const int64_t c = campaign("campaign", 10);
  const int64_t edge = customer("Edge", 1), late = customer("Late", 2), dup = customer("Dup", 3);
  const int64_t gone = customer("Gone", 4), cancelled = customer("Cancelled", 5);
  recipient(c, edge, "queued", wa_row("sent"));
  recipient(c, late, "queued", wa_row("queued"));
  recipient(c, dup, "duplicate");
  recipient(c, gone, "queued", wa_row("failed"));
  // A cancelled message counts as failed, which with Gone's makes two. Both stay among the four
  // queued; the duplicate is the one skipped.
  recipient(c, cancelled, "queued", wa_row("cancelled"));
  bill(edge, now, 100);                 // at sent_at: not after it
  bill(edge, now + 10 * kDay, 200);     // the window's last moment counts
  bill(late, now + 10 * kDay + 1, 400);  // past it
  // A return and a deleted sale, both well inside the window: neither may bring Late back.
  bill(late, now + kDay, 800, "return");
  bill(late, now + kDay, 1600, "sale", true);
  bill(dup, now + kDay, 3200);  // a duplicate brought nobody back
  // The customer row goes altogether, not just marked deleted. The recipient must still be found
  // and counted without it.
  exec("DELETE FROM customers WHERE id = " + std::to_string(gone));

  const json detail = ok_body(call("campaign_detail", {{"id", c}}));
  EXPECT_EQ(detail["campaign"]["results"],
            json::parse(R"({"queued":4,"sent":1,"failed":2,"skipped":1,"cameBack":1,"revenuePaise":200})"));
  // Keyed by name so the test does not lean on the order of the recipients.
  std::map<std::string, json> by_name;
  for (const json& r : detail["recipients"]) by_name[r["name"]] = r;
  // The bill at the sending moment is passed over, so the time is that of the 200 paise bill.
  EXPECT_EQ(by_name["Edge"]["cameBackAt"], now + 10 * kDay);
  EXPECT_EQ(by_name["Edge"]["spendPaise"], 200);
  EXPECT_EQ(by_name["Dup"]["cameBackAt"], 0);
  EXPECT_EQ(by_name["Dup"]["spendPaise"], 0);
  EXPECT_EQ(by_name["Late"]["status"], "queued");
  ASSERT_TRUE(by_name.contains(""));  // the removed customer keeps the row
  EXPECT_EQ(by_name[""]["status"], "failed");
  EXPECT_EQ(ok_body(call("campaign_list")).size(), 2u);
  // An id that no campaign has is answered with null, not with an error.
  EXPECT_EQ(ok_body(call("campaign_detail", {{"id", empty + 99}})), nullptr);
}

// cameBack counts people and the revenue counts bills: Asha's 100 and 250 make one customer and
// 350 paise. Ravi got the message but never bought.
TEST_F(Campaigns, ARecipientBackTwiceCountsOnceWithBothBills) {
  const int64_t c = campaign("campaign", 10);
  const int64_t asha = customer("Asha", 1), ravi = customer("Ravi", 2);
  recipient(c, asha, "queued", wa_row("sent"));
  recipient(c, ravi, "queued", wa_row("sent"));
  bill(asha, now + kDay, 100);
  bill(asha, now + 2 * kDay, 250);
  EXPECT_EQ(ok_body(call("campaign_list"))[0]["results"],
            json::parse(R"({"queued":2,"sent":2,"failed":0,"skipped":0,"cameBack":1,"revenuePaise":350})"));
}

// Two windows overlap: the first runs to day 10 from `sent`, the second from day 5 to day 8. The
// day 6 bill falls in both and is credited in full to each, giving 100 + 200 + 400 = 700 for the
// first and 200 for the second.
TEST_F(Campaigns, EachCampaignCountsItsOwnWindowOfACustomersSales) {
  const int64_t sent = now;
  const int64_t first = campaign("campaign", 10);
  const int64_t asha = customer("Asha", 1), ravi = customer("Ravi", 2);
  recipient(first, asha, "queued", wa_row("sent"));
  // The clock moves before the second campaign and its recipients are written, as both take their
  // time from it.
  now = sent + 5 * kDay;
  const int64_t second = campaign("campaign", 3);
  recipient(second, asha, "queued", wa_row("sent"));
  recipient(second, ravi, "queued", wa_row("sent"));
  bill(asha, sent + 2 * kDay, 100);   // the first only
  bill(asha, sent + 6 * kDay, 200);   // both
  bill(asha, sent + 9 * kDay, 400);   // past the second's three days
  bill(asha, sent + 12 * kDay, 800);  // past both
  // Keyed by id, so the order of the list does not matter.
  std::map<int64_t, json> results;
  for (const json& c : ok_body(call("campaign_list"))) results[c["id"]] = c["results"];
  EXPECT_EQ(results[first],
            json::parse(R"({"queued":1,"sent":1,"failed":0,"skipped":0,"cameBack":1,"revenuePaise":700})"));
  EXPECT_EQ(results[second],
            json::parse(R"({"queued":2,"sent":2,"failed":0,"skipped":0,"cameBack":1,"revenuePaise":200})"));
}

// Covers an automation whose row is there without a campaign, and one with no row at all. Both get
// a campaign that stays out of campaign_list but can still be opened by its id.
TEST_F(Campaigns, AnAutomationsCampaignIsMadeOnceAndNeverListed) {
  // A campaign_id of 0 means none made yet. The row's own 45 days must outlive the call that fills
  // the id in.
  exec("INSERT INTO automations (kind, days, campaign_id) VALUES ('win_back', 45, 0)");
  auto id = automation_campaign_id(conn(), "win_back", now);
  ASSERT_TRUE(id);
  // The later time makes no second campaign; the stored id is returned.
  EXPECT_EQ(*automation_campaign_id(conn(), "win_back", now + 1), *id);
  EXPECT_EQ(text("SELECT days || ':' || campaign_id FROM automations WHERE kind = 'win_back'"),
            "45:" + std::to_string(*id));
  // There is no stamps row yet, so the call writes one, with 10 days.
  auto stamps = automation_campaign_id(conn(), "stamps", now);
  EXPECT_EQ(text("SELECT days FROM automations WHERE kind = 'stamps'"), "10");

  const int64_t refused = customer("Refused", 1);
  // Two refusals of one customer are two recipients, and both count as skipped.
  recipient(*stamps, refused, "opted_out");
  recipient(*stamps, refused, "invalid");
  EXPECT_EQ(ok_body(call("campaign_list")), json::array());
  const json d = ok_body(call("campaign_detail", {{"id", *stamps}}));
  EXPECT_EQ(d["campaign"]["kind"], "stamps");
  EXPECT_EQ(d["campaign"]["name"], "stamps");
  EXPECT_EQ(d["campaign"]["results"]["queued"], 0);
  EXPECT_EQ(d["campaign"]["results"]["skipped"], 2);
}

// Each refusal must come before the first write, so the fingerprint has to match afterwards and no
// queue event may go out.
TEST_F(Campaigns, ASendIsRefusedWholeBeforeItWrites) {
  json five_thousand = json::array();
  // One transaction for the 5000 inserts, since SQLite would otherwise commit each row by itself,
  // which is slow.
  exec("BEGIN");
  for (int i = 1; i <= 5000; ++i) five_thousand.push_back(msg(customer("C" + std::to_string(i), i), i, "Hello"));
  exec("COMMIT");
  const std::string before = test::fingerprint(conn());
  json too_many = five_thousand;
  // The limit counts messages: this one takes the list from 5000 to 5001.
  too_many.push_back(msg(1, 1));
  EXPECT_EQ(error_message(send(named(), too_many)), "too many customers in one campaign (5000 at most)");
  EXPECT_EQ(error_message(send(named(), json::array())), "no customers to send to");
  // A name of blanks is no name.
  EXPECT_EQ(error_message(send(named("  "), json::array({msg(1, 1)}))), "give the campaign a name");
  // Kinds are matched by exact case.
  EXPECT_EQ(error_message(send({{"kind", "Campaign"}, {"name", "x"}}, json::array({msg(1, 1)}))),
            "unknown campaign kind Campaign");
  mode("off");
  // Switching the mode rewrites the settings, so this refusal needs a fingerprint of its own.
  // Going back to linked must then restore the first one, which also proves that the refusals
  // above wrote nothing.
  const std::string off = test::fingerprint(conn());
  EXPECT_EQ(error_message(send(named(), json::array({msg(1, 1)}))), "automatic WhatsApp is off (Settings \u2192 WhatsApp)");
  EXPECT_EQ(test::fingerprint(conn()), off);
  mode("linked");
  EXPECT_EQ(test::fingerprint(conn()), before);
  EXPECT_EQ(queue_events(), 0u);

  // Exactly 5000 is allowed, and 5000 / 200 gives the 25 events.
  const json out = ok_body(send(named(), five_thousand));
  EXPECT_EQ(out["queued"], 5000);
  EXPECT_EQ(count("SELECT COUNT(*) FROM campaign_recipients"), 5000);
  EXPECT_EQ(queue_events(), 25u);  // one per chunk of 200
}

TEST_F(Campaigns, TheWindowIsHeldTo90DaysAndAnAutomationNeedsNoName) {
  const int64_t c = customer("Asha", 1);
  // Zero and below become 14, above 90 becomes 90, and 1 and 90 stay as they are. The first pair
  // is spelled out so the compiler can deduce the type of the others.
  for (auto [given, stored] : {std::pair{0, 14}, {-3, 14}, {91, 90}, {90, 90}, {1, 1}}) {
    const json out = ok_body(send(named("w", given), json::array({msg(c, 1)})));
    EXPECT_EQ(text("SELECT window_days FROM campaigns WHERE id = " + std::to_string(out["campaignId"].get<int64_t>())),
              std::to_string(stored))
        << given;
  }
  // Neither a name nor a window is given: the automation kind needs no name, and the window falls
  // back to 14.
  const json out = ok_body(send({{"kind", "birthday"}}, json::array({msg(c, 1)})));
  EXPECT_EQ(text("SELECT kind || ':' || window_days FROM campaigns WHERE id = " +
                 std::to_string(out["campaignId"].get<int64_t>())),
            "birthday:14");
}

TEST_F(Campaigns, WebjsQueuesOnTheLinkedRoadWithItsOwnSwitch) {
  WaSettings s;
  s.mode = "webjs";
  // The two switches are set opposite ways, so the linked one cannot stand in for the webjs one
  // unnoticed. The queued row still says linked, as webjs has no channel name of its own.
  s.linked.known_customers_only = false;
  s.webjs.known_customers_only = true;
  ASSERT_TRUE(save_wa_settings(conn(), s));
  const int64_t c = customer("Asha", 1);
  EXPECT_EQ(ok_body(send(named(), json::array({msg(c, 1)})))["queued"], 1);
  EXPECT_EQ(text("SELECT channel FROM wa_messages"), "linked");
}

// A message is queued when its number is the one stored for that customer, compared without spaces
// or the leading 91. A wrong number, a deleted customer and an unknown id all end as not_customer.
TEST_F(Campaigns, EachMessageGoesOnlyToItsOwnCustomersNumber) {
  const int64_t asha = customer("Asha", 1), ravi = customer("Ravi", 2), gone = customer("Gone", 3, true);
  // Stored with a space, to be matched by the plain ten digits below. Ravi's first number is now
  // nobody's.
  exec("UPDATE customers SET phone = '98000 00004' WHERE id = " + std::to_string(ravi));
  const json out = ok_body(send(named(), json::array({
                                             msg(asha, 2),                              // Ravi's old number
                                             msg(asha, 1),                              // "91" and her ten digits
                                             {{"customerId", ravi}, {"phone", "9800000004"}, {"body", "b"}},
                                             msg(gone, 3),
                                             msg(999, 5),
                                         })));
  EXPECT_EQ(out["queued"], 2);
  EXPECT_EQ(out["notCustomer"], 3);
  EXPECT_EQ(count("SELECT COUNT(*) FROM wa_messages"), 2);
  // The refused ones keep a recipient row, with 0 for the message that was never made.
  EXPECT_EQ(count("SELECT COUNT(*) FROM campaign_recipients WHERE outcome = 'not_customer' AND wa_message_id = 0"), 3);
}

// Without a key both messages fall under campaign:<id>, so the second to the same customer is a
// duplicate though its text differs. A refId of 0 is replaced by the campaign's id in the queue
// row.
TEST_F(Campaigns, KeylessMessagesShareTheCampaignsKey) {
  const int64_t c = customer("Asha", 1);
  const json out = ok_body(send(named(), json::array({msg(c, 1, "a"), msg(c, 1, "b")})));
  EXPECT_EQ(out["queued"], 1);
  EXPECT_EQ(out["duplicate"], 1);
  // group_concat takes rows as they come, so the inner query puts them in id order first.
  EXPECT_EQ(text("SELECT group_concat(outcome) FROM (SELECT outcome FROM campaign_recipients ORDER BY id)"),
            "queued,duplicate");
  EXPECT_EQ(text("SELECT dedupe_key FROM wa_messages"), "campaign:" + std::to_string(out["campaignId"].get<int64_t>()));
  EXPECT_EQ(text("SELECT ref_id FROM wa_messages"), std::to_string(out["campaignId"].get<int64_t>()));
}

// For a feedback run the refId is the bill asked about: 41 lands in bill_id. Ravi has opted out,
// so bill 42 gets no request.
TEST_F(Campaigns, FeedbackRequestsAreOpenedForQueuedMessagesOnly) {
  const int64_t a = customer("Asha", 1), b = customer("Ravi", 2);
  ASSERT_TRUE(set_optout(conn(), phone12(2), true, "x"));
  const json out = ok_body(send({{"kind", "feedback"}}, json::array({msg(a, 1, "Rate", 41), msg(b, 2, "Rate", 42)})));
  EXPECT_EQ(out["optedOut"], 1);
  EXPECT_EQ(text("SELECT group_concat(customer_id || ':' || bill_id || ':' || asked_at) FROM feedback"),
            std::to_string(a) + ":41:" + std::to_string(now));
}

TEST_F(Campaigns, RewardRunsIssueOneCouponPerMessage) {
  const int64_t a = customer("Asha", 1), b = customer("Ravi", 2), c = customer("Meena", 3);
  // Without a reward kind a stamps run is a plain send.
  ok_body(send({{"kind", "stamps"}}, json::array({msg(a, 1, "Card {code}", 1, "auto:stamps:a:1")})));
  EXPECT_EQ(count("SELECT COUNT(*) FROM coupons"), 0);
  EXPECT_EQ(text("SELECT body FROM wa_messages"), "Card {code}");

  exec("UPDATE automations SET reward_kind = 'flat', reward_value = 5000, reward_days = 400 WHERE kind = 'stamps'");
  ASSERT_TRUE(set_optout(conn(), phone12(3), true, "x"));
  const std::string before = std::to_string(count("SELECT COUNT(*) FROM campaign_recipients"));
  // The code must replace each {code}, also two in one template parameter, and leave the plain one
  // alone.
  json m2 = msg(b, 2, "Use {code}", 2, "auto:stamps:b:1");
  m2["templateParams"] = json::array({"{code} and {code}", "plain"});
  const json out = ok_body(send({{"kind", "stamps"}}, json::array({
                                                          msg(a, 1, "x", 1, "auto:stamps:a:1"),  // already queued
                                                          m2,
                                                          msg(c, 3, "x", 1, "auto:stamps:c:1"),  // opted out
                                                      })));
  EXPECT_EQ(out["duplicate"], 1);
  EXPECT_EQ(out["queued"], 1);
  EXPECT_EQ(out["optedOut"], 1);
  // Opted-out messages get a recipient row here, duplicates under their own key do not.
  EXPECT_EQ(count("SELECT COUNT(*) FROM campaign_recipients"), std::stoll(before) + 2);  // none for the duplicate
  EXPECT_EQ(count("SELECT COUNT(*) FROM coupons WHERE customer_id = " + std::to_string(a)), 0);
  const std::string code = text("SELECT code FROM coupons WHERE customer_id = " + std::to_string(b));
  EXPECT_EQ(code.substr(0, 2), "ST");
  EXPECT_EQ(text("SELECT body FROM wa_messages WHERE body LIKE 'Use%'"), "Use " + code);
  EXPECT_EQ(text("SELECT template_params FROM wa_messages WHERE body LIKE 'Use%'"),
            json::array({code + " and " + code, "plain"}).dump());
  // 5000 paise reads as 50 rupees, and the 400 reward days are cut to 365 in both valid_days and
  // the span from start to end.
  EXPECT_EQ(text("SELECT title || '|' || kind || '|' || flat_paise || '|' || max_uses || '|' || per_customer || '|' || "
                 "valid_days || '|' || (ends_at - starts_at) || '|' || source || '|' || active FROM coupons "
                 "WHERE customer_id = " + std::to_string(b)),
            "\u20b950 off (visit reward)|flat|5000|1|1|365|" + std::to_string(365 * kDay) + "|stamps|1");
  // The opted-out message keeps its coupon, named in its row.
  EXPECT_EQ(text("SELECT r.coupon_code = c.code FROM campaign_recipients r JOIN coupons c ON c.customer_id = r.customer_id "
                 "WHERE r.customer_id = " + std::to_string(c)),
            "1");
}

// Whole rupees show no decimals, 1250 paise becomes 12.50, and a percent reward shows its number
// as it is. The words in brackets follow the automation, not the reward kind.
TEST_F(Campaigns, RewardTitlesAndABadRewardKind) {
  struct Case {
    std::string automation, kind;
    int64_t value;
    std::string title;
  };
  const int64_t a = customer("Asha", 1);
  int n = 0;
  for (const Case& k : {Case{"stamps", "flat", 5000, "\u20b950 off (visit reward)"},
                        Case{"referral", "flat", 1250, "\u20b912.50 off (referral reward)"},
                        Case{"stamps", "percent", 10, "10% off (visit reward)"}}) {
    // Each case starts with a single automation row that holds just its own reward.
    exec("DELETE FROM automations");
    stamps_reward(k.kind, k.value, k.automation);
    // A fresh key each time, as a repeated one would be a duplicate and get no coupon.
    ok_body(send({{"kind", k.automation}}, json::array({msg(a, 1, "x", 0, "k" + std::to_string(++n))})));
    EXPECT_EQ(text("SELECT title FROM coupons ORDER BY id DESC"), k.title);
  }
  exec("UPDATE automations SET reward_kind = 'points'");
  const std::string before = test::fingerprint(conn());
  // A reward kind that is set but not known stops the run before any write, unlike an empty one,
  // which makes it a plain send.
  EXPECT_EQ(error_message(send({{"kind", "stamps"}}, json::array({msg(a, 1, "x", 0, "k9")}))), "set the reward first");
  EXPECT_EQ(test::fingerprint(conn()), before);
}

// The 450 messages go in chunks of 200, 200 and 50, each kept or undone as a whole. The fault at
// 420 falls in the third, so its first rows are undone too and 400 remain.
TEST_F(Campaigns, ALaterChunkFailsAloneAndTheEarlierOnesStay) {
  json messages = json::array();
  exec("BEGIN");
  for (int i = 1; i <= 450; ++i) messages.push_back(msg(customer("C" + std::to_string(i), i), i, "Hello"));
  exec("COMMIT");
  {
    test::WriteFault fault(conn(), "campaign_recipients", "INSERT", 420);
    const std::string m = error_message(send(named(), messages));
    // Finding the text at position 0 is a starts-with test; the cause follows it.
    EXPECT_EQ(m.rfind("400 of 450 messages were handed to the queue; the rest failed: ", 0), 0u) << m;
    EXPECT_NE(m.find("test fault"), std::string::npos) << m;
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM campaigns"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM campaign_recipients"), 400);
  EXPECT_EQ(count("SELECT COUNT(*) FROM wa_messages"), 400);
  // One event for each chunk that was kept.
  EXPECT_EQ(queue_events(), 2u);

  // A fault in the first chunk keeps nothing, the campaign row included.
  test::WriteFault first(conn(), "campaign_recipients", "INSERT", 10);
  // Taken with the fault already set, so the comparison covers the send alone.
  const std::string before = test::fingerprint(conn());
  EXPECT_NE(error_message(send(named(), messages)).find("test fault"), std::string::npos);
  EXPECT_EQ(test::fingerprint(conn()), before);
}

TEST_F(Campaigns, ACashierIsRefusedEveryGrowthCommandButTheQr) {
  const int64_t c = customer("Asha", 1);
  exec("INSERT INTO feedback (customer_id, phone, asked_at) VALUES (1, 'x', 1)");
  Perms cashier = perms_preset_cashier();
  cashier.reports = false;
  act_as(cashier);
  const std::string before = test::fingerprint(conn());
  // The arguments are well formed, so the refusal can only come from the missing reports right.
  const std::vector<std::pair<std::string, json>> calls = {
      {"campaign_list", json::object()},
      {"campaign_detail", {{"id", 1}}},
      {"campaign_send", {{"campaign", named()}, {"messages", json::array({msg(c, 1)})}}},
      {"automations_get", json::object()},
      {"automation_save", {{"automation", {{"kind", "birthday"}, {"enabled", true}}}}},
      {"automations_due", json::object()},
      {"feedback_list", {{"filter", ""}}},
      {"feedback_handled", {{"id", 1}, {"handled", true}}},
      {"grow_settings", json::object()},
      {"grow_save_settings", {{"settings", json::object()}}},
      {"customer_set_referrer", {{"id", c}, {"referrer", nullptr}}},
  };
  for (const auto& [name, args] : calls)
    EXPECT_EQ(error_message(call(name, args)), "not allowed for you: reports. Ask the owner") << name;
  EXPECT_EQ(test::fingerprint(conn()), before);
  EXPECT_TRUE(call("grow_qr", {{"link", "https://wa.me/919800000001"}}).ok);
}

}  // namespace
}  // namespace tv
