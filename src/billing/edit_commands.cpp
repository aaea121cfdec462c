// The commands that change saved bills: the edit rules and their time
// limit, the update, the deletion and the versions of a bill.
#include "command/bind.h"
#include "billing/commands.h"
#include "billing/edits.h"
#include "billing/versions.h"
#include "db/mod.h"
#include "users/users.h"

namespace tv {

namespace {

// A refusal comes back as a value, the sentence to show, and not as an error; an unknown bill id
// or a failed read is an error. The empty optional means the bill may be changed.
Result<std::optional<std::string>> bill_edit_check(Db& db, CounterSession& session, int64_t id) {
  TV_TRY(DbLock conn, lock_db(db));
  TV_TRY(Perms perms, session_perms(session, conn));
  return bill_edit_reason(conn, id, perms, session_user_id_text(session));
}

// The number itself is checked in store_bill_edit_lock, which takes only the values of
// kBillEditLocks.
Status set_bill_edit_lock(Db& db, CounterSession& session, int64_t minutes) {
  TV_TRY(DbLock conn, lock_for_owner(db, session, "shop settings"));
  return store_bill_edit_lock(conn, minutes);
}

Result<SavedBill> update_bill(Db& db, CounterSession& session, int64_t id, const BillDraft& draft) {
  TV_TRY(DbLock conn, lock_db(db));
  TV_TRY(Perms perms, session_perms(session, conn));
  TV_CHECK(check_bill_rights(perms, draft));
  // BillEditor holds views and a reference, so `tag`, `name` and `perms` stay in named locals that
  // outlive the call. A temporary string here would leave the editor pointing at freed text.
  const std::string tag = session_user_id_text(session);
  TV_TRY(std::string name, session_user_name(session, conn));
  return store_bill_edit(conn, id, draft, BillEditor{perms, tag, name});
}

Status delete_bill(Db& db, CounterSession& session, int64_t id, const std::optional<std::string>& reason) {
  TV_TRY(DbLock conn, lock_db(db));
  TV_TRY(Perms perms, session_perms(session, conn));
  const std::string tag = session_user_id_text(session);
  TV_TRY(std::string name, session_user_name(session, conn));
  // A missing reason becomes a blank one, which the deletion accepts.
  return soft_delete_bill(conn, id, BillEditor{perms, tag, name}, reason.value_or(""));
}

Result<std::vector<BillVersion>> bill_versions(Db& db, CounterSession& session, int64_t id) {
  TV_TRY(DbLock conn, lock_for(db, session, "bill history", &Perms::reports));
  return list_bill_versions(conn, id);
}

}  // namespace

// The names given to `bound` stand in the order of each handler's parameters after `db` and
// `session`.
void register_bill_edit_commands(CommandTable& t) {
  t.define("bill_edit_check", bound(bill_edit_check, "id"));
  t.define("set_bill_edit_lock", bound(set_bill_edit_lock, "minutes"));
  t.define("update_bill", bound(update_bill, "id", "draft"));
  t.define("delete_bill", bound(delete_bill, "id", "reason"));
  t.define("bill_versions", bound(bill_versions, "id"));
}

}  // namespace tv
