// The embedded front-end files and how a request for the application's own
// pages is answered: path lookup with the single-page fallback, content type,
// and for HTML a fresh nonce per placeholder with the page policy built from
// them and the script hashes. The tables are generated at build time
// (tools/embed_files.cpp) and are read-only; nothing is read from disk.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tv::shell {

struct EmbeddedFile {
  std::string_view path;  // "/assets/index-x.js", sorted by path in the table
  std::string_view data;  // one Brotli stream
};

struct EmbeddedPage {
  std::string_view path;
  std::span<const std::string_view> hashes;  // the page's own inline-script hashes
};

struct EmbeddedTable {
  std::span<const EmbeddedFile> files;
  std::span<const std::string_view> script_hashes;  // every page: "/boot-show.js" first, then the bundle
  std::span<const EmbeddedPage> pages;
};

// The front end's build output (or the fixture when it was not built).
const EmbeddedTable& app_files();

// The nonce placeholders that the page and the shell agree on.
inline constexpr std::string_view kStyleNoncePlaceholder = "__TAVRELON_STYLE_NONCE__";
inline constexpr std::string_view kScriptNoncePlaceholder = "__TAVRELON_SCRIPT_NONCE__";

// The decompressed bytes of the entry with exactly this path ("/index.html");
// nothing when there is none or its stream is damaged.
std::optional<std::string> lookup_asset(const EmbeddedTable& table, std::string_view path);

// The hashes for every page followed by the page's own.
std::vector<std::string_view> policy_hashes(const EmbeddedTable& table, std::string_view path);

// The request's path: cut at "?" or "#", origin removed, one trailing "/"
// removed, percent-decoded; "" for the bare origin.
std::string request_path(std::string_view address, std::string_view origin);

// Finds the file answering a request path: the path, then with ".html", then
// with "/index.html", then "index.html". Returns the path found and its bytes.
std::optional<std::pair<std::string, std::string>> resolve_asset(const EmbeddedTable& table, std::string path);

std::string content_type(std::string_view path, std::string_view bytes);

struct ServedFile {
  int status = 200;
  std::string path;  // the file answered, "" on failure
  std::string content_type;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
};

// Random 64-bit numbers for the nonces; tests may pass their own.
using NonceSource = std::function<uint64_t()>;
uint64_t random_nonce();
// `n` random bytes as lower-case hex, for tokens and ids.
std::string random_hex(size_t n);

// Answers one request of a browser view for the application's pages.
// `origin` is the application's origin ("tavrelon://localhost"), also sent as
// the allowed origin; `policy` builds the page policy from the nonces and
// hashes (empty: no policy is applied).
using PolicyFn = std::function<std::string(const std::vector<uint64_t>& style_nonces,
                                           const std::vector<uint64_t>& script_nonces,
                                           const std::vector<std::string_view>& hashes)>;
ServedFile serve_asset(const EmbeddedTable& table, std::string_view address, std::string_view origin,
                       const PolicyFn& policy, const NonceSource& nonce = random_nonce);

}  // namespace tv::shell
