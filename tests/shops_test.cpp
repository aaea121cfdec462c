// The registry of shops on this PC (`shops.json`), its records, and the
// restart that a shop switch needs.
#include "pc/shops.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>

#include "platform/files.h"
#include "platform/restart.h"
#include "support.h"

namespace tv {
namespace {

using ipc::registry_from_text;
using ipc::registry_to_text;

std::string slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

void put(const fs::path& p, std::string_view text) {
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f << text;
}

// --- the records --------------------------------------------------------

TEST(ShopRegistryText, ReadsDefaultsArraysAndSkipsUnknownKeys) {
  struct Case { const char* text; Registry want; };
  const ShopEntry three{.folder = "a1", .uid = "u", .phone = "98"};
  const Case cases[] = {
      {"{}", {}},
      {"[]", {}},
      {" \t\r\n{\"pending\": null} \n\r\t ", {}},
      {R"({"active":"X","shops":[{"folder":"a1","uid":"u","phone":"98","open":true,"deviceCode":{"x":[1,2]}}]})",
       {.active = "X", .shops = {three}}},
      {R"({"shops":[["a1","u","98"]]})", {.shops = {three}}},
      {R"(["b",[],["u","p"]])", {.active = "b", .pending = PendingSwitch{"u", "p"}}},
      {R"({"shops":[{"bills":-3,"lastUsed":9223372036854775807}]})",
       {.shops = {ShopEntry{.bills = -3, .last_used = 9223372036854775807}}}},
  };
  for (const auto& c : cases) {
    auto r = registry_from_text(c.text);
    ASSERT_TRUE(r) << c.text << ": " << r.error().message();
    EXPECT_EQ(*r, c.want) << c.text;
  }
}

TEST(ShopRegistryText, OneFaultFailsTheWholeText) {
  for (const char* text : {
           "",
           "{",
           "null",
           "\xEF\xBB\xBF{}",                                     // byte-order mark
           R"({"active":null})",
           R"({"active":5})",
           R"({"pending":["u"]})",
           R"({"pending":["u","p","x"]})",
           R"({"pending":{"uid":"u","phone":"p"}})",
           R"({"pending":["u",1]})",
           R"({"shops":[{"lastUsed":1.0}]})",
           R"({"shops":[{"lastUsed":1e3}]})",
           R"({"shops":[{"bills":9223372036854775808}]})",
           R"({"shops":[{"bills":-9223372036854775809}]})",
           R"({"shops":[{"bills":-0}]})",
           R"({"shops":[{"folder":null}]})",
           R"({"shops":[["a","b","c","d",1,2,true]]})",         // seven values
           R"({"shops":[],"shops":[]})",
           R"({"shops":[{"uid":"a","uid":"b"}]})",
           R"({"active":"a"} {})",
           R"(["a",[],null,1])",
           R"({"shops":{}})",
           "{\"active\":\"\xC3\x28\"}",                          // not UTF-8
       }) {
    EXPECT_FALSE(registry_from_text(text)) << text;
  }
}

TEST(ShopRegistryText, NestingLimit) {
  auto nested = [](int depth) {
    return "{\"x\":" + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}";
  };
  EXPECT_TRUE(registry_from_text(nested(128)));
  EXPECT_FALSE(registry_from_text(nested(129)));
}

TEST(ShopRegistryText, PrettyFormAndRoundTrip) {
  EXPECT_EQ(registry_to_text({.active = "ab"}), "{\n  \"active\": \"ab\",\n  \"shops\": [],\n  \"pending\": null\n}");

  const Registry r{.active = "f1",
                   .shops = {ShopEntry{.folder = "",
                                       .uid = "u\"1\\",
                                       .phone = "98",
                                       .shop_name = "\u0936\u0949\u092A\t",
                                       .bills = 4,
                                       .last_used = -7,
                                       .open = true}},
                   .pending = PendingSwitch{"u2", "99"}};
  const std::string text = registry_to_text(r);
  EXPECT_EQ(text,
            "{\n"
            "  \"active\": \"f1\",\n"
            "  \"shops\": [\n"
            "    {\n"
            "      \"folder\": \"\",\n"
            "      \"uid\": \"u\\\"1\\\\\",\n"
            "      \"phone\": \"98\",\n"
            "      \"shopName\": \"\u0936\u0949\u092A\\t\",\n"
            "      \"bills\": 4,\n"
            "      \"lastUsed\": -7,\n"
            "      \"open\": true\n"
            "    }\n"
            "  ],\n"
            "  \"pending\": [\n"
            "    \"u2\",\n"
            "    \"99\"\n"
            "  ]\n"
            "}");
  auto back = registry_from_text(text);
  ASSERT_TRUE(back);
  Registry want = r;
  want.shops[0].open = false;  // never read back
  EXPECT_EQ(*back, want);
  EXPECT_EQ(ipc::write_record(r.shops[0]).dump(),
            R"({"folder":"","uid":"u\"1\\","phone":"98","shopName":"शॉप\t","bills":4,"lastUsed":-7,"open":true})");
}

