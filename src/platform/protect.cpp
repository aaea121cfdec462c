/*
 * Wraps a key with AES-256-GCM under the user's secret, and unwraps it. The result is a format
 * byte, a 12-byte nonce, the ciphertext and a 16-byte tag, so a 32-byte key becomes 61 bytes.
 * protect() may make the secret on first use; unprotect() only reads it, since a fresh secret
 * could not open an older wrap. The entropy text is authenticated but not stored, so both calls
 * must be given the same one.
 */
#include "platform/protect.h"

#include <openssl/evp.h>

#include <cstdlib>
#include <memory>

#include "platform/files.h"
#include "platform/private_files.h"
#include "platform/random.h"

namespace tv::platform {
namespace {

constexpr uint8_t kFormat = 1;
constexpr size_t kNonce = 12, kTag = 16, kSecret = 32;
constexpr const char* kNotOurs = "this key belongs to another Windows user or PC; restore from the cloud instead";

std::filesystem::path secret_path() { return user_config_dir() / "user.key"; }

// The per-user secret; made on first use when `create` is set.
Result<std::vector<uint8_t>> user_secret(bool create) {
  auto path = secret_path();
  auto got = read_file(path);
  if (got && got->size() == kSecret) return got;
  if (!create) return AppError::vault(kNotOurs);
  // A secret of the wrong length is reported and left in place, not replaced by a new one.
  if (got) return AppError::vault("DPAPI protect failed: the user key file is damaged");
  TV_CHECK(create_private_dirs(path.parent_path()));
  auto secret = random_bytes(kSecret);
  // Made once: a process that loses the race to make it takes the winner's.
  TV_TRY(bool made, write_new_file(path, std::string_view(reinterpret_cast<const char*>(secret.data()), secret.size())));
  if (made) return secret;
  // Also reached when a file was there from the start but could not be read; if the second read
  // fails too, the error below is returned.
  got = read_file(path);
  if (got && got->size() == kSecret) return got;
  return AppError::vault("DPAPI protect failed: the user key file is damaged");
}

using CtxPtr = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

}  // namespace

std::filesystem::path user_config_dir() {
  // An empty variable counts as unset, here and for XDG_CONFIG_HOME.
  if (const char* d = std::getenv("TAVRELON_CONFIG_DIR"); d && *d) return d;
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x) return std::filesystem::path(x) / "tavrelon";
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home ? home : ".") / ".config" / "tavrelon";
}

Result<std::vector<uint8_t>> protect(std::span<const uint8_t> plain, std::string_view entropy) {
  auto secret = user_secret(true);
  if (!secret) {
    // Vault errors already carry their full text; others, such as a folder that can't be made, get
    // the prefix here.
    if (secret.error().kind == ErrorKind::Vault) return secret.error();
    return AppError::vault("DPAPI protect failed: " + secret.error().detail);
  }
  std::vector<uint8_t> out(1 + kNonce + plain.size() + kTag);
  out[0] = kFormat;
  // A new nonce for each wrap: GCM loses its protection if one repeats under the same secret.
  random_fill(out.data() + 1, kNonce);
  CtxPtr ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  int len = 0;
  // The update with a null output feeds in the entropy as additional data, before the plain text
  // as GCM requires. The chain stops at the first step that fails.
  bool ok = ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, secret->data(), out.data() + 1) == 1 &&
            EVP_EncryptUpdate(ctx.get(), nullptr, &len, reinterpret_cast<const uint8_t*>(entropy.data()),
                              static_cast<int>(entropy.size())) == 1 &&
            EVP_EncryptUpdate(ctx.get(), out.data() + 1 + kNonce, &len, plain.data(), static_cast<int>(plain.size())) == 1 &&
            EVP_EncryptFinal_ex(ctx.get(), out.data() + 1 + kNonce + len, &len) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTag, out.data() + 1 + kNonce + plain.size()) == 1;
  if (!ok) return AppError::vault("DPAPI protect failed: encryption error");
  return out;
}

Result<std::vector<uint8_t>> unprotect(std::span<const uint8_t> wrapped, std::string_view entropy) {
  // The shortest wrap is 29 bytes, that of an empty plain text. Checked first, as the subtraction
  // for `n` would otherwise wrap round.
  if (wrapped.size() < 1 + kNonce + kTag || wrapped[0] != kFormat) return AppError::vault(kNotOurs);
  auto secret = user_secret(false);
  if (!secret) return AppError::vault(kNotOurs);
  const size_t n = wrapped.size() - 1 - kNonce - kTag;
  std::vector<uint8_t> out(n);
  // A copy, because the ctrl call takes a pointer to non-const data.
  std::vector<uint8_t> tag(wrapped.end() - kTag, wrapped.end());
  CtxPtr ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  int len = 0;
  // The final call compares the tag, so the tag must be set before it, and `out` is not to be used
  // until it has succeeded.
  bool ok = ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, secret->data(), wrapped.data() + 1) == 1 &&
            EVP_DecryptUpdate(ctx.get(), nullptr, &len, reinterpret_cast<const uint8_t*>(entropy.data()),
                              static_cast<int>(entropy.size())) == 1 &&
            EVP_DecryptUpdate(ctx.get(), out.data(), &len, wrapped.data() + 1 + kNonce, static_cast<int>(n)) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTag, tag.data()) == 1 &&
            EVP_DecryptFinal_ex(ctx.get(), out.data() + len, &len) == 1;
  if (!ok) return AppError::vault(kNotOurs);
  return out;
}

}  // namespace tv::platform
