#include "updater/updater.h"

#include "command/states.h"

namespace tv {

void update_install_on_exit(ShellApi&, States& states) {
  Pending* p = states.get<Pending>();
  if (!p) return;
  std::optional<FoundUpdate> found;
  {
    std::lock_guard lk(p->found_mu);
    found = p->found;
  }
  std::optional<DownloadedUpdate> pkg;
  {
    std::lock_guard lk(p->download_mu);
    pkg.swap(p->downloaded);
  }
  // Nothing can be downloaded yet; a package for another version is dropped.
  (void)found;
  (void)pkg;
}

}  // namespace tv
