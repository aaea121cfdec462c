// Settings and programme records with defaulted keys: WhatsApp, loyalty and
// growth.
#include <gtest/gtest.h>

#include "ipc/args_growth.h"
#include "ipc/args_loyalty.h"
#include "ipc/args_whatsapp.h"
#include "ipc_support.h"

namespace tv {
namespace {

using ipc::json;
using ipc::ojson;
using test::expect_failures;
using test::expect_round_trip;
using test::read_ok;

// Protection's own defaults, which is what a limits member reads as when it is given as an empty
// object.
const Protection kLinkedLimits{};

// Defaults come from two places. A limits member missing from the settings gets the value the
// settings choose for it, for example a cloud daily limit of 250. A member that is present but
// incomplete gets its gaps filled from its own record type.
TEST(IpcWaSettings, TwoDefaultLayers) {
  auto d = read_ok<WaSettings>("{}");
  EXPECT_EQ(d.mode, "off");
  EXPECT_FALSE(d.auto_bills || d.auto_receipts || d.auto_reminders || d.paused);
  EXPECT_EQ(d.linked_since, 0);
  EXPECT_EQ(d.pause_reason, "");
  EXPECT_EQ(d.remind_every_days, 7);
  EXPECT_EQ(d.remind_min_due_paise, 10000);
  EXPECT_EQ(d.linked, (Protection{40, true, 20, 50, 3, 3, 21, 9, true, true, 5}));
  // The two linked kinds share the same starting limits; only the cloud limits differ.
  EXPECT_EQ(d.webjs, d.linked);
  EXPECT_EQ(d.cloud_limits, (Protection{250, false, 2, 4, 30, 5, 22, 8, true, false, 10}));
  EXPECT_EQ(d.cloud.api_version, "v21.0");
  EXPECT_EQ(d.cloud.otp, Template{});
  // An empty array has no values to read, so every member falls back just as with an empty object.
  EXPECT_EQ(read_ok<WaSettings>("[]"), d);

  // A present member takes its own keys' defaults, not the settings' ones.
  auto empty_cloud = read_ok<WaSettings>(R"({"cloudLimits":{}})");
  EXPECT_EQ(empty_cloud.cloud_limits, kLinkedLimits);
  EXPECT_NE(empty_cloud.cloud_limits, d.cloud_limits);

  // Giving one key replaces the whole member: dailyLimit is 500 and the rest come from Protection,
  // not from the cloud limits in d. The sibling members keep the settings' defaults.
  auto five_hundred = read_ok<WaSettings>(R"({"cloudLimits":{"dailyLimit":500}})");
  Protection want = kLinkedLimits;
  want.daily_limit = 500;
  EXPECT_EQ(five_hundred.cloud_limits, want);
  EXPECT_EQ(five_hundred.linked, d.linked);
  EXPECT_EQ(five_hundred.cloud, d.cloud);

  // Limit keys at the top level are unknown there and are skipped, so dailyLimit 10 leaves linked
  // at 40.
  auto top = read_ok<WaSettings>(R"({"dailyLimit":10,"quietFrom":1,"mode":"linked"})");
  EXPECT_EQ(top.mode, "linked");
  EXPECT_EQ(top.linked.daily_limit, 40);

  // The API version survives a partial cloud object because it is a default of the cloud record
  // itself.
  auto c = read_ok<WaSettings>(R"({"cloud":{"phoneNumberId":"123"}})").cloud;
  EXPECT_EQ(c.phone_number_id, "123");
  EXPECT_EQ(c.api_version, "v21.0");
  EXPECT_EQ(c.access_token, "");
  EXPECT_EQ(c.bill, Template{});

  // Array values fill members from the front, so one element sets only the mode.
  auto arr = read_ok<WaSettings>(R"(["cloud"])");
  EXPECT_EQ(arr.mode, "cloud");
  EXPECT_EQ(arr.cloud_limits, d.cloud_limits);
  // Reading checks types, not meaning: a negative interval and an unheard-of mode both pass. Code
  // that uses these settings cannot rely on the reader for ranges or known names.
  EXPECT_EQ(read_ok<WaSettings>(R"({"remindEveryDays":-3})").remind_every_days, -3);
  EXPECT_EQ(read_ok<WaSettings>(R"({"mode":"carrier pigeon"})").mode, "carrier pigeon");

  // Changes something in each layer, nested records included, and gives the token a quote and a
  // backslash so that escaping is covered.
  WaSettings full = d;
  full.mode = "cloud";
  full.linked.quiet_from = 23;
  full.cloud.bill = {"bill_v2", "en", true};
  full.cloud.access_token = "EAAB\"\\";
  full.linked_since = 1700000000000;
  expect_round_trip(full);
}

// The wording of each failure is fixed, including how the offending value is shown. Null is
// refused where a missing key would be filled in, and a float is refused for an i64 even when it
// is whole, as with 40.0. Numbers are shown by value, so 1.5e12 appears as 1500000000000.0. The
// array cases each carry one value too many: 14 for the settings, 12 for Protection and 4 for
// Template.
TEST(IpcWaSettings, FailureTexts) {
  expect_failures<WaSettings>({
      {R"({"cloud":null})", "invalid type: null, expected struct CloudConfig"},
      {R"({"linked":null})", "invalid type: null, expected struct Protection"},
      {R"({"pauseReason":null})", "invalid type: null, expected a string"},
      {R"({"linkedSince":1.5e12})", "invalid type: floating point `1500000000000.0`, expected i64"},
      {R"({"cloudLimits":{"dailyLimit":40.0}})", "invalid type: floating point `40.0`, expected i64"},
      {R"({"paused":1})", "invalid type: integer `1`, expected a boolean"},
      {R"({"cloud":{"otp":"x"}})", "invalid type: string \"x\", expected struct Template"},
      {R"({"cloud":{"bill":[]},"mode":5})", "invalid type: integer `5`, expected a string"},
      {"[" + std::string("\"off\",false,false,[],[],[],[],0,false,\"\",false,7,10000,1") + "]",
       "invalid length 14, expected fewer elements in array"},
      {R"({"linked":[1,true,1,1,1,1,1,1,true,true,1,1]})", "invalid length 12, expected fewer elements in array"},
      {R"({"cloud":{"bill":["a","b",false,1]}})", "invalid length 4, expected fewer elements in array"},
      {"\"cloud\"", "invalid type: string \"cloud\", expected struct WaSettings"},
  });
}

TEST(IpcWaMessages, NewAndCampaignMessages) {
  EXPECT_EQ(read_ok<NewMessage>("{}"), NewMessage{});
  // Both ids are optional, so null and a missing key give the same message.
  EXPECT_EQ(read_ok<NewMessage>(R"({"customerId":null,"refId":null})"), NewMessage{});
  EXPECT_EQ(read_ok<NewMessage>("[]"), NewMessage{});
  // All nine members in order; customer_id is the second, template_params the seventh and urgent
  // the last.
  auto m = read_ok<NewMessage>(R"(["98",4,"bill",9,"Hi","",["a","b"],"bill:9",true])");
  EXPECT_EQ(m.customer_id, 4);
  EXPECT_EQ(m.template_params, (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(m.urgent);
  expect_round_trip(m);
  expect_failures<NewMessage>({
      {R"({"templateParams":["a",1]})", "invalid type: integer `1`, expected a string"},
      {R"({"urgent":1})", "invalid type: integer `1`, expected a boolean"},
      {R"(["98",null,"bill",null,"Hi","",[],"",false,1])", "invalid length 10, expected fewer elements in array"},
  });
  // A bad message inside a list is reported with the message of the value at fault, here the
  // number given as phone in the third element.
  expect_failures<std::vector<NewMessage>>({
      {R"([{},{},{"phone":5}])", "invalid type: integer `5`, expected a string"},
      {"{}", "invalid type: map, expected a sequence"},
  });

  // The first three members are required and the other three have defaults, so three array values
  // are enough. ref_id is a plain number here and falls back to 0, not to an absent value.
  auto c = read_ok<CampaignMessage>(R"({"customerId":3,"phone":"98","body":"Hello"})");
  EXPECT_TRUE(c.template_params.empty());
  EXPECT_EQ(c.dedupe_key, "");
  EXPECT_EQ(c.ref_id, 0);
  EXPECT_EQ(read_ok<CampaignMessage>(R"([3,"98","Hello"])"), c);
  // Null is no substitute for the required customerId. When several fields are missing the first
  // in member order is named: {"body":"x"} lacks the phone too, but the text speaks of customerId.
  // The length message counts all 6 members even though 3 values would do.
  expect_failures<CampaignMessage>({
      {R"({"customerId":null,"phone":"98","body":"Hello"})", "invalid type: null, expected i64"},
      {R"([3,"98"])", "invalid length 2, expected struct CampaignMessage with 6 elements"},
      {R"({"body":"x"})", "missing field `customerId`"},
      {R"({"customerId":1,"body":"x"})", "missing field `phone`"},
  });
}

// Link state is only written in this test. All five keys appear even when blank, and the SVG text
// goes out without escaping its slash or angle brackets.
TEST(IpcWaMessages, LinkStateWrittenWhole) {
  EXPECT_EQ(ipc::write_compact(ojson(LinkState{})), R"({"status":"","qrSvg":"","pairingCode":"","me":"","detail":""})");
  EXPECT_EQ(ipc::write_compact(ojson(LinkState{.status = "qr", .qr_svg = "<svg/>"})),
            R"({"status":"qr","qrSvg":"<svg/>","pairingCode":"","me":"","detail":""})");
}

TEST(IpcLoyaltySettings, DefaultsAndNestedRecords) {
  auto d = read_ok<LoyaltySettings>("{}");
  EXPECT_EQ(d, LoyaltySettings{});
  EXPECT_EQ(read_ok<LoyaltySettings>("[]"), d);
  EXPECT_FALSE(d.enabled);
  EXPECT_EQ(d.rupees_per_point, 100);
  EXPECT_EQ(d.min_redeem, 50);
  EXPECT_EQ(d.tier_window_days, 365);
  EXPECT_EQ(d.auto_send, (AutoSend{true, true, true, true}));
  EXPECT_EQ(d.messages, Messages{});
  EXPECT_TRUE(d.otp_whatsapp);
  EXPECT_FALSE(d.otp_api);

  // Two values set the first two members, and the third, point_value_paise, keeps its default of
  // 100.
  auto a = read_ok<LoyaltySettings>("[true,200]");
  EXPECT_TRUE(a.enabled);
  EXPECT_EQ(a.rupees_per_point, 200);
  EXPECT_EQ(a.point_value_paise, 100);

  // Every send flag defaults to true, so a partial object or a short array switches off only what
  // it names. In the array form the first place is earned.
  EXPECT_EQ(read_ok<LoyaltySettings>(R"({"autoSend":{"tier":false}})").auto_send, (AutoSend{true, true, false, true}));
  EXPECT_EQ(read_ok<LoyaltySettings>(R"({"autoSend":[false]})").auto_send, (AutoSend{false, true, true, true}));
  EXPECT_EQ(read_ok<LoyaltySettings>(R"({"autoSend":{}})").auto_send, AutoSend{});
  // Message text is kept exactly, with its leading spaces, line break and {points} placeholder;
  // nothing is trimmed or filled in while reading.
  auto msg = read_ok<LoyaltySettings>(R"({"messages":{"earned":"  You earned {points}\n "}})").messages;
  EXPECT_EQ(msg.earned, "  You earned {points}\n ");
  EXPECT_EQ(msg.welcome + msg.statement, "");
  EXPECT_EQ(read_ok<LoyaltySettings>(R"({"rupeesPerPoint":-5})").rupees_per_point, -5);
  // Key names are case-sensitive. "Enabled" is an unknown key and is skipped, leaving the
  // programme off.
  EXPECT_EQ(read_ok<LoyaltySettings>(R"({"Enabled":true})"), d);

  LoyaltySettings full = a;
  full.auto_send.reward = false;
  full.messages.expiry = "Hurry";
  expect_round_trip(full);
  // Fixes the order of the 16 keys, which is also the order the array form is read in.
  EXPECT_EQ(ipc::write_compact(ojson(d)),
            R"({"enabled":false,"rupeesPerPoint":100,"pointValuePaise":100,"minRedeem":50,"autoEnroll":true,)"
            R"("earnOnUdhaar":true,"maxRedeemPct":50,"expiryMonths":12,"welcomePoints":0,"birthdayPoints":0,)"
            R"("tiersOn":true,"tierWindowDays":365,"autoSend":{"earned":true,"welcome":true,"tier":true,"reward":true},)"
            R"("messages":{"welcome":"","earned":"","redeemed":"","tier":"","reward":"","coupon":"","expiry":"",)"
            R"("statement":""},"otpWhatsapp":true,"otpApi":false})");

  // 1e2 is refused like 100.0 and shown the same way, because an exponent makes the number a
  // float. The long array has 17 values for 16 members.
  expect_failures<LoyaltySettings>({
      {R"({"autoSend":null})", "invalid type: null, expected struct AutoSend"},
      {R"({"messages":null})", "invalid type: null, expected struct Messages"},
      {R"({"enabled":null})", "invalid type: null, expected a boolean"},
      {R"({"enabled":1})", "invalid type: integer `1`, expected a boolean"},
      {R"({"rupeesPerPoint":100.0})", "invalid type: floating point `100.0`, expected i64"},
      {R"({"rupeesPerPoint":1e2})", "invalid type: floating point `100.0`, expected i64"},
      {R"({"minRedeem":"50"})", "invalid type: string \"50\", expected i64"},
      {R"({"messages":{"coupon":5}})", "invalid type: integer `5`, expected a string"},
      {"[false,100,100,50,true,true,50,12,0,0,true,365,{},{},true,false,1]",
       "invalid length 17, expected fewer elements in array"},
      {R"({"autoSend":[true,true,true,true,true]})", "invalid length 5, expected fewer elements in array"},
  });
}

TEST(IpcLoyaltyRecords, TiersFiltersOffersCoupons) {
  // A tier carries a full set of fields, and the whole number 2 is accepted for its multiplier,
  // which is then written back as 2.0.
  auto t = read_ok<Tier>(R"({"id":0,"name":"Gold","minSpendPaise":100000,"multiplier":2,"perks":"","color":"gold"})");
  EXPECT_EQ(t.multiplier, 2.0);
  EXPECT_EQ(read_ok<Tier>(R"([0,"Gold",100000,2,"","gold"])"), t);
  EXPECT_EQ(ipc::write_compact(ojson(t)),
            R"({"id":0,"name":"Gold","minSpendPaise":100000,"multiplier":2.0,"perks":"","color":"gold"})");
  // Unlike the settings records, a tier cannot be partial: a missing last key or a five-value
  // array fails. With {"id":null} the bad type is reported ahead of the fields that are also
  // missing.
  expect_failures<Tier>({
      {R"({"id":0,"name":"Gold","minSpendPaise":100000,"multiplier":2,"perks":""})", "missing field `color`"},
      {R"([0,"Gold",100000,2,""])", "invalid length 5, expected struct Tier with 6 elements"},
      {R"({"id":null})", "invalid type: null, expected i64"},
  });

  EXPECT_EQ(read_ok<MemberFilter>("{}"), MemberFilter{});
  EXPECT_EQ(read_ok<MemberFilter>("[]"), MemberFilter{});
  // The second place is the status. A filter has four members, so the five-value array below is
  // refused.
  EXPECT_EQ(read_ok<MemberFilter>(R"(["", "OUT"])").status, "OUT");
  expect_failures<MemberFilter>({
      {R"({"tierId":1.5})", "invalid type: floating point `1.5`, expected i64"},
      {R"({"status":null})", "invalid type: null, expected a string"},
      {R"(["","",0,0,0])", "invalid length 5, expected fewer elements in array"},
  });

  // An offer needs all ten values in array form. The object form gives the same record and skips
  // the unknown "extra" key.
  auto o = read_ok<Offer>(R"([0,"Double","multiplier",2,0,0,0,0,0,true])");
  EXPECT_EQ(o.value, 2.0);
  EXPECT_EQ(read_ok<Offer>(R"({"id":0,"name":"Double","kind":"multiplier","value":2,"minBillPaise":0,"days":0,)"
                           R"("startsAt":0,"endsAt":0,"minTierId":0,"active":true,"extra":[1]})"),
            o);
  expect_round_trip(o);
  expect_failures<Offer>({
      {R"([0,"Double","multiplier",2,0,0,0,0,0])", "invalid length 9, expected struct Offer with 10 elements"},
      {R"({"id":0,"name":"D","kind":"bonus","value":"2"})", "invalid type: string \"2\", expected f64"},
  });

  // An empty coupon is already meaningful: an active, manually made percent coupon, valid for 30
  // days and tied to no customer.
  auto c = read_ok<Coupon>("{}");
  EXPECT_EQ(c, Coupon{});
  EXPECT_EQ(c.kind, "percent");
  EXPECT_EQ(c.valid_days, 30);
  EXPECT_EQ(c.source, "manual");
  EXPECT_TRUE(c.active);
  EXPECT_FALSE(c.members_only);
  EXPECT_EQ(c.customer_id, std::nullopt);
  // Only the optional customer takes null as absent; a null active flag is refused below.
  EXPECT_EQ(read_ok<Coupon>(R"({"customerId":null})"), c);
  EXPECT_EQ(read_ok<Coupon>(R"({"customerId":42})").customer_id, 42);
  EXPECT_EQ(read_ok<Coupon>(R"({"percent":10})").percent, 10.0);
  // A short array sets the members it reaches, and valid_days still gets its default of 30.
  auto short_arr = read_ok<Coupon>(R"([5,"SAVE10","Ten off"])");
  EXPECT_EQ(short_arr.code, "SAVE10");
  EXPECT_EQ(short_arr.valid_days, 30);
  Coupon full = short_arr;
  full.customer_id = 3;
  full.percent = 12.5;
  full.discount_given_paise = 999;
  expect_round_trip(full);
  expect_failures<Coupon>({
      {R"({"active":null})", "invalid type: null, expected a boolean"},
      {R"({"flatPaise":100.5})", "invalid type: floating point `100.5`, expected i64"},
      {R"({"membersOnly":"yes"})", "invalid type: string \"yes\", expected a boolean"},
      {R"({"code":7})", "invalid type: integer `7`, expected a string"},
  });
}

TEST(IpcGrowthRecords, AutomationCampaignSettings) {
  auto a = read_ok<Automation>("{}");
  EXPECT_EQ(a, Automation{});
  EXPECT_EQ(a.reward_days, 30);
  EXPECT_EQ(read_ok<Automation>("[]"), a);

  // The members filled by the core are never taken from arguments.
  auto skipped = read_ok<Automation>(R"({"kind":"stamps","enabled":true,"sent30":9,"campaignId":4,"results":{},"startedAt":5})");
  // Known keys are read as usual while the four core members keep their starting values. results
  // stays null, not the empty object that was sent.
  EXPECT_EQ(skipped.kind, "stamps");
  EXPECT_EQ(skipped.sent30, 0);
  EXPECT_EQ(skipped.campaign_id, 0);
  EXPECT_TRUE(skipped.results.is_null());
  EXPECT_EQ(skipped.started_at, 0);

  // In the array form they take no place: the seventh element is `rewardKind`.
  auto arr = read_ok<Automation>(R"(["stamps",true,10,"","","","percent",10,15,50000])");
  EXPECT_EQ(arr.reward_kind, "percent");
  EXPECT_EQ(arr.min_bill_paise, 50000);
  // Sets the core-owned members by hand to show that they are still written, in their places among
  // the others. The text therefore has 14 keys while the array form reads only 10 values, so this
  // record is compared as text and not read back.
  arr.results = ojson{{"sent", 3}, {"cameBack", 1}};
  arr.sent30 = 3;
  arr.campaign_id = 8;
  arr.started_at = 1700000000000;
  EXPECT_EQ(ipc::write_compact(ojson(arr)),
            R"({"kind":"stamps","enabled":true,"days":10,"message":"","offer":"","couponCode":"",)"
            R"("results":{"sent":3,"cameBack":1},"sent30":3,"campaignId":8,"rewardKind":"percent","rewardValue":10,)"
            R"("rewardDays":15,"minBillPaise":50000,"startedAt":1700000000000})");
  // Eleven values are one too many because the core's members are not counted.
  expect_failures<Automation>({
      {R"(["stamps",true,10,"","","","percent",10,15,50000,0])", "invalid length 11, expected fewer elements in array"},
      {R"({"days":2.0})", "invalid type: floating point `2.0`, expected i64"},
      {R"({"kind":null})", "invalid type: null, expected a string"},
  });

  auto n = read_ok<NewCampaign>("{}");
  EXPECT_EQ(n, NewCampaign{});
  // A negative window is accepted; the reader checks only that it is a whole number.
  EXPECT_EQ(read_ok<NewCampaign>(R"({"windowDays":-1})").window_days, -1);
  expect_round_trip(read_ok<NewCampaign>(R"(["campaign","Diwali","vip","Hi {name}","10%","D10",14])"));
  expect_failures<NewCampaign>({
      {R"({"windowDays":14.0})", "invalid type: floating point `14.0`, expected i64"},
      {R"(["","","","","","",0,0])", "invalid length 8, expected fewer elements in array"},
  });

  auto g = read_ok<GrowSettings>("{}");
  EXPECT_EQ(g.join_word, "JOIN");
  EXPECT_TRUE(g.join_loyalty);
  EXPECT_FALSE(g.join_enabled);
  // An empty join word that was sent stays empty. The default "JOIN" applies only when the key is
  // missing.
  EXPECT_EQ(read_ok<GrowSettings>(R"({"joinWord":""})").join_word, "");
  // Every value differs from its default, including join_loyalty set to false, so a member that
  // was dropped would show up.
  expect_round_trip(read_ok<GrowSettings>(R"(["https://g.page/r","Thanks","Sorry",true,"HI","Welcome",false])"));
  expect_failures<GrowSettings>({
      {R"({"joinLoyalty":null})", "invalid type: null, expected a boolean"},
      {R"({"joinEnabled":1})", "invalid type: integer `1`, expected a boolean"},
  });
}

}  // namespace
}  // namespace tv
