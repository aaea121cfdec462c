// The updater: the check on the shop's channel, the download with its
// messages and signature check, the install into a program folder, and the
// channel commands.
#include <sys/stat.h>

#include <fstream>
#include <future>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

#include "base/base64.h"
#include "base/product.h"
#include "base/version.h"
#include "boot/boot.h"
#include "fakes/update_service.h"
#include "platform/http.h"
#include "platform/program.h"
#include "support.h"
#include "updater/updater.h"
#include "users/users.h"
#include "wa/linked.h"

namespace tv {
namespace {

using test::FakeUpdateService;
using test::MinisignKey;
using test::ZipEntry;
using json = ipc::json;
using test::body;
using test::error_message;
using test::ok_body;

// Turns a folder into a map from relative path to contents, so that two states of a program folder
// can be compared with one equality. Folders end in a slash and executable files carry a mark,
// which makes a lost execute permission show up as a difference.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
    const auto rel = fs::relative(it->path(), dir).string();
    // The link test has to come first, because is_directory() follows a link and would describe
    // its target.
    if (it->is_symlink()) out[rel] = "link";
    else if (it->is_directory()) out[rel + "/"] = "";
    else {
      std::ifstream in(it->path(), std::ios::binary);
      std::stringstream ss;
      ss << in.rdbuf();
      out[rel] = ss.str() + (::access(it->path().c_str(), X_OK) == 0 ? " [x]" : "");
    }
  }
  return out;
}

// Bytes that do not compress, so a zip of them is as long as they are.
std::string noise(size_t n) {
  // The fixed seed gives the same bytes in each run, and with them the same package size.
  std::mt19937 gen(7);
  std::string out(n, '\0');
  for (char& c : out) c = static_cast<char>(gen());
  return out;
}

// Lists what lies next to the program folder. After an install or a failed one it should be empty,
// which shows that no working copies were left behind.
std::vector<fs::path> beside(const fs::path& dir) {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(dir.parent_path()))
    if (e.path() != dir) out.push_back(e.path());
  return out;
}

// A client that answers the manifest with `manifest` and runs one scripted
// try per stream() call: pieces cut from the package at `cuts`, then the
// try's end.
struct ScriptedTry {
  std::vector<size_t> cuts;  // piece sizes; the rest of the package follows when `whole`
  // The length announced with each piece; without a value the answer gives no length.
  std::optional<uint64_t> total;
  std::string error;  // the transport's failure; empty: the status below
  long status = 200;
  // When false, nothing follows the cut pieces, so the try ends early or sends no bytes at all.
  bool whole = true;
};

class Scripted : public platform::HttpClient {
 public:
  // Kept apart from the client and shared by pointer, so that `next` and the recorded requests
  // carry on when the factory makes another client, and the test can read them afterwards.
  struct Script {
    std::string manifest;
    std::string package;
    std::vector<ScriptedTry> tries;
    size_t next = 0;
    int manifest_requests = 0;
    std::vector<platform::HttpRequest> streams;
    std::mutex mu;
  };
  explicit Scripted(std::shared_ptr<Script> s) : s_(std::move(s)) {}
  Result<platform::HttpResponse> send(const platform::HttpRequest&) override {
    std::lock_guard lk(s_->mu);
    ++s_->manifest_requests;
    return platform::HttpResponse{200, s_->manifest};
  }
  Result<long> stream(const platform::HttpRequest& req, const platform::HttpStream& how) override {
    ScriptedTry t;
    std::string pkg;
    {
      std::lock_guard lk(s_->mu);
      s_->streams.push_back(req);
      // Each stream() call uses up one scripted try. A call beyond the script throws from at(), so
      // an extra retry cannot pass unnoticed.
      t = s_->tries.at(s_->next++);
      // The package is copied so that the mutex is free while the pieces are handed over, since
      // on_piece runs the updater's own code.
      pkg = s_->package;
    }
    size_t at = 0;
    for (size_t n : t.cuts) {
      // A false answer means the receiver wants no more. The transport then ends with an error, as
      // a broken connection would.
      if (!how.on_piece(std::string_view(pkg).substr(at, n), t.total)) return AppError::invalid("stopped");
      at += n;
    }
    if (t.whole && at < pkg.size() && !how.on_piece(std::string_view(pkg).substr(at), t.total))
      return AppError::invalid("stopped");
    // The failure comes after the pieces, so a script can break off in the middle of a download.
    if (!t.error.empty()) return AppError::invalid(t.error);
    return t.status;
  }

 private:
  std::shared_ptr<Script> s_;
};

