// Kept out of tests/support/ so that the benchmarks, which share that folder
// but not the test framework, do not link it.
#include <gtest/gtest.h>

#include "pc/vault.h"
#include "support/kill_loop.h"

namespace tv::test {

std::unique_ptr<Db> open_shop_db(const std::filesystem::path& data) {
  auto key = load_vault_key(data);
  if (!key) {
    ADD_FAILURE() << "the vault key does not load: " << key.error().message();
    return nullptr;
  }
  auto conn = open_db(data / "tavrelon.db", *key);
  if (!conn) {
    ADD_FAILURE() << "the shop database does not open: " << conn.error().message();
    return nullptr;
  }
  return std::make_unique<Db>(*conn);
}

}  // namespace tv::test
