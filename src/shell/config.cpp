/*
 * Assembles the Content-Security-Policy value for one response from fixed hosts and the nonces and
 * hashes passed in.
 */
#include "shell/config.h"

namespace tv::shell {

std::string page_policy(const std::vector<uint64_t>& style_nonces, const std::vector<uint64_t>& script_nonces,
                        const std::vector<std::string_view>& hashes) {
  auto join = [](std::string& out, std::string_view s) {
    out += ' ';
    out += s;
  };
  // The number is written in decimal, just as `fill_nonces` puts it into the page: 42 gives
  // 'nonce-42'.
  auto nonces = [&](std::string& out, const std::vector<uint64_t>& ns) {
    for (uint64_t n : ns) join(out, "'nonce-" + std::to_string(n) + "'");
  };
  std::string script = "script-src 'self'";
  for (auto s : {kGoogleWebHost, kGoogleStaticHost, kGoogleApiScriptHost}) join(script, s);
  nonces(script, script_nonces);
  // Hashes are added as they stand, so each must already have its quotes and algorithm prefix.
  for (auto h : hashes) join(script, h);

  // Browsers ignore 'unsafe-inline' once a nonce is listed, so it takes effect only for a page
  // without style placeholders.
  std::string style = "style-src 'self' 'unsafe-inline'";
  nonces(style, style_nonces);

  std::string connect = "connect-src 'self' ipc: http://ipc.localhost";
  join(connect, kGoogleApiDomain);
  // This host constant has no scheme, as it is needed for both https and wss.
  join(connect, "https://" + std::string(kFirebaseDbDomain));
  join(connect, "wss://" + std::string(kFirebaseDbDomain));
  join(connect, kGoogleWebHost);

  std::string frame = "frame-src";
  for (auto s : {kGoogleWebHost, kRecaptchaHost, kProductSite}) join(frame, s);

  // base-uri, form-action and frame-ancestors don't fall back to default-src, so leaving one out
  // would lift its limit.
  const std::string parts[] = {"default-src 'self'",
                               script,
                               style,
                               "img-src 'self' data: blob:",
                               "font-src 'self' data:",
                               connect,
                               "object-src 'none'",
                               "base-uri 'none'",
                               "form-action 'none'",
                               "frame-ancestors 'none'",
                               frame};
  std::string out;
  for (const auto& p : parts) {
    if (!out.empty()) out += "; ";
    out += p;
  }
  return out;
}

}  // namespace tv::shell
