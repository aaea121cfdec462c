/*
 * Hands prepared messages to the WhatsApp queue for a campaign or an automation and records what
 * became of them. The plan is made once, under the first lock, and serves the whole send, so
 * settings changed meanwhile do not alter later chunks. Messages go in chunks, each with its own
 * lock and transaction; for one message that means a reward coupon if due, a check of the number,
 * the queue and a recipient row. Progress and counts move forward only after a commit, so a
 * failure later on leaves the earlier chunks in place.
 */
#include "growth/send.h"

#include <algorithm>
#include <optional>

#include "base/text.h"
#include "growth/automations.h"
#include "growth/campaigns.h"
#include "growth/feedback.h"
#include "loyalty/coupons.h"
#include "platform/clock.h"
#include "platform/random.h"
#include "wa/queue.h"
#include "wa/settings.h"

namespace tv {

namespace {

// `value` is a whole percentage for "percent" and paise for "flat".
struct Reward {
  std::string source;  // "stamps" or "referral"
  std::string kind;    // "percent" or "flat"
  int64_t value = 0;
  int64_t valid_days = 30;
};

// Filled before the first row is written and only read afterwards. The one `now` stamps the rows
// of all chunks alike. Without a `reward` no coupon is made.
struct SendPlan {
  QueueContext queue;
  std::string kind;  // "campaign" or an automation kind
  NewCampaign campaign;
  int64_t window_days = 14;
  std::optional<Reward> reward;
  int64_t now = 0;
};

// A hand-made campaign gets a new row on each call, while an automation's row comes from
// automation_campaign_id. The row id must be read straight after the insert, before another insert
// on this connection replaces it.
Result<int64_t> campaign_row(sqlite3* conn, const SendPlan& p) {
  if (p.kind != "campaign") return automation_campaign_id(conn, p.kind, p.now);
  TV_TRY(Stmt st, Stmt::prepare(conn, "INSERT INTO campaigns (kind, name, audience, message, offer, coupon_code, "
                                      "window_days, created_at) VALUES ('campaign', ?1, ?2, ?3, ?4, ?5, ?6, ?7)"));
  TV_CHECK(st.bind(1, trim_white_space(p.campaign.name)).bind(2, p.campaign.audience).bind(3, p.campaign.message)
               .bind(4, p.campaign.offer).bind(5, p.campaign.coupon_code).bind(6, p.window_days).bind(7, p.now)
               .exec());
  return sqlite3_last_insert_rowid(conn);
}

// Makes a coupon for one use by this customer, running from `now` for valid_days. Only the field
// of its own kind is filled: "percent" with 10 gives percent 10 and flat_paise 0, "flat" with 5000
// gives flat_paise 5000 and percent 0. It runs in the caller's transaction, so the coupon goes if
// the chunk fails.
Result<std::string> issue_reward(sqlite3* conn, const Reward& r, int64_t customer_id, int64_t now) {
  TV_TRY(std::string code, new_coupon_code(conn, r.source == "stamps" ? "ST" : "RF", platform::system_random()));
  const std::string title =
      reward_offer_text(r.kind, r.value) + (r.source == "stamps" ? " (visit reward)" : " (referral reward)");
  const Coupon c{.code = code,
                 .title = title,
                 .kind = r.kind,
                 .percent = r.kind == "percent" ? double(r.value) : 0.0,
                 .flat_paise = r.kind == "flat" ? r.value : 0,
                 .starts_at = now,
                 .ends_at = now + r.valid_days * kDayMs,
                 .max_uses = 1,
                 .per_customer = 1,
                 .customer_id = customer_id,
                 .valid_days = r.valid_days,
                 .source = r.source,
                 .active = true,
                 .created_at = now};
  TV_TRY(const int64_t coupon_id, insert_coupon_row(conn, c));
  (void)coupon_id;
  return code;
}

std::string with_code(std::string text, std::string_view code) {
  constexpr std::string_view kMark = "{code}";
  // The search goes on behind the inserted code, so the loop ends whatever the code contains.
  for (size_t at = text.find(kMark); at != std::string::npos; at = text.find(kMark, at + code.size()))
    text.replace(at, kMark.size(), code);
  return text;
}

Status send_one(sqlite3* conn, const SendPlan& p, int64_t campaign_id, const CampaignMessage& m, SendResult& counts) {
  // Without a key of its own, a message takes one from the campaign's id, so the same number can
  // still be reached by the next campaign.
  const std::string key = m.dedupe_key.empty() ? "campaign:" + std::to_string(campaign_id) : m.dedupe_key;
  std::string code;
  if (p.reward) {
    // A reward already on its way: no second coupon, and no trace at all.
    TV_TRY(bool dup, is_already_queued(conn, key, m.phone));
    if (dup) {
      ++counts.duplicate;
      return {};
    }
    TV_TRY(code, issue_reward(conn, *p.reward, m.customer_id, p.now));
  }
  // ref_id here is the campaign; the message's own ref_id goes into the feedback and recipient
  // rows instead.
  NewMessage msg{.phone = m.phone,
                 .customer_id = m.customer_id,
                 .kind = "loyalty",
                 .ref_id = campaign_id,
                 .body = code.empty() ? m.body : with_code(m.body, code),
                 .template_params = m.template_params,
                 .dedupe_key = key};
  // Template parameters carry the placeholder separately from the body, so both need the code.
  if (!code.empty())
    for (std::string& v : msg.template_params) v = with_code(std::move(v), code);
  // This outcome stands when the number is no longer the customer's; the queue is then not called.
  EnqueueResult queued{.outcome = "not_customer"};
  TV_TRY(bool owns, customer_holds_number(conn, m.customer_id, m.phone));
  if (owns) {
    TV_TRY(queued, enqueue_message(conn, p.queue.media_dir, p.queue.channel, p.queue.known_customers_only, msg));
  }
  // The request row opens the window in which a reply counts as a rating, so it is written only
  // for a message really queued. The reply side looks it up by this same phone text.
  if (p.kind == "feedback" && queued.outcome == "queued") {
    TV_TRY(Stmt fb, Stmt::prepare(conn, "INSERT INTO feedback (customer_id, phone, bill_id, asked_at) "
                                        "VALUES (?1, ?2, ?3, ?4)"));
    TV_CHECK(fb.bind(1, m.customer_id).bind(2, m.phone).bind(3, m.ref_id).bind(4, p.now).exec());
  }
  const std::string& o = queued.outcome;
  // Exactly one counter goes up per message; an outcome not named here counts as invalid.
  ++(o == "queued"         ? counts.queued
     : o == "duplicate"    ? counts.duplicate
     : o == "opted_out"    ? counts.opted_out
     : o == "not_customer" ? counts.not_customer
                           : counts.invalid);
  return add_campaign_recipient(conn,
                                campaign_id,
                                CampaignRecipient{.customer_id = m.customer_id,
                                                  .phone = m.phone,
                                                  .outcome = o,
                                                  .wa_message_id = queued.id,
                                                  .ref_id = m.ref_id,
                                                  .coupon_code = code},
                                p.now);
}

// Everything that can refuse the send before a row is written.
Result<SendPlan> plan_send(sqlite3* conn, const std::filesystem::path& media_dir, const NewCampaign& c) {
  TV_TRY(WaSettings s, load_wa_settings(conn));
  if (s.mode == "off") return AppError::invalid("automatic WhatsApp is off (Settings \u2192 WhatsApp)");
  const Protection& guard = s.mode == "cloud" ? s.cloud_limits : s.mode == "webjs" ? s.webjs : s.linked;
  // Zero or negative window days become 14, and 120 becomes 90.
  SendPlan p{.queue = QueueContext{.media_dir = media_dir,
                                   .channel = s.mode == "cloud" ? "cloud" : "linked",
                                   .known_customers_only = guard.known_customers_only},
             .kind = c.kind.empty() ? "campaign" : c.kind,
             .campaign = c,
             .window_days = c.window_days > 0 ? std::min<int64_t>(c.window_days, 90) : 14};
  if (p.kind == "campaign") {
    if (trim_white_space(c.name).empty()) return AppError::invalid("give the campaign a name");
  } else if (!is_automation_kind(p.kind)) {
    return AppError::invalid("unknown campaign kind " + c.kind);
  }
  if (p.kind == "stamps" || p.kind == "referral") {
    TV_TRY(std::vector<Automation> all, load_automations(conn, 0));
    const std::optional<Automation> a = find_automation_by_kind(std::move(all), p.kind);
    // With no such automation, or no reward kind set, the messages still go out, just without a
    // coupon.
    if (a && !a->reward_kind.empty()) {
      if (a->reward_kind != "flat" && a->reward_kind != "percent") return AppError::invalid("set the reward first");
      // The days are held to 1..365, so 0 gives a coupon valid for one day.
      p.reward = Reward{.source = p.kind,
                        .kind = a->reward_kind,
                        .value = a->reward_value,
                        .valid_days = std::clamp<int64_t>(a->reward_days, 1, 365)};
    }
  }
  return p;
}

}  // namespace

// Any kind but "percent" is worded as an amount of money.
std::string reward_offer_text(std::string_view kind, int64_t value) {
  if (kind == "percent") return std::to_string(value) + "% off";
  return rupee_text(value) + " off";
}

// Asked at the moment of sending, because the customer may have been deleted or given another
// number since the list was made.
Result<bool> customer_holds_number(sqlite3* conn, int64_t customer_id, std::string_view phone) {
  TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT phone FROM customers WHERE id = ?1 AND is_deleted = 0"));
  TV_TRY(bool row, st.bind(1, customer_id).step());
  if (!row) return false;
  const std::string stored = digits_only(st.col_text(0));
  const std::string given = digits_only(phone);
  // Accepts the same number with and without the country code: twelve digits starting with 91
  // whose last ten equal the other side. It is tried both ways round, as either side may hold the
  // longer form.
  auto country_of = [](const std::string& longer, const std::string& ten) {
    return ten.size() == 10 && longer.size() == 12 && longer.starts_with("91") && longer.ends_with(ten);
  };
  // Without the first test, two blank numbers would count as equal.
  return !stored.empty() && (stored == given || country_of(given, stored) || country_of(stored, given));
}

// `lock` is called once per chunk, so it must give a fresh lock each time. `committed` runs after
// each commit with that lock released, and must hold a callable, since calling an empty
// std::function throws.
Result<SendResult> send_campaign(const std::function<Result<DbLock>()>& lock, const std::filesystem::path& media_dir, const NewCampaign& campaign,
                                 const std::vector<CampaignMessage>& messages, const std::function<void()>& committed) {
  if (messages.empty()) return AppError::invalid("no customers to send to");
  if (messages.size() > kMaxCampaignMessages)
    return AppError::invalid("too many customers in one campaign (5000 at most)");
  SendResult out;
  size_t done = 0;
  SendPlan plan;
  {
    TV_TRY(DbLock conn, lock());
    TV_TRY(plan, plan_send(conn, media_dir, campaign));
    // Read once the lock is held, so time spent waiting for it does not make the rows look older.
    plan.now = platform::now_ms();
    // The first chunk holds the campaign row: a failure in it keeps nothing.
    TV_TRY(Tx tx, Tx::begin(conn));
    TV_TRY(out.campaign_id, campaign_row(tx, plan));
    const size_t end = std::min(messages.size(), kSendChunk);
    // Counts go straight into `out` here: a failure returns the error and drops them with the
    // rolled-back rows.
    for (; done < end; ++done) TV_CHECK(send_one(tx, plan, out.campaign_id, messages[done], out));
    TV_CHECK(tx.commit());
  }
  committed();
  // Later chunks each take the lock anew, so bills and the queue's worker
  // get their turn between them.
  while (done < messages.size()) {
    // Works on copies, so a failed chunk leaves `out` and `done` at the last commit. If the third
    // chunk fails, the error names twice kSendChunk messages, not those tried since.
    SendResult counts = out;
    size_t at = done;
    auto chunk = [&]() -> Status {
      // Declared before the transaction, so the lock is released after the transaction has ended.
      TV_TRY(DbLock conn, lock());
      TV_TRY(Tx tx, Tx::begin(conn));
      const size_t end = std::min(messages.size(), done + kSendChunk);
      for (; at < end; ++at) TV_CHECK(send_one(tx, plan, out.campaign_id, messages[at], counts));
      return tx.commit();
    };
    if (Status s = chunk(); !s)
      return AppError::conflict(std::to_string(done) + " of " + std::to_string(messages.size()) +
                                " messages were handed to the queue; the rest failed: " + s.error().message());
    out = counts;
    done = at;
    committed();
  }
  return out;
}

}  // namespace tv
