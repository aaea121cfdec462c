/*
 * Answers a request for a front-end file from a table of Brotli streams held in memory.
 * `serve_asset` drives the rest: the address becomes a path, the path is tried against the table
 * with fallbacks, and the match is unpacked and given a content type. In HTML the nonce
 * placeholders are then replaced, and the same numbers go into the policy header. Nothing is
 * cached, so a file is unpacked anew for each request.
 */
#include "shell/assets.h"

#include <brotli/decode.h>

#include <algorithm>

#include "base/text.h"
#include "platform/random.h"
#include "shell/http_server.h"

namespace tv::shell {

namespace {

const EmbeddedFile* find_file(const EmbeddedTable& table, std::string_view path) {
  // The binary search needs the table sorted by path in byte order. It stops at the first path not
  // below the one sought, so the equality test tells a hit from a neighbour.
  auto it = std::lower_bound(table.files.begin(), table.files.end(), path,
                             [](const EmbeddedFile& f, std::string_view p) { return f.path < p; });
  return it != table.files.end() && it->path == path ? &*it : nullptr;
}

std::optional<std::string> unbrotli(std::string_view data) {
  BrotliDecoderState* st = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (!st) return std::nullopt;
  std::string out;
  size_t in_left = data.size();
  auto* in = reinterpret_cast<const uint8_t*>(data.data());
  BrotliDecoderResult r;
  uint8_t buf[65536];
  do {
    // The decoder moves `next` and `out_left`, so both start afresh each turn; `next - buf` is
    // what this turn produced.
    size_t out_left = sizeof buf;
    uint8_t* next = buf;
    // The whole input is given at once, so a call for more input means a stream cut short: it ends
    // the loop and fails below.
    r = BrotliDecoderDecompressStream(st, &in_left, &in, &out_left, &next, nullptr);
    out.append(reinterpret_cast<char*>(buf), next - buf);
  } while (r == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
  BrotliDecoderDestroyInstance(st);
  // Trailing bytes after a complete stream are damage too.
  if (r != BROTLI_DECODER_RESULT_SUCCESS || in_left != 0) return std::nullopt;
  return out;
}

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// Replaces every placeholder with a fresh nonce, collecting the nonces.
std::vector<uint64_t> fill_nonces(std::string& page, std::string_view placeholder, const NonceSource& nonce) {
  std::vector<uint64_t> used;
  for (size_t at = page.find(placeholder); at != std::string::npos; at = page.find(placeholder, at)) {
    uint64_t n = nonce();
    used.push_back(n);
    std::string text = std::to_string(n);
    page.replace(at, placeholder.size(), text);
    // Goes on after the inserted number. Each placeholder gets its own nonce, so a page with three
    // of them returns three, in page order.
    at += text.size();
  }
  return used;
}

}  // namespace

std::optional<std::string> lookup_asset(const EmbeddedTable& table, std::string_view path) {
  const EmbeddedFile* f = find_file(table, path);
  if (!f) return std::nullopt;
  // A damaged stream looks the same as a missing file, so `resolve_asset` moves on to its next
  // candidate.
  return unbrotli(f->data);
}

std::vector<std::string_view> policy_hashes(const EmbeddedTable& table, std::string_view path) {
  // The result holds views into the table's strings, which must outlive it.
  std::vector<std::string_view> out(table.script_hashes.begin(), table.script_hashes.end());
  for (const auto& p : table.pages)
    if (p.path == path) out.insert(out.end(), p.hashes.begin(), p.hashes.end());
  return out;
}

std::string request_path(std::string_view address, std::string_view origin) {
  address = address.substr(0, address.find_first_of("?#"));
  if (address.starts_with(origin)) address.remove_prefix(origin.size());
  if (address.ends_with('/')) address.remove_suffix(1);
  return percent_decode(address, false);
}

std::optional<std::pair<std::string, std::string>> resolve_asset(const EmbeddedTable& table, std::string path) {
  if (path.starts_with('/')) path.erase(0, 1);
  if (path.empty()) path = "index.html";
  // For "/bills" this tries "/bills", "/bills.html", "/bills/index.html" and "/index.html". A
  // missing script or image therefore also gets the index page, not an error.
  for (std::string candidate : {path, path + ".html", path + "/index.html", std::string("index.html")}) {
    candidate.insert(0, "/");
    if (auto bytes = lookup_asset(table, candidate)) return std::pair{std::move(candidate), std::move(*bytes)};
  }
  return std::nullopt;
}

std::string content_type(std::string_view path, std::string_view bytes) {
  // The leading bytes are tested before the extension, so a PNG stored under another name is still
  // sent as one.
  auto starts = [&](std::string_view magic) { return bytes.starts_with(magic); };
  if (starts("wOFF") || starts("wOF2")) return "application/font-woff";
  if (starts("\x89PNG\r\n\x1a\n")) return "image/png";
  if (starts("\xff\xd8\xff")) return "image/jpeg";
  if (starts("GIF87a") || starts("GIF89a")) return "image/gif";
  // RIFF is a container shared with other formats, so the type at bytes 8 to 11 has to match too.
  if (bytes.size() >= 12 && starts("RIFF") && bytes.substr(8, 4) == "WEBP") return "image/webp";
  static constexpr std::pair<std::string_view, std::string_view> kByExtension[] = {
      {".html", "text/html"},        {".js", "text/javascript"}, {".mjs", "text/javascript"},
      {".css", "text/css"},          {".svg", "image/svg+xml"},  {".json", "application/json"},
      {".ico", "image/x-icon"},      {".png", "image/png"},      {".woff", "application/font-woff"},
      {".woff2", "application/font-woff"}, {".txt", "text/plain"}, {".wasm", "application/wasm"},
  };
  for (const auto& [ext, type] : kByExtension)
    if (ends_with(path, ext)) return std::string(type);
  return "application/octet-stream";
}

std::string random_hex(size_t n) { return to_hex(platform::random_bytes(n)); }

uint64_t random_nonce() {
  uint64_t n;
  platform::random_fill(&n, sizeof n);
  return n;
}

ServedFile serve_asset(const EmbeddedTable& table, std::string_view address, std::string_view origin,
                       const PolicyFn& policy, const NonceSource& nonce) {
  ServedFile out;
  out.headers.emplace_back("Access-Control-Allow-Origin", std::string(origin));
  auto found = resolve_asset(table, request_path(address, origin));
  // "index.html" is the last candidate, so a miss means that the index itself is absent or
  // damaged, whatever was asked for.
  if (!found) {
    out.status = 500;
    out.content_type = "text/plain";
    out.body = "the embedded front end has no usable index.html";
    return out;
  }
  out.path = std::move(found->first);
  out.body = std::move(found->second);
  // Judged by the path found, not the one requested, so a fallback to the index is sent as HTML.
  out.content_type = content_type(out.path, out.body);
  // Without a policy function the placeholders stay in the page as they are.
  if (ends_with(out.path, ".html") && policy) {
    auto styles = fill_nonces(out.body, kStyleNoncePlaceholder, nonce);
    auto scripts = fill_nonces(out.body, kScriptNoncePlaceholder, nonce);
    // Must follow both fills: the browser accepts a nonce only if the header carries the number
    // written in the page.
    out.headers.emplace_back("Content-Security-Policy", policy(styles, scripts, policy_hashes(table, out.path)));
  }
  return out;
}

}  // namespace tv::shell
