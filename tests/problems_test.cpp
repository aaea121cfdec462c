/*
 * Checks the stored problem list from both sides. The first test plants raw text under the
 * support_errors setting and reads it back through read_problems; the second writes through the
 * log_problem command while a fake clock is moved by hand.
 */
#include <gtest/gtest.h>

#include "app/problems.h"
#include "ipc/writer.h"
#include "platform/clock.h"
#include "support.h"

namespace tv {
namespace {

class ProblemStore : public test::CommandTest {};

TEST_F(ProblemStore, ProblemLog) {
  EXPECT_TRUE(read_problems(conn())->empty());
  // A list is taken whole or not at all: the fifth text holds a good entry, yet the stray x after
  // the bracket empties the answer.
  const char* empty_lists[] = {
      "", "[]", R"([{"at":1.0,"text":"x"}])", R"([{"at":1}])", R"([{"at":1,"text":"a"}] x)",
      R"({"at":1,"text":"a"})", R"([[1]])", R"([[1,"a",2]])", R"([{"at":1,"text":null}])",
      R"([{"at":1,"text":"a","text":"b"}])",
  };
  for (const char* text : empty_lists) {
    set("support_errors", text);
    EXPECT_TRUE(read_problems(conn())->empty()) << text;
  }
  set("support_errors", R"([{"at":5,"text":"printer off","tab":1},[9,"no paper"]])");
  // An entry may be an object or a pair of time and text, and the extra key tab is passed over.
  EXPECT_EQ(*read_problems(conn()), (std::vector<Problem>{{5, "printer off"}, {9, "no paper"}}));
  EXPECT_EQ(ipc::write_compact(ipc::ojson(*read_problems(conn()))),
            R"([{"at":5,"text":"printer off"},{"at":9,"text":"no paper"}])");
}

// The front end's error texts through log_problem: cut, a repeat within a
// minute dropped, the newest 30 kept, and no right needed.
TEST_F(ProblemStore, LogProblemKeepsTheNewestThirty) {
  int64_t now = 1'000'000;
  platform::set_test_clock([&] { return now; });
  auto log = [&](const std::string& text) { EXPECT_TRUE(call("log_problem", {{"text", text}}).ok); };
  auto list = [&] { return *read_problems(conn()); };
  log(std::string(299, 'a') + "\u20b9\u20b9");  // cut by characters, not bytes
  log("printer off");
  now += 59'999;
  log("printer off");  // the same within a minute
  EXPECT_EQ(list().size(), 2u);
  EXPECT_EQ(list()[0].text, std::string(299, 'a') + "\u20b9");
  // This makes exactly 60,000 ms since the stored line, so the dropped repeat didn't restart the
  // minute.
  now += 1;
  log("printer off");
  EXPECT_EQ(list().back(), (Problem{now, "printer off"}));
  for (int i = 0; i < 40; ++i) log("fault " + std::to_string(i));
  EXPECT_EQ(list().size(), 30u);
  EXPECT_EQ(list().front().text, "fault 10");
  EXPECT_EQ(list().back().text, "fault 39");
  // The clock function refers to the local now, so it must go before this test returns.
  platform::set_test_clock({});
}

}  // namespace
}  // namespace tv
