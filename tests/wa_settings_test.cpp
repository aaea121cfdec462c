/*
 * Tests how the WhatsApp settings are read from, written to and checked against the single
 * "wa.settings" record. Loading is lenient: missing keys get defaults, and odd values of the right
 * type come through unchanged. check_wa_settings is where values are trimmed, clamped or refused,
 * and on success it also stores the result that it returns. Its outcome depends on the record
 * already stored, so the order of calls within a test matters. Masking hides the access token for
 * display, and the check turns a masked token back into the stored one.
 */
#include <gtest/gtest.h>

#include "ipc/stored_wa.h"
#include "wa/settings.h"
#include "support.h"

namespace tv {
namespace {

class WaStore : public test::CommandTest {
 protected:
  // A failed load is reported without ending the test, and the defaults stand in for the value.
  // Damaged text doesn't count as a failed load.
  WaSettings wa() {
    auto s = load_wa_settings(conn());
    EXPECT_TRUE(s) << s.error().message();
    return s ? *s : WaSettings{};
  }
};

TEST_F(WaStore, WaDefaultsWhenAbsentOrEmptyRecord) {
  const WaSettings d = wa();
  EXPECT_EQ(d.mode, "off");
  EXPECT_FALSE(d.auto_bills || d.auto_receipts || d.paused || d.auto_reminders);
  EXPECT_EQ(d.remind_every_days, 7);
  EXPECT_EQ(d.remind_min_due_paise, 10000);
  EXPECT_EQ(d.cloud.api_version, "v21.0");
  EXPECT_EQ(d.linked, Protection{});
  EXPECT_EQ(d.webjs, Protection{});
  EXPECT_EQ(d.cloud_limits, (Protection{.daily_limit = 250, .warmup = false, .min_gap_secs = 2, .max_gap_secs = 4,
                                        .per_minute = 30, .per_customer_daily = 5, .quiet_from = 22, .quiet_to = 8,
                                        .known_customers_only = true, .stop_footer = false,
                                        .pause_after_failures = 10}));
  // An empty array counts as an empty record, though an array with values in it is damage.
  for (const char* text : {"{}", "[]", " {} \n"}) {
    set("wa.settings", text);
    EXPECT_EQ(wa(), d) << text;
  }
}

TEST_F(WaStore, WaTwoKindsOfDefaults) {
  set("wa.settings", R"({"cloudLimits":{"dailyLimit":1000}})");
  // Once cloudLimits is present, its missing keys come from Protection's own defaults, not from
  // the cloud ones. Here the daily limit is 1000 but the minimum gap is 20 seconds; with no
  // cloudLimits at all it would be 2.
  Protection key_defaults;
  key_defaults.daily_limit = 1000;
  EXPECT_EQ(wa().cloud_limits, key_defaults);

  set("wa.settings", R"({"mode":"linked","dailyLimit":60,"cloud":{"phoneNumberId":"12"}})");
  WaSettings s = wa();
  EXPECT_EQ(s.mode, "linked");
  // A dailyLimit at the top level is an unknown key and is ignored, so linked keeps its 40.
  EXPECT_EQ(s.linked.daily_limit, 40);
  EXPECT_EQ(s.cloud_limits.daily_limit, 250);
  EXPECT_EQ(s.cloud.api_version, "v21.0");

  set("wa.settings", R"({"cloud":{"apiVersion":""},"mode":"pigeon","remindMinDuePaise":-5,)"
                       R"("future":{"x":[1,{"y":null}]},"linked":{"dailyLimit":-3}})");
  // Loading checks types, not ranges or known modes, and skips unknown keys whatever they hold.
  s = wa();
  EXPECT_EQ(s.cloud.api_version, "");
  EXPECT_EQ(s.mode, "pigeon");
  EXPECT_EQ(s.remind_min_due_paise, -5);
  EXPECT_EQ(s.linked.daily_limit, -3);
}

TEST_F(WaStore, WaDamagedTextReadsAsDefaultsAndStays) {
  // One bad field discards the whole record rather than just that field. A repeated key, a null, a
  // number for a flag, 5.0 for an integer and anything but whitespace after the object all count
  // as damage.
  const char* damaged[] = {
      R"({"paused":1})",
      R"({"mode":"cloud","mode":"off"})",
      R"({"pauseReason":null})",
      R"({"linked":null})",
      R"({"cloudLimits":{"dailyLimit":5.0}})",
      R"({"mode":"cloud"} {})",
      R"({"mode":"cloud"},)",
      "",
      "not json",
      R"(["off",false,false,{},{},{},{},0,false,"",false,7,10000,1])",
  };
  for (const char* text : damaged) {
    set("wa.settings", text);
    EXPECT_EQ(wa(), WaSettings{}) << text;
    // Reading never repairs the record, so the damaged text is still there afterwards.
    EXPECT_EQ(setting("wa.settings"), text);
  }
  set("wa.settings", "{\"mode\":\"cloud\"}\r\n\t ");
  EXPECT_EQ(wa().mode, "cloud");
}

TEST_F(WaStore, WaStoredTextRoundTrip) {
  ASSERT_TRUE(save_wa_settings(conn(), WaSettings{}));
  const std::string tpl = R"({"name":"","lang":"","imageHeader":false})";
  const std::string linked =
      R"({"dailyLimit":40,"warmup":true,"minGapSecs":20,"maxGapSecs":50,"perMinute":3,"perCustomerDaily":3,)"
      R"("quietFrom":21,"quietTo":9,"knownCustomersOnly":true,"stopFooter":true,"pauseAfterFailures":5})";
  // Pins the exact stored text: key order, no spaces, and every default written out.
  EXPECT_EQ(setting("wa.settings"),
            R"({"mode":"off","autoBills":false,"autoReceipts":false,"linked":)" + linked + R"(,"webjs":)" + linked +
                R"(,"cloudLimits":{"dailyLimit":250,"warmup":false,"minGapSecs":2,"maxGapSecs":4,"perMinute":30,)"
                R"("perCustomerDaily":5,"quietFrom":22,"quietTo":8,"knownCustomersOnly":true,"stopFooter":false,)"
                R"("pauseAfterFailures":10},"cloud":{"phoneNumberId":"","businessAccountId":"","accessToken":"",)"
                R"("apiVersion":"v21.0","bill":)" + tpl + R"(,"receipt":)" + tpl + R"(,"reminder":)" + tpl +
                R"(,"loyalty":)" + tpl + R"(,"otp":)" + tpl +
                R"(},"linkedSince":0,"paused":false,"pauseReason":"","autoReminders":false,"remindEveryDays":7,)"
                R"("remindMinDuePaise":10000})");

  WaSettings s;
  s.mode = "cloud";
  s.cloud.access_token = "EAAG\"secret\"\\/";
  s.cloud.otp = {.name = "otp_code", .lang = "hi", .image_header = true};
  // Needs more than 32 bits.
  s.linked_since = 1718000000000;
  s.pause_reason = "रुका \t";
  s.webjs.quiet_to = 7;
  ASSERT_TRUE(save_wa_settings(conn(), s));
  EXPECT_EQ(wa(), s);
}

TEST_F(WaStore, WaMaskedToken) {
  struct Case { std::string token, masked; };
  // The mask is four bullets and the last four code points, so shorter tokens appear whole after
  // the bullets. An empty token stays empty, which tells "not set" apart from "hidden".
  const Case cases[] = {
      {"", ""},
      {"abc", "••••abc"},
      {"abcd", "••••abcd"},
      {"EAAGsecret1234", "••••1234"},
      {"tokenनमस्ते", "••••स्ते"},  // four scalar values, not bytes
  };
  for (const auto& c : cases) {
    WaSettings s;
    s.cloud.access_token = c.token;
    s.cloud.phone_number_id = "99";
    WaSettings m = masked_wa_settings(s);
    EXPECT_EQ(m.cloud.access_token, c.masked) << c.token;
    m.cloud.access_token = s.cloud.access_token;
    EXPECT_EQ(m, s);
  }
}

TEST_F(WaStore, WaSaveKeepsTheRealToken) {
  WaSettings s;
  s.mode = "cloud";
  s.cloud.phone_number_id = "+91 12-34";
  s.cloud.access_token = "  EAAGsecret1234 \n";
  auto first = check_wa_settings(conn(), s);
  ASSERT_TRUE(first) << first.error().message();
  EXPECT_EQ(first->cloud.access_token, "EAAGsecret1234");
  EXPECT_EQ(first->cloud.phone_number_id, "911234");

  // The settings screen sends back what `wa_settings` showed it.
  WaSettings shown = masked_wa_settings(*first);
  // The token is still "••••1234" here. The check must recognise the mask and keep the stored
  // token while taking the other changes.
  shown.auto_bills = true;
  auto again = check_wa_settings(conn(), shown);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->cloud.access_token, "EAAGsecret1234");
  EXPECT_EQ(wa().cloud.access_token, "EAAGsecret1234");
  EXPECT_TRUE(wa().auto_bills);

