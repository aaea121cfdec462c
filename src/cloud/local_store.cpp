#include "cloud/local_store.h"

#include <mutex>
#include <string>

#include "command/bind.h"
#include "cloud/commands.h"
#include "command/states.h"
#include "platform/files.h"
#include "users/users.h"

namespace tv {

namespace {

std::mutex g_file_mu;  // one read-change-write at a time

constexpr const char* kDamaged = "the local cloud file can't be read: ";

Result<ipc::json> read_locked(const std::filesystem::path& root) {
  const auto path = root / kLocalCloudFile;
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return ipc::json{{"accounts", ipc::json::object()}, {"docs", ipc::json::object()}};
  auto bytes = platform::read_file(path);
  if (!bytes) return AppError::io(kDamaged + bytes.error().message());
  auto j = ipc::parse_args(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  if (!j || !j->is_object()) return AppError::io(std::string(kDamaged) + "not a JSON object");
  for (const char* key : {"accounts", "docs"}) {
    if (!j->contains(key)) (*j)[key] = ipc::json::object();
    if (!(*j)[key].is_object()) return AppError::io(std::string(kDamaged) + key + " is not an object");
  }
  return std::move(*j);
}

Status check_entries(const ipc::json& entries, const char* what, bool null_removes) {
  if (!entries.is_object()) return AppError::invalid(std::string(what) + " must be an object");
  for (const auto& [key, value] : entries.items()) {
    if (key.empty()) return AppError::invalid(std::string(what) + ": an empty key");
    if (!value.is_object() && !(null_removes && value.is_null()))
      return AppError::invalid(std::string(what) + ": `" + key + "` must be an object");
  }
  return {};
}

Result<LocalCloud> local_cloud_load(RootDir& root) {
  TV_TRY(ipc::json all, local_cloud_read(root.path));
  using Objects = std::map<std::string, ipc::json>;
  return LocalCloud{all["accounts"].get<Objects>(), all["docs"].get<Objects>()};
}

Status local_cloud_save(Db& db, CounterSession& session, RootDir& root, const ipc::json& accounts,
                        const ipc::json& docs) {
  {
    TV_TRY(DbLock conn, lock_db(db));
    TV_CHECK(require_unlocked(session, conn, "the sign-in store"));
  }
  return local_cloud_write(root.path, accounts, docs);
}

}  // namespace

Result<ipc::json> local_cloud_read(const std::filesystem::path& root) {
  std::lock_guard lk(g_file_mu);
  return read_locked(root);
}

Status local_cloud_write(const std::filesystem::path& root, const ipc::json& accounts, const ipc::json& docs) {
  TV_CHECK(check_entries(accounts, "accounts", false));
  TV_CHECK(check_entries(docs, "docs", true));
  std::lock_guard lk(g_file_mu);
  TV_TRY(ipc::json all, read_locked(root));
  for (const auto& [uid, account] : accounts.items()) all["accounts"][uid] = account;
  for (const auto& [path, doc] : docs.items()) {
    if (doc.is_null()) all["docs"].erase(path);
    else all["docs"][path] = doc;
  }
  return platform::write_file_atomic(root / kLocalCloudFile, root / (std::string(kLocalCloudFile) + ".tmp"), all.dump(),
                                     0600);
}

void register_local_cloud_commands(CommandTable& t) {
  t.define("local_cloud_load", bound(local_cloud_load));
  t.define("local_cloud_save", bound(local_cloud_save, "accounts", "docs"));
}

}  // namespace tv
