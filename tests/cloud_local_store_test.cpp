// The local cloud's accounts and documents in the data folder: what one
// serve-mode port saved, any other reads; a damaged file is never emptied.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "cloud/local_store.h"
#include "support.h"
#include "users/users.h"

namespace tv {
namespace {

using ipc::json;

class LocalCloudStore : public test::CommandTest {
 protected:
  json load() { return test::ok_body(call("local_cloud_load")); }
  Reply save(json accounts, json docs) { return call("local_cloud_save", {{"accounts", accounts}, {"docs", docs}}); }
};

TEST_F(LocalCloudStore, SavedAccountsAndDocumentsReadBackMerged) {
  EXPECT_EQ(load(), (json{{"accounts", json::object()}, {"docs", json::object()}}));
  const json meena = {{"uid", "u1"}, {"phone", "+919811122233"}, {"salt", "ab"}, {"hash", "cd"}};
  ASSERT_TRUE(save({{"u1", meena}}, {{"shops/u1", {{"name", "Sharma"}}}, {"shops/u1/bills/b1", {{"total", 5}}}}).ok);
  ASSERT_TRUE(save({{"u2", {{"uid", "u2"}}}}, {{"shops/u1/bills/b1", nullptr}, {"shops/u1", {{"name", "Sharma 2"}}}}).ok);
  EXPECT_EQ(load(), (json{{"accounts", {{"u1", meena}, {"u2", {{"uid", "u2"}}}}},
                          {"docs", {{"shops/u1", {{"name", "Sharma 2"}}}}}}));

  // Another serve-mode process of this PC, on any port, reads the same.
  EXPECT_EQ((*local_cloud_read(root))["accounts"]["u1"], meena);
  struct stat st{};
  ASSERT_EQ(::stat((root / kLocalCloudFile).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Two writers that read a document at the same time each merge their own
// fields: neither puts back what the other changed, through the journal and
// after the fold.
TEST_F(LocalCloudStore, MergesLandFieldByFieldOnTheStoredDocument) {
  ASSERT_TRUE(save(json::object(), {{"c/1", {{"name", "Sunita"}, {"phone", "1"}, {"total", 5}}}}).ok);
  const auto merge = [&](json fields) {
    return call("local_cloud_save", {{"accounts", json::object()}, {"docs", json::object()},
                                     {"merges", {{"c/1", std::move(fields)}}}});
  };
  ASSERT_TRUE(merge({{"phone", "2"}}).ok);
  ASSERT_TRUE(merge({{"total", 7}}).ok);
  ASSERT_TRUE(call("local_cloud_save", {{"accounts", json::object()}, {"docs", json::object()},
                                        {"merges", {{"c/2", {{"total", 1}}}}}}).ok);
  const json want = {{"c/1", {{"name", "Sunita"}, {"phone", "2"}, {"total", 7}}}, {"c/2", {{"total", 1}}}};
  EXPECT_EQ((*local_cloud_read(root))["docs"], want);
  EXPECT_EQ(load()["docs"], want);
  EXPECT_FALSE(merge(json::array()).ok);
  EXPECT_FALSE(merge(nullptr).ok) << "a merge never removes";
  EXPECT_EQ(load()["docs"], want);
}

TEST_F(LocalCloudStore, BadArgumentsAndADamagedFileChangeNothing) {
  ASSERT_TRUE(save({{"u1", {{"uid", "u1"}}}}, json::object()).ok);
  const json before = load();
  for (const auto& [accounts, docs] : std::vector<std::pair<json, json>>{
           {json::array(), json::object()},
           {{{"u2", "text"}}, json::object()},
           {{{"u2", nullptr}}, json::object()},
           {{{"", json::object()}}, json::object()},
           {json::object(), {{"a/b", 5}}},
       }) {
    EXPECT_FALSE(save(accounts, docs).ok) << accounts << docs;
  }
  EXPECT_EQ(load(), before);

  // A save only appends, so it is kept even then, and the file is left as it is.
  std::ofstream(root / kLocalCloudFile) << R"({"accounts":{"u1":)";
  EXPECT_FALSE(call("local_cloud_load").ok);
  EXPECT_TRUE(save({{"u3", {{"uid", "u3"}}}}, json::object()).ok);
  EXPECT_FALSE(call("local_cloud_load").ok);
  std::ifstream in(root / kLocalCloudFile);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), R"({"accounts":{"u1":)");
}

TEST_F(LocalCloudStore, SavesGoToTheJournalAndAreFoldedAtTheNextLoad) {
  ASSERT_TRUE(save({{"u1", {{"uid", "u1"}}}}, {{"a/1", {{"n", 1}}}}).ok);
  ASSERT_TRUE(save(json::object(), {{"a/1", nullptr}, {"a/2", {{"n", 2}}}}).ok);
  const auto journal = root / "local-cloud.journal";
  struct stat st{};
  ASSERT_EQ(::stat(journal.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // A save cut short by a crash was never answered: it is not read back.
  std::ofstream(journal, std::ios::app) << R"({"accounts":{},"docs":{"a/3":)";
  const json want = {{"accounts", {{"u1", {{"uid", "u1"}}}}}, {"docs", {{"a/2", {{"n", 2}}}}}};
  EXPECT_EQ(load(), want);
  EXPECT_FALSE(std::filesystem::exists(journal));
  EXPECT_EQ(*local_cloud_read(root), want);

  // A line in the middle that does not read is damage: nothing is folded or lost.
  std::ofstream(journal) << "{not json}\n" << R"({"accounts":{},"docs":{"a/4":{}}})" << "\n";
  EXPECT_FALSE(call("local_cloud_load").ok);
  EXPECT_TRUE(std::filesystem::exists(journal));
}

TEST_F(LocalCloudStore, ALockedCounterSavesNothing) {
  ASSERT_TRUE(save({{"u1", {{"uid", "u1"}}}}, json::object()).ok);
  const json before = load();
  add_user("Owner", perms_preset_owner(), "1111");
  EXPECT_EQ(test::error_message(save({{"u1", {{"uid", "u1"}, {"hash", "00"}}}}, json::object())),
            "not allowed for you: the sign-in store. Ask the owner");
  EXPECT_EQ(load(), before);
  act_as(perms_preset_cashier());
  EXPECT_TRUE(save({{"u2", {{"uid", "u2"}}}}, json::object()).ok);
}

}  // namespace
}  // namespace tv
