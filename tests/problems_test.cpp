#include <gtest/gtest.h>

#include "app/problems.h"
#include "ipc/writer.h"
#include "support.h"

namespace tv {
namespace {

class ProblemStore : public test::CommandTest {};

TEST_F(ProblemStore, ProblemLog) {
  EXPECT_TRUE(read_problems(conn())->empty());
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
  EXPECT_EQ(*read_problems(conn()), (std::vector<Problem>{{5, "printer off"}, {9, "no paper"}}));
  EXPECT_EQ(ipc::write_compact(ipc::ojson(*read_problems(conn()))),
            R"([{"at":5,"text":"printer off"},{"at":9,"text":"no paper"}])");
}

}  // namespace
}  // namespace tv
