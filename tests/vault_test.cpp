#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "pc/vault.h"
#include "platform/files.h"
#include "platform/protect.h"
#include "support.h"

namespace tv {
namespace {

using test::TempDir;

constexpr const char* kNotOurs = "this key belongs to another Windows user or PC; restore from the cloud instead";

std::string slurp(const fs::path& p) {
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
  auto bytes = slurp(shop / "vault.bin");
  auto second = load_vault_key(shop);
  ASSERT_TRUE(second);
  EXPECT_EQ(*first, *second);
  EXPECT_EQ(slurp(shop / "vault.bin"), bytes);  // never rewritten while readable
  // The key is not stored in the clear.
  EXPECT_EQ(bytes.find(std::string(reinterpret_cast<const char*>(first->data()), 32)), std::string::npos);
}

TEST(Vault, AnotherUsersVaultIsRefused) {
  TempDir dir, other_user;
  ASSERT_TRUE(load_vault_key(dir.path()));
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
  auto full = slurp(dir / "vault.bin");
  auto write = [&](const std::string& s) { std::ofstream(dir / "vault.bin", std::ios::binary) << s; };

  write(full.substr(0, full.size() - 3));  // cut short
  EXPECT_EQ(load_vault_key(dir.path()).error(), AppError::vault(kNotOurs));

  for (size_t n : {16u, 33u}) {
    std::vector<uint8_t> plain(n, 5);
    auto wrapped = *platform::protect(plain, "tavrelon-pos-vault-key-v1");
    write(std::string(wrapped.begin(), wrapped.end()));
    EXPECT_EQ(load_vault_key(dir.path()).error(), AppError::vault("stored key has the wrong length")) << n;
  }
}

TEST(Vault, MissingVaultBesideDatabaseChangesNothing) {
  TempDir dir;
  std::ofstream(dir / "tavrelon.db") << "encrypted pages";
  auto r = load_vault_key(dir.path());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, ErrorKind::Vault);
  EXPECT_FALSE(fs::exists(dir / "vault.bin"));
  EXPECT_EQ(slurp(dir / "tavrelon.db"), "encrypted pages");
}

TEST(Vault, LeftoverTempFileIsReplaced) {
  TempDir dir;
  std::ofstream(dir / "vault.bin.tmp") << "half written";
  ASSERT_TRUE(load_vault_key(dir.path()));
  EXPECT_FALSE(fs::exists(dir / "vault.bin.tmp"));
  EXPECT_TRUE(load_vault_key(dir.path()));
}

}  // namespace
}  // namespace tv
