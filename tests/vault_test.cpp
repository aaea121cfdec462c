/*
 * Checks how load_vault_key makes, reads back and refuses the key file vault.bin, and that
 * check_key_fits and open_db both accept a database whose checkpoint stopped partway. Each test
 * works in its own TempDir, where the first load writes the key and later loads must return it or
 * fail without replacing it. Refusals are mostly compared as whole AppError values, so a changed
 * message fails here too.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "db/mod.h"
#include "db/sqlite.h"
#include "pc/vault.h"
#include "platform/files.h"
#include "platform/protect.h"
#include "support.h"

namespace tv {
namespace {

using test::TempDir;

// Expected both for a key wrapped by another user and for a file cut short: neither can be
// unwrapped, and the caller gets the same advice.
constexpr const char* kNotOurs = "this key belongs to another Windows user or PC; restore from the cloud instead";

// Binary mode keeps line-ending bytes as stored. A file that can't be opened reads as an empty
// string, not as an error.
std::string read_bytes(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

TEST(Vault, FirstStartMakesKeyThenReadsItBack) {
  TempDir dir;
  auto shop = dir / "shop";  // not there yet: the vault makes it
  auto first = load_vault_key(shop);
  ASSERT_TRUE(first) << first.error().message();
  EXPECT_TRUE(fs::exists(shop / "vault.bin"));
  EXPECT_FALSE(fs::exists(shop / "vault.bin.tmp"));
  EXPECT_EQ(fs::status(shop / "vault.bin").permissions() & fs::perms::group_read, fs::perms::none);
  auto bytes = read_bytes(shop / "vault.bin");
  auto second = load_vault_key(shop);
  ASSERT_TRUE(second);
  EXPECT_EQ(*first, *second);
  EXPECT_EQ(read_bytes(shop / "vault.bin"), bytes);  // never rewritten while readable
  // The key is not stored in the clear.
  EXPECT_EQ(bytes.find(std::string(reinterpret_cast<const char*>(first->data()), 32)), std::string::npos);
}

TEST(Vault, AnotherUsersVaultIsRefused) {
  TempDir dir, other_user;
  ASSERT_TRUE(load_vault_key(dir.path()));
  // Copied into a string before setenv runs, because changing the environment may invalidate the
  // pointer getenv returned.
  const char* mine = std::getenv("TAVRELON_CONFIG_DIR");
  std::string saved = mine ? mine : "";
  ::setenv("TAVRELON_CONFIG_DIR", other_user.path().c_str(), 1);
  auto r = load_vault_key(dir.path());
  ::setenv("TAVRELON_CONFIG_DIR", saved.c_str(), 1);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), AppError::vault(kNotOurs));
}

TEST(Vault, DamagedOrWrongLength) {
  TempDir dir;
  ASSERT_TRUE(load_vault_key(dir.path()));
  auto full = read_bytes(dir / "vault.bin");
  // The temporary stream is destroyed at the end of the statement, so the bytes are flushed and
  // the file closed before the next load reads it.
  auto write = [&](const std::string& s) { std::ofstream(dir / "vault.bin", std::ios::binary) << s; };

  write(full.substr(0, full.size() - 3));  // cut short
  EXPECT_EQ(load_vault_key(dir.path()).error(), AppError::vault(kNotOurs));

  // Lengths on either side of the 32-byte key. Both are wrapped with the label the vault uses, so
  // unwrapping succeeds and the length check is what refuses them.
  for (size_t n : {16u, 33u}) {
    std::vector<uint8_t> plain(n, 5);
    auto wrapped = *platform::protect(plain, "tavrelon-pos-vault-key-v1");
    write(std::string(wrapped.begin(), wrapped.end()));
    EXPECT_EQ(load_vault_key(dir.path()).error(), AppError::vault("stored key has the wrong length")) << n;
  }
}

// A new key could not open a database encrypted with the lost one, so the load must fail and leave
// both paths as they were.
TEST(Vault, MissingVaultBesideDatabaseChangesNothing) {
  TempDir dir;
  std::ofstream(dir / "tavrelon.db") << "encrypted pages";
  auto r = load_vault_key(dir.path());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, ErrorKind::Vault);
  EXPECT_FALSE(fs::exists(dir / "vault.bin"));
  EXPECT_EQ(read_bytes(dir / "tavrelon.db"), "encrypted pages");
}

// The state a checkpoint cut short leaves: the database file holds a newer
// first page than the rest of it, and the write-ahead log still holds every
// page. The key check reads the file without the log; it must pass this
// shop, which opens whole.
TEST(Vault, AKeyCheckPassesADatabaseMidwayThroughACheckpoint) {
  TempDir dir;
  auto key = load_vault_key(dir.path());
  ASSERT_TRUE(key);
  const fs::path db_path = dir / "tavrelon.db";
  {
    auto conn = open_db(db_path, *key);
    ASSERT_TRUE(conn) << conn.error().message();
    // Empties the log and stops automatic checkpoints, so the tables created next stay in the log
    // and out of the database file.
    ASSERT_TRUE(exec_batch(*conn, "PRAGMA wal_autocheckpoint = 0; PRAGMA wal_checkpoint(TRUNCATE);"));
    std::string tables;
    for (int i = 0; i < 300; ++i) tables += "CREATE TABLE grown_" + std::to_string(i) + " (a TEXT, b TEXT);";
    ASSERT_TRUE(exec_batch(*conn, ("BEGIN;" + tables + "COMMIT;").c_str()));
    // Closed as a killed process leaves it: nothing folded in.
    sqlite3_db_config(*conn, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    sqlite3_close_v2(*conn);
  }
  // The checkpoint's first write: the log's last copy of page 1 into the file.
  const std::string wal = read_bytes(dir / "tavrelon.db-wal");
  // The log's header fields are big-endian. The uint8_t casts stop bytes of 0x80 and above from
  // being sign-extended.
  auto be32 = [&](size_t at) {
    return uint32_t(uint8_t(wal[at])) << 24 | uint32_t(uint8_t(wal[at + 1])) << 16 |
           uint32_t(uint8_t(wal[at + 2])) << 8 | uint32_t(uint8_t(wal[at + 3]));
  };
  const size_t page = be32(8);
  std::string first;
  // Frames follow the 32-byte log header, each a 24-byte header and one page; with 4096-byte pages
  // the second would start at 32 + 24 + 4096 = 4152. A frame starts with its page number, and
  // later matches overwrite earlier ones, leaving the newest page 1.
  for (size_t at = 32; at + 24 + page <= wal.size(); at += 24 + page)
    if (be32(at) == 1) first = wal.substr(at + 24, page);
  ASSERT_EQ(first.size(), page);
  {
    // Opening for both input and output keeps the existing content, so only the first page is
    // overwritten.
    std::fstream f(db_path, std::ios::in | std::ios::out | std::ios::binary);
    f.write(first.data(), static_cast<std::streamsize>(page));
  }

  auto fits = check_key_fits(db_path, *key);
  EXPECT_TRUE(fits) << fits.error().message();
  auto conn = open_db(db_path, *key);
  ASSERT_TRUE(conn) << conn.error().message();
  Db db(*conn);
  // All 300 tables were committed only to the log, so this count shows that opening replayed it.
  EXPECT_EQ(*query_int(db.conn, "SELECT count(*) FROM sqlite_master WHERE name LIKE 'grown_%'"), 300);
  auto check = Stmt::prepare(db.conn, "PRAGMA integrity_check");
  ASSERT_TRUE(check);
  ASSERT_TRUE(*check->step());
  EXPECT_EQ(check->col_text(0), "ok");
}

// With no vault.bin and no database this still counts as a first start, and the second load shows
// that the key written over the leftover is readable.
TEST(Vault, LeftoverTempFileIsReplaced) {
  TempDir dir;
  std::ofstream(dir / "vault.bin.tmp") << "half written";
  ASSERT_TRUE(load_vault_key(dir.path()));
  EXPECT_FALSE(fs::exists(dir / "vault.bin.tmp"));
  EXPECT_TRUE(load_vault_key(dir.path()));
}

}  // namespace
}  // namespace tv