  shown.cloud.access_token = "";
  EXPECT_EQ(check_wa_settings(conn(), shown)->cloud.access_token, "EAAGsecret1234");
  shown.cloud.access_token = "newtoken";
  EXPECT_EQ(check_wa_settings(conn(), shown)->cloud.access_token, "newtoken");
  // An empty token keeps the stored one in cloud mode, but clears it in linked mode.
  shown.mode = "linked";
  shown.cloud.access_token = "";
  EXPECT_EQ(check_wa_settings(conn(), shown)->cloud.access_token, "");
}

TEST_F(WaStore, WaSaveChecks) {
  WaSettings prior;
  prior.linked_since = 77;
  // linked_since is taken from the stored record, so the 5 sent below is dropped in favour of this
  // 77.
  ASSERT_TRUE(save_wa_settings(conn(), prior));

  WaSettings s;
  s.mode = "linked";
  s.linked.min_gap_secs = 3;
  s.linked.max_gap_secs = 2;
  s.webjs.max_gap_secs = 5000;
  s.linked.daily_limit = 500;
  s.cloud_limits.daily_limit = 500;
  s.webjs.daily_limit = 0;
  s.cloud_limits.per_minute = 99;
  s.cloud_limits.quiet_from = -1;
  s.cloud_limits.pause_after_failures = 1;
  s.remind_every_days = 90;
  s.remind_min_due_paise = -1;
  s.linked_since = 5;
  s.cloud.api_version = "21.0";
  auto r = check_wa_settings(conn(), s);
  ASSERT_TRUE(r) << r.error().message();
  // Clamping keeps the gaps in order: 3 and 2 both become 8. Daily limits have different ceilings,
  // so 500 drops to 250 for linked but stands for cloud.
  EXPECT_EQ(r->linked.min_gap_secs, 8);
  EXPECT_EQ(r->linked.max_gap_secs, 8);
  EXPECT_EQ(r->webjs.max_gap_secs, 900);
  EXPECT_EQ(r->linked.daily_limit, 250);
  EXPECT_EQ(r->webjs.daily_limit, 1);
  EXPECT_EQ(r->cloud_limits.daily_limit, 500);
  EXPECT_EQ(r->cloud_limits.per_minute, 60);
  EXPECT_EQ(r->cloud_limits.quiet_from, 0);
  EXPECT_EQ(r->cloud_limits.pause_after_failures, 2);
  EXPECT_EQ(r->remind_every_days, 60);
  EXPECT_EQ(r->remind_min_due_paise, 0);
  EXPECT_EQ(r->linked_since, 77);
  EXPECT_EQ(r->cloud.api_version, "v21.0");
  EXPECT_EQ(wa(), *r);

  s.remind_every_days = 0;
  EXPECT_EQ(check_wa_settings(conn(), s)->remind_every_days, 1);

  // A refused save must leave the stored text exactly as it was.
  const std::string before = *setting("wa.settings");
  s.mode = "Linked";
  auto bad_mode = check_wa_settings(conn(), s);
  ASSERT_FALSE(bad_mode);
  EXPECT_EQ(bad_mode.error().message(), "unknown WhatsApp mode");
  s.mode = "cloud";
  // Only digits are kept from the ID, so "abc" becomes empty and cloud mode is refused even with a
  // token.
  s.cloud.phone_number_id = "abc";
  s.cloud.access_token = "tok";
  auto no_id = check_wa_settings(conn(), s);
  ASSERT_FALSE(no_id);
  EXPECT_EQ(no_id.error().message(), "enter the phone number ID and access token from WhatsApp Manager");
  EXPECT_EQ(setting("wa.settings"), before);
}

TEST_F(WaStore, WaApiVersionIsVAndDigitsOrTheDefault) {
  struct Case { const char* sent; const char* stored; };
  // Accepts a lowercase v and ASCII digits, with at most one dot that has digits on both sides.
  // Anything else is replaced, not cut short or trimmed: "v1.2.3" gives "v21.0". The fallback is
  // the default, not the stored version, since "v21" is stored just before the first bad case.
  for (auto c : {Case{"v22.0", "v22.0"}, Case{"v21", "v21"}, Case{"v21.0/../x", "v21.0"}, Case{"v21.0?x=1", "v21.0"},
                 Case{"v", "v21.0"}, Case{"v21.", "v21.0"}, Case{"v.5", "v21.0"}, Case{"v1.2.3", "v21.0"},
                 Case{"V22.0", "v21.0"}, Case{" v22.0", "v21.0"}, Case{"v\u0662\u0661", "v21.0"}}) {
    WaSettings s;
    s.cloud.api_version = c.sent;
    auto r = check_wa_settings(conn(), s);
    ASSERT_TRUE(r) << c.sent;
    EXPECT_EQ(r->cloud.api_version, c.stored) << c.sent;
  }
}

}  // namespace
}  // namespace tv
