/*
 * Turns a user's rights into compact JSON text through their `Record` table.
 */
#include "ipc/args_users.h"

#include "ipc/writer.h"

namespace tv {

std::string perms_to_text(const Perms& p) { return ipc::write_compact(ipc::ojson(p)); }

}  // namespace tv
