/*
 * Decides whether a window may call a command, and which URLs it may open. Manifests name the
 * permissions, capabilities hand them to window labels, and `resolve` flattens both into grants
 * looked up by command key. `admit` searches those grants, and `admit_open_url` then tests the URL
 * against the scope that `admit` returns. A key or window without a grant is refused.
 */
#include "shell/permissions.h"

#include <algorithm>
#include <cctype>

#include "boot/boot.h"
#include "shell/config.h"

namespace tv::shell {

namespace {

constexpr std::string_view kAppManifest = "__app-acl__";

// Permission identifiers use hyphens where command names have underscores: `read_sheet` is granted
// by `allow-read-sheet`. The command key itself keeps its underscore.
std::string hyphenated(std::string_view name) {
  std::string s(name);
  std::replace(s.begin(), s.end(), '_', '-');
  return s;
}

struct CapabilityEntry {
  std::string manifest;
  std::string permission;
  std::optional<UrlScope> scope;
};

struct Capability {
  std::string id;
  std::vector<std::string> windows;
  std::vector<CapabilityEntry> permissions;
};

std::map<std::string, Manifest> build_manifests() {
  std::map<std::string, Manifest> m;
  auto& app = m[std::string(kAppManifest)];
  for (auto name : command_names()) {
    app.permissions["allow-" + hyphenated(name)] = {.allow = {std::string(name)}};
    app.permissions["deny-" + hyphenated(name)] = {.deny = {std::string(name)}};
  }
  auto& event = m["core:event"];
  for (auto key : {kListenKey, kUnlistenKey}) {
    // The part after the bar names the permission, so "plugin:event|listen" gives `allow-listen`;
    // the permission still holds the whole key.
    std::string cmd(key.substr(key.find('|') + 1));
    event.permissions["allow-" + hyphenated(cmd)] = {.allow = {std::string(key)}};
    event.permissions["deny-" + hyphenated(cmd)] = {.deny = {std::string(key)}};
  }
  auto& opener = m["opener"];
  opener.permissions["allow-open-url"] = {.allow = {std::string(kOpenUrlKey)}};
  opener.permissions["deny-open-url"] = {.deny = {std::string(kOpenUrlKey)}};
  return m;
}

// `main` gets every application command, while `display` gets listening and unlistening alone. A
// new name in command_names() is thus open to `main` without a change here.
std::vector<Capability> capabilities() {
  Capability main{.id = "main-window", .windows = {"main"}};
  for (auto name : command_names()) main.permissions.push_back({std::string(kAppManifest), "allow-" + hyphenated(name)});
  main.permissions.push_back({"core:event", "allow-listen"});
  main.permissions.push_back({"core:event", "allow-unlisten"});
  main.permissions.push_back(
      {"opener", "allow-open-url", UrlScope{.allow = {"https://" + std::string(kWhatsAppChatHost) + "/*"}}});
  Capability display{.id = "display-window",
                     .windows = {"display"},
                     .permissions = {{"core:event", "allow-listen"}, {"core:event", "allow-unlisten"}}};
  return {main, display};
}

Acl resolve() {
  Acl acl;
  acl.manifests = build_manifests();
  for (const auto& cap : capabilities()) {
    for (const auto& entry : cap.permissions) {
      // `at` throws for a name no manifest has, so a misspelt capability entry fails on the first
      // use of app_acl() instead of silently granting nothing.
      const Permission& p = acl.manifests.at(entry.manifest).permissions.at(entry.permission);
      int scope = 0;
      if (entry.scope) {
        // Numbers start at 1 because 0 in a grant means no scope.
        scope = static_cast<int>(acl.scopes.size()) + 1;
        acl.scopes[scope] = *entry.scope;
      }
      for (const auto& key : p.allow) acl.grants[key].push_back({cap.windows, scope});
    }
  }
  return acl;
}

// Matches without recursion: on a mismatch it goes back to the last star and lets that take one
// character more. For "a*c" and "abcc" the star takes "b", then "bc", before the final "c" ends
// both.
bool glob(std::string_view pattern, std::string_view text) {
  size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p, ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::string quoted(std::string_view s) { return "`" + std::string(s) + "`"; }

}  // namespace

const Acl& app_acl() {
  static const Acl acl = resolve();
  return acl;
}

Admission admit(const Acl& acl, std::string_view key, std::string_view window, bool local) {
  auto it = acl.grants.find(std::string(key));
  if (local && it != acl.grants.end()) {
    for (const auto& g : it->second)
      for (const auto& pattern : g.windows)
        if (glob(pattern, window)) {
          // Scope 0 is never stored, so an unscoped grant yields null. Otherwise the pointer leads
          // into `acl`, which must outlive the Admission.
          auto scope = acl.scopes.find(g.scope);
          return {true, {}, scope == acl.scopes.end() ? nullptr : &scope->second};
        }
  }
  if (!local) return {false, "command " + quoted(key) + " not allowed: the calling page is not one of this program's"};
  return {false, "command " + quoted(key) + " not allowed on window " + quoted(window)};
}

Admission admit_open_url(const Acl& acl, std::string_view window, bool local, std::string_view url) {
  Admission a = admit(acl, kOpenUrlKey, window, local);
  if (!a.ok) return a;
  // A grant without a scope allows no URL at all, and a deny pattern wins over an allow pattern.
  bool allowed = a.scope && std::any_of(a.scope->allow.begin(), a.scope->allow.end(),
                                        [&](const std::string& p) { return url_matches(p, url); });
  bool denied = a.scope && std::any_of(a.scope->deny.begin(), a.scope->deny.end(),
                                       [&](const std::string& p) { return url_matches(p, url); });
  if (!allowed || denied) return {false, "not allowed to open the URL " + quoted(url)};
  return a;
}

bool url_matches(std::string_view pattern, std::string_view url) {
  // Browsers read a backslash in a web address as a slash, which would end the host at another
  // place than the search below finds.
  if (std::any_of(url.begin(), url.end(), [](char c) {
        auto u = static_cast<unsigned char>(c);
        return u <= 0x20 || u == 0x7f || c == '\\';
      }))
    return false;
  size_t colon = url.find("://");
  if (colon == std::string_view::npos) return false;
  size_t host_end = url.find_first_of("/?#", colon + 3);
  std::string_view authority = url.substr(colon + 3, host_end - (colon + 3));
  // Text before an `@` is credentials and the real host follows it, so such an address could show
  // one host and open another.
  if (authority.empty() || authority.find('@') != std::string_view::npos) return false;
  std::string norm;
  for (char c : url.substr(0, colon + 3 + authority.size()))
    norm += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (host_end != std::string_view::npos) norm += url.substr(host_end);
  return glob(pattern, norm);
}

}  // namespace tv::shell
