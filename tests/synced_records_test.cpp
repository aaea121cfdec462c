// The synced records' table drives every cloud step: a record the cloud code
// never names, added as one more entry, is counted, uploaded, acknowledged,
// downloaded, restored and asked for its references.
#include <gtest/gtest.h>

#include "boot/boot.h"
#include "command/contract.h"
#include "command/synced.h"
#include "db/settings.h"
#include "ipc/cloud_read.h"
#include "support.h"

namespace tv {
namespace {

using ipc::json;
using test::ok_body;

// Builds the upload document for one row. A row that is gone gives an empty optional and not an
// error, so a missing record can be told apart from a failed query.
Result<std::optional<BuiltDoc>> widget_doc(sqlite3* conn, int64_t id, const UploadIdentity& who) {
  TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT cloud_id, name FROM widgets WHERE id = ?1"));
  TV_TRY(bool row, st.bind(1, id).step());
  if (!row) return std::optional<BuiltDoc>();
  ipc::ojson data = {{"name", st.col_text(1)}, {"uploadDevice", who.install_id}};
  return std::optional<BuiltDoc>(BuiltDoc{st.col_text(0), std::move(data)});
}

// Serves as both the pull and the restore step. The upsert lets the same document arrive twice,
// and a new row starts with is_synced = 1 so that a download is not queued to go up again.
Result<DocOutcome> widget_step(Tx& tx, std::string_view, const CloudDoc& doc) {
  TV_TRY(Stmt st, Stmt::prepare(tx, "INSERT INTO widgets (cloud_id, name, is_synced) VALUES (?1, ?2, 1) "
                                    "ON CONFLICT(cloud_id) DO UPDATE SET name = excluded.name"));
  TV_CHECK(st.bind(1, doc.id).bind(2, json_str(doc.data, "name")).exec());
  return DocOutcome::Applied;
}

// Adds one entry to the real table. The flag trace relies on the is_synced and updated_at columns,
// pull_order 100 places the collection after the built-in ones, and refs says which field of a
// document names an item.
SyncedRecords with_widgets() {
  SyncedRecords r = build_synced_records();
  r.add({.key = "widget", .table = "widgets", .collection = "widgets", .prefix = "widget_",
         .trace = SyncTrace::Flag, .build = widget_doc, .waiting = "widget", .pull_order = 100,
         .pull = widget_step, .restore = widget_step,
         .refs = {{.field = "itemCloudId", .collection = "items", .table = CloudTable::Items}}});
  return r;
}

class SyncedRecordsTest : public ::testing::Test {
 protected:
  SyncedRecordsTest() {
    states.put(t.db);
    states.put(std::make_shared<SyncedRecords>(with_widgets()));
    put_hand_ins(states);
    // The UNIQUE on cloud_id is what the ON CONFLICT clause in widget_step() needs. The column may
    // be null, because a row made on this PC has no cloud id until it is uploaded.
    exec("CREATE TABLE widgets (id INTEGER PRIMARY KEY, cloud_id TEXT UNIQUE, name TEXT NOT NULL, "
         "is_synced INTEGER NOT NULL DEFAULT 0, updated_at INTEGER NOT NULL DEFAULT 0)");
    // These values satisfy the upload's conditions: an account, a finished download for that
    // account, a device code and an install id. Without them push_prepare would refuse.
    const std::pair<std::string_view, std::string_view> settings[] = {
        {setting_key::kAccountUid, "uid-1"}, {"restore_state", "done"}, {"restore_uid", "uid-1"},
        {setting_key::kDeviceCode, "D2"}, {setting_key::kInstallId, "inst-1"}};
    for (auto [key, value] : settings) EXPECT_TRUE(setting_set(t.conn(), key, value));
  }
  void exec(const std::string& sql) { ASSERT_TRUE(exec_batch(t.conn(), sql.c_str())) << sql; }
  Reply call(const std::string& name, const json& args = json::object()) { return h.call(name, args); }
  // Gives null when no widget waits, which tells "nothing waiting" apart from an entry whose count
  // is wrong.
  json widgets_waiting() {
    const json status = ok_body(call("sync_status"));
    for (const json& w : status["waiting"])
      if (w["kind"] == "widget") return w;
    return nullptr;
  }
  std::vector<json> widget_docs() {
    std::vector<json> out;
    const json batch = ok_body(call("push_prepare", {{"uid", "uid-1"}, {"limit", 200}}));
    for (const json& d : batch["docs"])
      if (d["collection"] == "widgets") out.push_back(d);
    return out;
  }

