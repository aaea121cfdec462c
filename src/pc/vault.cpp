#include "pc/vault.h"

#include <cstring>

#include <sqlite3.h>

#include "base/text.h"
#include "platform/files.h"
#include "platform/private_files.h"
#include "platform/protect.h"
#include "platform/random.h"

namespace tv {
namespace {
// Mixed into every wrap; changing it orphans every vault file in the field.
constexpr std::string_view kEntropy = "tavrelon-pos-vault-key-v1";
static_assert(kEntropy.size() == 25);
}  // namespace

namespace {

Result<DbKey> read_vault(const std::filesystem::path& path) {
  TV_TRY(auto wrapped, platform::read_file(path));
  TV_TRY(auto plain, platform::unprotect(wrapped, kEntropy));
  if (plain.size() != 32) return AppError::vault("stored key has the wrong length");
  DbKey key;
  std::memcpy(key.data(), plain.data(), 32);
  return key;
}

}  // namespace

Result<DbKey> load_vault_key(const std::filesystem::path& shop_dir) {
  const auto path = shop_dir / "vault.bin";
  std::error_code ec;
  if (std::filesystem::exists(path, ec)) return read_vault(path);
  // A new key beside an existing database would lock the shop out for good
  // (the old key is gone and the new one cannot open the file): refuse, and
  // leave every file as it is.
  if (std::filesystem::exists(shop_dir / "tavrelon.db", ec))
    return AppError::vault("vault.bin is missing beside an existing database; restore from the cloud instead");

  // Older builds wrote through this name; a crash left it behind.
  auto stale = path;
  stale += ".tmp";
  std::filesystem::remove(stale, ec);

  DbKey key;
  platform::random_fill(key.data(), key.size());
  TV_CHECK(platform::create_private_dirs(shop_dir));
  TV_TRY(auto wrapped, platform::protect(key, kEntropy));
  // Made once: a process that loses the race to make it uses the winner's
  // key, never its own.
  TV_TRY(bool made, platform::write_new_file(
                        path, std::string_view(reinterpret_cast<const char*>(wrapped.data()), wrapped.size())));
  if (!made) return read_vault(path);
  return key;
}

Status check_key_fits(const std::filesystem::path& db_path, const DbKey& key) {
  std::error_code ec;
  auto size = std::filesystem::file_size(db_path, ec);
  if (ec || size == 0) return {};  // a new database: anything fits
  // Immutable and read-only: no lock, no write-ahead log, no shared-memory
  // file is touched, so a refused key leaves the folder as it was.
  std::string uri = "file:" + uri_path(db_path.string()) + "?mode=ro&immutable=1";
  sqlite3* conn = nullptr;
  int rc = sqlite3_open_v2(uri.c_str(), &conn, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    std::string text = conn ? sqlite3_errmsg(conn) : sqlite3_errstr(rc);
    sqlite3_close_v2(conn);
    return AppError::io("the shop's database " + db_path.string() + " can't be read: " + text);
  }
  const std::string pragma = "PRAGMA key = 'x''" + to_hex(key, true) + "'''";
  rc = sqlite3_exec(conn, pragma.c_str(), nullptr, nullptr, nullptr);
  // Page 1 alone proves the key: it decrypts, or the read fails as not a
  // database. This read ignores the write-ahead log, so a file midway
  // through a checkpoint (which the log completes) may read as malformed
  // past that page; the key fits all the same.
  if (rc == SQLITE_OK) rc = sqlite3_exec(conn, "PRAGMA user_version", nullptr, nullptr, nullptr);
  const int code = sqlite3_extended_errcode(conn) & 0xff;
  std::string text = sqlite3_errmsg(conn);
  sqlite3_close_v2(conn);
  if (rc == SQLITE_OK || code == SQLITE_CORRUPT) return {};
  if (code == SQLITE_NOTADB) return AppError::vault("database can't be opened with this key");
  return AppError::io("the shop's database " + db_path.string() + " can't be read: " + text);
}

// Percent-escapes what a URI file name can't hold as it is.
std::string uri_path(std::string_view path) {
  std::string out;
  for (unsigned char c : path) {
    if (c == '%' || c == '?' || c == '#' || c < 0x20 || c == 0x7f) {
      static constexpr char kHex[] = "0123456789abcdef";
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace tv
