// The application's fixed configuration: its windows, its page policy and
// the deployment values the shell needs. Every value is a constant.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/product.h"

namespace tv::shell {

inline constexpr std::string_view kProductName = "Tavrelon POS";
inline constexpr std::string_view kAppIdentifier = "in.tavrelon.pos";

// The application's own pages in desktop mode.
inline constexpr std::string_view kScheme = "tavrelon";
inline constexpr std::string_view kDesktopOrigin = "tavrelon://localhost";

// WhatsApp's click-to-chat host: the only links the opener may open.
inline constexpr std::string_view kWhatsAppChatHost = "wa.me";

// Deployment hosts behind the page policy.
inline constexpr std::string_view kGoogleWebHost = "https://www.google.com";
inline constexpr std::string_view kGoogleStaticHost = "https://www.gstatic.com";
inline constexpr std::string_view kGoogleApiScriptHost = "https://apis.google.com";
inline constexpr std::string_view kGoogleApiDomain = "https://*.googleapis.com";
inline constexpr std::string_view kFirebaseDbDomain = "*.firebaseio.com";
inline constexpr std::string_view kRecaptchaHost = "https://www.recaptcha.net";
inline constexpr std::string_view kProductSite = tv::kProductSite;

struct WindowConfig {
  std::string_view label;
  std::string_view page;  // relative to the application's origin
  std::string_view title;
  int width = 0, height = 0;          // logical pixels
  int min_width = 0, min_height = 0;  // 0: none
  bool centred = false;
  bool maximised = false;
  bool visible = true;
  uint32_t background = 0xF4F6F8FF;  // RGBA
};

// The one window created at start; hidden until the page has painted.
inline constexpr WindowConfig kMainWindow{
    .label = "main", .page = "index.html", .title = "Tavrelon POS", .width = 1366, .height = 800,
    .min_width = 1200, .min_height = 680, .centred = true, .maximised = true, .visible = false};

// The customer display, opened at run time.
inline constexpr WindowConfig kDisplayWindow{.label = "display", .page = "index.html?display=1",
                                             .title = "Tavrelon \u2014 Customer display", .width = 900,
                                             .height = 600};

// The production page policy with the nonces of one response and the script
// hashes added.
std::string page_policy(const std::vector<uint64_t>& style_nonces, const std::vector<uint64_t>& script_nonces,
                        const std::vector<std::string_view>& hashes);

}  // namespace tv::shell
