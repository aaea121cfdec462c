/*
 * Checks how the text of a WhatsApp reply is read as a rating or a join request, and what
 * feedback_reply then writes. The first two tests call the parsers alone. The ReplyHandler tests
 * save settings, insert requests with ask(), send texts through reply() and read the rows back as
 * text, moving `now` to cross time limits. Order matters within a test, because a comment needs a
 * rating stored before it and later replies meet the rows that earlier ones left.
 */
#include <gtest/gtest.h>

#include "growth/replies.h"
#include "growth/settings.h"
#include "growth_fixture.h"

namespace tv {
namespace {

using test::kDay;

// A rating is one whole number from 1 to 5, or a run of one to five stars, and forms such as "4
// out of 5" pass too. Nothing is rounded or cut to fit: 4.5 and six stars give no rating.
TEST(ReplyWords, ParseRating) {
  for (auto [text, rating] : std::vector<std::pair<std::string, int64_t>>{
           {"5", 5}, {"5/5", 5}, {"4 out of 5", 4}, {"3 stars", 3}, {"3 STAR", 3}, {"\u096b", 5},
           {"5 \u0938\u094d\u091f\u093e\u0930", 5}, {"\u2b50\u2b50\u2b50\u2b50", 4}, {"\u2605\ufe0f \u2605", 2},
           {"5 \u2b50!", 5}, {" 1. ", 1}}) {
    EXPECT_EQ(parse_rating(text), rating) << text;
  }
  for (const char* text : {"10", "0", "4.5", "five", "6", "\u2b50\u2b50\u2b50\u2b50\u2b50\u2b50", "the tea was cold"})
    EXPECT_EQ(parse_rating(text), std::nullopt) << text;
}

// JOIN works in either case even when the shop has chosen another word, so "join" passes against
// "OFFER". The first word must match whole, which keeps "joining" out.
TEST(ReplyWords, JoinGoesByTheFirstWord) {
  EXPECT_TRUE(is_join_request("JOIN please", "JOIN"));
  EXPECT_TRUE(is_join_request("join", "OFFER"));
  EXPECT_TRUE(is_join_request("diwali24", "DIWALI24"));
  EXPECT_TRUE(is_join_request("\u091c\u0941\u0921\u093c\u0947\u0902 \u0915\u0930\u0928\u093e", "JOIN"));
  EXPECT_FALSE(is_join_request("please join", "JOIN"));
  EXPECT_FALSE(is_join_request("joining", "JOIN"));
}

class ReplyHandler : public test::GrowthShop {
 protected:
  ReplyHandler() { grow({}); }

