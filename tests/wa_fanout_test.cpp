/*
 * Checks wa_channel, which picks the road for a mode, and enqueue_each, which hands a list of
 * messages to an enqueue function one at a time and stops at the first failure. The function given
 * here writes to a small table, so the tests can read back what it was handed. Undoing the rows
 * written before a failure is left to the transaction of the caller.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "db/sqlite.h"
#include "wa/fanout.h"
#include "support.h"

namespace tv {
namespace {

// A stand-in queue: a fixture table the fake enqueue writes to, failing on
// a chosen message as a bad picture would.
struct FakeQueue {
  int calls = 0;
  int fail_at = 0;  // 1-based; 0: never
  Result<std::string> operator()(sqlite3* conn, const fs::path&, std::string_view channel, bool flag,
                                 const std::string& phone) {
    // The count rises before it is compared, so fail_at = 3 fails the third call and 0 never
    // matches. The return comes before the insert, so the failing message leaves no row.
    if (++calls == fail_at) return AppError::invalid("picture is not PNG or JPEG");
    TV_TRY(Stmt s, Stmt::prepare(conn, "INSERT INTO queue_fixture (channel, flag, phone) VALUES (?1, ?2, ?3)"));
    s.bind(1, channel).bind(2, flag).bind(3, phone);
    TV_CHECK(s.exec());
    return std::string("queued");
  }
};

class EnqueueEach : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(exec_batch(db.conn(), "CREATE TABLE queue_fixture (channel TEXT, flag INTEGER, phone TEXT)"));
  }
  // Gives one text for each row in the order of insertion, such as "linked:1:911".
  std::vector<std::string> channels() {
    std::vector<std::string> out;
    auto s = Stmt::prepare(db.conn(), "SELECT channel || ':' || flag || ':' || phone FROM queue_fixture ORDER BY rowid");
    while (*s->step()) out.push_back(s->col_text(0));
    return out;
  }
  test::TestDb db;
  const std::vector<std::string> messages = {"911", "912", "913", "914", "915"};
};

TEST_F(EnqueueEach, ChannelFollowsTheMode) {
  struct Case { const char* mode; const char* channel; };
  // Only the exact text "cloud" picks the cloud road; "Cloud" and an empty mode fall to "linked".
  for (auto c : {Case{"cloud", "cloud"}, Case{"webjs", "linked"}, Case{"linked", "linked"}, Case{"Cloud", "linked"},
                 Case{"", "linked"}})
    EXPECT_EQ(wa_channel(c.mode), c.channel) << c.mode;

  FakeQueue q;
  auto r = enqueue_each(db.conn(), db.dir.path(), "webjs", true, std::span(messages).first(2), q);
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, (std::vector<std::string>{"queued", "queued"}));
  EXPECT_EQ(channels(), (std::vector<std::string>{"linked:1:911", "linked:1:912"}));
}

TEST_F(EnqueueEach, FirstFailureEndsTheRunAndLeavesEarlierRowsToTheCaller) {
  FakeQueue q{.fail_at = 3};
  {
    auto tx = Tx::begin(db.conn());
    ASSERT_TRUE(tx);
    auto r = enqueue_each(db.conn(), db.dir.path(), "cloud", false, std::span(messages), q);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), AppError::invalid("picture is not PNG or JPEG"));
    // The count is read from q itself, so enqueue_each has to call this object and not a copy.
    EXPECT_EQ(q.calls, 3) << "the fourth and fifth are not tried";
    EXPECT_EQ(channels(), (std::vector<std::string>{"cloud:0:911", "cloud:0:912"}));
  }  // the caller's transaction is dropped: its rows go with it
  EXPECT_TRUE(channels().empty());

  std::vector<std::string> none;
  // An empty list is a success with an empty result.
  auto empty = enqueue_each(db.conn(), db.dir.path(), "cloud", false, std::span<const std::string>(none), q);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
}

}  // namespace
}  // namespace tv