// Gives each test a small installed program, a signing key the updater is told to accept, and the
// shared update state that the commands use. A test serves packages either from the fake service
// or through script(), and looks at pending, the program folder and the shell's restart count.
class Updater : public test::CommandTest {
 protected:
  Updater() {
    states.put(pending);
    states.put(bridge);
    // Bounds that a busy machine's check or download stays well within; a
    // service held back past them is cut off all the same.
    set_test_update_times(UpdateTimes{.check_bound = std::chrono::seconds(3),
                                      .first_wait = std::chrono::milliseconds(5),
                                      .second_wait = std::chrono::milliseconds(10),
                                      .stall = std::chrono::seconds(3)});
    // An old installation: two files that good_package() replaces, and a README it does not
    // contain, which shows what happens to files the package does not mention.
    fs::create_directories(app / "lib");
    std::ofstream(app / "tavrelon") << "old program";
    std::ofstream(app / "lib" / "core.so") << "old core";
    std::ofstream(app / "README") << "old readme";
    set_test_program_path(app / "tavrelon");
  }
  // The bounds, program path, client factory and restart target are set outside the fixture, so
  // they have to be put back for the next test. The bridge is shut down here for the test that
  // starts one.
  ~Updater() override {
    set_test_update_times({});
    set_test_program_path({});
    platform::set_test_http_factory({});
    platform::set_restart_target(platform::kRunningImage);
    bridge_shutdown(*bridge);
  }

  // The program entry carries the mode of an executable regular file, which the installed file
  // must keep. The tag goes into the contents, so new files can be told from old ones.
  std::string good_package(const std::string& tag = "new") {
    return test::make_zip({{"tavrelon", tag + " program", 0100755},
                           {"lib/", "", 040755},
                           {"lib/core.so", tag + " core"},
                           {"share/notes.txt", tag + " notes"}});
  }

  // Sends update_download with a channel whose messages are kept.
  Reply download() {
    // The page passes a channel as this text, and the number after the colon is the id that
    // messages must come back with.
    Call c{.name = "update_download", .payload = json{{"onEvent", "__CHANNEL__:7"}}};
    c.channel_send = [this](uint64_t id, const std::string& text) {
      // Messages can arrive on another thread than the test's, so the list is guarded by its own
      // mutex.
      std::lock_guard lk(msg_mu);
      EXPECT_EQ(id, 7u);
      messages.push_back(json::parse(text));
    };
    return h.send(std::move(c));
  }
  std::vector<json> taken_messages() {
    std::lock_guard lk(msg_mu);
    // Taking the messages also empties the list, so the next look shows just what came after this
    // one.
    return std::exchange(messages, {});
  }
  std::vector<std::string> kinds(const std::vector<json>& ms) {
    std::vector<std::string> out;
    for (const auto& m : ms) out.push_back(m["event"]);
    return out;
  }
  bool has_package() {
    std::lock_guard lk(pending->downloaded_mu);
    return pending->downloaded.has_value();
  }

  // Sets up a manifest for version 9.9.9 whose signature is made over the given package with the
  // fixture's key. The whole signature file is base64-encoded once more, as the manifest expects.
  // It also replaces the client factory, so later requests go to the script and not to a network.
  std::shared_ptr<Scripted::Script> script(const std::string& package, std::vector<ScriptedTry> tries,
                                           const std::string& sig_alg = "ED") {
    auto s = std::make_shared<Scripted::Script>();
    s->package = package;
    s->tries = std::move(tries);
    s->manifest = json{{"version", "9.9.9"},
                       {"platforms",
                        {{"linux-x86_64",
                          {{"url", "https://downloads.example/tavrelon.zip"},
                           {"signature", base64_encode(key.sign(package, sig_alg))}}}}}}
                      .dump();
    platform::set_test_http_factory([s](std::chrono::milliseconds) -> Result<std::unique_ptr<platform::HttpClient>> {
      return std::unique_ptr<platform::HttpClient>(new Scripted(s));
    });
    return s;
  }

  // Has to be declared before env, whose initializer asks it for the public key.
  MinisignKey key;
  // The address variable is removed for the test, so a value from the developer's own environment
  // cannot override the channel.
  test::FakeEnv env{{kUpdateKeyEnv, key.public_base64()}, {kUpdateUrlEnv, std::nullopt}};
  std::shared_ptr<Pending> pending = std::make_shared<Pending>();
  std::shared_ptr<Bridge> bridge = std::make_shared<Bridge>(Bridge{new_bridge()});
  // The program gets a parent folder of its own, so whatever beside() finds there was put there by
  // an install.
  fs::path app = t.dir / "apps" / "tavrelon";
  std::mutex msg_mu;
  std::vector<json> messages;
};