// --- the registry on disk -----------------------------------------------

class ShopRegistry : public ::testing::Test {
 protected:
  fs::path root() const { return dir.path(); }
  fs::path file() const { return dir / "shops.json"; }
  Registry on_disk() const {
    auto r = registry_from_text(slurp(file()));
    EXPECT_TRUE(r) << "shops.json must always read";
    return r ? *r : Registry{};
  }
  // The open shop's entry as the account module builds it.
  static ShopEntry open_shop(std::string uid, int64_t bills, int64_t now = 1000) {
    return {.uid = std::move(uid), .phone = "9000", .shop_name = "Main", .bills = bills, .last_used = now};
  }
  test::TempDir dir;
};

TEST_F(ShopRegistry, NoFileMeansTheDataFolderAndNothingPending) {
  EXPECT_EQ(read_shop_registry(root()), Registry{});
  EXPECT_EQ(active_shop_dir(root()), root());
  auto taken = take_pending_shop(root(), "u");
  ASSERT_TRUE(taken);
  EXPECT_EQ(*taken, std::nullopt);
  EXPECT_FALSE(fs::exists(file()));
}

TEST_F(ShopRegistry, ActiveFolderIdMustBeAsciiLettersAndDigits) {
  struct Case { std::string active; bool selects_folder; };
  const Case cases[] = {
      {"ABC123", true},
      {"a1b2c3d4e5f6", true},
      {std::string(32, 'z'), true},
      {"", false},
      {std::string(33, 'z'), false},
      {"..", false},
      {"../x", false},
      {"a/b", false},
      {"a-b", false},
      {"a.b", false},
      {"/etc", false},
      {"\u0926\u0941\u0915\u093E\u0928", false},   // Devanagari letters
      {"caf\u00E9", false},
      {std::string("ab\0cd", 5), false},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(write_shop_registry(root(), {.active = c.active}));
    const fs::path got = active_shop_dir(root());
    if (c.selects_folder) {
      EXPECT_EQ(got, root() / "shops" / c.active) << c.active;
    } else {
      EXPECT_EQ(got, root()) << c.active;
    }
    EXPECT_EQ(got.lexically_normal().string().rfind(root().string(), 0), 0u) << "escaped: " << got;
  }
}

TEST_F(ShopRegistry, RecordingTheOpenShopKeepsOneEntryPerFolder) {
  // Nothing to record: no account and no bill.
  auto r = update_shop_registry(root(), open_shop("", 0));
  ASSERT_TRUE(r);
  EXPECT_FALSE(fs::exists(file()));

  ShopEntry first = open_shop("", 3, 1000);
  first.folder = "ignored";
  ASSERT_TRUE(update_shop_registry(root(), first));
  auto second = update_shop_registry(root(), open_shop("uid-a", 5, 2000));
  ASSERT_TRUE(second);
  const Registry want{.shops = {ShopEntry{.folder = "", .uid = "uid-a", .phone = "9000", .shop_name = "Main",
                                          .bills = 5, .last_used = 2000}}};
  EXPECT_EQ(*second, want);
  EXPECT_EQ(on_disk(), want);
  EXPECT_FALSE(fs::exists(dir / "shops.json.tmp"));
}

