#include "app/vault.h"

#include <cstring>

#include "platform/files.h"
#include "platform/protect.h"
#include "platform/random.h"

namespace tv {
namespace {
// Mixed into every wrap; changing it orphans every vault file in the field.
constexpr std::string_view kEntropy = "tavrelon-pos-vault-key-v1";
static_assert(kEntropy.size() == 25);
}  // namespace

Result<DbKey> load_vault_key(const std::filesystem::path& shop_dir) {
  const auto path = shop_dir / "vault.bin";
  std::error_code ec;
  if (std::filesystem::exists(path, ec)) {
    TV_TRY(auto wrapped, platform::read_file(path));
    TV_TRY(auto plain, platform::unprotect(wrapped, kEntropy));
    if (plain.size() != 32) return AppError::vault("stored key has the wrong length");
    DbKey key;
    std::memcpy(key.data(), plain.data(), 32);
    return key;
  }
  // A new key beside an existing database would lock the shop out for good
  // (the old key is gone and the new one cannot open the file): refuse, and
  // leave every file as it is.
  if (std::filesystem::exists(shop_dir / "tavrelon.db", ec))
    return AppError::vault("vault.bin is missing beside an existing database; restore from the cloud instead");

  DbKey key;
  platform::random_fill(key.data(), key.size());
  TV_CHECK(platform::create_dirs(shop_dir));
  TV_TRY(auto wrapped, platform::protect(key, kEntropy));
  auto tmp = path;
  tmp += ".tmp";
  TV_CHECK(platform::write_file_atomic(
      path, tmp, std::string_view(reinterpret_cast<const char*>(wrapped.data()), wrapped.size()), 0600));
  return key;
}

}  // namespace tv