TEST(UpdateWords, ClassifierAndEndpoint) {
  struct Case { const char* message; const char* text; };
  // The search ignores case and looks for a signature problem before a network one, as the first
  // message contains words for both. A message that fits neither keeps its text, capitals
  // included.
  for (const Case& c : std::initializer_list<Case>{
           {"bad signature over the network", "update:signature"},
           {"Minisign says no", "update:signature"},
           {"TIMEOUT", "update:offline"},
           {"Failed to connect to 127.0.0.1", "update:offline"},
           {"error sending request", "update:offline"},
           {"relative URL without a base", "update:relative URL without a base"},
           {"Status 500 From Server", "update:Status 500 From Server"}}) {
    AppError e = update_error_kind(c.message);
    EXPECT_EQ(e.kind, ErrorKind::Invalid);
    EXPECT_EQ(e.message(), c.text) << c.message;
  }

  const std::string stable = std::string(kProductSite) + "/desktop/stable/latest.json";
  const std::string pilot = std::string(kProductSite) + "/desktop/pilot/latest.json";
  {
    // A variable with nothing but white space counts as not set, and the channel decides. Only the
    // exact word "pilot" leads to the pilot address; the other words, even with a capital or a
    // space, lead to stable.
    test::FakeEnv env{{kUpdateUrlEnv, "  \t "}};
    EXPECT_EQ(update_endpoint("pilot"), pilot);
    for (const char* other : {"", "Pilot", "stable", "beta", " pilot"}) EXPECT_EQ(update_endpoint(other), stable) << other;
  }
  {
    // An address that is set wins over the channel and is passed on as it stands, with its leading
    // space.
    test::FakeEnv env{{kUpdateUrlEnv, " http://127.0.0.1:9/x.json"}};
    EXPECT_EQ(update_endpoint("pilot"), " http://127.0.0.1:9/x.json");
    EXPECT_EQ(update_endpoint(""), " http://127.0.0.1:9/x.json");
  }

  struct Order { const char* a; const char* b; int c; };
  // Numbers compare as numbers, so 10 is above 9 both in the version and in rc.10. A release is
  // above its own candidates, a word is above a number, and the build part after the plus does not
  // count.
  for (const Order& o : std::initializer_list<Order>{{"0.1.10", "0.1.9", 1},
                                                     {"1.0.0", "1.0.0-rc.1", 1},
                                                     {"1.0.0-rc.2", "1.0.0-rc.10", -1},
                                                     {"1.0.0-alpha", "1.0.0-1", 1},
                                                     {"2.0.0+build.5", "2.0.0", 0}})
    EXPECT_EQ(compare_versions(o.a, o.b), o.c) << o.a << " " << o.b;
  // A leading zero or a missing third number makes the version unreadable, which is a failed
  // result and not an order.
  EXPECT_FALSE(compare_versions("1.02.0", "1.0.0"));
  EXPECT_FALSE(compare_versions("1.0", "1.0.0"));
}

TEST(UpdateSignature, GoodFilesPassAndEveryTamperingFails) {
  MinisignKey key, other;
  const std::string data = "package bytes";
  // Both algorithm marks are accepted: "ED" signs a hash of the data and "Ed" the data itself.
  for (const char* alg : {"ED", "Ed"}) EXPECT_TRUE(minisign_verify(data, key.sign(data, alg), key.public_file())) << alg;

  auto replace_line = [](std::string file, int n, const std::string& line) {
    std::vector<std::string> lines;
    std::istringstream in(file);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    lines.at(n) = line;
    std::string out;
    for (auto& l : lines) out += l + "\n";
    return out;
  };
  const std::string good = key.sign(data);
  // The second line of the signature file holds the signature in base64, and its first two bytes
  // name the algorithm. Changing the first byte below gives a mark the check does not know.
  std::string raw = *base64_decode([&] {
    std::istringstream in(good);
    std::string l;
    std::getline(in, l);
    std::getline(in, l);
    return l;
  }());
  std::string unknown_alg = raw;
  unknown_alg[0] = 'X';
  std::string flipped = data;
  // Flipping a single bit keeps the length the same, so a check of the size alone would miss it.
  flipped[3] ^= 1;

  struct Case { const char* what; std::string data, sig; };
  for (const Case& c : std::vector<Case>{
           {"one byte flipped", flipped, good},
           {"trusted comment changed", data, replace_line(good, 2, "trusted comment: timestamp:1\tfile:other.zip")},
           {"another key", data, other.sign(data)},
           {"unknown algorithm", data, replace_line(good, 1, base64_encode(unknown_alg))},
           {"not a signature file", data, "hello"}}) {
    auto st = minisign_verify(c.data, c.sig, key.public_file());
    ASSERT_FALSE(st) << c.what;
    // The word has to be in the message, because update_error_kind() picks its answer by searching
    // the text for it.
    EXPECT_NE(st.error().message().find("signature"), std::string::npos) << c.what << ": " << st.error().message();
  }
}