TEST_F(ShopRegistry, SwitchRoundTripAcrossRestart) {
  // Shop A (the data folder itself) switches to a new account B.
  auto b_folder = register_shop_folder(root(), open_shop("uid-a", 2), "uid-b", "9111");
  ASSERT_TRUE(b_folder) << b_folder.error().message();
  EXPECT_EQ(b_folder->size(), 12u);
  EXPECT_EQ(b_folder->find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_TRUE(fs::is_directory(root() / "shops" / *b_folder));
  Registry r = on_disk();
  EXPECT_EQ(r.active, *b_folder);
  EXPECT_EQ(r.pending, (PendingSwitch{"uid-b", "9111"}));
  ASSERT_EQ(r.shops.size(), 2u);
  EXPECT_EQ(r.shops[0].uid, "uid-a");
  EXPECT_EQ(r.shops[1], (ShopEntry{.folder = *b_folder, .uid = "uid-b", .phone = "9111"}));

  // The next start opens B's folder; the pending switch is taken once.
  EXPECT_EQ(active_shop_dir(root()), root() / "shops" / *b_folder);
  auto taken = take_pending_shop(root(), "uid-b");
  ASSERT_TRUE(taken);
  EXPECT_EQ(*taken, "9111");
  auto again = take_pending_shop(root(), "uid-b");
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, std::nullopt);
  EXPECT_EQ(on_disk().pending, std::nullopt);

  // Back to A: its entry has the empty folder id, so the data folder opens.
  auto back = register_shop_folder(root(), open_shop("uid-b", 0), "uid-a", "9999");
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, "");
  r = on_disk();
  EXPECT_EQ(r.active, "");
  EXPECT_EQ(r.shops[0].phone, "9000") << "a found entry keeps its phone";
  EXPECT_EQ(r.pending, (PendingSwitch{"uid-a", "9999"}));
  EXPECT_EQ(r.shops[1].uid, "uid-b");
  EXPECT_EQ(r.shops[1].last_used, 1000) << "B's entry was refreshed while B was open";
  EXPECT_EQ(active_shop_dir(root()), root());
}

TEST_F(ShopRegistry, SwitchRefusals) {
  struct Case { const char* uid; const char* error; };
  for (auto c : {Case{"", "no account"}, Case{" \t\u00A0", "no account"},
                 Case{"uid-a", "this shop is already open on this PC"}}) {
    auto r = register_shop_folder(root(), open_shop("uid-a", 4), c.uid, "1");
    ASSERT_FALSE(r) << c.uid;
    EXPECT_EQ(r.error(), AppError::invalid(c.error)) << c.uid;
  }
  EXPECT_FALSE(fs::exists(file())) << "refusals write nothing";
  // A trailing blank makes another uid, stored as given.
  auto other = register_shop_folder(root(), open_shop("uid-a", 4), "uid-a ", "1");
  ASSERT_TRUE(other);
  EXPECT_EQ(on_disk().pending->uid, "uid-a ");
}

TEST_F(ShopRegistry, SwitchFromAnEmptyShopRecordsOnlyTheTarget) {
  auto f = register_shop_folder(root(), open_shop("", 0), "uid-b", "1");
  ASSERT_TRUE(f);
  Registry r = on_disk();
  ASSERT_EQ(r.shops.size(), 1u);
  EXPECT_EQ(r.shops[0].uid, "uid-b");
}

