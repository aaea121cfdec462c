/*
 * Makes signed update packages and serves them from a loopback HTTP server on its own thread. A
 * test builds an archive with make_zip(), signs it with a MinisignKey, hands the bytes to
 * package() and the signature to offer(), and the manifest then points the updater at the package.
 * The handlers share the manifests, statuses, counts and package with the test under mu_, while
 * the delay, the package status and the ending flag are atomics. route() installs a process-wide
 * client factory that refers to this object until the destructor clears it.
 */
#include "update_service.h"

#include <openssl/evp.h>
#include <zip.h>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "base/base64.h"
#include "base/product.h"
#include "base/version.h"
#include "platform/http.h"
#include "platform/random.h"

namespace tv::test {

namespace {

std::string bytes(const unsigned char* p, size_t n) { return std::string(reinterpret_cast<const char*>(p), n); }

// Ed25519 does its own hashing, so the digest type is null and the message goes through the
// one-shot call. len enters as the buffer size and leaves as the signature length, 64 bytes.
std::string ed_sign(EVP_PKEY* key, const std::string& msg) {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  unsigned char sig[64];
  size_t len = sizeof sig;
  EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key);
  EVP_DigestSign(ctx, sig, &len, reinterpret_cast<const unsigned char*>(msg.data()), msg.size());
  EVP_MD_CTX_free(ctx);
  return bytes(sig, len);
}

// Rewrites the product site's address to the fake's.
class UpdateRedirect : public platform::HttpClient {
 public:
  UpdateRedirect(std::unique_ptr<platform::HttpClient> inner, std::string to) : inner_(std::move(inner)), to_(std::move(to)) {}
  Result<platform::HttpResponse> send(const platform::HttpRequest& req) override { return inner_->send(moved(req)); }
  Result<long> stream(const platform::HttpRequest& req, const platform::HttpStream& how) override {
    return inner_->stream(moved(req), how);
  }

 private:
  // A URL outside the product site passes unchanged. The package URL written by offer() is one of
  // these, since it already names the fake.
  platform::HttpRequest moved(platform::HttpRequest req) const {
    const std::string base = std::string(kProductSite);
    if (req.url.rfind(base, 0) == 0) req.url = to_ + req.url.substr(base.size());
    return req;
  }
  std::unique_ptr<platform::HttpClient> inner_;
  std::string to_;
};

}  // namespace

MinisignKey::MinisignKey() {
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
  EVP_PKEY* key = nullptr;
  EVP_PKEY_keygen_init(ctx);
  EVP_PKEY_keygen(ctx, &key);
  EVP_PKEY_CTX_free(ctx);
  key_ = key;
  // The same eight random bytes go into the public key and every signature, which is how a
  // signature is matched to its key.
  auto id = platform::random_bytes(8);
  id_.assign(id.begin(), id.end());
}

MinisignKey::~MinisignKey() { EVP_PKEY_free(static_cast<EVP_PKEY*>(key_)); }

std::string MinisignKey::public_file() const {
  unsigned char pk[32];
  size_t len = sizeof pk;
  EVP_PKEY_get_raw_public_key(static_cast<EVP_PKEY*>(key_), pk, &len);
  // The encoded blob is 42 bytes: the two-letter tag, the 8-byte id and the 32-byte key.
  return "untrusted comment: minisign public key\n" + base64_encode("Ed" + id_ + bytes(pk, len)) + "\n";
}

// Encodes the whole file text, so the key line inside it is Base64 twice over.
std::string MinisignKey::public_base64() const { return base64_encode(public_file()); }

std::string MinisignKey::sign(const std::string& data, const std::string& alg, const std::string& trusted) const {
  auto* key = static_cast<EVP_PKEY*>(key_);
  std::string msg = data;
  // Any other tag signs the data itself and is written out as given, so a test can also produce a
  // tag that is neither form.
  if (alg == "ED") {
    unsigned char d[64];
    unsigned int n = 0;
    EVP_Digest(data.data(), data.size(), d, &n, EVP_blake2b512(), nullptr);
    msg = bytes(d, n);
  }
  std::string sig = ed_sign(key, msg);
  // The second signature covers the raw first signature followed by the trusted comment's text,
  // without its label or newline. Changing the comment alone therefore breaks it.
  std::string global = ed_sign(key, sig + trusted);
  return "untrusted comment: signature from minisign secret key\n" + base64_encode(alg + id_ + sig) +
         "\ntrusted comment: " + trusted + "\n" + base64_encode(global) + "\n";
}

