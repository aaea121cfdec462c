/*
 * Turns one incoming WhatsApp text into at most one queued answer, together with the database
 * changes it calls for. Cheap refusals come first; then, inside one transaction, the text is tried
 * as a rating, as a comment on a low rating and last as a join request, and the first that applies
 * settles it. The answer is queued through the same transaction as the rating or the new customer,
 * so they are kept or lost together. The request being answered is the row that the sending side
 * inserts when it queues a feedback message.
 */
#include "growth/replies.h"

#include <algorithm>
#include <string>

#include "base/text.h"
#include "db/sqlite.h"
#include "growth/campaigns.h"
#include "growth/feedback.h"
#include "growth/settings.h"
#include "khata/customers.h"
#include "loyalty/member.h"
#include "loyalty/membership.h"
#include "loyalty/settings.h"
#include "platform/clock.h"
#include "shop/profile.h"
#include "wa/settings.h"

namespace tv {

namespace {

constexpr int64_t kAskLifeMs = 259'200'000;      // a request takes a rating for three days
// Compared with <=, so a comment exactly 24 hours after the rating is already too late.
constexpr int64_t kCommentLifeMs = 86'399'999;   // and a comment for a day after the rating
constexpr size_t kCommentChars = 500;
// Spelled with U+0921 and U+093C apart, the form Unicode normalization gives. The comparison is
// byte for byte, so merging them into U+095C would change what matches.
constexpr std::string_view kJoinHindi = "\u091c\u0941\u0921\u093c\u0947\u0902";
constexpr std::string_view kWhatsAppCustomer = "WhatsApp customer";

constexpr std::string_view kThanks =
    "Thank you {name}! We are so happy you liked shopping at {shop}. \U0001F49A\n"
    "It would mean a lot if you could tell others on Google: {link}";
constexpr std::string_view kSorry =
    "Sorry {name}, we are sorry your visit was not good. Please tell us what went wrong; the owner of {shop} will "
    "make it right.";
constexpr std::string_view kWelcome =
    "Welcome to {shop}, {name}! \U0001F389\n"
    "You are now on our customer list. We will send you offers now and then (reply STOP any time).";

bool is_star(char32_t c) { return c == 0x2605 || c == 0x2B50 || c == 0x1F31F; }

// `what` must not be empty: an empty text is found everywhere and erases nothing, so the loop
// would not end.
void remove_all(std::string& s, std::string_view what) {
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at)) s.erase(at, what.size());
}

// The queue's own number rule; a group or broadcast id fails it.
bool is_phone_number(std::string_view from) {
  return international_digits_ok(from);
}

// The result is a view into `own` or into the built-in text, so `own` has to outlive it. Trimming
// only decides whether the shop's text is blank; the text itself is returned untrimmed.
std::string_view own_or(const std::string& own, std::string_view built_in) {
  return trim_white_space(own).empty() ? built_in : std::string_view(own);
}

// One feedback request as stored. A rating of 0 means not rated yet, and answered_at counts only
// once there is a rating.
struct Ask {
  int64_t id = 0;
  std::optional<int64_t> customer_id;
  int64_t rating = 0;
  std::string comment;
  int64_t answered_at = 0;
};

// Finds the newest request sent to exactly this number text, rated or not, since a comment needs
// the rated one. An older request still open for the same number is not reached.
Result<std::optional<Ask>> latest_ask(sqlite3* conn, std::string_view phone, int64_t now) {
  TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT id, customer_id, rating, comment, answered_at FROM feedback "
                                      "WHERE phone = ?1 AND asked_at > ?2 ORDER BY asked_at DESC LIMIT 1"));
  TV_TRY(bool row, st.bind(1, phone).bind(2, now - kAskLifeMs).step());
  if (!row) return std::optional<Ask>{};
  return std::optional{Ask{.id = st.col_int(0),
                           .customer_id = st.col_int_opt(1),
                           .rating = st.col_int(2),
                           .comment = st.col_text(3),
                           .answered_at = st.col_int(4)}};
}

// Holds references to locals of feedback_reply, so it must not be kept beyond that call. `conn` is
// the open transaction's connection.
struct ReplyContext {
  sqlite3* conn;
  const QueueContext& queue;
  std::string_view from;
  std::string_view name;
  const std::string& shop;
  const GrowSettings& grow;
  int64_t now;
};