  // The order of these members matters: h is constructed from states, so states has to be declared
  // before it. Both exist before the constructor's body fills states.
  test::TestDb t;
  States states;
  test::Harness h{states};
};

TEST_F(SyncedRecordsTest, AWidgetGoesUpAndComesDown) {
  exec("INSERT INTO widgets (id, name, updated_at) VALUES (3, 'Cog', 50)");
  EXPECT_EQ(widgets_waiting(), json::parse(R"({"kind":"widget","count":1,"oldestMs":50,"attempts":0,"lastError":""})"));

  std::vector<json> docs = widget_docs();
  ASSERT_EQ(docs.size(), 1u);
  // The key is the kind, the row id and the updated_at that was read. Acknowledging widget:3:50
  // after the row moved to 60 therefore succeeds without clearing the flag, and widget:3:60 clears
  // it.
  EXPECT_EQ(docs[0]["key"], "widget:3:50");
  EXPECT_EQ(docs[0]["docId"], "widget_D2_3") << "its cloud id made from its prefix";
  EXPECT_EQ(docs[0]["data"]["name"], "Cog");

  // A change made while the document was in flight keeps it waiting.
  exec("UPDATE widgets SET updated_at = 60 WHERE id = 3");
  ASSERT_TRUE(call("push_done", {{"key", "widget:3:50"}}).ok);
  EXPECT_EQ(widgets_waiting()["count"], 1);
  ASSERT_TRUE(call("push_done", {{"key", "widget:3:60"}}).ok);
  EXPECT_TRUE(widgets_waiting().is_null());
  EXPECT_TRUE(widget_docs().empty());

  const json cursors = ok_body(call("sync_cursors"));
  EXPECT_EQ(cursors.back(), json::parse(R"(["widgets", 0])")) << "downloaded last, by its place";

  // The page refers to an item this database does not hold. pull_missing names that item by
  // collection and id, while pull_apply still stores the widget, and the cursor then moves to the
  // document's syncedAt of 70.
  const json page = json::array({{{"id", "widget_C4_9"}, {"data", {{"name", "Gear"}, {"itemCloudId", "item_C4_1"},
                                                                   {"syncedAt", 70}}}}});
  EXPECT_EQ(ok_body(call("pull_missing", {{"kind", "widgets"}, {"docs", page}})),
            json::parse(R"([["items", "item_C4_1"]])"));
  EXPECT_EQ(ok_body(call("pull_apply", {{"kind", "widgets"}, {"docs", page}}))["applied"], 1);
  EXPECT_EQ(ok_body(call("sync_cursors")).back(), json::parse(R"(["widgets", 70])"));
  auto name = query_int(t.conn(), "SELECT count(*) FROM widgets WHERE cloud_id = 'widget_C4_9' AND name = 'Gear'");
  EXPECT_EQ(name ? *name : -1, 1);

  // The restore takes it only before the first download is done.
  EXPECT_FALSE(call("restore_apply", {{"kind", "widgets"}, {"docs", page}}).ok);
  ASSERT_TRUE(setting_set(t.conn(), "restore_state", "running"));
  // The pull has already stored this widget, so the restore goes through the upsert's update
  // branch and still counts it as saved.
  EXPECT_EQ(ok_body(call("restore_apply", {{"kind", "widgets"}, {"docs", page}}))["saved"], 1);
}

TEST(SyncedRecords, ThePageListsTheirCollections) {
  // An empty command table is enough, because the lists checked here come from the synced records.
  // The widget joins each list at its own place: at the end of one, but before the owner in
  // another.
  auto text = contract_ts(CommandTable{}, with_widgets());
  ASSERT_TRUE(text) << text.error().message();
  EXPECT_NE(text->find("export const PULLED_COLLECTIONS = ['customers', 'items', 'bills'"), std::string::npos);
  EXPECT_NE(text->find("'loyalty_deleted', 'widgets'] as const;"), std::string::npos) << *text;
  EXPECT_NE(text->find("'credit_notes', 'widgets', 'owner'] as const;"), std::string::npos) << *text;
}

}  // namespace
}  // namespace tv
