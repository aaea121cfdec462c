// Command permissions per window: the manifests of the application and of the
// shell's event and opener services, the two capabilities that grant them to
// the windows `main` and `display`, and the check every call passes before
// the dispatcher sees it. All of it is built once from constants.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tv::shell {

// The command keys of the shell's own services.
inline constexpr std::string_view kListenKey = "plugin:event|listen";
inline constexpr std::string_view kUnlistenKey = "plugin:event|unlisten";
inline constexpr std::string_view kOpenUrlKey = "plugin:opener|open_url";

struct Permission {
  std::vector<std::string> allow;  // command keys admitted
  std::vector<std::string> deny;   // command keys refused
};

struct Manifest {
  std::map<std::string, Permission> permissions;  // by identifier
};

struct UrlScope {
  std::vector<std::string> allow;  // `url` patterns, "*" matching any run of characters
  std::vector<std::string> deny;
};

struct Grant {
  std::vector<std::string> windows;  // label patterns
  int scope = 0;                     // 0: none
};

struct Acl {
  std::map<std::string, Manifest> manifests;  // "__app-acl__", "core:event", "opener"
  std::map<std::string, std::vector<Grant>> grants;  // by command key
  std::map<int, UrlScope> scopes;
};

// The application's permissions, resolved from its capabilities.
const Acl& app_acl();

struct Admission {
  bool ok = false;
  std::string refusal;            // the text a refused call answers
  const UrlScope* scope = nullptr;
};

// `local`: the calling page is one of the application's own pages.
Admission admit(const Acl& acl, std::string_view key, std::string_view window, bool local);

// The opener's check: the window may open URLs and the URL is in the scope.
Admission admit_open_url(const Acl& acl, std::string_view window, bool local, std::string_view url);

// True when the URL matches the pattern after its scheme and host are put in
// lower case; URLs with credentials, spaces or control characters never match.
bool url_matches(std::string_view pattern, std::string_view url);

}  // namespace tv::shell
