// The growth commands, all but `grow_qr` and the poster commands under the
// right `reports`. Most take `Db` briefly for the right, then again for the
// work; a refused call reads and writes nothing. The lists over every
// customer or campaign, the tips and the poster read a snapshot
// (db/snapshot.h) in place of the second hold.
#include "growth/commands.h"

#include "command/bind.h"
#include "command/states.h"
#include "growth/automations.h"
#include "growth/campaigns.h"
#include "growth/feedback.h"
#include "growth/insight.h"
#include "growth/posters.h"
#include "growth/send.h"
#include "growth/settings.h"
#include "growth/tips.h"
#include "platform/clock.h"
#include "platform/documents.h"
#include "users/snapshot_gate.h"
#include "users/users.h"

namespace tv {

namespace {

// Shared by the two gates below; business_tips spells the same text out because it checks the
// right itself.
constexpr std::string_view kReportsArea = "reports";

// A refusal comes back as the error, and TV_TRY in the caller returns it before any work starts.
// The lock lasts as long as the caller's `conn`.
Result<DbLock> lock_for_reports(Db& db, CounterSession& session) {
  return lock_for(db, session, kReportsArea, &Perms::reports);
}

// The same gate for the long reads, which then work on a snapshot instead of under the lock.
Result<Snapshot> snapshot_for_reports(Db& db, CounterSession& session) {
  return snapshot_for(db, session, kReportsArea, &Perms::reports);
}

// A clock set before 1970 gives a negative time; it is raised to 0 here.
int64_t clock_now() { return std::max<int64_t>(platform::now_ms(), 0); }

Result<std::vector<CrmCustomer>> crm_customers(Db& db, CounterSession& session, const CrmFilter& filter) {
  // The return type is spelled out because TV_TRY adds early returns of its own. Those leave the
  // lambda only, and long_read receives the error as the result.
  return long_read([&]() -> Result<std::vector<CrmCustomer>> {
    TV_TRY(Snapshot conn, snapshot_for_reports(db, session));
    // Taken once the snapshot is in hand, so time spent waiting for it does not make `now` stale.
    const int64_t now = platform::now_ms();
    return crm_customer_list(conn, filter, now);
  });
}

Result<CrmDashboard> crm_dashboard(Db& db, CounterSession& session) {
  return long_read([&]() -> Result<CrmDashboard> {
    TV_TRY(Snapshot conn, snapshot_for_reports(db, session));
    const int64_t now = platform::now_ms();
    return crm_dashboard_build(conn, now);
  });
}

// Reads a single customer, so it works directly under the lock without long_read.
Result<std::optional<CrmProfile>> crm_profile(Db& db, CounterSession& session, int64_t id) {
  TV_TRY(DbLock conn, lock_for_reports(db, session));
  const int64_t now = platform::now_ms();
  return crm_customer_profile(conn, id, now);
}

Result<std::vector<CampaignView>> campaign_list(Db& db, CounterSession& session) {
  return long_read([&]() -> Result<std::vector<CampaignView>> {
    TV_TRY(Snapshot conn, snapshot_for_reports(db, session));
    return campaigns_listed(conn);
  });
}

// Goes through a snapshot although it concerns one campaign, as the read can cover 2,000
// recipients with their bills.
Result<std::optional<CampaignDetail>> campaign_detail(Db& db, CounterSession& session, int64_t id) {
  return long_read([&]() -> Result<std::optional<CampaignDetail>> {
    TV_TRY(Snapshot conn, snapshot_for_reports(db, session));
    return campaign_detail_read(conn, id);
  });
}

Result<SendResult> campaign_send(Db& db, CounterSession& session, DataDir& dir, ShellApi& app,
                                 const NewCampaign& campaign, const std::vector<CampaignMessage>& messages) {
  // Hands over a way to take the lock rather than a held lock, so send_campaign decides when to
  // hold it, and the right is checked again each time it does.
  return send_campaign([&] { return lock_for_reports(db, session); }, dir.path / "wa-media", campaign, messages,
                       [&app] { (void)app.emit("", "wa-queue", "null"); });
}

Result<std::vector<Automation>> automations_get(Db& db, CounterSession& session) {
  return long_read([&]() -> Result<std::vector<Automation>> {
    TV_TRY(Snapshot conn, snapshot_for_reports(db, session));
    return load_automations(conn, clock_now());
  });
}

// Writes, so it needs the real lock and not a snapshot. The time is read after the lock is gained.
Result<Automation> automation_save(Db& db, CounterSession& session, const Automation& automation) {
  TV_TRY(DbLock conn, lock_for_reports(db, session));
  return automation_store(conn, automation, clock_now());
}

Result<std::vector<AutomationDue>> automations_due(Db& db, CounterSession& session) {
  return long_read([&]() -> Result<std::vector<AutomationDue>> {
    TV_TRY(Snapshot conn, snapshot_for_reports(db, session));
    // crm_customer_stats is passed as a function, not called here, so the costly customer read is
    // skipped when no automation is on.
    return automations_due_list(conn, clock_now(), crm_customer_stats);
  });
}

Result<FeedbackList> feedback_list(Db& db, CounterSession& session, const std::string& filter) {
  TV_TRY(DbLock conn, lock_for_reports(db, session));
  return feedback_list_read(conn, filter, clock_now());
}

Status feedback_handled(Db& db, CounterSession& session, int64_t id, bool handled) {
  TV_TRY(DbLock conn, lock_for_reports(db, session));
  return feedback_set_handled(conn, id, handled);
}

Result<GrowSettings> grow_settings(Db& db, CounterSession& session) {
  TV_TRY(DbLock conn, lock_for_reports(db, session));
  return grow_settings_load(conn);
}

Result<GrowSettings> grow_save_settings(Db& db, CounterSession& session, const GrowSettings& settings) {
  TV_TRY(DbLock conn, lock_for_reports(db, session));
  return grow_settings_save(conn, settings);
}

// Needs neither `Db` nor a session, so no right is checked.
Result<std::string> grow_qr(const std::string& link) { return grow_qr_svg(link); }

// An absent `referrer` is passed on as an empty optional, distinct from any id.
Status customer_set_referrer(Db& db, CounterSession& session, int64_t id, std::optional<int64_t> referrer) {
  TV_TRY(DbLock conn, lock_for_reports(db, session));
  return set_customer_referrer(conn, id, referrer);
}

// The tips follow the user's rights: buying prices need `cost`, dues `udhaar`.
Result<std::vector<BusinessTip>> business_tips(Db& db, CounterSession& session) {
  return long_read([&]() -> Result<std::vector<BusinessTip>> {
    // Opened without the usual gate because the whole Perms is needed, not one right. The rights
    // are read through the same snapshot as the figures, so both reflect one state of the data.
    TV_TRY(Snapshot conn, read_snapshot(db));
    TV_TRY(Perms perms, session_perms(session, conn));
    // Must stay ahead of compute_tips, so a refused user causes no reads of shop figures. Missing
    // `cost` or `udhaar` does not refuse the call; it is passed on as a flag.
    TV_CHECK(require_right(perms.reports, "reports"));
    const int64_t now = clock_now();
    return compute_tips(conn, now, platform::standard_utc_offset_s(now), {.cost = perms.cost, .udhaar = perms.udhaar});
  });
}

// Changes an item, so it asks for the `inventory` right and not `reports`. The limits on `pct` are
// declared where the command is registered.
Status apply_tip_discount(Db& db, CounterSession& session, int64_t item_id, double pct) {
  TV_TRY(DbLock conn, lock_for(db, session, "products", &Perms::inventory));
  return set_tip_discount(conn, item_id, pct);
}

// Takes no session and checks no right; the snapshot is opened directly.
Result<PosterData> poster_data(Db& db) {
  return long_read([&]() -> Result<PosterData> {
    TV_TRY(Snapshot conn, read_snapshot(db));
    return load_poster_data(conn, clock_now());
  });
}

// Touches no database. If the documents folder cannot be found, the error returns before anything
// is written.
Result<std::string> save_poster(const std::string& data_url) {
  TV_TRY(std::filesystem::path docs, platform::documents_dir());
  return save_poster_picture(docs / "Tavrelon" / "Posters", data_url);
}

}  // namespace

// The names given to bound() are the call's argument keys, in the order of the function's last
// parameters. campaign_send has six parameters and names two, since `Db`, the session, the data
// folder and the shell are not sent by the caller. Renaming a key or command breaks its callers.
void register_growth_commands(CommandTable& t) {
  t.define("automation_save", bound(automation_save, "automation"));
  t.define("automations_due", bound(automations_due));
  t.define("automations_get", bound(automations_get));
  t.define("campaign_detail", bound(campaign_detail, "id"));
  t.define("campaign_list", bound(campaign_list));
  t.define("campaign_send", bound(campaign_send, "campaign", "messages"));
  t.define("crm_customers", bound(crm_customers, "filter"));
  t.define("crm_dashboard", bound(crm_dashboard));
  t.define("crm_profile", bound(crm_profile, "id"));
  t.define("customer_set_referrer", bound(customer_set_referrer, "id", "referrer"));
  t.define("feedback_handled", bound(feedback_handled, "id", "handled"));
  t.define("feedback_list", bound(feedback_list, "filter"));
  // Fits the window thread because it takes no `Db` and so cannot wait there for the lock.
  t.define("grow_qr", on_window_thread(bound(grow_qr, "link")));
  t.define("grow_save_settings", bound(grow_save_settings, "settings"));
  t.define("grow_settings", bound(grow_settings));
  t.define("business_tips", bound(business_tips));
  // The range belongs to this registration, so a direct call to apply_tip_discount does not pass
  // through it.
  t.define("apply_tip_discount", bound(apply_tip_discount, "itemId", ranged("pct", ipc::kDiscountPercent)));
  t.define("poster_data", bound(poster_data));
  t.define("save_poster", bound(save_poster, "dataUrl"));
}

}  // namespace tv