TEST_F(ShopRegistry, PendingSwitchForAnotherUidIsDiscarded) {
  ASSERT_TRUE(write_shop_registry(root(), {.active = "abc", .pending = PendingSwitch{"uid-b", "1"}}));
  auto taken = take_pending_shop(root(), "uid-c");
  ASSERT_TRUE(taken);
  EXPECT_EQ(*taken, std::nullopt);
  EXPECT_EQ(on_disk(), (Registry{.active = "abc"}));
}

TEST_F(ShopRegistry, WriteFailuresKeepThePreviousFile) {
  ASSERT_TRUE(write_shop_registry(root(), {.active = "keep"}));
  const std::string before = slurp(file());
  fs::create_directory(dir / "shops.json.tmp");  // the temporary file can't be written
  auto st = write_shop_registry(root(), {.active = "new"});
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error(), AppError::invalid("can't save the shop list: Is a directory (os error 21)"));
  EXPECT_EQ(slurp(file()), before);
  fs::remove(dir / "shops.json.tmp");

  // The shop's folder can't be made: only the open shop's entry was written.
  put(dir / "shops", "a file where the folder should be");
  auto r = register_shop_folder(root(), open_shop("uid-a", 1), "uid-b", "1");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), AppError::invalid("can't make the shop's folder: Not a directory (os error 20)"));
  Registry after = on_disk();
  EXPECT_EQ(after.active, "keep");
  EXPECT_EQ(after.pending, std::nullopt);
  ASSERT_EQ(after.shops.size(), 1u);
  EXPECT_EQ(after.shops[0].uid, "uid-a");
}

TEST_F(ShopRegistry, DamagedFileIsKeptAsideBeforeItIsReplaced) {
  // Another shop's entry, then one bad value: the whole file reads as empty.
  const std::string damaged =
      R"({"active":"f00d","shops":[{"folder":"f00d","uid":"uid-x","phone":"7","bills":2.5}],"pending":null})";
  put(file(), damaged);
  EXPECT_EQ(read_shop_registry(root()), Registry{});
  EXPECT_EQ(active_shop_dir(root()), root());
  // Reading and a switch that has nothing to record leave the file alone.
  ASSERT_TRUE(update_shop_registry(root(), open_shop("", 0)));
  auto nothing = take_pending_shop(root(), "u");
  ASSERT_TRUE(nothing);
  EXPECT_EQ(slurp(file()), damaged);

  ASSERT_TRUE(register_shop_folder(root(), open_shop("", 0), "uid-b", "1"));
  EXPECT_EQ(slurp(dir / "shops.json.bad"), damaged) << "the other shop survives beside the new file";
  EXPECT_EQ(on_disk().pending, (PendingSwitch{"uid-b", "1"}));

  // A second damage never overwrites the first one kept aside.
  put(file(), "{not json");
  ASSERT_TRUE(update_shop_registry(root(), open_shop("uid-b", 1)));
  EXPECT_EQ(slurp(dir / "shops.json.bad"), damaged);
  EXPECT_EQ(slurp(dir / "shops.json.bad.1"), "{not json");
  // A sound file is replaced without keeping anything aside.
  ASSERT_TRUE(update_shop_registry(root(), open_shop("uid-b", 2)));
  EXPECT_FALSE(fs::exists(dir / "shops.json.bad.2"));
}

