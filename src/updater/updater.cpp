/*
 * Carries an update from check to install through one shared Pending. update_check stores the
 * manifest's newer version in p.update, update_download fetches that record's package, verifies it
 * and stores it in p.downloaded, and update_install or update_install_on_exit takes the package
 * out and puts its files into the program's folder. An install needs both parts with equal
 * versions, so the calls must come in that order. Each part has its own mutex, held for short
 * reads and writes but not across network or file work. Network, manifest and install failures
 * become "update:" errors through update_error_kind.
 */
#include "updater/updater.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <thread>

#include "base/base64.h"
#include "base/product.h"
#include "base/version.h"
#include "command/shell_api.h"
#include "command/states.h"
#include "db/mod.h"
#include "db/settings.h"
#include "ipc/result_app.h"
#include "platform/env.h"
#include "platform/http.h"
#include "platform/program.h"
#include "users/users.h"
#include "wa/linked.h"

#ifndef TAVRELON_UPDATE_PUBKEY
#define TAVRELON_UPDATE_PUBKEY ""
#endif

namespace tv {

namespace {

// Guards both overrides below. Readers copy the value out under the lock, so a test may change it
// while another thread is working.
std::mutex g_seam_mu;
std::optional<UpdateTimes> g_times;
std::optional<std::filesystem::path> g_program;

UpdateTimes times() {
  std::lock_guard lk(g_seam_mu);
  return g_times.value_or(UpdateTimes{});
}

std::filesystem::path program_path() {
  {
    std::lock_guard lk(g_seam_mu);
    if (g_program) return *g_program;
  }
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path("/proc/self/exe") : p;
}

// Log records of the updater; the program sets up no log output of its own.
void log_line(const char* level, const std::string& text) {
  std::fprintf(stderr, "tavrelon_lib::updater %s: %s\n", level, text.c_str());
}

// Expected to be Base64 of the whole minisign public key file: download_once decodes it once, and
// minisign_verify then decodes the key line inside.
std::string update_public_key() {
#if TAVRELON_UPDATE_KEY_OVERRIDE
  // The environment can replace the key only in builds that set TAVRELON_UPDATE_KEY_OVERRIDE to a
  // nonzero value.
  if (auto v = platform::env_nonempty(kUpdateKeyEnv)) return *v;
#endif
  return TAVRELON_UPDATE_PUBKEY;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Takes an unsigned char so that UTF-8 bytes from 0x80 up do not turn negative and count as blank.
bool blank(unsigned char c) { return c <= 0x20; }

std::string_view trim_controls(std::string_view s) {
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// The search resumes after the inserted text, so a replacement that contains `from` is not
// expanded again and the loop ends.
void replace_all(std::string& s, std::string_view from, std::string_view to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
}

// The address as a request may use it, or the parser's refusal.
Result<std::string> parse_url(std::string_view text) {
  std::string url(trim_controls(text));
  size_t colon = url.find(':');
  bool scheme = colon != std::string::npos && colon > 0 && std::isalpha(static_cast<unsigned char>(url[0])) &&
                std::all_of(url.begin(), url.begin() + static_cast<long>(colon), [](char c) {
                  return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
                });
  // A scheme needs a letter first and then letters, digits, '+', '-' or '.' up to the colon. Text
  // without one is refused as relative.
  if (!scheme) return AppError::invalid("relative URL without a base");
  std::string s = lower(url.substr(0, colon));
  if (s != "http" && s != "https") return AppError::invalid("unsupported URL scheme " + s);
  // Refuses an address that ends after "://" or has a slash there, as both leave no host.
  if (url.compare(colon, 3, "://") != 0 || url.size() == colon + 3 || url[colon + 3] == '/')
    return AppError::invalid("empty host");
  // Placeholders are filled in after the checks, for the manifest address and the package address
  // alike: "{{target}}-{{arch}}" becomes "linux-x86_64".
  replace_all(url, "{{current_version}}", kVersion);
  replace_all(url, "{{target}}", "linux");
  replace_all(url, "{{arch}}", "x86_64");
  replace_all(url, "{{bundle_type}}", "zip");
  return url;
}

// ---- semantic versions ------------------------------------------------------

struct SemVer {
  uint64_t major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre;
};

bool numeric(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<uint64_t> core_number(std::string_view s) {
  // A leading zero is refused, so "0" passes and "01" does not. A number too large for 64 bits
  // fails in from_chars below and also gives none.
  if (!numeric(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  uint64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

// Keeps empty pieces, which lets parse_semver refuse them: "1..3" gives "1", "" and "3", and the
// empty one is not a number.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  for (;;) {
    size_t at = s.find(sep);
    out.push_back(s.substr(0, at));
    if (at == std::string_view::npos) return out;
    s.remove_prefix(at + 1);
  }
}

std::optional<SemVer> parse_semver(std::string_view text) {
  // Build metadata is cut off before the search for '-', so "1.2.3+a-b" is a release and not a
  // pre-release. It takes no part in comparisons.
  if (auto plus = text.find('+'); plus != std::string_view::npos) text = text.substr(0, plus);
  SemVer v;
  std::string_view core = text;
  if (auto dash = text.find('-'); dash != std::string_view::npos) {
    core = text.substr(0, dash);
    for (auto id : split(text.substr(dash + 1), '.')) {
      // compare_versions orders numeric identifiers by their length first, which is right only
      // because leading zeros are refused here.
      if (id.empty() || (numeric(id) && id.size() > 1 && id[0] == '0')) return std::nullopt;
      if (!std::all_of(id.begin(), id.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-'; }))
        return std::nullopt;
      v.pre.emplace_back(id);
    }
  }
  auto parts = split(core, '.');
  if (parts.size() != 3) return std::nullopt;
  auto a = core_number(parts[0]), b = core_number(parts[1]), c = core_number(parts[2]);
  if (!a || !b || !c) return std::nullopt;
  v.major = *a, v.minor = *b, v.patch = *c;
  return v;
}

// ---- manifest ---------------------------------------------------------------

int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, so that a leap day falls at the end of its year; January and
  // February belong to the year before.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Day of the March-based year, from 0. With m = 1 and d = 1 it is (153 * 10 + 2) / 5 + 0 = 306.
  // For m > 2 the unsigned sum with -3 wraps round to the right value.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era is 400 years or 146097 days, and 719468 moves day 0 to 1970-01-01. For that date era is
  // 4 and doe 135080: 584388 + 135080 - 719468 = 0.
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// An RFC 3339 date-time as Unix ms, truncated toward zero.
std::optional<int64_t> rfc3339_ms(std::string_view s) {
  auto num = [&](size_t at, size_t n) -> std::optional<int> {
    if (at + n > s.size() || !numeric(s.substr(at, n))) return std::nullopt;
    int v = 0;
    std::from_chars(s.data() + at, s.data() + at + n, v);
    return v;
  };
  // The length test comes first, as it makes the fixed positions here and s[19] below valid to
  // read.
  if (s.size() < 20 || s[4] != '-' || s[7] != '-' || (s[10] != 'T' && s[10] != 't' && s[10] != ' ') ||
      s[13] != ':' || s[16] != ':')
    return std::nullopt;
  auto y = num(0, 4), mo = num(5, 2), d = num(8, 2), h = num(11, 2), mi = num(14, 2), se = num(17, 2);
  if (!y || !mo || !d || !h || !mi || !se || *mo < 1 || *mo > 12 || *d < 1 || *d > 31 || *h > 23 || *mi > 59 ||
      *se > 60)
    return std::nullopt;
  size_t at = 19;
  int64_t frac_ns = 0;
  if (s[at] == '.') {
    size_t start = ++at;
    while (at < s.size() && s[at] >= '0' && s[at] <= '9') ++at;
    if (at == start) return std::nullopt;
    // Digits past the ninth are dropped and short fractions padded to nanoseconds: ".5" becomes
    // "500000000", which is 500 ms.
    std::string digits(s.substr(start, std::min<size_t>(at - start, 9)));
    digits.resize(9, '0');
    frac_ns = std::stoll(digits);
  }
  int64_t offset_s = 0;
  if (at < s.size() && (s[at] == 'Z' || s[at] == 'z') && at + 1 == s.size()) {
  } else if (at + 6 == s.size() && (s[at] == '+' || s[at] == '-') && s[at + 3] == ':') {
    auto oh = num(at + 1, 2), om = num(at + 4, 2);
    if (!oh || !om || *oh > 23 || *om > 59) return std::nullopt;
    // The offset is subtracted below to reach UTC: 12:00:00+02:00 is 10:00:00Z.
    offset_s = (*oh * 3600 + *om * 60) * (s[at] == '-' ? -1 : 1);
  } else {
    return std::nullopt;
  }
  int64_t secs = days_from_civil(*y, static_cast<unsigned>(*mo), static_cast<unsigned>(*d)) * 86400 +
                 *h * 3600 + *mi * 60 + *se - offset_s;
  int64_t ns = secs * 1'000'000'000 + frac_ns;
  return ns / 1'000'000;
}

// The update the manifest offers over the running version, or none.
Result<std::optional<UpdateRecord>> read_manifest(const std::string& body) {
  // Parsing runs with exceptions off; broken JSON comes back as a discarded value.
  auto j = ipc::json::parse(body, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return AppError::invalid("the manifest is not a JSON object");
  auto text = [&](const ipc::json& o, const char* key) -> std::optional<std::string> {
    auto it = o.find(key);
    if (it == o.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  auto version = text(j, "version");
  if (!version) return AppError::invalid("the manifest has no version");
  std::string v = *version;
  // The record keeps the version without its leading "v", so "v1.2.0" is stored, shown and
  // compared as "1.2.0".
  if (!v.empty() && v[0] == 'v') v.erase(0, 1);
  auto newer = compare_versions(v, kVersion);
  if (!newer) return AppError::invalid("the manifest's version " + *version + " is not a semantic version");
  // Returns before the other fields are read, so a manifest for the running or an older version is
  // no error even when its package entry is unusable.
  if (*newer <= 0) return std::optional<UpdateRecord>();
  UpdateRecord u{.version = v, .current = kVersion};
  if (auto it = j.find("notes"); it != j.end() && !it->is_null()) {
    if (!it->is_string()) return AppError::invalid("the manifest's notes are not a text");
    u.notes = it->get<std::string>();
  }
  if (auto it = j.find("pub_date"); it != j.end() && !it->is_null()) {
    auto ms = it->is_string() ? rfc3339_ms(it->get<std::string>()) : std::nullopt;
    if (!ms) return AppError::invalid("the manifest's pub_date is not an RFC 3339 date");
    u.date_ms = *ms;
  }
  auto platforms = j.find("platforms");
  // j.end() only fills the other branch. The next line tests the same conditions before it
  // compares `entry`, since JSON iterators of different containers must not be compared.
  auto entry = platforms != j.end() && platforms->is_object() ? platforms->find(kUpdatePlatform) : j.end();
  if (platforms == j.end() || !platforms->is_object() || entry == platforms->end() || !entry->is_object())
    return AppError::invalid("the manifest has no package for " + std::string(kUpdatePlatform));
  auto url = text(*entry, "url");
  auto sig = text(*entry, "signature");
  if (!url || !sig) return AppError::invalid("the manifest's package has no url or signature");
  // An unusable package address fails the check already, before anything is stored for the
  // download.
  TV_TRY(u.url, parse_url(*url));
  u.signature = *sig;
  return std::optional<UpdateRecord>(std::move(u));
}

// Leaves out the package's url and signature, which stay in the record for download_once.
UpdateInfo info_of(const UpdateRecord& u, bool downloaded) {
  return {.version = u.version, .current = u.current, .notes = u.notes, .date = u.date_ms, .downloaded = downloaded};
}

std::vector<std::pair<std::string, std::string>> agent_headers(const char* accept) {
  return {{"Accept", accept}, {"User-Agent", std::string("tavrelon-updater/") + kVersion}};
}

// A request that got no whole answer is network trouble, whatever words the
// transport found for it ("Empty reply from server", a body cut short).
std::string transport_text(const AppError& e) {
  const std::string m = e.message();
  // Either form holds a phrase that update_error_kind knows as offline: "timed out" or "error
  // sending request".
  return lower(m).find("timed out") != std::string::npos ? m : "error sending request: " + m;
}

void send(const Channel& out, const UpdateEvent& e) {
  ipc::ojson j;
  to_json(j, e);
  out.send(j);
}

// ---- one try of the download ------------------------------------------------

struct TryResult {
  std::optional<std::vector<uint8_t>> bytes;
  std::string error;  // the updater's own text when bytes is none
};

// Streams the package into memory and hands it back only after its signature holds. Every failure
// comes back as text, which update_download logs and classifies before it decides on another try.
TryResult download_once(const UpdateRecord& u, const Channel& out, uint32_t attempt, const UpdateTimes& t) {
  std::vector<uint8_t> body;
  bool started = false;
  uint64_t count = 0, reported = 0;
  std::string stop_reason;
  platform::HttpStream how{.stall = t.stall, .on_piece = [&](std::string_view piece, std::optional<uint64_t> total) {
                             // 0 stands for a length that was not announced; the checks against T
                             // are then skipped.
                             uint64_t T = total.value_or(0);
                             if (!started) {
                               started = true;
                               send(out, UpdateEvent::started(T, attempt));
                             }
                             // Tested before the piece is added, so the body does not grow past
                             // the limit even when no length was announced.
                             if (count + piece.size() > kMaxPackage) {
                               stop_reason = "the package is larger than 512 MiB";
                               return false;
                             }
                             if (T > 0 && count + piece.size() > T) {
                               stop_reason = "the package is longer than the " + std::to_string(T) +
                                             " bytes announced";
                               return false;
                             }
                             body.insert(body.end(), piece.begin(), piece.end());
                             count += piece.size();
                             // Reports after each further kProgressStep bytes and at the announced
                             // end. With pieces of 100,000 bytes and T = 500,000, events go out at
                             // 300,000 and 500,000.
                             if (count - reported >= kProgressStep || (T > 0 && count >= T)) {
                               reported = count;
                               send(out, UpdateEvent::progress(count, T));
                             }
                             return true;
                           }};
  platform::HttpRequest req{.method = "GET", .url = u.url, .headers = agent_headers("application/octet-stream")};
  auto client = platform::make_http_client(t.stall);
  if (!client) return {.error = client.error().message()};
  auto status = (*client)->stream(req, how);
  // When the callback ended the transfer, its own reason is kept; the transport's error would make
  // an oversized package look like an offline failure.
  if (!status) return {.error = stop_reason.empty() ? transport_text(status.error()) : stop_reason};
  if (*status < 200 || *status > 299)
    return {.error = "the update service answered status " + std::to_string(*status)};
  auto sig = base64_decode(u.signature);
  if (!sig) return {.error = "the update's signature is not Base64"};
  auto key = base64_decode(update_public_key());
  if (!key || key->empty()) return {.error = "no public key for the update signature is built in"};
  std::string_view data(reinterpret_cast<const char*>(body.data()), body.size());
  // The text of this failure holds "signature", which keeps update_download from trying again.
  if (auto st = minisign_verify(data, *sig, *key); !st) return {.error = st.error().message()};
  return {.bytes = std::move(body)};
}

// Takes the found update (a copy) and the package out; each may be none.
std::pair<std::optional<UpdateRecord>, std::optional<DownloadedUpdate>> take_for_install(Pending& p) {
  std::optional<UpdateRecord> u;
  {
    std::lock_guard lk(p.update_mu);
    u = p.update;
  }
  std::optional<DownloadedUpdate> pkg;
  {
    std::lock_guard lk(p.downloaded_mu);
    // The swap empties p.downloaded, so a second install cannot take the same package. The two
    // locks are held one after the other, not nested, so the lock order does not matter here.
    pkg.swap(p.downloaded);
  }
  return {std::move(u), std::move(pkg)};
}

Status install_files(const DownloadedUpdate& pkg) { return install_package(pkg.package, program_path().parent_path()); }

}  // namespace

// ---- public -----------------------------------------------------------------

void set_test_update_times(std::optional<UpdateTimes> t) {
  std::lock_guard lk(g_seam_mu);
  g_times = t;
}

void set_test_program_path(std::optional<std::filesystem::path> path) {
  std::lock_guard lk(g_seam_mu);
  g_program = std::move(path);
}

std::optional<int> compare_versions(std::string_view a, std::string_view b) {
  auto x = parse_semver(a), y = parse_semver(b);
  if (!x || !y) return std::nullopt;
  auto cmp = [](auto l, auto r) { return l < r ? -1 : l > r ? 1 : 0; };
  // The three numbers decide first; pre-release identifiers count only when these are equal.
  if (int c = cmp(std::tie(x->major, x->minor, x->patch), std::tie(y->major, y->minor, y->patch))) return c;
  // A release ranks above its pre-releases.
  if (x->pre.empty() || y->pre.empty()) return cmp(x->pre.empty(), y->pre.empty());
  for (size_t i = 0; i < std::min(x->pre.size(), y->pre.size()); ++i) {
    const auto &l = x->pre[i], &r = y->pre[i];
    bool ln = numeric(l), rn = numeric(r);
    // Two numbers compare by digit count and then as text, which cannot overflow: "2" ranks below
    // "10" because it is shorter. A number ranks below a word.
    int c = ln && rn ? cmp(l.size(), r.size()) ? cmp(l.size(), r.size()) : cmp(l, r)
            : ln != rn ? (ln ? -1 : 1)
                       : cmp(l, r);
    if (c) return c;
  }
  // All shared identifiers are equal, so the longer list wins: 1.0.0-rc ranks below 1.0.0-rc.1.
  return cmp(x->pre.size(), y->pre.size());
}

std::string update_endpoint(std::string_view channel) {
  // The address is returned untrimmed; update_check passes it to parse_url, which strips the
  // blanks.
  if (auto v = platform::env(kUpdateUrlEnv); v && !trim_controls(*v).empty()) return *v;
  std::string word = channel == "pilot" ? "pilot" : "stable";
  return std::string(kProductSite) + "/desktop/" + word + "/latest.json";
}

AppError update_error_kind(std::string_view message) {
  const std::string m = lower(message);
  auto has = [&](std::initializer_list<const char*> words) {
    return std::any_of(words.begin(), words.end(), [&](const char* w) { return m.find(w) != std::string::npos; });
  };
  // Tested before the network words, so a text holding both kinds counts as a signature failure,
  // which is not retried. "the update service answered status 503" matches neither list and is
  // kept whole after "update:".
  if (has({"signature", "minisign", "public key"})) return AppError::invalid("update:signature");
  if (has({"dns", "connect", "timed out", "timeout", "network", "error sending request"}))
    return AppError::invalid("update:offline");
  return AppError::invalid("update:" + std::string(message));
}

Result<std::optional<UpdateInfo>> update_check(Db& db, Pending& p) {
  // The inner scope frees the database lock before the request, which may take as long as
  // check_bound.
  std::string channel;
  {
    TV_TRY(DbLock conn, lock_db(db));
    TV_TRY(channel, setting_or(conn, kUpdateChannelSetting));
  }
  {
    // A package already downloaded for the found version is answered from memory, without a
    // request. Both locks are held here, in the order Pending demands.
    std::lock_guard dl(p.downloaded_mu);
    if (p.downloaded) {
      std::lock_guard ul(p.update_mu);
      if (p.update && p.update->version == p.downloaded->version) return std::optional(info_of(*p.update, true));
    }
  }
  auto url = parse_url(update_endpoint(channel));
  if (!url) return update_error_kind(url.error().message());
  auto client = platform::make_http_client(times().check_bound);
  if (!client) return update_error_kind(client.error().message());
  platform::HttpRequest req{.method = "GET", .url = *url, .headers = agent_headers("application/json")};
  auto resp = (*client)->send(req);
  if (!resp) return update_error_kind(transport_text(resp.error()));
  std::optional<UpdateRecord> found;
  // Status 204 means there is no update and has no manifest to read; `found` stays empty.
  if (resp->status != 204) {
    if (resp->status < 200 || resp->status > 299)
      return update_error_kind("the update service answered status " + std::to_string(resp->status));
    auto read = read_manifest(resp->body);
    if (!read) return update_error_kind(read.error().message());
    found = std::move(*read);
  }
  if (!found) {
    std::lock_guard ul(p.update_mu);
    // A package may remain in p.downloaded, but neither install path takes it without a matching
    // p.update.
    p.update.reset();
    return std::optional<UpdateInfo>();
  }
  {
    std::lock_guard dl(p.downloaded_mu);
    // A package of another version could not be installed with the new record, so its memory is
    // given back.
    if (p.downloaded && p.downloaded->version != found->version) p.downloaded.reset();
  }
  // Built before `found` is moved into the shared state.
  UpdateInfo info = info_of(*found, false);
  std::lock_guard ul(p.update_mu);
  p.update = std::move(found);
  return std::optional(info);
}

Status update_download(Pending& p, Channel out) {
  // The exchange sets the flag and reads its old value in one step, so of two calls at once only
  // one goes on.
  if (p.busy.exchange(true)) return AppError::invalid("update:busy");
  // Clears the flag on every return below. It is declared after the refusal above, so a refused
  // call does not clear the flag of the running download.
  struct Release {
    std::atomic<bool>& busy;
    ~Release() { busy = false; }
  } release{p.busy};
  std::optional<UpdateRecord> u;
  {
    std::lock_guard lk(p.update_mu);
    // Works on a copy, so a check may replace p.update during the download.
    u = p.update;
  }
  if (!u) return AppError::invalid("update:none");
  bool have;
  {
    std::lock_guard lk(p.downloaded_mu);
    have = p.downloaded && p.downloaded->version == u->version;
  }
  // The caller gets the same final event as after a real download, without started or progress
  // events.
  if (have) {
    send(out, UpdateEvent::verified());
    return {};
  }
  const UpdateTimes t = times();
  AppError last = AppError::invalid("update:offline");
  for (uint32_t attempt = 1; attempt <= 3; ++attempt) {
    TryResult r = download_once(*u, out, attempt, t);
    if (r.bytes) {
      {
        std::lock_guard lk(p.downloaded_mu);
        // Tagged with the version that was fetched. If a check found another one meanwhile, the
        // install refuses the pair.
        p.downloaded = DownloadedUpdate{u->version, std::move(*r.bytes)};
      }
      send(out, UpdateEvent::verified());
      log_line("info", "update " + u->version + " downloaded and verified");
      return {};
    }
    log_line("warning", "update download try " + std::to_string(attempt) + " failed: " + r.error);
    last = update_error_kind(r.error);
    // A package that fails its signature is not fetched again, and after the third try there is no
    // wait or retrying event.
    if (last.detail == "update:signature" || attempt == 3) break;
    auto wait = attempt == 1 ? t.first_wait : t.second_wait;
    // Names the try that failed. 3 and 10 are the default waits in seconds; they do not follow
    // shortened test times.
    send(out, UpdateEvent::retrying(attempt, attempt == 1 ? 3 : 10, last.detail));
    std::this_thread::sleep_for(wait);
  }
  return last;
}

Status update_install(ShellApi& app, Pending& p, Bridge& bridge) {
  auto [u, pkg] = take_for_install(p);
  // Refused before the bridge is shut down, so a call without a ready package leaves it running.
  if (!u || !pkg || pkg->version != u->version) return AppError::invalid("update:none");
  bridge_shutdown(bridge);
  log_line("info", "installing update " + u->version);
  // Read before the swap: afterwards the running image is the old file, moved aside.
  const auto program = program_path();
  auto st = install_files(*pkg);
  if (st) {
    // Set before the restart thread starts, so that the restart finds the path read before the
    // swap.
    platform::set_restart_target(program);
    // The command runs on the shell's own thread, which a restart in serve
    // mode must leave free; the answer goes out first.
    std::thread([&app] { app.restart(); }).detach();
    return {};
  }
  {
    std::lock_guard lk(p.downloaded_mu);
    // The package was taken out above and is put back, so another install can be tried without a
    // new download.
    p.downloaded = *pkg;
  }
  return update_error_kind(st.error().message());
}

void update_install_on_exit(ShellApi&, States& states) {
  Pending* p = states.get<Pending>();
  if (!p) return;
  auto [u, pkg] = take_for_install(*p);
  // Closing without a ready update is the normal case, so nothing is logged.
  if (!u || !pkg || pkg->version != u->version) return;
  // The window was closed to end the program: the next start runs the new one.
  if (auto st = install_files(*pkg); !st) log_line("warning", "update install failed: " + st.error().message());
}

Result<std::string> update_channel(Db& db) {
  TV_TRY(DbLock conn, lock_db(db));
  TV_TRY(std::string v, setting_or(conn, kUpdateChannelSetting));
  // A stored value other than "pilot" reads as "stable", the same rule as in update_endpoint.
  return std::string(v == "pilot" ? "pilot" : "stable");
}

Result<std::string> set_update_channel(Db& db, CounterSession& session, std::string channel) {
  // The owner check comes before the channel is looked at, and the lock it returns is held through
  // the write.
  TV_TRY(DbLock conn, lock_for_owner(db, session, "shop settings"));
  // Writing is strict where reading is lenient: an unknown word is refused and the stored setting
  // stays as it was.
  if (channel != "pilot" && channel != "stable") return AppError::invalid("unknown channel");
  TV_CHECK(setting_set(conn, kUpdateChannelSetting, channel));
  return channel;
}

}  // namespace tv
