/*
 * Exercises customer feedback, reply messages, the growth settings, the join QR and referrals,
 * along with two text helpers for phone numbers and join words. Most tests write rows through the
 * fixture and then read back a call's JSON reply, its error text or the database itself. Times are
 * offsets from the fixture's clock, now, so each window is tested by placing rows on either side
 * of its edge. Refused calls are checked for their exact message, which also pins down which check
 * runs first.
 */
#include <gtest/gtest.h>

#include "growth/feedback.h"
#include "growth/settings.h"
#include "growth_fixture.h"

namespace tv {
namespace {

using ipc::json;
using test::error_message;
using test::kDay;
using test::ok_body;

class Replies : public test::GrowthShop {
 protected:
  // The defaults describe a question that was asked and not yet answered: rating and answer time
  // stay 0. Without a customer the id is stored as null.
  int64_t asked(int64_t at, int64_t rating = 0, int64_t answered_at = 0, bool handled = false,
                std::optional<int64_t> customer_id = std::nullopt) {
    auto st = Stmt::prepare(conn(), "INSERT INTO feedback (customer_id, phone, asked_at, rating, answered_at, handled) "
                                    "VALUES (?1, 'x', ?2, ?3, ?4, ?5)");
    EXPECT_TRUE(st && st->bind(1, customer_id).bind(2, at).bind(3, rating).bind(4, answered_at).bind(5, handled).exec());
    return sqlite3_last_insert_rowid(conn());
  }
  json list(const std::string& filter) { return ok_body(call("feedback_list", {{"filter", filter}})); }
  Reply save(json s) { return call("grow_save_settings", {{"settings", std::move(s)}}); }
};

TEST_F(Replies, FeedbackTotalsAverageAndWindow) {
  // The average is ten times the mean as a whole number: 4, 4, 5 has a mean of 4.33 and gives 43.
  // No ratings give 0, not a division by zero.
  for (auto [ratings, average] : {std::pair{std::vector<int64_t>{5, 4}, 45}, {{4, 4, 5}, 43}, {{2, 5}, 35}, {{}, 0}}) {
    exec("DELETE FROM feedback");
    asked(now - 91 * kDay, 1, now - 91 * kDay);  // too old for the totals and the rows
    for (int64_t r : ratings) asked(now - kDay, r, now);
    // A question without an answer counts in asked but not in answered and gets no row, hence the
    // + 1 below.
    asked(now - kDay);
    const json l = list("");
    EXPECT_EQ(l["average10"], average);
    EXPECT_EQ(l["asked"], ratings.size() + 1);
    EXPECT_EQ(l["answered"], ratings.size());
    EXPECT_EQ(l["rows"].size(), ratings.size());
  }
}

TEST_F(Replies, FeedbackFiltersOrderAndLimit) {
  const int64_t asha = customer("Asha", 1);
  const int64_t happy_today = asked(now - kDay, 5, now, false, asha);
  // No customer 999 exists, so the row keeps the id but shows an empty name.
  const int64_t open_old = asked(now - 30 * kDay, 2, now - 30 * kDay, false, 999);
  const int64_t handled = asked(now - 2 * kDay, 3, now - 2 * kDay, true);
  asked(now - kDay);
  const json all = list("");
  ASSERT_EQ(all["rows"].size(), 3u);
  EXPECT_EQ(all["rows"][0]["id"], open_old);  // open first, however old
  EXPECT_EQ(all["rows"][0]["name"], "");
  EXPECT_EQ(all["rows"][0]["customerId"], 999);
  EXPECT_EQ(all["rows"][1]["id"], happy_today);
  EXPECT_EQ(all["rows"][1]["name"], "Asha");
  EXPECT_EQ(all["rows"][2]["customerId"], nullptr);
  // Ratings 2 and 3 are unhappy and 5 is happy; open counts only the unhappy one not yet handled.
  EXPECT_EQ(all["unhappy"], 2);
  EXPECT_EQ(all["open"], 1);
  EXPECT_EQ(all["happy"], 1);
  EXPECT_EQ(list("unhappy")["rows"].size(), 2u);
  // Filters are case-sensitive, and an unknown one falls back to the full list instead of failing.
  EXPECT_EQ(list("Unhappy")["rows"].size(), 3u);
  EXPECT_EQ(list("waiting")["rows"].size(), 1u);

  ok_body(call("feedback_handled", {{"id", open_old}, {"handled", true}}));
  ok_body(call("feedback_handled", {{"id", handled}, {"handled", false}}));
  // Marking an id that doesn't exist still succeeds. After the two real calls the handled flags
  // have swapped, so the other unhappy row moves to the top.
  ok_body(call("feedback_handled", {{"id", 12345}, {"handled", true}}));
  EXPECT_EQ(list("unhappy")["rows"][0]["id"], handled);

  exec("DELETE FROM feedback");
  // One transaction spares SQLite a separate commit for each of the 600 inserts.
  exec("BEGIN");
  for (int i = 0; i < 600; ++i) asked(now - kDay, 5, now - i);
  exec("COMMIT");
  const json many = list("");
  // The cap of 500 applies to the rows only; the totals still count all 600 answers.
  EXPECT_EQ(many["rows"].size(), 500u);
  EXPECT_EQ(many["answered"], 600);
}

TEST_F(Replies, UnhappyCountGoesByTheAnswerTime) {
  // Asked 60 days ago but answered 29 days ago, this one counts. The next was answered 31 days
  // ago, the third is handled and the fourth has a 4, so the result is 1.
  asked(now - 60 * kDay, 2, now - 29 * kDay);
  asked(now - 31 * kDay, 2, now - 31 * kDay);
  asked(now - kDay, 2, now, true);
  asked(now - kDay, 4, now);
  EXPECT_EQ(*feedback_unhappy_count(conn(), now), 1);
}

TEST_F(Replies, ReplyTextsDropLinesWithoutTheirValue) {
  const std::string tpl = "Thanks {name}!  \r\nReview: {link}";
  // An empty value drops its whole line, and the spaces and line break left at the end go too. A
  // value of only blanks, as in the next check, counts as empty.
  EXPECT_EQ(fill_reply_template(tpl, {{"name", "Asha"}, {"link", ""}}), "Thanks Asha!");
  EXPECT_EQ(fill_reply_template(tpl, {{"name", " "}, {"link", "https://g"}}), "Review: https://g");
  // A placeholder with no entry in the values stays as written and keeps its line, unlike one
  // whose value is empty. Blank lines also survive.
  EXPECT_EQ(fill_reply_template("{name} {name} at {shop}\n\n{other}", {{"name", "A"}, {"shop", "Dukan"}}),
            "A A at Dukan\n\n{other}");

  const int64_t joined = customer("WhatsApp customer", 1), named = customer("  Ravi Kumar ", 2);
  // The stored name "WhatsApp customer" is passed over for the name given in the call, while a
  // real stored name wins over it. Either way only the first word is used, and with neither the
  // result is empty.
  EXPECT_EQ(*reply_first_name(conn(), joined, "Meena Devi"), "Meena");
  EXPECT_EQ(*reply_first_name(conn(), named, "Meena"), "Ravi");
  EXPECT_EQ(*reply_first_name(conn(), 999, "  "), "");
  EXPECT_EQ(*reply_first_name(conn(), std::nullopt, "Imran"), "Imran");

  const QueueContext q{.media_dir = t.dir / "shop" / "wa-media", .channel = "linked"};
  // A blank text queues nothing and returns false. Since no message was stored, the same key still
  // works for the real text; after that, a repeat with the key is turned away.
  EXPECT_FALSE(*queue_reply(conn(), q, phone12(1), joined, " \n ", "fb-reply:1"));
  EXPECT_EQ(count("SELECT COUNT(*) FROM wa_messages"), 0);
  EXPECT_TRUE(*queue_reply(conn(), q, phone12(1), joined, "Thanks ", "fb-reply:1"));
  EXPECT_FALSE(*queue_reply(conn(), q, phone12(1), joined, "Thanks ", "fb-reply:1"));
  EXPECT_EQ(text("SELECT kind || '|' || body || '|' || urgent || '|' || ref_id FROM wa_messages"),
            "custom|Thanks|1|" + std::to_string(joined));
}

TEST_F(Replies, SettingsDefaultsAndTheirChecks) {
  const json defaults = ok_body(call("grow_settings"));
  EXPECT_EQ(defaults, json::parse(R"({"googleReviewLink":"","thanksMessage":"","sorryMessage":"","joinEnabled":false,
                                      "joinWord":"JOIN","joinMessage":"","joinLoyalty":true})"));
  set("grow.settings", R"({"joinWord":"AAO","joinLoyalty":false})");
  EXPECT_EQ(ok_body(call("grow_settings"))["joinLoyalty"], false);
  set("grow.settings", R"({"joinWord":"AAO","extra":1})");
  // A missing key takes its default, here true, and an unknown key is ignored.
  EXPECT_EQ(ok_body(call("grow_settings"))["joinLoyalty"], true);

  const std::string long_text(1000, 'a');
  // Each of these characters takes four bytes in UTF-8, so 4000 bytes must pass: the limit counts
  // characters, not bytes.
  const std::string emoji1000 = [] {
    std::string s;
    for (int i = 0; i < 1000; ++i) s += "\U0001F600";
    return s;
  }();
  const std::string too_long = "a message is too long (1000 letters at most)";
  const std::string link = "the review link starts with https://";
  const std::string word = "the join word needs 2 letters or more";
  // An empty error means the save must succeed; only then are the stored values compared.
  struct Case {
    json settings;
    std::string error, stored_word, stored_link;
  };
  // The word loses its punctuation, is put in capitals and cut to 15 characters, so " sale-24! "
  // becomes SALE24. Length is judged after that: "-7" leaves one character and is refused, but
  // only while joining is enabled. An empty word falls back to JOIN. When both link and word are
  // bad, the link is reported.
  const std::vector<Case> cases = {
      {{{"googleReviewLink", "  https://g.page/r/x "}}, "", "JOIN", "https://g.page/r/x"},
      {{{"googleReviewLink", "http://g.page"}}, link},
      {{{"googleReviewLink", "HTTPS://g.page"}}, link},
      {{{"googleReviewLink", "http://g"}, {"joinEnabled", true}, {"joinWord", "a"}}, link},
      {{{"joinWord", " sale-24! "}}, "", "SALE24"},
      {{{"joinWord", "abcdefghijklmnopqrst"}}, "", "ABCDEFGHIJKLMNO"},
      {{{"joinWord", "a"}, {"joinEnabled", true}}, word},
      {{{"joinWord", "-7"}, {"joinEnabled", true}}, word},
      {{{"joinWord", "a"}}, "", "A"},
      {{{"joinWord", ""}}, "", "JOIN"},
      {{{"joinWord", "दुकान"}, {"joinEnabled", true}}, "", "दुकान"},
      {{{"thanksMessage", long_text}, {"joinMessage", emoji1000}}, "", "JOIN"},
      {{{"sorryMessage", long_text + "a"}}, too_long},
      {{{"joinMessage", emoji1000 + "\U0001F600"}}, too_long},
  };
  for (const Case& c : cases) {
    // A refused save must leave the database exactly as it was, so its fingerprint is taken first.
    const std::string before = test::fingerprint(conn());
    const Reply r = save(c.settings);
    if (!c.error.empty()) {
      EXPECT_EQ(error_message(r), c.error) << c.settings.dump();
      EXPECT_EQ(test::fingerprint(conn()), before);
      continue;
    }
    const json saved = ok_body(r);
    EXPECT_EQ(saved["joinWord"], c.stored_word) << c.settings.dump();
    // Keys left out of a save return to their defaults instead of keeping earlier values: the link
    // saved by the first case is expected to be empty in the later ones.
    EXPECT_EQ(saved["googleReviewLink"], c.stored_link) << c.settings.dump();
    EXPECT_EQ(ok_body(call("grow_settings")), saved);
  }
}

TEST_F(Replies, TheJoinQrTakesOnlyChatLinks) {
  const std::string prefix = "https://wa.me/";
  ASSERT_EQ(prefix.size(), 14u);
  // 14 + 286 = 300 characters is the longest link accepted; the test below adds one more to go
  // over. The bare prefix passes too.
  const std::string at300 = prefix + std::string(286, '9');
  for (const std::string& ok : {prefix, at300})
    EXPECT_NE(ok_body(call("grow_qr", {{"link", ok}})).get<std::string>().find("<svg"), std::string::npos) << ok.size();
  for (const std::string& bad : {at300 + "9", std::string("http://wa.me/91"), std::string("https://wa.m")})
    EXPECT_EQ(error_message(call("grow_qr", {{"link", bad}})), "not a WhatsApp link");
}

TEST_F(Replies, ReferrersAreCheckedPairwise) {
  const int64_t a = customer("A", 1), b = customer("B", 2), c = customer("C", 3), gone = customer("Gone", 4, true);
  auto refer = [&](int64_t id, json referrer) {
    return call("customer_set_referrer", {{"id", id}, {"referrer", std::move(referrer)}});
  };
  // IFNULL turns a missing referrer into text, so a cleared value can be compared like an id.
  auto referred_by = [&](int64_t id) { return text("SELECT IFNULL(referred_by, 'none') FROM customers WHERE id = " + std::to_string(id)); };
  EXPECT_TRUE(refer(b, a).ok);
  // B already names A, so A can't name B.
  EXPECT_EQ(error_message(refer(a, b)), "these two can't have referred each other");
  EXPECT_TRUE(refer(c, a).ok);  // A is brought by nobody; a chain is not followed
  EXPECT_TRUE(refer(a, gone).ok);  // a deleted customer can still be named
  // The customer is looked up before the self-referral check, so an unknown id naming itself is
  // reported as not found.
  EXPECT_EQ(error_message(refer(999, 999)), "customer not found");
  EXPECT_EQ(error_message(refer(a, a)), "a customer can't refer themselves");
  EXPECT_EQ(error_message(refer(a, 999)), "the customer who referred them was not found");
  EXPECT_EQ(referred_by(a), std::to_string(gone));
  // A null referrer clears the stored one and leaves B's link to A alone.
  EXPECT_TRUE(refer(a, nullptr).ok);
  EXPECT_EQ(referred_by(a), "none");
  EXPECT_EQ(referred_by(b), std::to_string(a));
}

// Spaces and the plus sign are dropped, and a leading 91 is removed from a twelve-digit number. A
// leading 0 is not removed, so that form is refused, as is a mobile starting with 5, with or
// without the 91.
TEST(IndianMobile, KeepsTenDigitsOfAMobile) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"+91 98765 43210", "9876543210"}, {"919876543210", "9876543210"}, {"9876543210", "9876543210"},
      {"09876543210", std::nullopt},     {"5876543210", std::nullopt},   {"915876543210", std::nullopt},
      {"", std::nullopt}};
  for (const auto& [in, want] : cases) EXPECT_EQ(indian_mobile(in), want) << in;
}

TEST(KeepLettersDigits, AnyScriptAndTheLimit) {
  EXPECT_EQ(keep_letters_digits("sale-24!", 15), "sale24");
  // Vowel signs and digits of other scripts are kept. The result is 17 bytes but only 6
  // characters, so a limit of 15 doesn't cut it.
  EXPECT_EQ(keep_letters_digits("दुकान ٣!", 15), "दुकान٣");
  // Dropped characters don't use up the limit: the space is skipped and two letters still fit.
  EXPECT_EQ(keep_letters_digits("a b c", 2), "ab");
}

}  // namespace
}  // namespace tv