std::string make_zip(const std::vector<ZipEntry>& entries) {
  zip_source_t* out = zip_source_buffer_create(nullptr, 0, 0, nullptr);
  // Closing the archive drops one reference to the buffer; this extra one keeps it alive to be
  // read back.
  zip_source_keep(out);
  zip_t* z = zip_open_from_source(out, ZIP_TRUNCATE, nullptr);
  for (const auto& e : entries) {
    // The source points into e.content without copying it. The bytes are read at zip_close(), so
    // entries must stay unchanged until then.
    zip_source_t* s = zip_source_buffer(z, e.content.data(), e.content.size(), 0);
    // zip_dir_add() appends the slash itself, so the name is passed without it. For files, a
    // repeated name replaces the earlier entry.
    zip_int64_t i = e.name.ends_with("/") ? zip_dir_add(z, e.name.substr(0, e.name.size() - 1).c_str(), 0)
                                          : zip_file_add(z, e.name.c_str(), s, ZIP_FL_OVERWRITE);
    // A directory takes no source, so the unused one is freed here; an added file takes ownership
    // of its own.
    if (e.name.ends_with("/")) zip_source_free(s);
    // Zip keeps the Unix mode in the upper 16 bits: 0100644 is 0x81A4 and is stored as 0x81A40000.
    if (i >= 0 && e.mode) zip_file_set_external_attributes(z, static_cast<zip_uint64_t>(i), 0, ZIP_OPSYS_UNIX, e.mode << 16);
  }
  zip_close(z);
  zip_source_open(out);
  zip_source_seek(out, 0, SEEK_END);
  zip_int64_t size = zip_source_tell(out);
  zip_source_seek(out, 0, SEEK_SET);
  std::string data(static_cast<size_t>(size), '\0');
  zip_source_read(out, data.data(), static_cast<zip_uint64_t>(size));
  zip_source_close(out);
  zip_source_free(out);
  return data;
}

FakeUpdateService::FakeUpdateService() : server_(std::make_unique<httplib::Server>()) {
  server_->Get(R"(/desktop/([a-z]+)/latest\.json)", [this](const httplib::Request& req, httplib::Response& res) {
    const std::string channel = req.matches[1];
    // Sleeps before taking the lock, so a slow manifest does not block the test or other requests.
    std::this_thread::sleep_for(manifest_delay_.load());
    std::lock_guard lk(mu_);
    ++counts_[req.path];
    // A set status wins over an offered manifest; with neither, the answer is 204. The request is
    // counted in each case.
    if (auto it = statuses_.find(channel); it != statuses_.end()) {
      res.status = it->second;
      return;
    }
    auto it = manifests_.find(channel);
    if (it == manifests_.end()) {
      res.status = 204;
      return;
    }
    res.set_content(it->second, "application/json");
  });
  server_->Get("/tavrelon.zip", [this](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lk(mu_);
    ++counts_[req.path];
    if (package_status_ != 200) {
      res.status = package_status_;
      res.set_content("not here", "text/plain");
      return;
    }
    // The chunk provider runs after this handler has returned and released the lock, so it needs
    // its own copy that a later package() cannot change.
    auto data = std::make_shared<std::string>(package_);
    if (body_ == Body::Sized) {
      res.set_content(*data, "application/octet-stream");
      return;
    }
    const bool stall = body_ == Body::Stall;
    res.set_chunked_content_provider("application/octet-stream", [this, data, stall](size_t off, httplib::DataSink& sink) {
      // Stall sends the first 100 KiB and then waits for the fake to end. A package no larger than
      // that is finished by the first piece and does not stall.
      if (stall && off >= 100 * 1024) {
        while (!ending_) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return false;
      }
      // Without a stall, 150000 bytes go out as 65536, 65536 and 18928.
      size_t n = std::min<size_t>(stall ? 100 * 1024 : 65536, data->size() - off);
      sink.write(data->data() + off, n);
      if (off + n >= data->size()) sink.done();
      return true;
    });
  });
  port_ = server_->bind_to_any_port("127.0.0.1");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeUpdateService::~FakeUpdateService() {
  if (routed_) platform::set_test_http_factory({});
  // Set before the join, since a stalled provider leaves its loop only on this flag.
  ending_ = true;
  server_->stop();
  thread_.join();
}

std::string FakeUpdateService::url() const { return "http://127.0.0.1:" + std::to_string(port_); }

void FakeUpdateService::route() {
  routed_ = true;
  platform::set_test_http_factory(
      [this](std::chrono::milliseconds limit) -> Result<std::unique_ptr<platform::HttpClient>> {
        TV_TRY(auto inner, platform::make_curl_http_client(limit));
        return std::unique_ptr<platform::HttpClient>(new UpdateRedirect(std::move(inner), url()));
      });
}

void FakeUpdateService::offer(const std::string& channel, const std::string& version, const std::string& signature,
                              const std::string& notes, const std::string& date) {
  nlohmann::ordered_json m{{"version", version}};
  if (!notes.empty()) m["notes"] = notes;
  if (!date.empty()) m["pub_date"] = date;
  m["platforms"]["linux-x86_64"] = {{"url", url() + "/tavrelon.zip"}, {"signature", base64_encode(signature)}};
  std::lock_guard lk(mu_);
  manifests_[channel] = m.dump();
  // Drops a status set earlier for the channel, which would otherwise hide the new manifest.
  statuses_.erase(channel);
}

void FakeUpdateService::answer_status(const std::string& channel, int status) {
  std::lock_guard lk(mu_);
  statuses_[channel] = status;
}

int FakeUpdateService::requests(const std::string& path) const {
  std::lock_guard lk(mu_);
  auto it = counts_.find(path);
  return it == counts_.end() ? 0 : it->second;
}

}  // namespace tv::test