// Overwrites whatever rating is there, so the caller checks first that none was given. A 4 gets
// the thanks text with the review link; a 3 gets the sorry text, where {link} becomes blank. The
// dedupe key carries the request's id, which ties the answer to that request. The rating stays
// even when no answer is queued.
Result<bool> answer_rating(const ReplyContext& r, const Ask& ask, int64_t rating) {
  TV_TRY(Stmt st, Stmt::prepare(r.conn, "UPDATE feedback SET rating = ?1, answered_at = ?2 WHERE id = ?3"));
  TV_CHECK(st.bind(1, rating).bind(2, r.now).bind(3, ask.id).exec());
  TV_TRY(std::string who, reply_first_name(r.conn, ask.customer_id, r.name));
  const bool happy = rating >= 4;
  const std::string body =
      happy ? fill_reply_template(own_or(r.grow.thanks_message, kThanks),
                                  {{"name", who}, {"shop", r.shop}, {"link", r.grow.google_review_link}})
            : fill_reply_template(own_or(r.grow.sorry_message, kSorry), {{"name", who}, {"shop", r.shop}, {"link", ""}});
  return queue_reply(r.conn, r.queue, r.from, ask.customer_id, body, "fb-reply:" + std::to_string(ask.id));
}

// Trimmed, without control characters, at most 60 characters.
std::string joiner_name(std::string_view profile) {
  const std::string_view t = trim_white_space(profile);
  std::string clean;
  for (size_t i = 0; i < t.size();) {
    // next_char moves `i` on, so skipping a control character cannot stall the loop.
    const char32_t c = next_char(t, i);
    if (c <= 0x1F || (c >= 0x7F && c <= 0x9F)) continue;
    append_utf8(clean, c);
  }
  clean = truncate_chars(clean, 60);
  // Checked again after the cleaning, which can leave only blanks: two U+0001 characters around a
  // space end up as one space, and the built-in name is used.
  return trim_white_space(clean).empty() ? std::string(kWhatsAppCustomer) : clean;
}

Result<bool> join(Tx& tx, const ReplyContext& r) {
  const std::optional<std::string> mobile = indian_mobile(r.from);
  // Customers are stored by Indian mobile, so another number ends here with nothing written.
  if (!mobile) return false;
  TV_TRY(std::optional<int64_t> found, customer_id_by_phone(tx, *mobile));
  int64_t customer_id = 0;
  if (found) {
    customer_id = *found;
  } else {
    TV_TRY(Customer made, insert_customer(tx, joiner_name(r.name), *mobile));
    customer_id = made.id;
  }
  if (r.grow.join_loyalty) {
    TV_TRY(LoyaltySettings loyalty, loyalty_settings_get(tx));
    if (loyalty.enabled) {
      TV_TRY(LoyaltyMember card, loyalty_member_view(tx, customer_id));
      // A member who is already in is left alone, so repeating the join word does not write the
      // membership again.
      if (card.status != "in") {
        TV_TRY(MemberSet set, loyalty_member_write(tx, customer_id, std::string("in"), std::nullopt, std::nullopt,
                                                   "whatsapp"));
        (void)set;
      }
    }
  }
  TV_TRY(std::string who, reply_first_name(tx, customer_id, r.name));
  const std::string body = fill_reply_template(own_or(r.grow.join_message, kWelcome), {{"name", who}, {"shop", r.shop}});
  TV_TRY(int64_t campaign, automation_campaign_id(tx, "join", r.now));
  // The key changes with the UTC day, so a number is welcomed at most once per day: at
  // 1,728,000,000,000 ms it ends in 20000. A repeat the same day is still recorded as a recipient,
  // as "duplicate".
  const std::string key = "join:" + *mobile + ":" + std::to_string(r.now / kDayMs);
  TV_TRY(bool queued, queue_reply(tx, r.queue, r.from, customer_id, body, key));
  TV_CHECK(add_campaign_recipient(
      tx, campaign, {.customer_id = customer_id, .phone = std::string(r.from), .outcome = queued ? "queued" : "duplicate"},
      r.now));
  return queued;
}

}  // namespace

