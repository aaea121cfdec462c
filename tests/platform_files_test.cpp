/*
 * Tests the file and environment helpers through the seams that replace the system's answers. The
 * fault seam gives an open a chosen errno, and the environment seam holds its own values for
 * chosen names. Both affect the whole process, so each test has to end its seam before it checks
 * normal behaviour.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "command/crash_log.h"
#include "platform/env.h"
#include "platform/files.h"
#include "support.h"

namespace tv {
namespace {

// A failed read returns its message in angle brackets, so a failed comparison shows the reason.
std::string content(const fs::path& p) {
  auto bytes = platform::read_file(p);
  return bytes ? std::string(bytes->begin(), bytes->end()) : "<" + bytes.error().message() + ">";
}

TEST(PlatformFiles, AppendAndStartOver) {
  test::TempDir dir;
  const auto log = dir / "log.txt";
  EXPECT_EQ(platform::file_size(log), std::nullopt);
  ASSERT_TRUE(platform::append_file(log, "one\n"));
  ASSERT_TRUE(platform::append_file(log, "two\n"));
  EXPECT_EQ(content(log), "one\ntwo\n");
  EXPECT_EQ(platform::file_size(log), 8u);
  ASSERT_TRUE(platform::append_file(log, "three\n", true));
  EXPECT_EQ(content(log), "three\n");
}

// The seam fails the opens a test names, and only those.
TEST(PlatformFiles, AFailedOpenIsReported) {
  test::TempDir dir;
  const auto full = dir / "full.txt", other = dir / "other.txt";
  // Returning 0 lets an open through. The function refers to local variables, so it must be
  // replaced or cleared before they go out of scope.
  platform::set_test_open_fault([&](const fs::path& p) { return p == full || p == dir / "full.tmp" ? ENOSPC : 0; });
  const std::string no_space = io_error(ENOSPC).message();
  auto appended = platform::append_file(full, "x");
  ASSERT_FALSE(appended);
  EXPECT_EQ(appended.error().message(), no_space);
  auto written = platform::write_file_atomic(full, dir / "full.tmp", "x");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().message(), no_space);
  EXPECT_TRUE(platform::append_file(other, "x"));
  EXPECT_FALSE(fs::exists(full));

  // A crash line that can't be written is dropped, and the program goes on.
  {
    CrashLogRedirect redirect(dir.path());
    // Replaces the earlier fault, so from here only the crash log fails to open.
    platform::set_test_open_fault([&](const fs::path& p) { return p == dir / "crash.log" ? EACCES : 0; });
    write_crash_line("panicked at x.cpp:1:1:\nfull disk");
  }
  platform::set_test_open_fault({});
  EXPECT_FALSE(fs::exists(dir / "crash.log"));
  EXPECT_EQ(content(other), "x");
}

TEST(PlatformEnv, TheSeamAnswersForTheNamesItHolds) {
  {
    // nullopt hides a variable the process may really have, while an empty text counts as set.
    // Only env_nonempty treats the two alike.
    test::FakeEnv env({{"TAVRELON_TEST_A", "1"}, {"TAVRELON_TEST_B", ""}, {"HOME", std::nullopt}});
    EXPECT_EQ(platform::env("TAVRELON_TEST_A"), "1");
    EXPECT_EQ(platform::env("TAVRELON_TEST_B"), "");
    EXPECT_EQ(platform::env_nonempty("TAVRELON_TEST_B"), std::nullopt);
    EXPECT_EQ(platform::env("HOME"), std::nullopt);
  }
  EXPECT_EQ(platform::env("TAVRELON_TEST_A"), std::nullopt);
}

}  // namespace
}  // namespace tv
