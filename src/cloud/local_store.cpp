/*
 * Keeps accounts and documents in a JSON file plus a journal of later changes. A save appends one
 * line to the journal; a load reads the file, replays the journal over it in order and folds the
 * result back into the file. Both hold one mutex across their file work, and the helpers that
 * touch the files expect it to be held already.
 */
#include "cloud/local_store.h"

#include <algorithm>
#include <mutex>
#include <string>

#include "platform/files.h"

namespace tv {

namespace {

std::mutex g_file_mu;  // one read-change-write at a time

constexpr const char* kDamaged = "the local cloud file can't be read: ";
constexpr const char* kJournal = "local-cloud.journal";
// The journal is folded into the file once it outgrows it, so a save costs
// one appended line and the file is rewritten now and then.
constexpr uint64_t kMinFoldBytes = 1 << 20;

// A missing file gives two empty objects, and a file without one of the two keys gets it empty. A
// file that does not parse is an error, so no fold replaces it.
Result<ipc::json> read_main(const std::filesystem::path& path) {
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

// Accounts and documents are replaced whole before merges change single fields, so a merge lands
// on the document set by the same save: docs {p: {a: 1}} with merges {p: {b: 2}} leaves p as {a:
// 1, b: 2}.
void apply(ipc::json& all, const ipc::json& accounts, const ipc::json& docs, const ipc::json& merges) {
  for (const auto& [uid, account] : accounts.items()) all["accounts"][uid] = account;
  for (const auto& [path, doc] : docs.items()) {
    if (doc.is_null()) all["docs"].erase(path);
    else all["docs"][path] = doc;
  }
  if (!merges.is_object()) return;
  for (const auto& [path, fields] : merges.items()) {
    ipc::json& doc = all["docs"][path];
    // A merge into a removed or unknown path starts from an empty document.
    if (!doc.is_object()) doc = ipc::json::object();
    for (const auto& [key, value] : fields.items()) doc[key] = value;
  }
}

// The file with the journal's saves applied in order. A last line cut short
// was never answered as saved; any other line that does not read is damage.
Status apply_journal(const std::filesystem::path& journal, ipc::json& all) {
  std::error_code ec;
  if (!std::filesystem::exists(journal, ec)) return {};
  auto bytes = platform::read_file(journal);
  if (!bytes) return AppError::io(kDamaged + bytes.error().message());
  std::string_view rest(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    if (end == std::string_view::npos) break;
    auto line = ipc::parse_args(rest.substr(0, end));
    rest.remove_prefix(end + 1);
    // Indexing adds a missing key as null, which fails is_object(), so a line without either key
    // counts as damage.
    if (!line || !line->is_object() || !(*line)["accounts"].is_object() || !(*line)["docs"].is_object())
      return AppError::io(std::string(kDamaged) + "a saved change is not readable");
    apply(all, (*line)["accounts"], (*line)["docs"], line->value("merges", ipc::json::object()));
  }
  return {};
}

// The new file is in place before the journal goes. If the removal does not happen, the next read
// replays the same lines over a file that already has them and ends in the same state.
Status fold(const std::filesystem::path& root, const ipc::json& all) {
  TV_CHECK(platform::write_file_atomic(root / kLocalCloudFile, root / (std::string(kLocalCloudFile) + ".tmp"), all.dump(),
                                       0600));
  std::error_code ec;
  std::filesystem::remove(root / kJournal, ec);
  if (ec) return AppError::io(std::string("the local cloud journal can't be removed: ") + ec.message());
  return {};
}

Result<ipc::json> read_locked(const std::filesystem::path& root) {
  TV_TRY(ipc::json all, read_main(root / kLocalCloudFile));
  TV_CHECK(apply_journal(root / kJournal, all));
  return all;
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

}  // namespace

Result<ipc::json> local_cloud_read(const std::filesystem::path& root) {
  std::lock_guard lk(g_file_mu);
  TV_TRY(ipc::json all, read_locked(root));
  // Folding is part of the load: if it fails, the load fails too.
  if (platform::file_size(root / kJournal).value_or(0) > 0) TV_CHECK(fold(root, all));
  return all;
}

Status local_cloud_write(const std::filesystem::path& root, const ipc::json& accounts, const ipc::json& docs,
                         const ipc::json& merges) {
  TV_CHECK(check_entries(accounts, "accounts", false));
  TV_CHECK(check_entries(docs, "docs", true));
  TV_CHECK(check_entries(merges, "merges", false));
  std::lock_guard lk(g_file_mu);
  ipc::json change{{"accounts", accounts}, {"docs", docs}};
  if (!merges.empty()) change["merges"] = merges;
  // dump() escapes line breaks inside strings, so one save is exactly one journal line.
  const std::string line = change.dump() + "\n";
  TV_CHECK(platform::append_file_synced(root / kJournal, line, 0600));
  const uint64_t journal = platform::file_size(root / kJournal).value_or(0);
  // With a 3 MiB file the journal may reach 3 MiB before a fold; for a file under 1 MiB the limit
  // stays at 1,048,576 bytes.
  if (journal <= std::max<uint64_t>(kMinFoldBytes, platform::file_size(root / kLocalCloudFile).value_or(0))) return {};
  // The save itself is on disk in the journal: a file that can't be folded
  // now is folded at a later save or load.
  auto all = read_locked(root);
  if (all) (void)fold(root, *all);
  return {};
}

}  // namespace tv