TEST_F(Updater, CheckReadsTheChannelsManifestAndKeepsWhatItFound) {
  FakeUpdateService svc;
  svc.route();
  svc.offer("stable", "9.9.9", "sig", "1. Faster bills\n2. New report", "2026-03-01T10:30:00.5+05:30");
  svc.offer("pilot", "10.0.0", "sig");

  for (const char* channel : {"", "Pilot", "beta"}) {
    set(kUpdateChannelSetting, channel);
    json info = ok_body(call("update_check"));
    // The offset and the fraction both count: 10:30:00.5 at +05:30 is 05:00:00.5 UTC, which is
    // 1772341200500 in milliseconds.
    EXPECT_EQ(info.dump(), json({{"version", "9.9.9"}, {"current", kVersion}, {"notes", "1. Faster bills\n2. New report"},
                                 {"date", 1772341200500}, {"downloaded", false}})
                               .dump())
        << channel;
  }
  // One request for each of the three odd channel values shows that they went to stable, and that
  // nothing was answered from memory before a download.
  EXPECT_EQ(svc.requests("/desktop/stable/latest.json"), 3);
  set(kUpdateChannelSetting, "pilot");
  json info = ok_body(call("update_check"));
  EXPECT_EQ(info["version"], "10.0.0");
  EXPECT_EQ(info["notes"], "");
  // The offer names no date and no notes, which come out as 0 and an empty text and not as missing
  // fields.
  EXPECT_EQ(info["date"], 0);

  // An address in the variable is read whatever the channel.
  {
    test::FakeEnv url{{kUpdateUrlEnv, svc.url() + "/desktop/stable/latest.json"}};
    EXPECT_EQ(ok_body(call("update_check"))["version"], "9.9.9");
  }
  {
    test::FakeEnv url{{kUpdateUrlEnv, "latest.json"}};
    EXPECT_EQ(error_message(call("update_check")), "update:relative URL without a base");
  }
  {
    test::FakeEnv url{{kUpdateUrlEnv, "http://127.0.0.1:9/latest.json"}};
    EXPECT_EQ(error_message(call("update_check")), "update:offline");
  }

  // 204 empties the update and keeps a package.
  {
    std::lock_guard lk(pending->downloaded_mu);
    // Its version differs from the one found, so this package does not answer the check from
    // memory and the service is really asked.
    pending->downloaded = DownloadedUpdate{"1.0.0", {1, 2}};
  }
  svc.answer_status("pilot", 204);
  EXPECT_TRUE(body(call("update_check")).is_null());
  EXPECT_FALSE(pending->update.has_value());
  EXPECT_TRUE(has_package());

  // A version not above the running one is no update either.
  svc.offer("pilot", kVersion, "sig");
  // The offer here equals the running version, which is the nearest case to being newer.
  EXPECT_TRUE(ok_body(call("update_check")).is_null());

  svc.answer_status("pilot", 500);
  EXPECT_EQ(error_message(call("update_check")), "update:the update service answered status 500");

  svc.offer("pilot", "10.0.0", "sig");
  ASSERT_TRUE(call("update_check").ok);
  // Eight seconds lie well past the fixture's bound of three, so the check has to give up by
  // itself.
  svc.manifest_delay(std::chrono::seconds(8));
  EXPECT_EQ(error_message(call("update_check")), "update:offline");
  EXPECT_EQ(pending->update->version, "10.0.0");  // a failed check changes nothing
}

