// The embedded front-end files: lookup with its fallbacks, content types,
// damaged entries, and the nonces and hashes of the page policy.
#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <regex>
#include <set>

#include "shell/assets.h"
#include "shell/config.h"

namespace tv::shell {
// Requests addresses from embedded file tables and checks the path settled on, the headers and the
// body. The files come from the fixture table, or from an OwnTable that a test fills with streams
// it compresses or damages itself. serve_asset is given the same origin and policy function
// throughout, and header() reads its answer. The script hash test instead calls lookup_asset,
// policy_hashes and page_policy directly, and recomputes the hashes from the files' contents.
const EmbeddedTable& fixture_files();

namespace {

const PolicyFn kPolicy = page_policy;
constexpr std::string_view kOrigin = "tavrelon://localhost";

std::string brotli(std::string_view in) {
  size_t size = BrotliEncoderMaxCompressedSize(in.size()) + 16;
  std::string out(size, '\0');
  BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, in.size(),
                        reinterpret_cast<const uint8_t*>(in.data()), &size, reinterpret_cast<uint8_t*>(out.data()));
  // The encoder has replaced `size`, which was the room on offer, with the length of the stream.
  // Without this cut the spare zero bytes would stay behind the stream, and an entry with bytes
  // after its end counts as damaged, as /tail.js shows below.
  out.resize(size);
  return out;
}

// A table made in the test, for entries the fixture folder cannot hold.
struct OwnTable {
  explicit OwnTable(std::vector<std::pair<std::string, std::string>> entries) : data(std::move(entries)) {
    // Sorted before `files` is filled, so the entries stand in path order however a test lists
    // them: /index.html, /about.html gives /about.html first.
    std::sort(data.begin(), data.end());
    for (const auto& [p, d] : data) files.push_back({p, d});
    table.files = files;
  }
  std::vector<std::pair<std::string, std::string>> data;  // path, stored stream
  std::vector<EmbeddedFile> files;
  EmbeddedTable table;
};

// The name must match in exact case and the first match wins. A missing header gives an empty
// string, which ContentTypes uses to check that a policy is absent.
std::string header(const ServedFile& f, const std::string& name) {
  for (const auto& [k, v] : f.headers)
    if (k == name) return v;
  return {};
}

std::string sha256_source(const std::string& bytes) {
  unsigned char d[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), d);
  unsigned char b64[64];
  // 32 digest bytes become 44 base64 characters and a closing NUL, which fit in 64; `n` leaves out
  // the NUL. With the 8 characters before it and the quote after it, a source is 53 long, the
  // length checked for each table hash below.
  int n = EVP_EncodeBlock(b64, d, sizeof d);
  return "'sha256-" + std::string(reinterpret_cast<char*>(b64), n) + "'";
}

TEST(ShellAssets, EveryAddressFindsAFile) {
  struct Case {
    std::string address, path;
  };
  // An address with no file of its own still answers 200 with the index page, even for a missing
  // script, so only the path shows that a fallback was taken. %69 is an escaped "i": that row is
  // found only if the path is decoded and its query dropped.
  const Case cases[] = {
      {"tavrelon://localhost", "/index.html"},
      {"tavrelon://localhost/", "/index.html"},
      {"tavrelon://localhost/index.html?display=1", "/index.html"},
      {"tavrelon://localhost/?token=x#top", "/index.html"},
      {"tavrelon://localhost/billing", "/index.html"},  // a screen's address
      {"tavrelon://localhost/assets/missing-file.js", "/index.html"},
      {"tavrelon://localhost/about", "/about.html"},
      {"tavrelon://localhost/docs", "/docs/index.html"},
      {"tavrelon://localhost/docs/", "/docs/index.html"},
      {"tavrelon://localhost/assets/%69ndex-fixture.css?v=2", "/assets/index-fixture.css"},
      {"tavrelon://localhost/logo-mark.png", "/logo-mark.png"},
      {"/index.html?display=1", "/index.html"},  // serve mode passes the target alone
      {"/", "/index.html"},
  };
  for (const auto& c : cases) {
    auto f = serve_asset(fixture_files(), c.address, kOrigin, kPolicy);
    EXPECT_EQ(f.status, 200) << c.address;
    EXPECT_EQ(f.path, c.path) << c.address;
    EXPECT_EQ(header(f, "Access-Control-Allow-Origin"), "tavrelon://localhost") << c.address;
  }
}

TEST(ShellAssets, ContentTypes) {
  struct Case {
    std::string path, type;
  };
  const Case cases[] = {
      {"/index.html", "text/html"},
      {"/boot-show.js", "text/javascript"},
      {"/assets/index-fixture.js", "text/javascript"},
      {"/assets/index-fixture.css", "text/css"},
      {"/logo-mark.png", "image/png"},
      {"/assets/inter-latin-wght-normal-fixture.woff2", "application/font-woff"},
      {"/assets/noto-sans-devanagari-latin-400-normal-fixture.woff", "application/font-woff"},
  };
  for (const auto& c : cases) {
    auto f = serve_asset(fixture_files(), std::string(kOrigin) + c.path, kOrigin, kPolicy);
    // Guards the type check: a file missing from the fixtures would come back as /index.html with
    // status 200.
    EXPECT_EQ(f.path, c.path);
    EXPECT_EQ(f.content_type, c.type) << c.path;
    // Checks both directions at once: an HTML page must carry a policy, and other types must not.
    EXPECT_EQ(header(f, "Content-Security-Policy").empty(), c.type != "text/html") << c.path;
  }
  // The content decides where it is recognisable, whatever the name says.
  EXPECT_EQ(content_type("/x.bin", "wOF2rest"), "application/font-woff");
  // The eight bytes before "rest" are the PNG signature, and they outweigh the .js ending.
  EXPECT_EQ(content_type("/x.js", "\x89PNG\r\n\x1a\nrest"), "image/png");
  EXPECT_EQ(content_type("/x.unknown", "text"), "application/octet-stream");
}

