// The WhatsApp Business Cloud API road: one queued message as one request
// (two when a picture is uploaded first), the requests' shared client and
// its error kinds, and the check of the saved setup.
//
// Keeps no state and takes no lock: callers read the settings under `Db`
// and let it go before calling here. Every request is made to the fixed
// base address with a client of its own, bounded by kCloudTimeout; the
// access token goes only into its Authorization header and never into a
// text made here.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/error.h"
#include "ipc/args_whatsapp.h"
#include "ipc/read.h"

namespace tv {

// The Graph API origin. Only a build made with the CMake option
// TAVRELON_CLOUD_URL_OVERRIDE reads another from kCloudUrlEnv, so a shipped
// program never sends the token anywhere else.
inline constexpr std::string_view kCloudBaseUrl = "https://graph.facebook.com";
inline constexpr const char* kCloudUrlEnv = "TAVRELON_WA_CLOUD_URL";
inline constexpr auto kCloudTimeout = std::chrono::seconds(45);

inline constexpr std::string_view kCloudNoTemplate =
    "no approved template set for this kind of message (Settings \u2192 WhatsApp \u2192 Business API)";
inline constexpr std::string_view kCloudBadPath =
    "Business API setup: the API version or phone number ID is not right";

// Why a request failed, which tells the worker what to do next.
struct CloudError {
  enum Kind { Retry, Permanent, Setup };
  Kind kind = Retry;
  std::string text;  // shown to the shop and kept as the message's last error
  bool operator==(const CloudError&) const = default;
};

// The provider's message id ("" when the reply names none), or the failure.
using CloudSent = std::variant<std::string, CloudError>;
// A successful reply's body (null when it was not JSON), or the failure.
using CloudReply = std::variant<ipc::json, CloudError>;
// An uploaded picture's media id, or the failure.
using CloudMedia = std::variant<std::string, CloudError>;

// The base address requests go to.
std::string cloud_base_url();

// An error reply of the Graph API, classified by its code first and by the
// HTTP status only when the code names nothing.
CloudError cloud_error_text(uint16_t status, const ipc::json& reply);

// POSTs `body` as JSON to ".../<endpoint>" and answers the reply of a 2xx.
CloudReply wa_cloud_post(const CloudConfig& cloud, std::string_view endpoint, const ipc::ojson& body);

// Uploads the picture at `image` as a multipart form to ".../media".
CloudMedia wa_cloud_upload(const CloudConfig& cloud, std::string_view image);

// Sends one message of `kind` to `to`; `image` is a picture's path or "".
// Blocks until the exchange ends.
CloudSent wa_cloud_send(const CloudConfig& cloud, std::string_view to, std::string_view kind, std::string_view body,
                        const std::vector<std::string>& params, std::string_view image);

// The message body: the template form when `tpl` names a template, else a
// picture with `body` as its caption when `media_id` is given, else text.
ipc::ojson cloud_message_body(std::string_view to, const Template* tpl, const std::vector<std::string>& params,
                              std::string_view body, std::optional<std::string_view> media_id);

// A one-time-code template message: `code` as the body parameter and as the
// URL button's.
ipc::ojson cloud_otp_body(std::string_view to, const Template& tpl, std::string_view code);

// Reads the business number's profile: "name · number · quality Q · tier",
// or an invalid error saying what is wrong.
Result<std::string> wa_cloud_check(const CloudConfig& cloud);

}  // namespace tv
