/*
 * Checks a minisign signature in two Ed25519 steps: first over the package or its digest, then
 * over the signature bytes joined with the trusted comment. Both texts are split into lines and
 * Base64-decoded, and sizes, algorithm and key id are checked before OpenSSL sees the bytes. Each
 * step returns its own error, and success needs both signatures to hold under the same key.
 */
#include <openssl/evp.h>

#include <memory>

#include "base/base64.h"
#include "updater/updater.h"

namespace tv {

namespace {

constexpr size_t kKeyIdLen = 8, kKeyLen = 32, kSigLen = 64;

// The views point into `text`, which must outlive them. A final newline adds no empty line:
// "a\r\nb\n" gives "a" and "b".
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    size_t at = text.find('\n');
    std::string_view line = text.substr(0, at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.push_back(line);
    if (at == std::string_view::npos) break;
    text.remove_prefix(at + 1);
  }
  return out;
}

bool starts(std::string_view s, std::string_view head) { return s.substr(0, head.size()) == head; }

// The prefix holds "signature", by which update_error_kind classifies the failure.
AppError bad(const std::string& why) { return AppError::invalid("update signature: " + why); }

bool ed25519_ok(std::string_view key, std::string_view sig, std::string_view msg) {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                                  key.size()),
      EVP_PKEY_free);
  if (!pkey) return false;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  // Ed25519 hashes internally, so the digest argument must be null and the message goes in with
  // one call.
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return false;
  return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(sig.data()), sig.size(),
                          reinterpret_cast<const unsigned char*>(msg.data()), msg.size()) == 1;
}

std::optional<std::string> blake2b512(std::string_view data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_Digest(data.data(), data.size(), out, &len, EVP_blake2b512(), nullptr) != 1) return std::nullopt;
  return std::string(reinterpret_cast<char*>(out), len);
}

}  // namespace

Status minisign_verify(std::string_view data, std::string_view signature_file, std::string_view public_key_file) {
  // The key: "Ed", its id and the Ed25519 key, on the first line that is
  // not a comment.
  std::optional<std::string> key;
  for (auto line : lines_of(public_key_file)) {
    if (line.empty() || starts(line, "untrusted comment:")) continue;
    key = base64_decode(line);
    break;
  }
  // 42 bytes in all: 2 + 8 + 32.
  if (!key || key->size() != 2 + kKeyIdLen + kKeyLen || key->compare(0, 2, "Ed") != 0)
    return bad("the public key does not read");
  auto lines = lines_of(signature_file);
  if (lines.size() < 4 || !starts(lines[0], "untrusted comment:") || !starts(lines[2], "trusted comment: "))
    return bad("the signature file does not read");
  auto sig = base64_decode(lines[1]);
  auto global = base64_decode(lines[3]);
  if (!sig || sig->size() != 2 + kKeyIdLen + kSigLen || !global || global->size() != kSigLen)
    return bad("the signature file does not read");
  const std::string alg = sig->substr(0, 2);
  // "Ed" signs the data itself, "ED" its BLAKE2b-512 digest.
  if (alg != "Ed" && alg != "ED") return bad("unknown signature algorithm");
  if (sig->compare(2, kKeyIdLen, *key, 2, kKeyIdLen) != 0) return bad("the signature's key id is not the update key's");
  const std::string_view pk = std::string_view(*key).substr(2 + kKeyIdLen);
  const std::string_view s = std::string_view(*sig).substr(2 + kKeyIdLen);
  std::optional<std::string> digest;
  if (alg == "ED" && !(digest = blake2b512(data))) return bad("the package's digest failed");
  if (!ed25519_ok(pk, s, digest ? std::string_view(*digest) : data)) return bad("the package does not match it");
  // The global signature covers the 64 signature bytes without algorithm or key id, then the
  // comment's text; 17 is the length of "trusted comment: ".
  const std::string trusted = std::string(s) + std::string(lines[2].substr(17));
  if (!ed25519_ok(pk, *global, trusted)) return bad("the trusted comment does not match it");
  return {};
}

}  // namespace tv
