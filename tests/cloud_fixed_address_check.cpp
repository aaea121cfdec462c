// The Cloud API client as a release build compiles it (without the address
// option): the variable that moves the test build's requests is not read.
#include <gtest/gtest.h>

#include <mutex>

#include "fakes/cloud_api.h"
#include "platform/env.h"
#include "platform/http.h"

namespace tv {

void PrintTo(const CloudError& e, std::ostream* os) { *os << "CloudError{" << e.kind << ", \"" << e.text << "\"}"; }

namespace {

TEST(CloudFixedAddress, TheVariableNeverMovesTheRequests) {
  test::FakeCloudApi fake;
  platform::set_test_env([url = fake.url()](std::string_view name) -> std::optional<std::string> {
    if (name == kCloudUrlEnv) return url;
    return std::nullopt;
  });
  // Nothing may leave the machine: every client records its address and
  // fails as an offline one does.
  std::mutex mu;
  std::vector<std::string> urls;
  class Offline : public platform::HttpClient {
   public:
    Offline(std::mutex& mu, std::vector<std::string>& urls) : mu_(mu), urls_(urls) {}
    Result<platform::HttpResponse> send(const platform::HttpRequest& req) override {
      std::lock_guard lk(mu_);
      urls_.push_back(req.url);
      return AppError::invalid("offline");
    }

   private:
    std::mutex& mu_;
    std::vector<std::string>& urls_;
  };
  platform::set_test_http_factory([&](std::chrono::milliseconds) -> Result<std::unique_ptr<platform::HttpClient>> {
    return std::unique_ptr<platform::HttpClient>(new Offline(mu, urls));
  });

  const CloudConfig cloud{.phone_number_id = "106540352242922", .access_token = std::string(40, 'k')};
  EXPECT_EQ(cloud_base_url(), kCloudBaseUrl);
  EXPECT_EQ(wa_cloud_send(cloud, "919876543210", "test", "hello", {}, ""),
            CloudSent(CloudError{CloudError::Retry, "no connection to WhatsApp: offline"}));
  auto checked = wa_cloud_check(cloud);
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error().message(), "no connection to WhatsApp: offline");

  const std::string base(kCloudBaseUrl);
  EXPECT_EQ(urls, (std::vector<std::string>{
                      base + "/v21.0/106540352242922/messages",
                      base + "/v21.0/106540352242922"
                             "?fields=display_phone_number,verified_name,quality_rating,messaging_limit_tier"}));
  EXPECT_TRUE(fake.requests().empty());
  platform::set_test_http_factory({});
  platform::set_test_env({});
}

}  // namespace
}  // namespace tv