// Strips the text down and accepts it only if a single digit from 1 to 5 is left. "4 out of 5"
// loses its blanks, then "outof5", and leaves 4; "4.5" becomes "45" and is no rating.
std::optional<int64_t> parse_rating(std::string_view text) {
  const std::string lower = to_lower(text);
  std::string rest;
  int64_t stars = 0;
  for (size_t i = 0; i < lower.size();) {
    char32_t c = next_char(lower, i);
    // Devanagari digits become ASCII ones, so the later steps know one set of digits.
    if (c >= 0x0966 && c <= 0x096F) c = U'0' + (c - 0x0966);
    if (is_star(c)) ++stars;
    if (is_white_space(c) || is_star(c) || c == 0xFE0F) continue;
    append_utf8(rest, c);
  }
  // Stars count only when nothing else was written: six stars are no rating, while "3" followed by
  // one star is read as 3.
  if (stars > 0 && rest.empty()) return stars <= 5 ? std::optional(stars) : std::nullopt;
  // The order matters. "/5" has to go before the punctuation does, or "4/5" would become "45";
  // "stars" goes before "star", or "3 stars" would leave "3s".
  for (std::string_view word : {"outof5", "/5", "stars", "star", "\u0938\u094d\u091f\u093e\u0930"})
    remove_all(rest, word);
  std::erase_if(rest, [](char c) {
    return (c >= 33 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) || (c >= 123 && c <= 126);
  });
  if (rest.size() == 1 && rest[0] >= '1' && rest[0] <= '5') return int64_t(rest[0] - '0');
  return std::nullopt;
}

bool is_join_request(std::string_view text, std::string_view join_word) {
  const std::string word = to_lower(first_word(text));
  return word == to_lower(join_word) || word == "join" || word == kJoinHindi;
}

Result<bool> feedback_reply(sqlite3* conn, const std::filesystem::path& media_dir, std::string_view from,
                            std::string_view text, std::string_view name, int64_t now) {
  const std::string_view said = trim_white_space(text);
  if (!is_phone_number(from) || said.empty()) return false;
  TV_TRY(WaSettings wa, load_wa_settings(conn));
  if (wa.mode == "off") return false;
  // A mode other than "webjs" and "cloud" takes the limits of the linked channel.
  const Protection& guard = wa.mode == "webjs" ? wa.webjs : wa.mode == "cloud" ? wa.cloud_limits : wa.linked;
  const QueueContext queue{.media_dir = media_dir,
                           .channel = wa.mode == "cloud" ? "cloud" : "linked",
                           .known_customers_only = guard.known_customers_only};
  TV_TRY(Tx tx, Tx::begin(conn));
  TV_TRY(ShopProfile shop, read_shop_profile(tx));
  TV_TRY(GrowSettings grow, grow_settings_load(tx));
  const ReplyContext r{.conn = tx, .queue = queue, .from = from, .name = name, .shop = shop.name, .grow = grow, .now = now};
  TV_TRY(std::optional<Ask> ask, latest_ask(tx, from, now));
  // Empty means the request did not settle the text, so the join test still runs. False means it
  // is settled without an answer, which skips that test.
  std::optional<bool> answer;
  if (ask) {
    if (const std::optional<int64_t> rating = parse_rating(said)) {
      if (ask->rating == 0) {
        TV_TRY(bool sent, answer_rating(r, *ask, *rating));
        answer = sent;
      }
    } else if (ask->rating >= 1 && ask->rating <= 3 && ask->comment.empty() && now - ask->answered_at <= kCommentLifeMs) {
      // The words are kept and no answer goes out. Both time limits apply: a rating given two and
      // a half days after the request leaves half a day for the comment, because latest_ask stops
      // finding the row at three days.
      TV_TRY(Stmt st, Stmt::prepare(tx, "UPDATE feedback SET comment = ?1 WHERE id = ?2"));
      TV_CHECK(st.bind(1, truncate_chars(said, kCommentChars)).bind(2, ask->id).exec());
      answer = false;
    }
  }
  if (!answer) {
    if (grow.join_enabled && is_join_request(said, grow.join_word)) {
      TV_TRY(bool sent, join(tx, r));
      answer = sent;
    } else {
      answer = false;
    }
  }
  // Reached without an answer too, as a stored comment or rating must be kept.
  TV_CHECK(tx.commit());
  return *answer;
}

Result<bool> feedback_reply(Db& db, const std::filesystem::path& media_dir, std::string_view from,
                            std::string_view text, std::string_view name) {
  TV_TRY(DbLock conn, lock_db(db));
  return feedback_reply(conn, media_dir, from, text, name, std::max<int64_t>(platform::now_ms(), 0));
}

}  // namespace tv