// Each shop folder names its account, so a damaged list is rebuilt with
// every shop in it: a switch still finds the other shop's own folder.
TEST_F(ShopRegistry, ADamagedListIsRebuiltFromTheShopFolders) {
  ASSERT_TRUE(write_shop_account(root(), {.uid = "uid-a", .phone = "91", .shop_name = "Main"}));
  put(root() / "tavrelon.db", "a");
  const fs::path b = root() / "shops" / "f00d";
  fs::create_directories(b);
  ASSERT_TRUE(write_shop_account(b, {.uid = "uid-b", .phone = "92", .shop_name = "Second"}));
  put(b / "tavrelon.db", "b");
  fs::last_write_time(root() / "tavrelon.db", fs::last_write_time(b / "tavrelon.db") - std::chrono::hours(1));
  fs::create_directories(root() / "shops" / "empty");  // names no account and holds no database
  put(file(), R"({"active":"f00d","shops":[{"folder":"f00d","uid":"uid-b","bills":2.5}]})");

  const Registry r = read_shop_registry(root());
  ASSERT_EQ(r.shops.size(), 2u);
  EXPECT_EQ(r.active, "f00d");  // the database changed last
  EXPECT_EQ((std::pair{r.shops[0].folder, r.shops[0].uid}), (std::pair{std::string(), std::string("uid-a")}));
  EXPECT_EQ((std::pair{r.shops[1].folder, r.shops[1].uid}), (std::pair{std::string("f00d"), std::string("uid-b")}));
  EXPECT_EQ(r.shops[1].shop_name, "Second");

  auto repaired = repair_shop_registry(root());
  ASSERT_TRUE(repaired);
  EXPECT_TRUE(*repaired);
  EXPECT_EQ(on_disk(), r);
  EXPECT_FALSE(*repair_shop_registry(root()));
  // The open shop is the active one, B; a switch to A finds the data folder.
  auto target = register_shop_folder(root(), open_shop("uid-b", 3), "uid-a", "91");
  ASSERT_TRUE(target);
  EXPECT_EQ(*target, "");
  EXPECT_EQ(on_disk().shops.size(), 2u);
  EXPECT_EQ(fs::exists(root() / "shops" / "empty" / "tavrelon.db"), false);
}

// Two shops on the PC, A in the data folder and B in shops/f00d, each with
// its database and its account file; B's database changed last.
class TwoShops : public ShopRegistry {
 protected:
  void SetUp() override {
    ASSERT_TRUE(write_shop_account(root(), {.uid = "uid-a", .phone = "91", .shop_name = "Main"}));
    put(root() / "tavrelon.db", "a");
    fs::create_directories(b());
    ASSERT_TRUE(write_shop_account(b(), {.uid = "uid-b", .phone = "92", .shop_name = "Second"}));
    put(b() / "tavrelon.db", "b");
    fs::last_write_time(root() / "tavrelon.db", fs::last_write_time(b() / "tavrelon.db") - std::chrono::hours(1));
  }
  fs::path b() const { return root() / "shops" / "f00d"; }
  size_t shop_folders() const {
    return static_cast<size_t>(std::distance(fs::directory_iterator(root() / "shops"), fs::directory_iterator()));
  }
};

// A list that reads but leaves out a shop is rebuilt as a damaged one is, so
// a switch to the left-out account opens its own folder, not a new one.
TEST_F(TwoShops, AListThatLeavesOutAShopIsRebuilt) {
  const char* cases[] = {
      nullptr,  // no file at all
      "{}",
      "[]",
      R"({"active":"","shops":[]})",
      R"({"active":"f00d","shops":[{"folder":"f00d","uid":"uid-b"}]})",  // A left out
      R"({"active":"","shops":[{"folder":"","uid":"uid-a"}]})",          // B left out
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text ? text : "no file");
    fs::remove(file());
    if (text) put(file(), text);
    const Registry r = read_shop_registry(root());
    ASSERT_EQ(r.shops.size(), 2u);
    EXPECT_EQ(r.active, "f00d");
    auto repaired = repair_shop_registry(root());
    ASSERT_TRUE(repaired);
    EXPECT_TRUE(*repaired);
    EXPECT_EQ(on_disk(), r);
    EXPECT_FALSE(*repair_shop_registry(root()));

    // Damaged again while B, the shop the start opened, is open: a switch
    // to A finds the data folder.
    fs::remove(file());
    if (text) put(file(), text);
    auto target = register_shop_folder(root(), open_shop("uid-b", 3), "uid-a", "91");
    ASSERT_TRUE(target);
    EXPECT_EQ(*target, "");
    EXPECT_EQ(shop_folders(), 1u);
  }
}

