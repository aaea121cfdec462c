// The customer insight commands, all under the right `reports`. Each takes
// `Db` briefly for the right, then again for the work; a refused call reads
// nothing.
#include "growth/commands.h"

#include "command/bind.h"
#include "growth/insight.h"
#include "platform/clock.h"
#include "users/users.h"

namespace tv {

namespace {

Status check_reports(Db& db, CounterSession& session) {
  TV_TRY(DbLock checked, lock_for(db, session, "reports", &Perms::reports));
  return {};
}

Result<std::vector<CrmCustomer>> crm_customers(Db& db, CounterSession& session, const CrmFilter& filter) {
  TV_CHECK(check_reports(db, session));
  const int64_t now = platform::now_ms();
  TV_TRY(DbLock conn, lock_db(db));
  return crm_customer_list(conn, filter, now);
}

Result<CrmDashboard> crm_dashboard(Db& db, CounterSession& session) {
  TV_CHECK(check_reports(db, session));
  const int64_t now = platform::now_ms();
  TV_TRY(DbLock conn, lock_db(db));
  return crm_dashboard_build(conn, now);
}

Result<std::optional<CrmProfile>> crm_profile(Db& db, CounterSession& session, int64_t id) {
  TV_CHECK(check_reports(db, session));
  const int64_t now = platform::now_ms();
  TV_TRY(DbLock conn, lock_db(db));
  return crm_customer_profile(conn, id, now);
}

}  // namespace

void register_growth_commands(CommandTable& t) {
  t.define("crm_customers", bound(crm_customers, "filter"));
  t.define("crm_dashboard", bound(crm_dashboard));
  t.define("crm_profile", bound(crm_profile, "id"));
}

}  // namespace tv