TEST(ShellAssets, EachPageGetsItsOwnNoncesInItsPolicy) {
  std::set<std::string> seen;
  for (int i = 0; i < 2; ++i) {
    auto f = serve_asset(fixture_files(), "tavrelon://localhost/", kOrigin, kPolicy);
    ASSERT_EQ(f.path, "/index.html");
    EXPECT_EQ(f.body.find(kStyleNoncePlaceholder), std::string::npos);
    std::smatch m;
    // Stops the test when nothing matches, since the group read next would hold no nonce. The
    // pattern takes digits only, so a placeholder left in place fails too.
    ASSERT_TRUE(std::regex_search(f.body, m, std::regex("<style nonce=\"([0-9]+)\">"))) << f.body;
    const std::string nonce = m[1];
    seen.insert(nonce);
    std::string policy = header(f, "Content-Security-Policy");
    EXPECT_NE(policy.find("style-src 'self' 'unsafe-inline' 'nonce-" + nonce + "';"), std::string::npos) << policy;
    EXPECT_EQ(policy.find("'unsafe-inline'", policy.find("script-src")), policy.find("'unsafe-inline'"))
        << "inline scripts must stay forbidden: " << policy;
  }
  // A set drops duplicates, so two entries mean the two loads got different nonces.
  EXPECT_EQ(seen.size(), 2u);
}

TEST(ShellAssets, ScriptHashesAreThoseOfTheScriptFiles) {
  for (const EmbeddedTable* t : {&fixture_files(), &app_files()}) {
    ASSERT_GE(t->script_hashes.size(), 2u);
    auto boot = lookup_asset(*t, "/boot-show.js");
    ASSERT_TRUE(boot);
    // The order of the hashes matters: the boot script's comes first, and in the fixture table the
    // bundle's comes second.
    EXPECT_EQ(t->script_hashes[0], sha256_source(*boot));
    for (auto h : t->script_hashes) EXPECT_EQ(h.size(), 53u) << h;
    auto policy = page_policy({}, {}, policy_hashes(*t, "/index.html"));
    std::string script_src = policy.substr(policy.find("script-src"));
    // Cut at the end of the directive, so a hash listed under another one does not count.
    script_src = script_src.substr(0, script_src.find(';'));
    for (auto h : t->script_hashes) EXPECT_NE(script_src.find(h), std::string::npos);
  }
  auto bundle = lookup_asset(fixture_files(), "/assets/index-fixture.js");
  ASSERT_TRUE(bundle);
  EXPECT_EQ(fixture_files().script_hashes[1], sha256_source(*bundle));
}

TEST(ShellAssets, EveryPlaceholderGetsAFreshNonce) {
  OwnTable own({{"/index.html", brotli("<style nonce=\"__TAVRELON_STYLE_NONCE__\"></style>"
                                       "<style nonce=\"__TAVRELON_STYLE_NONCE__\"></style>"
                                       "<script nonce=\"__TAVRELON_SCRIPT_NONCE__\"></script>")}});
  // A counter in place of the default number source makes the result predictable: the styles take
  // 100 and 101, the script 102. One nonce shared by both styles would show as 100 twice.
  uint64_t next = 100;
  auto f = serve_asset(own.table, "tavrelon://localhost/", kOrigin, kPolicy, [&] { return next++; });
  EXPECT_EQ(f.body, "<style nonce=\"100\"></style><style nonce=\"101\"></style><script nonce=\"102\"></script>");
  std::string policy = header(f, "Content-Security-Policy");
  EXPECT_NE(policy.find("'unsafe-inline' 'nonce-100' 'nonce-101';"), std::string::npos) << policy;
  // The semicolon right after the nonce shows that no style nonce has slipped in behind it.
  EXPECT_NE(policy.find("https://apis.google.com 'nonce-102';"), std::string::npos) << policy;
}

TEST(ShellAssets, DamagedEntriesCountAsMissing) {
  std::string good = brotli("<p>index</p>");
  std::string cut = brotli("<p>about page</p>");
  cut.resize(cut.size() / 2);
  // Three kinds of damage: a stream that stops halfway, bytes that were never a stream, and a
  // whole stream with one byte too many.
  OwnTable own({{"/index.html", good}, {"/about.html", cut}, {"/junk.js", "not brotli at all"},
                {"/tail.js", good + "x"}});
  EXPECT_FALSE(lookup_asset(own.table, "/about.html"));
  EXPECT_FALSE(lookup_asset(own.table, "/junk.js"));
  EXPECT_FALSE(lookup_asset(own.table, "/tail.js"));
  // A damaged file falls back to the index page just as an absent one does.
  for (const char* address : {"tavrelon://localhost/about", "tavrelon://localhost/junk.js"}) {
    auto f = serve_asset(own.table, address, kOrigin, kPolicy);
    EXPECT_EQ(f.status, 200);
    EXPECT_EQ(f.path, "/index.html") << address;
    EXPECT_EQ(f.body, "<p>index</p>");
  }

  // With the index page itself damaged there is nothing left to fall back to, so the answer is a
  // 500 that still has a body and the origin header.
  OwnTable broken({{"/index.html", cut}});
  auto f = serve_asset(broken.table, "tavrelon://localhost/", kOrigin, kPolicy);
  EXPECT_EQ(f.status, 500);
  EXPECT_FALSE(f.body.empty());
  EXPECT_EQ(header(f, "Access-Control-Allow-Origin"), "tavrelon://localhost");
}

}  // namespace
}  // namespace tv::shell
