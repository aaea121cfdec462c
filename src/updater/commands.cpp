// The update commands: the check, the download, the install and the shop's
// update channel.
#include "updater/commands.h"

#include "command/bind.h"
#include "command/shell_api.h"
#include "db/mod.h"
#include "ipc/result_app.h"
#include "updater/updater.h"
#include "users/users.h"
#include "wa/linked.h"

namespace tv {

void register_updater_commands(CommandTable& t) {
  t.define("update_check", bound(update_check));
  t.define("update_download", bound(update_download, "onEvent"));
  t.define("update_install", on_window_thread(bound(update_install)));
  t.define("update_channel", bound(update_channel));
  t.define("set_update_channel", bound(set_update_channel, "channel"));
}

}  // namespace tv