// Left out, but nothing is lost: the folder the list opens (the open shop,
// recorded at its next update), or a folder made for a switch that holds
// no database yet.
TEST_F(TwoShops, AListThatLeavesOutNoShopIsKept) {
  const std::string text = R"({"active":"f00d","shops":[{"folder":"f00d","uid":"uid-b"}]})";
  fs::remove(root() / "tavrelon.db");
  fs::create_directories(root() / "shops" / "c0ffee");
  ASSERT_TRUE(write_shop_account(root() / "shops" / "c0ffee", {.uid = "uid-c"}));
  put(file(), text);
  EXPECT_EQ(read_shop_registry(root()), *registry_from_text(text));
  EXPECT_FALSE(*repair_shop_registry(root()));
  EXPECT_EQ(slurp(file()), text);

  fs::remove(file());
  fs::remove_all(root() / "shops" / "c0ffee");
  fs::remove_all(b());
  put(root() / "tavrelon.db", "a");  // one shop, linked, no list yet
  EXPECT_FALSE(*repair_shop_registry(root()));
  EXPECT_FALSE(fs::exists(file()));
}

// A file far past any real list is not read: it is kept aside and rebuilt.
TEST_F(TwoShops, AnOversizedListIsRebuilt) {
  const std::string huge = R"({"active":"f00d","shops":[{"folder":"f00d","uid":"uid-b"},{"folder":"","uid":"uid-a"}]})" +
                           std::string(1 << 20, ' ');
  put(file(), huge);
  const Registry r = read_shop_registry(root());
  ASSERT_EQ(r.shops.size(), 2u);
  EXPECT_EQ(r.shops[0].shop_name, "Main") << "taken from the folders";
  auto repaired = repair_shop_registry(root());
  ASSERT_TRUE(repaired);
  EXPECT_TRUE(*repaired);
  EXPECT_EQ(fs::file_size(dir / "shops.json.bad"), huge.size());
  EXPECT_EQ(on_disk(), r);
  // Just under the limit it reads as written.
  put(file(), huge.substr(0, 1 << 20));
  EXPECT_EQ(read_shop_registry(root()).shops[0].shop_name, "");
}

// --- the restart --------------------------------------------------------

std::string cmdline_of_self() {
  auto bytes = platform::read_file("/proc/self/cmdline");
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

// When a test below started this program again, the new image reports what
// it was given and leaves before any test runs.
[[maybe_unused]] const bool g_restart_probe = [] {
  const char* out = std::getenv("TAVRELON_TEST_RESTART_REPORT");
  const char* fd = std::getenv("TAVRELON_TEST_RESTART_FD");
  if (!out || !fd) return false;
  std::string report = cmdline_of_self();
  report += ::fcntl(std::atoi(fd), F_GETFD) < 0 ? "|fd closed" : "|fd open";
  std::ofstream(out, std::ios::binary) << report;
  ::_exit(0);
}();

TEST(Restart, RunsTheSameProgramWithTheSameArguments) {
  test::TempDir dir;
  const fs::path report = dir / "report";
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    int fd = ::open("/dev/null", O_RDONLY);  // inherited unless the restart closes it
    ::setenv("TAVRELON_TEST_RESTART_REPORT", report.c_str(), 1);
    ::setenv("TAVRELON_TEST_RESTART_FD", std::to_string(fd).c_str(), 1);
    (void)platform::restart_program();
    ::_exit(3);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(slurp(report), cmdline_of_self() + "|fd closed");
  // The new image left before the test support could clean its temp folders.
  const std::string stray = "tavrelon-test-" + std::to_string(pid) + "-";
  for (const auto& e : fs::directory_iterator(fs::temp_directory_path()))
    if (e.path().filename().string().starts_with(stray)) fs::remove_all(e.path());
}

}  // namespace
}  // namespace tv
