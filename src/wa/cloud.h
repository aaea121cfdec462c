// The WhatsApp Business Cloud API road: one queued message as one request
// (two when a picture is uploaded first). No lock is held while it waits.
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ipc/args_whatsapp.h"

namespace tv {

// Why a request failed, which tells the worker what to do next.
struct CloudError {
  enum Kind { Retry, Permanent, Setup };
  Kind kind = Retry;
  std::string text;  // shown to the shop and kept as the message's last error
};

// The provider's message id ("" when the reply names none), or the failure.
using CloudSent = std::variant<std::string, CloudError>;

// Sends one message of `kind` to `to`; `image` is a picture's path or "".
// Blocks until the exchange ends.
CloudSent wa_cloud_send(const CloudConfig& cloud, std::string_view to, std::string_view kind, std::string_view body,
                        const std::vector<std::string>& params, std::string_view image);

}  // namespace tv