TEST_F(Updater, DownloadedPackageAnswersTheCheckUntilANewerVersionDropsIt) {
  FakeUpdateService svc;
  svc.route();
  const std::string pkg = good_package();
  svc.package(pkg);
  svc.offer("stable", "9.9.9", key.sign(pkg));
  ASSERT_TRUE(call("update_check").ok);
  ASSERT_TRUE(download().ok);
  // One progress message is enough for this small package: it stays below the 262,144-byte step,
  // and the message marks the end.
  EXPECT_EQ(kinds(taken_messages()), (std::vector<std::string>{"started", "progress", "verified"}));

  // Downloaded: answered from memory, even on another channel.
  set(kUpdateChannelSetting, "pilot");
  EXPECT_EQ(ok_body(call("update_check"))["downloaded"], true);
  EXPECT_EQ(svc.requests("/desktop/pilot/latest.json"), 0);
  // Still one request from before the download, so the check asked neither channel again.
  EXPECT_EQ(svc.requests("/desktop/stable/latest.json"), 1);
  // Downloading again sends only `verified`.
  ASSERT_TRUE(download().ok);
  EXPECT_EQ(kinds(taken_messages()), (std::vector<std::string>{"verified"}));
  EXPECT_EQ(svc.requests("/tavrelon.zip"), 1);

  // A newer version drops the package.
  set(kUpdateChannelSetting, "stable");
  {
    std::lock_guard lk(pending->downloaded_mu);
    // Makes the held package differ from the version found. The next check then goes to the
    // service, finds 9.9.9 and drops the older package, after which there is nothing to install.
    pending->downloaded->version = "9.9.8";
  }
  EXPECT_EQ(ok_body(call("update_check"))["downloaded"], false);
  EXPECT_FALSE(has_package());
  EXPECT_EQ(error_message(call("update_install")), "update:none");
  EXPECT_EQ(h.shell.restarts, 0);
}

