/*
 * Checks how a fault's text is built and how it lands on disk. write_crash_line makes one line of
 * tab-separated fields, the message last, in the folder install_crash_log was first given. That
 * folder is shared by the whole process, so the first test's calls must keep their order, and its
 * later checks build on the file left by earlier ones.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "command/crash_log.h"
#include "support.h"

namespace tv {
namespace {

std::vector<std::string> lines_of(const fs::path& p) {
  std::ifstream f(p);
  std::vector<std::string> out;
  for (std::string l; std::getline(f, l);) out.push_back(l);
  return out;
}

// The log path is set once per process; one test covers its whole life.
TEST(CrashLog, LinesSizeRuleAndFirstFolderWins) {
  test::TempDir dir, other;
  write_crash_line("before install");  // nothing to write to yet
  install_crash_log(dir.path());
  install_crash_log(other.path());
  auto log = dir / "crash.log";
  // Installing creates no file, and the line written before it is dropped, not kept for later.
  EXPECT_FALSE(fs::exists(log));

  write_crash_line("panicked at src/x.cpp:1:2:\na\r\nb");
  auto lines = lines_of(log);
  ASSERT_EQ(lines.size(), 1u);
  auto tab1 = lines[0].find('\t'), tab2 = lines[0].find('\t', tab1 + 1);
  EXPECT_GT(std::stoll(lines[0].substr(0, tab1)), 0);
  EXPECT_EQ(lines[0].substr(tab1 + 1, tab2 - tab1 - 1), "0.1.5");
  EXPECT_EQ(lines[0].substr(tab2 + 1), "panicked at src/x.cpp:1:2: a  b");
  EXPECT_FALSE(fs::exists(other / "crash.log"));

  // Exactly 64 KiB: appended. One byte more: emptied first.
  fs::resize_file(log, 65536);
  write_crash_line("next");
  EXPECT_GT(fs::file_size(log), 65536u);
  fs::resize_file(log, 65537);
  write_crash_line("fresh");
  lines = lines_of(log);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].ends_with("\tfresh"));

  // Concurrent faults still leave whole lines.
  std::vector<std::thread> ts;
  for (int i = 0; i < 8; ++i)
    ts.emplace_back([i] {
      for (int k = 0; k < 20; ++k) write_crash_line("thread " + std::to_string(i) + std::string(200, 'x'));
    });
  for (auto& t : ts) t.join();
  lines = lines_of(log);
  // The "fresh" line plus 8 threads of 20 lines. At under 240 bytes each, the 160 lines stay below
  // 64 KiB, so the file isn't emptied midway.
  EXPECT_EQ(lines.size(), 161u);
  for (size_t i = 1; i < lines.size(); ++i) EXPECT_TRUE(lines[i].ends_with(std::string(200, 'x')));
}

TEST(CrashLog, PanicText) {
  std::source_location here = std::source_location::current();
  auto t = panic_text(here, "two\nlines");
  EXPECT_TRUE(t.starts_with(std::string("panicked at ") + here.file_name() + ":" + std::to_string(here.line()) + ":"));
  EXPECT_TRUE(t.ends_with(":\ntwo\nlines"));
  // With no text the closing colon and line break go too: "panicked at a.cpp:7:3".
  EXPECT_EQ(panic_text(here, ""), "panicked at " + std::string(here.file_name()) + ":" +
                                      std::to_string(here.line()) + ":" + std::to_string(here.column()));
}

}  // namespace
}  // namespace tv
