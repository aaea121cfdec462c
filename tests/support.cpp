#include "support.h"

#include <unistd.h>

#include <atomic>

namespace tv::test {

TempDir::TempDir() {
  static std::atomic<int> counter = 0;
  path_ = fs::temp_directory_path() /
          ("tavrelon-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
  fs::remove_all(path_);
  fs::create_directories(path_);
}

TempDir::~TempDir() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

TestDb::TestDb() {
  auto conn = open_db(dir / "tavrelon.db", test_key());
  if (!conn) throw std::runtime_error(conn.error().message());
  db = std::make_shared<Db>(*conn);
}

Harness::Harness(States& states) : dispatcher(build_command_table(), states, shell) {}

Reply Harness::send(Call c) {
  std::mutex mu;
  std::condition_variable cv;
  std::optional<Reply> got;
  int answers = 0;
  bool taken = dispatcher.dispatch(std::move(c), [&](Reply r) {
    std::lock_guard lk(mu);
    ++answers;
    got = std::move(r);
    cv.notify_all();
  });
  if (!taken) return {false, ipc::json("command not found").dump()};
  std::unique_lock lk(mu);
  cv.wait(lk, [&] { return got.has_value(); });
  EXPECT_EQ(answers, 1);
  return *got;
}

Reply Harness::call(const std::string& name, const ipc::json& payload) { return call_text(name, payload.dump()); }

Reply Harness::call_text(const std::string& name, std::string_view text) {
  auto args = call_args(name, text);
  if (!args) return reply_refusal(args.error().message());
  return send(Call{.name = name, .payload = std::move(*args)});
}

Reply Harness::call_bytes(const std::string& name, Bytes bytes, std::map<std::string, std::string> headers) {
  return send(Call{.name = name, .payload = std::move(bytes), .headers = std::move(headers)});
}

}  // namespace tv::test

namespace {
// Tests never touch the real user's key file: each test process gets its own.
class ConfigDirEnv : public ::testing::Environment {
 public:
  void SetUp() override { ::setenv("TAVRELON_CONFIG_DIR", dir_.path().c_str(), 1); }

 private:
  tv::test::TempDir dir_;
};
[[maybe_unused]] auto* g_env = ::testing::AddGlobalTestEnvironment(new ConfigDirEnv);
}  // namespace
