// The WhatsApp commands. Each takes `Db` once, for the check of the acting
// user and the work, and sends `wa-queue` after letting it go, so a screen
// that hears it reads the change. A locked counter queues and reads
// nothing; the right a message needs follows its kind; the outbox's actions,
// opt-outs and the pause need "WhatsApp messages" (the `reports` right);
// the settings are the owner's.
#include "wa/commands.h"

#include <algorithm>
#include <span>

#include "base/text.h"
#include "command/bind.h"
#include "command/states.h"
#include "db/audit.h"
#include "platform/clock.h"
#include "users/users.h"
#include "wa/cloud.h"
#include "wa/fanout.h"
#include "wa/linked.h"
#include "wa/pacing.h"
#include "wa/queue.h"
#include "wa/settings.h"

namespace tv {

// `wa_status`: the one record of WhatsApp sending every screen reads.
struct WaStatus {
  std::string mode;
  bool paused = false;
  std::string pause_reason;
  LinkState link;
  QueueStats stats;
  int64_t limit_today = 0;
};

}  // namespace tv

namespace tv::ipc {
// Pairs each field with its JSON key; a new field stays out of the `wa_status` answer until it is
// listed here.
template <>
struct Record<WaStatus> {
  static constexpr std::string_view name = "WaStatus";
  static constexpr auto fields =
      std::tuple{req("mode", &WaStatus::mode),   req("paused", &WaStatus::paused),
                 req("pauseReason", &WaStatus::pause_reason), req("link", &WaStatus::link),
                 req("stats", &WaStatus::stats), req("limitToday", &WaStatus::limit_today)};
};
}  // namespace tv::ipc