TEST_F(Updater, DownloadMessagesFollowThePiecesAndTheTries) {
  // Noise keeps the zip above 600,000 bytes, enough for two progress steps. Compressible contents
  // would shrink it to below the first one.
  const std::string pkg = test::make_zip({{"tavrelon", noise(700'000)}});
  const uint64_t n = pkg.size();
  ASSERT_GT(n, 600'000u);
  auto progress = [](uint64_t d, uint64_t t) { return json{{"event", "progress"}, {"downloaded", d}, {"total", t}}; };
  auto started = [](uint64_t t, int a) { return json{{"event", "started"}, {"total", t}, {"attempt", a}}; };
  // waitS is the wait told to the page, 3 and then 10 seconds. The fixture's real waits are a few
  // milliseconds, so the message does not follow the shortened times.
  auto retrying = [](int a, int w, const char* e) { return json{{"event", "retrying"}, {"attempt", a}, {"waitS", w}, {"error", e}}; };
  const json verified = {{"event", "verified"}};

  struct Case {
    const char* what;
    std::vector<ScriptedTry> tries;
    std::vector<json> expect;
    std::string answer;  // "" = null
  };
  // Progress is due once 262,144 bytes have come since the last report. With pieces of 1,000 that
  // is at 263,000 and, counted from there, at 526,000. Without a known length nothing marks the
  // end but `verified`; with one, a last progress reaches the total. A try that got no usable data
  // sends no `started`, and a new try counts from zero.
  const std::vector<Case> cases{
      {"no length: a progress each 262,144 bytes, none for the rest",
       {{.cuts = std::vector<size_t>(n / 1000, 1000)}},
       {started(0, 1), progress(263'000, 0), progress(526'000, 0), verified}},
      {"a known length ends on the total; a big first piece is started, then progress",
       {{.cuts = {300'000}, .total = n}},
       {started(n, 1), progress(300'000, n), progress(n, n), verified}},
      {"three network failures, no data",
       {{.cuts = {}, .error = "Failed to connect", .whole = false},
        {.cuts = {}, .error = "Failed to connect", .whole = false},
        {.cuts = {}, .error = "Failed to connect", .whole = false}},
       {retrying(1, 3, "update:offline"), retrying(2, 10, "update:offline")},
       "update:offline"},
      {"the second try restarts the counts",
       {{.cuts = {270'000}, .total = n, .error = "Connection reset by network", .whole = false},
        {.cuts = {}, .total = n}},
       {started(n, 1), progress(270'000, n), retrying(1, 3, "update:offline"), started(n, 2), progress(n, n),
        verified}},
      {"a 404 is tried three times and named",
       {{.status = 404, .whole = false}, {.status = 404, .whole = false}, {.status = 404, .whole = false}},
       {retrying(1, 3, "update:the update service answered status 404"),
        retrying(2, 10, "update:the update service answered status 404")},
       "update:the update service answered status 404"},
      {"more than announced stops the try",
       {{.cuts = {}, .total = n - 10}, {.cuts = {}, .total = n - 10}, {.cuts = {}, .total = n - 10}},
       {started(n - 10, 1), retrying(1, 3, ("update:the package is longer than the " + std::to_string(n - 10) +
                                            " bytes announced").c_str()),
        started(n - 10, 2), retrying(2, 10, ("update:the package is longer than the " + std::to_string(n - 10) +
                                             " bytes announced").c_str()),
        started(n - 10, 3)},
       "update:the package is longer than the " + std::to_string(n - 10) + " bytes announced"},
  };
  for (const auto& c : cases) {
    {
      // A package kept from the case before would answer the download from memory, and the script
      // would not be used.
      std::lock_guard lk(pending->downloaded_mu);
      pending->downloaded.reset();
    }
    auto s = script(pkg, c.tries);
    ASSERT_TRUE(call("update_check").ok) << c.what;
    Reply r = download();
    if (c.answer.empty()) {
      EXPECT_TRUE(r.ok) << c.what << ": " << r.json;
      EXPECT_TRUE(has_package()) << c.what;
    } else {
      EXPECT_EQ(error_message(r), c.answer) << c.what;
      EXPECT_FALSE(has_package()) << c.what;
    }
    // Comparing the whole list as text checks the order, the figures and that no further message
    // was sent.
    EXPECT_EQ(json(taken_messages()).dump(), json(c.expect).dump()) << c.what;
    // Each scripted try was used: the run neither gave up early nor stopped before the try that
    // succeeds.
    EXPECT_EQ(s->next, c.tries.size()) << c.what;
    EXPECT_FALSE(pending->busy) << c.what;
    ASSERT_FALSE(s->streams.empty());
    // The package request says that it wants raw bytes and which version of the updater is asking.
    const auto& hd = s->streams[0].headers;
    EXPECT_NE(std::find(hd.begin(), hd.end(), std::pair<std::string, std::string>{"Accept", "application/octet-stream"}),
              hd.end());
    EXPECT_NE(std::find(hd.begin(), hd.end(),
                        std::pair<std::string, std::string>{"User-Agent", std::string("tavrelon-updater/") + kVersion}),
              hd.end());
  }
}

TEST_F(Updater, NoUpdateAndASecondCallAreRefusedAtOnce) {
  EXPECT_EQ(error_message(download()), "update:none");
  // The refusal must not leave the busy mark set, or the download below would be refused as well.
  EXPECT_FALSE(pending->busy);

  FakeUpdateService svc;
  svc.route();
  std::string pkg = test::make_zip({{"tavrelon", noise(400'000)}});
  svc.package(pkg, FakeUpdateService::Body::Stall);
  svc.offer("stable", "9.9.9", key.sign(pkg));
  ASSERT_TRUE(call("update_check").ok);
  // The first download blocks until its tries are over, so it runs on a thread of its own. The
  // second call waits for the busy mark, because it could otherwise arrive first and become the
  // running download.
  auto first = std::async(std::launch::async, [&] { return download(); });
  ASSERT_TRUE(test::wait_until([&] { return pending->busy.load(); }));
  // Built by hand with its own channel, since download() expects id 7 and would mix both calls'
  // messages in one list.
  Call second{.name = "update_download", .payload = json{{"onEvent", "__CHANNEL__:8"}}};
  int sent = 0;
  second.channel_send = [&](uint64_t, const std::string&) { ++sent; };
  EXPECT_EQ(error_message(h.send(std::move(second))), "update:busy");
  EXPECT_EQ(sent, 0);

  // The stall after 100 KiB fails each try as offline, and the run retries.
  EXPECT_EQ(error_message(first.get()), "update:offline");
  auto ms = taken_messages();
  // There is no progress between the starts, as 100 KiB stays below the first step. Three tries
  // make three starts with two waits between them.
  EXPECT_EQ(kinds(ms), (std::vector<std::string>{"started", "retrying", "started", "retrying", "started"}));
  EXPECT_EQ(ms[1]["error"], "update:offline");
  EXPECT_EQ(svc.requests("/tavrelon.zip"), 3);
  EXPECT_FALSE(pending->busy);
}

TEST_F(Updater, TamperedPackagesAreNeverKeptOrInstalled) {
  FakeUpdateService svc;
  svc.route();
  MinisignKey other;
  const std::string pkg = good_package();
  std::string flipped = pkg;
  flipped[flipped.size() / 2] ^= 1;
  std::string sig = key.sign(pkg, "Ed");
  std::string comment_changed = sig;
  // Both names have 17 characters, so just the text of the trusted comment changes and the file
  // keeps its layout.
  comment_changed.replace(comment_changed.find("file:tavrelon.zip"), 17, "file:tavrelon.zap");
  std::string unknown = key.sign(pkg);
  {
    // Finds the second line of the signature file by its line feeds and changes the second byte of
    // the algorithm mark; the comments and the other bytes stay as signed.
    auto start = unknown.find('\n') + 1;
    auto end = unknown.find('\n', start);
    auto raw = *base64_decode(unknown.substr(start, end - start));
    raw[1] = 'x';
    unknown.replace(start, end - start, base64_encode(raw));
  }
  const auto before = snapshot(app);
  struct Case { const char* what; std::string served, signature; };
  for (const Case& c : std::vector<Case>{{"a flipped byte", flipped, sig},
                                         {"a changed trusted comment", pkg, comment_changed},
                                         {"another key", pkg, other.sign(pkg)},
                                         {"an unknown algorithm", pkg, unknown}}) {
    const int asked = svc.requests("/tavrelon.zip");
    svc.package(c.served);
    svc.offer("stable", "9.9.9", c.signature);
    ASSERT_TRUE(call("update_check").ok) << c.what;
    EXPECT_EQ(error_message(download()), "update:signature") << c.what;
    // Exactly one request: a wrong signature ends the run at once, while a network failure would
    // be tried three times.
    EXPECT_EQ(svc.requests("/tavrelon.zip") - asked, 1) << c.what;
    auto ms = taken_messages();
    EXPECT_EQ(std::count_if(ms.begin(), ms.end(), [](const json& m) { return m["event"] == "retrying"; }), 0);
    EXPECT_FALSE(has_package()) << c.what;
    // The refused package was not kept, so an install right after it has nothing to work with and
    // leaves the program folder as it was.
    EXPECT_EQ(error_message(call("update_install")), "update:none") << c.what;
    EXPECT_EQ(snapshot(app), before) << c.what;
  }
  EXPECT_EQ(h.shell.restarts, 0);
}

TEST_F(Updater, InstallTakesOnlyPlainFilesInsideTheFolder) {
  const auto before = snapshot(app);
  struct Case { const char* what; std::vector<ZipEntry> entries; const char* reason; };
  // Each package starts with a good program file. If the entries were placed as they were read,
  // that file would already be replaced when the bad one is reached, and the snapshot would show
  // it.
  for (const Case& c : std::vector<Case>{
           {"a parent step", {{"tavrelon", "new"}, {"../x", "escaped"}}, "outside the program folder: ../x"},
           {"an absolute name", {{"tavrelon", "new"}, {"/tmp/x", "escaped"}}, "outside the program folder: /tmp/x"},
           {"a link", {{"tavrelon", "new"}, {"lib/core.so", "/etc/passwd", 0120777}}, "a link or special file"},
       }) {
    const std::string pkg = test::make_zip(c.entries);
    {
      std::lock_guard lk(pending->update_mu);
      // The update and the package are put in place directly, without a download or a signature,
      // so that the rules for file names and types are tested on their own.
      pending->update = UpdateRecord{.version = "9.9.9"};
    }
    {
      std::lock_guard lk(pending->downloaded_mu);
      pending->downloaded = DownloadedUpdate{"9.9.9", {pkg.begin(), pkg.end()}};
    }
    std::string why = error_message(call("update_install"));
    EXPECT_TRUE(why.starts_with("update:")) << why;
    EXPECT_NE(why.find(c.reason), std::string::npos) << c.what << ": " << why;
    EXPECT_EQ(snapshot(app), before) << c.what;
    // The refusal must also clear away whatever the install had prepared next to the program
    // folder.
    EXPECT_TRUE(beside(app).empty()) << c.what;
    EXPECT_FALSE(fs::exists(t.dir / "x"));
  }
  EXPECT_EQ(h.shell.restarts, 0);
}

TEST_F(Updater, InstallStopsTheBridgeSwapsTheFilesAndStartsTheNewProgram) {
  // One FakeEnv answers at a time: this one keeps the key as well.
  test::FakeEnv bridge_env{{kBridgeOverrideEnv, TAVRELON_FAKE_BRIDGE}, {kUpdateKeyEnv, key.public_base64()}};
  fs::create_directories(t.dir / "shop");
  ASSERT_TRUE(start_bridge(*bridge, BridgeHost{&h.shell, t.db.get(), t.dir / "shop"}, "linked"));
  ASSERT_TRUE(bridge_running(*bridge));

  // With no package the install is refused before it touches the bridge, which has to be running
  // still.
  EXPECT_EQ(error_message(call("update_install")), "update:none");
  EXPECT_TRUE(bridge_running(*bridge));

  FakeUpdateService svc;
  svc.route();
  const std::string pkg = good_package();
  // Served without a length, so the later install works on a package that came through that path
  // too.
  svc.package(pkg, FakeUpdateService::Body::Unsized);
  svc.offer("stable", "9.9.9", key.sign(pkg));
  ASSERT_TRUE(call("update_check").ok);
  ASSERT_TRUE(download().ok);

  // A file where the package wants a folder fails after the first moves:
  // every file goes back and the package stays for another try.
  fs::remove_all(app / "share");
  // The package holds share/notes.txt, and a plain file of that name makes its folder impossible
  // to create.
  std::ofstream(app / "share") << "in the way";
  const auto before = snapshot(app);
  std::string why = error_message(call("update_install"));
  EXPECT_NE(why.find("can't place files under"), std::string::npos) << why;
  EXPECT_EQ(snapshot(app), before);
  EXPECT_TRUE(beside(app).empty());
  EXPECT_TRUE(has_package());
  // The bridge is stopped before files are moved and is not started again when the install fails.
  EXPECT_FALSE(bridge_running(*bridge));
  EXPECT_EQ(h.shell.restarts, 0);

  fs::remove(app / "share");
  EXPECT_TRUE(call("update_install").ok);
  // The restart may follow the reply, so the test waits for it instead of looking at once.
  ASSERT_TRUE(test::wait_until([&] { return h.shell.restarts > 0; }));
  // The second install used the package held in memory; it was not fetched again after the
  // failure.
  EXPECT_EQ(svc.requests("/tavrelon.zip"), 1);
  // Files in the package are replaced or added, and the README it does not mention stays. The
  // program keeps its execute permission.
  EXPECT_EQ(snapshot(app), (std::map<std::string, std::string>{{"README", "old readme"},
                                                                {"lib/", ""},
                                                                {"lib/core.so", "new core"},
                                                                {"share/", ""},
                                                                {"share/notes.txt", "new notes"},
                                                                {"tavrelon", "new program [x]"}}));
  EXPECT_TRUE(beside(app).empty());
  EXPECT_EQ(h.shell.restarts, 1);
  // The restart is pointed at the path in the program folder, where the new program now lies, and
  // not at the image that is running.
  EXPECT_EQ(platform::restart_target(), app / "tavrelon");
  EXPECT_FALSE(has_package());
}

TEST_F(Updater, CloseInstallsOnlyAPackageOfTheFoundVersion) {
  const std::string pkg = good_package();
  // Takes the two mutexes one after the other, with the first released before the second is
  // locked. Passing different versions sets up a package that belongs to an earlier find.
  auto hold = [&](const char* found, const char* got) {
    {
      std::lock_guard lk(pending->update_mu);
      pending->update = UpdateRecord{.version = found};
    }
    std::lock_guard lk(pending->downloaded_mu);
    pending->downloaded = DownloadedUpdate{got, {pkg.begin(), pkg.end()}};
  };
  const auto before = snapshot(app);
  hold("9.9.9", "9.9.8");
  on_main_window_close(h.shell, states);
  EXPECT_EQ(snapshot(app), before);
  EXPECT_EQ(h.shell.restarts, 0);
  // A package of another version is dropped without being installed, and the page gets no event
  // about it.
  EXPECT_FALSE(has_package());
  EXPECT_TRUE(h.shell.events.empty());

  hold("9.9.9", "9.9.9");
  on_main_window_close(h.shell, states);
  EXPECT_EQ(snapshot(app)["tavrelon"], "new program [x]");
  EXPECT_EQ(h.shell.restarts, 0);  // the window was closed to end the program
}

TEST_F(Updater, ChannelIsTheOwnersChoice) {
  EXPECT_EQ(ok_body(call("update_channel")), "stable");
  // With no counter users the change is allowed.
  EXPECT_EQ(ok_body(call("set_update_channel", {{"channel", "pilot"}})), "pilot");
  EXPECT_EQ(ok_body(call("update_channel")), "pilot");
  // The command takes the two channel names exactly as written and neither trims them nor changes
  // their case.
  for (const char* bad : {"PILOT", " pilot", ""})
    EXPECT_EQ(error_message(call("set_update_channel", {{"channel", bad}})), "unknown channel") << bad;
  set(kUpdateChannelSetting, "Pilot");
  // A stored value that is not a known name reads as stable, in line with the address the check
  // uses for it.
  EXPECT_EQ(ok_body(call("update_channel")), "stable");

  act_as(perms_preset_cashier());
  // The right is checked before the word: "nonsense" gets the same refusal as "stable" and not the
  // answer about an unknown channel.
  for (const char* word : {"stable", "nonsense"})
    EXPECT_EQ(error_message(call("set_update_channel", {{"channel", word}})),
              "not allowed for you: shop settings. Ask the owner");
  // The odd value from before is still stored, which shows that the refused calls wrote nothing.
  EXPECT_EQ(setting(kUpdateChannelSetting), "Pilot");
}

}  // namespace
}  // namespace tv
