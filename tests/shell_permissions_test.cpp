// Command permissions per window and the opener's URL scope.
#include <gtest/gtest.h>

#include "boot/boot.h"
#include "shell/permissions.h"

namespace tv::shell {
namespace {

// Pins the access list that app_acl builds, then what admit and admit_open_url decide from it. The
// list is keyed by command, and each grant names its windows and a scope; a call passes only when
// its exact key is granted to the calling window and the page is local, and opening a URL must
// also match the scope.
TEST(ShellPermissions, ResolvedGrants) {
  const Acl& acl = app_acl();
  // Each command has an allow and a deny permission, with underscores turned into hyphens:
  // save_bill gives allow-save-bill and deny-save-bill.
  EXPECT_EQ(acl.manifests.at("__app-acl__").permissions.size(), 2 * command_names().size());
  for (const char* id : {"allow-save-bill", "deny-save-bill", "allow-add-customer-full", "deny-close-customer-display"})
    EXPECT_TRUE(acl.manifests.at("__app-acl__").permissions.count(id)) << id;

  // The 3 are the listen, unlisten and open-URL keys checked below; granting another plugin
  // command changes this count.
  EXPECT_EQ(acl.grants.size(), command_names().size() + 3);
  for (auto name : command_names()) {
    const auto& g = acl.grants.at(std::string(name));
    // Asserted, not expected, because g[0] is read next and an empty list has no such element.
    ASSERT_EQ(g.size(), 1u) << name;
    EXPECT_EQ(g[0].windows, std::vector<std::string>{"main"});
    EXPECT_EQ(g[0].scope, 0);
  }
  for (auto key : {kListenKey, kUnlistenKey}) {
    const auto& g = acl.grants.at(std::string(key));
    ASSERT_EQ(g.size(), 2u);
    EXPECT_EQ(g[0].windows, std::vector<std::string>{"main"});
    EXPECT_EQ(g[1].windows, std::vector<std::string>{"display"});
  }
  const auto& open = acl.grants.at(std::string(kOpenUrlKey));
  ASSERT_EQ(open.size(), 1u);
  EXPECT_EQ(open[0].windows, std::vector<std::string>{"main"});
  EXPECT_EQ(acl.scopes.at(open[0].scope).allow, std::vector<std::string>{"https://wa.me/*"});
  EXPECT_TRUE(acl.scopes.at(open[0].scope).deny.empty());
}

TEST(ShellPermissions, WhoMayCallWhat) {
  struct Case {
    std::string key, window;
    bool local, ok;
    std::string refusal;
  };
  // Keys match byte for byte, so a capital or trailing space is refused and echoed as sent. Being
  // main is not enough: emit and the updater have no grant. A page that isn't local gets its own
  // refusal text, even for a granted command.
  const Case cases[] = {
      {"app_info", "main", true, true, ""},
      {"save_bill", "main", true, true, ""},
      {"app_ready", "display", true, false, "command `app_ready` not allowed on window `display`"},
      {"app_info", "display", true, false, "command `app_info` not allowed on window `display`"},
      {"App_info", "main", true, false, "command `App_info` not allowed on window `main`"},
      {"app_info ", "main", true, false, "command `app_info ` not allowed on window `main`"},
      {"plugin:event|listen", "display", true, true, ""},
      {"plugin:event|unlisten", "display", true, true, ""},
      {"plugin:event|emit", "main", true, false, "command `plugin:event|emit` not allowed on window `main`"},
      {"plugin:opener|open_url", "display", true, false,
       "command `plugin:opener|open_url` not allowed on window `display`"},
      {"plugin:updater|check", "main", true, false, "command `plugin:updater|check` not allowed on window `main`"},
      {"app_info", "other", true, false, "command `app_info` not allowed on window `other`"},
      {"app_info", "main", false, false,
       "command `app_info` not allowed: the calling page is not one of this program's"},
  };
  for (const auto& c : cases) {
    auto a = admit(app_acl(), c.key, c.window, c.local);
    EXPECT_EQ(a.ok, c.ok) << c.key << " from " << c.window;
    EXPECT_EQ(a.refusal, c.refusal);
  }
}

TEST(ShellPermissions, OpenerAdmitsOnlyWhatsAppChatLinks) {
  struct Case {
    std::string url;
    bool ok;
  };
  // The host must be exactly wa.me in any letter case, with https and a slash after it; user
  // names, ports, raw spaces, newlines and backslashes are refused.
  const Case cases[] = {
      {"https://wa.me/919876543210?text=Hello%20there", true},
      {"https://wa.me/?text=report", true},
      {"https://WA.ME/919876543210", true},
      {"https://wa.me", false},
      {"http://wa.me/919876543210", false},
      {"https://wa.me.example.com/9198", false},
      {"https://example.com/https://wa.me/", false},
      {"https://wa.me@example.com/", false},
      {"https://user@wa.me/", false},
      {"https://wa.me:8443/9198", false},
      {"https://wa.me/91 98", false},
      {"https://wa.me/91\n98", false},
      {"https://wa.me\\@example.com/", false},
      {"mailto:shop@example.com", false},
      {"tel:+919876543210", false},
      {"javascript:alert(1)//https://wa.me/", false},
      {"", false},
  };
  for (const auto& c : cases) {
    auto a = admit_open_url(app_acl(), "main", true, c.url);
    EXPECT_EQ(a.ok, c.ok) << c.url;
    if (!c.ok) {
      EXPECT_EQ(a.refusal, "not allowed to open the URL `" + c.url + "`");
    }
  }
  // A URL within the scope still fails from the wrong window or a page that isn't local.
  EXPECT_FALSE(admit_open_url(app_acl(), "display", true, "https://wa.me/91").ok);
  EXPECT_FALSE(admit_open_url(app_acl(), "main", false, "https://wa.me/91").ok);
}

}  // namespace
}  // namespace tv::shell