namespace tv {

namespace {

constexpr std::string_view kMessages = "WhatsApp messages";
constexpr std::string_view kSettings = "WhatsApp settings";

// The offset in milliseconds, as queue_stats takes it: 19800 seconds, five and a half hours,
// becomes 19800000.
int64_t offset_ms(int64_t now) { return platform::standard_utc_offset_s(now) * 1000; }

void announce(ShellApi& app) { (void)app.emit("", "wa-queue", "null"); }

// The right a message of this kind needs of the one who queues it.
Status check_kind_right(const Perms& p, std::string_view kind) {
  // A kind with no line here adds no right of its own, so a new kind that needs one must be named.
  if (kind == "reminder" || kind == "receipt") return require_right(p.udhaar, "udhaar");
  if (kind == "custom" || kind == "poster") return require_right(p.reports, kMessages);
  if (kind == "test") return require_right(is_owner(p), kSettings);
  return {};
}

// Takes the messages all or none: each kind is checked before the transaction starts, and the
// first message that fails to queue returns before the commit. With three messages and the second
// refused, none is committed and no `wa-queue` goes out.
Result<std::vector<EnqueueResult>> wa_enqueue(Db& db, CounterSession& session, DataDir& dir, ShellApi& app,
                                              const std::vector<NewMessage>& messages) {
  std::vector<EnqueueResult> out;
  {
    TV_TRY(DbLock conn, lock_unlocked(db, session, kMessages));
    TV_TRY(Perms perms, session_perms(session, conn));
    for (const NewMessage& m : messages) TV_CHECK(check_kind_right(perms, m.kind));
    TV_TRY(WaSettings s, load_wa_settings(conn));
    // Refused here because wa_channel would answer "linked" for "off", and the messages would be
    // queued on that channel.
    if (s.mode == "off") return AppError::invalid("automatic WhatsApp is off (Settings \u2192 WhatsApp)");
    TV_TRY(Tx tx, Tx::begin(conn));
    auto enqueue = [](sqlite3* c, const std::filesystem::path& media, std::string_view channel, bool known,
                      const NewMessage& m) { return enqueue_message(c, media, channel, known, m); };
    // The mode goes in as it is and enqueue_each turns it into the channel: "webjs" queues on
    // "linked". The flag handed through is the setting for known customers only.
    TV_TRY(out, enqueue_each(tx, dir.path / "wa-media", s.mode, protection_of(s).known_customers_only,
                             std::span(messages), enqueue));
    TV_CHECK(tx.commit());
  }
  announce(app);
  return out;
}

Result<std::vector<QueuedMessage>> wa_queue(Db& db, CounterSession& session, const std::string& status, int64_t limit) {
  TV_TRY(DbLock conn, lock_unlocked(db, session, kMessages));
  return wa_queue_list(conn, status, limit);
}

Result<std::optional<QueuedMessage>> wa_message(Db& db, CounterSession& session, int64_t id) {
  TV_TRY(DbLock conn, lock_unlocked(db, session, kMessages));
  return wa_message_by_id(conn, id);
}

Status wa_queue_action(Db& db, CounterSession& session, ShellApi& app, int64_t id, const std::string& action) {
  {
    TV_TRY(DbLock conn, lock_for(db, session, kMessages, &Perms::reports));
    TV_TRY(Tx tx, Tx::begin(conn));
    TV_CHECK(queue_action(tx, id, action));
    TV_CHECK(tx.commit());
  }
  announce(app);
  return {};
}

Status wa_optout(Db& db, CounterSession& session, ShellApi& app, const std::string& phone, bool out) {
  const std::string digits = digits_only(phone);
  {
    TV_TRY(DbLock conn, lock_for(db, session, kMessages, &Perms::reports));
    // Checked after the right, so a user without it gets that error whatever the number, and
    // before the transaction opens.
    if (!international_digits_ok(digits)) return AppError::invalid("not a valid phone number");
    TV_TRY(Tx tx, Tx::begin(conn));
    TV_CHECK(set_optout(tx, digits, out, out ? "stopped by the shop" : ""));
    const std::string detail = ipc::json{{"phone", digits}}.dump();
    // Written in the same transaction as the opt-out, so the change and its audit row are stored
    // together or not at all.
    TV_CHECK(audit_write(tx, AuditRow{.action = out ? "wa.optout" : "wa.optin", .entity = "phone",
                                      .detail_json = detail}));
    TV_CHECK(tx.commit());
  }
  announce(app);
  return {};
}

Result<WaSettings> wa_settings(Db& db) {
  TV_TRY(DbLock conn, lock_db(db));
  TV_TRY(WaSettings s, load_wa_settings(conn));
  return masked_wa_settings(std::move(s));
}

Result<WaSettings> wa_save_settings(Db& db, CounterSession& session, Bridge& bridge, ShellApi& app,
                                    const WaSettings& settings) {
  // Holds what check_wa_settings answers, not the caller's `settings`, and the running bridge is
  // compared with it. With "linked" running, a saved "cloud" stops the bridge and a saved "linked"
  // leaves it alone.
  WaSettings saved;
  {
    TV_TRY(DbLock conn, lock_for_owner(db, session, kSettings));
    TV_TRY(saved, check_wa_settings(conn, settings));
  }
  // A bridge that no longer fits the mode goes, with `Db` let go: the stop
  // waits for it to end. The worker starts the right one when it is needed.
  if (bridge_running(bridge) && bridge_mode(bridge) != saved.mode) bridge_shutdown(bridge);
  announce(app);
  return masked_wa_settings(std::move(saved));
}

Status wa_pause(Db& db, CounterSession& session, ShellApi& app, bool paused) {
  {
    TV_TRY(DbLock conn, lock_for(db, session, kMessages, &Perms::reports));
    // Loaded and saved under one hold of `Db`, so the other settings keep their values. Resuming
    // also clears a pause the bridge set when WhatsApp restricted the number.
    TV_TRY(WaSettings s, load_wa_settings(conn));
    s.paused = paused;
    s.pause_reason = paused ? "Paused by the shop" : "";
    TV_CHECK(save_wa_settings(conn, s));
  }
  announce(app);
  return {};
}

Result<WaStatus> wa_status(Db& db, Bridge& bridge) {
  // Still held when bridge_link_state takes the bridge's `mu`, so the order is `Db` first, then
  // `mu`. Code that holds `mu` must not lock `Db`, or the two could wait for each other.
  TV_TRY(DbLock conn, lock_db(db));
  TV_TRY(WaSettings s, load_wa_settings(conn));
  // One reading of the clock serves both the limit and the counts, so they speak of the same
  // moment.
  const int64_t now = platform::now_ms();
  const int64_t limit = warmed_daily_limit(protection_of(s), s.linked_since, now);
  TV_TRY(QueueStats stats, queue_stats(conn, wa_channel(s.mode), limit, now, offset_ms(now)));
  return WaStatus{.mode = s.mode,
                  .paused = s.paused,
                  .pause_reason = s.pause_reason,
                  .link = bridge_link_state(bridge),
                  .stats = stats,
                  .limit_today = limit};
}

// `wa_cloud_verify`: the saved setup as WhatsApp knows it. The request is
// made after `Db` is let go.
Result<std::string> wa_cloud_verify(Db& db) {
  // Moved out of the locked block, since the check may take up to kCloudTimeout and would keep
  // other users of `Db` waiting.
  CloudConfig cloud;
  {
    TV_TRY(DbLock conn, lock_db(db));
    TV_TRY(WaSettings s, load_wa_settings(conn));
    cloud = std::move(s.cloud);
  }
  return wa_cloud_check(cloud);
}

// The engine the link commands drive: "webjs" in that mode, else "linked".
Result<std::string> link_engine(Db& db, CounterSession& session) {
  // This is also the owner check of the three link commands. The lock ends with this call, which
  // matters to them: stopping a bridge can wait, and its reader locks `Db` for changes of its own.
  TV_TRY(DbLock conn, lock_for_owner(db, session, kSettings));
  TV_TRY(WaSettings s, load_wa_settings(conn));
  // "cloud" and "off" answer "linked" too, so a phone can be linked before the mode is changed.
  return std::string(s.mode == "webjs" ? "webjs" : "linked");
}

Result<LinkState> wa_link_start(Db& db, CounterSession& session, DataDir& dir, Bridge& bridge, ShellApi& app) {
  TV_TRY(std::string engine, link_engine(db, session));
  // The bridge's reader thread keeps these pointers after the command returns, so `app` and `db`
  // must outlive it.
  TV_CHECK(start_bridge(bridge, BridgeHost{&app, &db, dir.path, bridge.on_reply}, engine));
  // A snapshot: after a fresh start it may still be "starting", and later changes come as
  // `wa-link` events.
  return bridge_link_state(bridge);
}

Status wa_link_pair(Db& db, CounterSession& session, DataDir& dir, Bridge& bridge, ShellApi& app,
                    const std::string& phone) {
  TV_TRY(std::string engine, link_engine(db, session));
  const std::string digits = digits_only(phone);
  if (!international_digits_ok(digits)) return AppError::invalid("enter the WhatsApp number with country code");
  return pair_bridge(bridge, BridgeHost{&app, &db, dir.path, bridge.on_reply}, engine, digits);
}

Status wa_link_logout(Db& db, CounterSession& session, DataDir& dir, Bridge& bridge, ShellApi& app) {
  TV_TRY(std::string engine, link_engine(db, session));
  logout_bridge(bridge, app, dir.path, engine);
  return {};
}

}  // namespace

// The names stand in the order of each handler's last parameters, such as "phone" then "out" for
// wa_optout, so the two lists must change together.
void register_wa_commands(CommandTable& t) {
  t.define("wa_enqueue", bound(wa_enqueue, "messages"));
  t.define("wa_queue", bound(wa_queue, "status", ranged("limit", ipc::kCount)));
  t.define("wa_message", bound(wa_message, "id"));
  t.define("wa_queue_action", bound(wa_queue_action, "id", "action"));
  t.define("wa_optout", bound(wa_optout, "phone", "out"));
  t.define("wa_settings", bound(wa_settings));
  t.define("wa_save_settings", bound(wa_save_settings, "settings"));
  t.define("wa_pause", bound(wa_pause, "paused"));
  t.define("wa_status", bound(wa_status));
  t.define("wa_cloud_verify", bound(wa_cloud_verify));
  t.define("wa_link_start", bound(wa_link_start));
  t.define("wa_link_pair", bound(wa_link_pair, "phone"));
  t.define("wa_link_logout", bound(wa_link_logout));
}

}  // namespace tv