  // ASSERT_TRUE returns from the function it stands in, so it needs a void function and cannot sit
  // in the constructor itself. A failure is recorded here, but the caller carries on.
  void grow(GrowSettings s) { ASSERT_TRUE(grow_settings_save(conn(), std::move(s))); }
  GrowSettings joining(std::string word = "JOIN") {
    return GrowSettings{.google_review_link = "https://g.page/r/x", .join_enabled = true, .join_word = std::move(word)};
  }
  // Stores a request without a rating, which feedback() shows as "0|0|". The id has to be read
  // before another insert on this connection replaces it.
  int64_t ask(const std::string& phone, int64_t at, std::optional<int64_t> customer_id = std::nullopt) {
    auto st = Stmt::prepare(conn(), "INSERT INTO feedback (customer_id, phone, asked_at) VALUES (?1, ?2, ?3)");
    EXPECT_TRUE(st && st->bind(1, customer_id).bind(2, phone).bind(3, at).exec());
    return sqlite3_last_insert_rowid(conn());
  }
  // Keeps two outcomes apart: an error fails the test here, while the returned bool is the
  // handler's own answer. Where these tests look at wa_messages, true goes with a newly queued
  // message; false can still mean that a rating or a comment was stored.
  bool reply(const std::string& from, const std::string& text, const std::string& name = "") {
    auto r = feedback_reply(conn(), t.dir / "shop" / "wa-media", from, text, name, now);
    EXPECT_TRUE(r) << (r ? "" : r.error().message());
    return r && *r;
  }
  std::string feedback(int64_t id) {
    return text("SELECT rating || '|' || answered_at || '|' || comment FROM feedback WHERE id = " + std::to_string(id));
  }
  std::string bodies() {
    std::string out;
    auto st = Stmt::prepare(conn(), "SELECT to_phone || ' ' || dedupe_key || ' ' || body FROM wa_messages ORDER BY id");
    while (st && *st->step()) out += st->col_text(0) + "\n";
    return out;
  }
};

TEST_F(ReplyHandler, RatingThenOneCommentWithinADay) {
  grow({.google_review_link = "https://g.page/r/x"});
  const std::string from = phone12(1);
  const int64_t asha = customer("Asha Rani", 1);
  // Three days are 259'200'000 ms, so this request is one millisecond inside the window.
  const int64_t happy = ask(from, now - 259'200'000 + 1, asha);
  // The name on the linked customer row beats the profile name sent along, so the thanks go to
  // Asha.
  EXPECT_TRUE(reply(from, "5/5", "Profile"));
  EXPECT_EQ(feedback(happy), "5|" + std::to_string(now) + "|");
  EXPECT_EQ(bodies(), from + " fb-reply:" + std::to_string(happy) +
                          " Thank you Asha! We are so happy you liked shopping at My Shop. \U0001F49A\n"
                          "It would mean a lot if you could tell others on Google: https://g.page/r/x\n");
  EXPECT_FALSE(reply(from, "4")) << "a rated request keeps its rating";
  EXPECT_FALSE(reply(from, "the tea was cold")) << "no comment after a happy rating";
  EXPECT_EQ(feedback(happy), "5|" + std::to_string(now) + "|");

  const std::string other = phone12(2);
  const int64_t sad = ask(other, now - kDay);
  EXPECT_TRUE(reply(other, "2 stars", "Ravi Kumar"));
  EXPECT_NE(bodies().find(other + " fb-reply:" + std::to_string(sad) + " Sorry Ravi, we are sorry"), std::string::npos);
  const int64_t rated = now;
  now += 600'000;
  // The comment is trimmed and stored although the answer is false. It leaves answered_at at the
  // time of the rating, and the next text does not replace or extend it.
  EXPECT_FALSE(reply(other, "  the tea was cold  "));
  EXPECT_FALSE(reply(other, "and the bread"));
  EXPECT_EQ(feedback(sad), "2|" + std::to_string(rated) + "|the tea was cold");

  const std::string third = phone12(3);
  const int64_t late = ask(third, now - kDay);
  EXPECT_TRUE(reply(third, "1", "X"));
  now += 86'400'000;
  EXPECT_FALSE(reply(third, "too late"));
  // A comment is refused exactly 24 hours after the rating and taken one millisecond earlier.
  // `now` is then the rating time plus 86'399'999, which the check below subtracts again; the 600
  // letters are cut to 500.
  now -= 1;
  EXPECT_FALSE(reply(third, std::string(600, 'a')));
  EXPECT_EQ(feedback(late), "1|" + std::to_string(now - 86'399'999) + "|" + std::string(500, 'a'));
}

TEST_F(ReplyHandler, OnlyTheLatestRequestOfThreeDays) {
  const std::string from = phone12(1);
  // Exactly three days old is already too old, so the row stays unrated.
  const int64_t old = ask(from, now - 259'200'000);
  EXPECT_FALSE(reply(from, "5", "Asha"));
  EXPECT_EQ(feedback(old), "0|0|");
  const int64_t older = ask(from, now - 2 * kDay);
  const int64_t newest = ask(from, now - kDay);
  EXPECT_TRUE(reply(from, "4", "Asha"));
  EXPECT_EQ(feedback(older), "0|0|");
  EXPECT_EQ(feedback(newest)[0], '4');
}

TEST_F(ReplyHandler, BlankLinkAndBlankName) {
  grow({});
  const std::string from = phone12(1);
  ask(from, now - kDay);
  EXPECT_TRUE(reply(from, "5", "Meena"));
  EXPECT_EQ(text("SELECT body FROM wa_messages"),
            "Thank you Meena! We are so happy you liked shopping at My Shop. \U0001F49A");
  const std::string other = phone12(2);
  const int64_t id = ask(other, now - kDay);
  // The rating is kept, yet no message is queued when there is neither a customer nor a usable
  // name to address.
  EXPECT_FALSE(reply(other, "1", "   "));
  EXPECT_EQ(feedback(id)[0], '1');
  EXPECT_EQ(count("SELECT COUNT(*) FROM wa_messages"), 1);
}

TEST_F(ReplyHandler, NotAPhoneNumberOrOffIsIgnoredWithNothingRead) {
  grow(joining());
  // Too long, not a number, empty, ten digits starting with 0, and too short. With the settings
  // table renamed, a read of it would come back as an error and fail inside reply().
  for (const char* from : {"120363025246125486", "status@broadcast", "", "0987654321", "9876543"}) {
    // A failing read would show; an ignored reply reads nothing.
    exec("ALTER TABLE settings RENAME TO settings_away");
    EXPECT_FALSE(reply(from, "JOIN")) << from;
    exec("ALTER TABLE settings_away RENAME TO settings");
  }
  EXPECT_FALSE(reply(phone12(1), "   "));
  // Off outranks both the enabled joining and the open request below: not even the rating is
  // stored.
  mode("off");
  ask(phone12(1), now - kDay);
  EXPECT_FALSE(reply(phone12(1), "JOIN"));
  EXPECT_FALSE(reply(phone12(1), "5"));
  EXPECT_EQ(count("SELECT COUNT(*) FROM customers") + count("SELECT COUNT(*) FROM wa_messages") +
                count("SELECT COUNT(*) FROM feedback WHERE rating > 0"),
            0);
}

TEST_F(ReplyHandler, JoinMakesTheCustomerAndWelcomesOncePerDay) {
  EXPECT_FALSE(reply(phone12(1), "JOIN")) << "joining is off";
  grow(joining("DIWALI24"));
  EXPECT_TRUE(reply(phone12(1), "diwali24 offer", "  Happy Customer "));
  EXPECT_EQ(text("SELECT name || ' ' || phone FROM customers"), "Happy Customer " + phone10(1));
  // The dedupe key ends in the whole number of days in `now`, so a second join on the same day
  // gets the same key.
  const std::string day = std::to_string(now / kDay);
  EXPECT_EQ(bodies(), phone12(1) + " join:" + phone10(1) + ":" + day +
                          " Welcome to My Shop, Happy! \U0001F389\nYou are now on our customer list. We will send you "
                          "offers now and then (reply STOP any time).\n");
  // The plain word is still accepted beside DIWALI24, but the repeated key queues nothing. The
  // attempt is logged as a "duplicate" recipient, and both joins share one automation row.
  EXPECT_FALSE(reply(phone12(1), "join"));
  EXPECT_EQ(count("SELECT COUNT(*) FROM wa_messages"), 1);
  EXPECT_EQ(text("SELECT group_concat(outcome || ' ' || phone, ', ') FROM campaign_recipients"),
            "queued " + phone12(1) + ", duplicate " + phone12(1));
  EXPECT_EQ(text("SELECT c.kind FROM campaign_recipients r JOIN campaigns c ON c.id = r.campaign_id LIMIT 1"), "join");
  EXPECT_EQ(count("SELECT COUNT(*) FROM automations WHERE kind = 'join'"), 1);

  // A ten-digit sender is accepted as well. With a blank name the customer gets a stand-by name,
  // and the line that greets by name is left out of the message.
  EXPECT_TRUE(reply(phone10(2), "Join", " "));
  EXPECT_EQ(text("SELECT name FROM customers WHERE phone = '" + phone10(2) + "'"), "WhatsApp customer");
  EXPECT_EQ(text("SELECT body FROM wa_messages ORDER BY id DESC LIMIT 1"),
            "You are now on our customer list. We will send you offers now and then (reply STOP any time).");

  // Ten digits starting with 5, eleven digits, and 91 followed by only seven.
  for (const char* from : {"5876543210", "98765432101", "919876543"}) EXPECT_FALSE(reply(from, "JOIN")) << from;
  EXPECT_EQ(count("SELECT COUNT(*) FROM customers"), 2);
}

TEST_F(ReplyHandler, JoinEnrolsAKnownCustomerNotYetIn) {
  GrowSettings s = joining();
  grow(s);
  set("loyalty.enabled", "1");
  const int64_t known = customer("Sita Devi", 1);
  EXPECT_TRUE(reply(phone12(1), "JOIN", "Other Name"));
  EXPECT_EQ(count("SELECT COUNT(*) FROM customers"), 1);
  EXPECT_EQ(text("SELECT status FROM loyalty_members WHERE customer_id = " + std::to_string(known)), "in");
  EXPECT_EQ(text("SELECT detail_json FROM audit_log WHERE action = 'loyalty.join'"), R"({"by":"whatsapp"})");
  EXPECT_NE(text("SELECT body FROM wa_messages"), "");
  EXPECT_NE(text("SELECT body FROM wa_messages").find("Sita!"), std::string::npos);
  // The new day gives a new key, so the welcome goes out again, while the membership and its audit
  // row are not written twice.
  now += kDay;
  EXPECT_TRUE(reply(phone12(1), "JOIN"));
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log WHERE action = 'loyalty.join'"), 1) << "already in";

  s.join_loyalty = false;
  grow(s);
  const int64_t later = customer("Later", 2);
  EXPECT_TRUE(reply(phone12(2), "JOIN"));
  EXPECT_EQ(count("SELECT COUNT(*) FROM loyalty_members WHERE customer_id = " + std::to_string(later)), 0);
}

TEST_F(ReplyHandler, AFailingStepKeepsNothing) {
  grow(joining());
  set("loyalty.enabled", "1");
  const std::string from = phone12(1);
  const int64_t id = ask(from, now - kDay);
  {
    test::WriteFault fault(conn(), "wa_messages");
    // This looks at the outer result, so it expects an error and not a plain "false" answer. That
    // is why reply(), which fails on errors, is not used here.
    EXPECT_FALSE(feedback_reply(conn(), t.dir / "shop" / "wa-media", from, "5", "A", now));
  }
  // The rating was undone together with the message that could not be queued.
  EXPECT_EQ(feedback(id), "0|0|");
  exec("DELETE FROM feedback");
  for (const char* table : {"wa_messages", "campaign_recipients"}) {
    // Comparing fingerprints also catches a leftover customer, member or audit row, which a check
    // of the failing table alone would miss.
    const std::string before = test::fingerprint(conn());
    {
      test::WriteFault fault(conn(), table);
      EXPECT_FALSE(feedback_reply(conn(), t.dir / "shop" / "wa-media", from, "JOIN", "New One", now)) << table;
    }
    EXPECT_EQ(test::fingerprint(conn()), before) << table;
  }
  EXPECT_TRUE(reply(from, "JOIN", "New One"));
  EXPECT_EQ(count("SELECT COUNT(*) FROM loyalty_members"), 1);
}

}  // namespace
}  // namespace tv
