#include "billing/chain.h"

#include <array>
#include <atomic>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <tuple>
#include <type_traits>
#include <utility>

#include <openssl/evp.h>

#include "base/ids.h"
#include "base/text.h"
#include "db/mod.h"
#include "ipc/args_bill.h"
#include "ipc/number.h"
#include "ipc/stored_bill.h"
#include "ipc/writer.h"
#include "platform/priority.h"

namespace tv {

namespace {

using namespace std::string_view_literals;

constexpr std::string_view kLinesSql =
    "SELECT product_id, item_name, variant, price_paise, qty, discount, discount_type, total_paise "
    "FROM bill_items WHERE bill_id = ?1 ORDER BY id";
constexpr std::string_view kChainRowsSql =
    "SELECT id, COALESCE(cloud_id, ''), timestamp, customer_id, total_paise, discount_paise, payment_mode, hash, "
    "prev_hash FROM bills";

// A text column in the statement's own buffer, valid until its next step.
std::string_view text_of(const Stmt& st, int c) {
  const unsigned char* t = sqlite3_column_text(st.raw(), c);
  if (!t) return {};
  return {reinterpret_cast<const char*>(t), static_cast<size_t>(sqlite3_column_bytes(st.raw(), c))};
}

// A digest's 64 lower-case hex characters, kept by the walk from bill to bill.
struct HexDigest {
  char text[64];
};

std::string_view sha256_into(std::string_view a, std::string_view b, HexDigest& out) {
  // Fetched once and a context kept per thread: a walk hashes every bill,
  // and the look-up and allocation would cost as much as the hash.
  static EVP_MD* const md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  thread_local std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  // Allocation failure of a 200-byte context leaves nothing sensible to answer.
  if (!md || !ctx || EVP_DigestInit_ex(ctx.get(), md, nullptr) != 1 ||
      EVP_DigestUpdate(ctx.get(), a.data(), a.size()) != 1 || EVP_DigestUpdate(ctx.get(), b.data(), b.size()) != 1 ||
      EVP_DigestFinal_ex(ctx.get(), digest, &n) != 1 || n * 2 != sizeof out.text)
    std::abort();
  hex_into(std::span<const uint8_t>(digest, n), out.text);
  return {out.text, sizeof out.text};
}

// The hashed columns of a bill; from a walk's row its texts are in the
// statement's buffers, valid until its next step.
struct HeadView {
  int64_t id = 0;
  std::string_view cloud_id;
  int64_t timestamp = 0;
  std::optional<int64_t> customer_id;
  int64_t total_paise = 0;
  int64_t discount_paise = 0;
  std::string_view payment_mode;
};

HeadView head_of(const BillHashFields& f) {
  return HeadView{.id = f.id, .cloud_id = f.cloud_id, .timestamp = f.timestamp, .customer_id = f.customer_id,
                  .total_paise = f.total_paise, .discount_paise = f.discount_paise, .payment_mode = f.payment_mode};
}

// Columns 0 to 6 of kChainRowsSql.
HeadView head_of_row(const Stmt& st) {
  return HeadView{.id = st.col_int(0), .cloud_id = text_of(st, 1), .timestamp = st.col_int(2),
                  .customer_id = st.col_int_opt(3), .total_paise = st.col_int(4), .discount_paise = st.col_int(5),
                  .payment_mode = text_of(st, 6)};
}

// A bill's content, or a batch's copied rows, written straight into one
// buffer kept from bill to bill: no piece is copied twice, and the buffer
// grows only for more than it ever held before.
class ContentBuf {
 public:
  // Left unwritten, so a walk's batches take memory only as they fill.
  explicit ContentBuf(size_t room) : s_(std::make_unique_for_overwrite<char[]>(room)), cap_(room) {}

  void clear() { n_ = 0; }
  size_t size() const { return n_; }
  void truncate(size_t n) { n_ = std::min(n, n_); }
  std::string_view view() const { return {s_.get(), n_}; }

  template <size_t N>
  void lit(const char (&s)[N]) {
    std::memcpy(room(N - 1), s, N - 1);
    n_ += N - 1;
  }
  void put(std::string_view s) {
    if (s.empty()) return;
    std::memcpy(room(s.size()), s.data(), s.size());
    n_ += s.size();
  }
  template <class T>
  void put_pod(const T& v) {
    static_assert(std::is_trivially_copyable_v<T>);
    std::memcpy(room(sizeof v), &v, sizeof v);
    n_ += sizeof v;
  }
  void put_int(int64_t v) {
    char* p = room(20);
    n_ += static_cast<size_t>(std::to_chars(p, p + 20, v).ptr - p);
  }
  // A JSON string: plain ASCII as it is, anything else by the writer's rules.
  void put_text(std::string_view s) {
    bool plain = true;
    for (char c : s) {
      const auto u = static_cast<unsigned char>(c);
      plain &= u >= 0x20 && u < 0x80 && c != '"' && c != '\\';
    }
    if (!plain) [[unlikely]] {
      scratch_.clear();
      ipc::append_json_string(scratch_, s);
      put(scratch_);
      return;
    }
    char* p = room(s.size() + 2);
    *p = '"';
    if (!s.empty()) std::memcpy(p + 1, s.data(), s.size());
    p[s.size() + 1] = '"';
    n_ += s.size() + 2;
  }
  // Whole numbers as the writer writes them (digits and ".0"); others by it.
  void put_f64(double v) {
    constexpr double kExactWhole = 9007199254740992.0;
    if (v == 0 && !std::signbit(v)) {
      lit("0.0");
    } else if (v != 0 && std::fabs(v) < kExactWhole && v == std::trunc(v)) {
      put_int(static_cast<int64_t>(v));
      lit(".0");
    } else {
      scratch_.clear();
      ipc::append_f64(scratch_, v);
      put(scratch_);
    }
  }

 private:
  char* room(size_t k) {
    if (cap_ - n_ < k) [[unlikely]]
      grow(k);
    return s_.get() + n_;
  }
  [[gnu::noinline]] void grow(size_t k) {
    const size_t cap = std::max(2 * cap_, n_ + k);
    auto s = std::make_unique_for_overwrite<char[]>(cap);
    if (n_) std::memcpy(s.get(), s_.get(), n_);
    s_ = std::move(s);
    cap_ = cap;
  }
  std::unique_ptr<char[]> s_;
  size_t cap_ = 0, n_ = 0;
  std::string scratch_;  // a text that needs escapes, a number in exponent form
};

// The bill's part of its content, up to the opening of its lines.
void put_head(ContentBuf& b, const HeadView& f) {
  b.lit("{\"id\":");
  b.put_int(f.id);
  b.lit(",\"cloud_id\":");
  b.put_text(f.cloud_id);
  b.lit(",\"timestamp\":");
  b.put_int(f.timestamp);
  b.lit(",\"customer_id\":");
  if (f.customer_id) b.put_int(*f.customer_id);
  else b.lit("null");
  b.lit(",\"total_paise\":");
  b.put_int(f.total_paise);
  b.lit(",\"discount_paise\":");
  b.put_int(f.discount_paise);
  b.lit(",\"payment_mode\":");
  b.put_text(f.payment_mode);
  b.lit(",\"lines\":[");
}

// The line record's keys, in its order, as put_rows_content writes them.
constexpr std::array<std::string_view, 8> kLineKeys = {"productId", "name",     "variant",      "pricePaise",
                                                       "qty",       "discount", "discountType", "totalPaise"};
static_assert(
    [] {
      size_t i = 0;
      bool same = std::tuple_size_v<std::remove_cvref_t<decltype(ipc::Record<BillLine>::fields)>> == kLineKeys.size();
      std::apply([&](const auto&... f) { ((same = same && f.key == kLineKeys[i++]), ...); },
                 ipc::Record<BillLine>::fields);
      return same;
    }(),
    "the line's hashed text follows the line record");

// A bill's hashed values as its rows hold them, copied unformatted so the
// walk's own thread only copies and its text is built where it is hashed:
// each record's numbers, then the texts whose sizes it gives.
struct RawHead {
  int64_t id, timestamp, customer_id, total_paise, discount_paise;
  uint32_t cloud_id, payment_mode, has_customer, unused;
};
struct RawLine {
  int64_t product_id, price_paise, total_paise;
  double qty, discount;
  uint32_t name, variant, discount_type, unused;
};
static_assert(sizeof(RawHead) == 56 && sizeof(RawLine) == 56, "no padding is copied");

uint32_t size32(std::string_view s) { return static_cast<uint32_t>(s.size()); }

void copy_head(ContentBuf& out, const HeadView& f) {
  out.put_pod(RawHead{.id = f.id, .timestamp = f.timestamp, .customer_id = f.customer_id.value_or(0),
                      .total_paise = f.total_paise, .discount_paise = f.discount_paise,
                      .cloud_id = size32(f.cloud_id), .payment_mode = size32(f.payment_mode),
                      .has_customer = f.customer_id.has_value(), .unused = 0});
  out.put(f.cloud_id);
  out.put(f.payment_mode);
}

// A line's values from its row of kLinesSql, whose columns follow the line
// record's fields, read as bill_line_to_json's line would be.
void copy_line(ContentBuf& out, const Stmt& st) {
  const std::string_view name = text_of(st, 1), variant = text_of(st, 2), type = text_of(st, 6);
  out.put_pod(RawLine{.product_id = st.col_int(0), .price_paise = st.col_int(3), .total_paise = st.col_int(7),
                      .qty = st.col_double(4), .discount = st.col_double(5), .name = size32(name),
                      .variant = size32(variant), .discount_type = size32(type), .unused = 0});
  out.put(name);
  out.put(variant);
  out.put(type);
}

// Reads copy_head's and copy_line's records back in order.
class RawReader {
 public:
  explicit RawReader(std::string_view raw) : raw_(raw) {}
  bool done() const { return raw_.empty(); }
  template <class T>
  T pod() {
    T v;
    std::memcpy(&v, raw_.data(), sizeof v);
    raw_.remove_prefix(sizeof v);
    return v;
  }
  std::string_view text(uint32_t n) {
    const std::string_view t = raw_.substr(0, n);
    raw_.remove_prefix(n);
    return t;
  }

 private:
  std::string_view raw_;
};

// The bill's content from its copied rows: the bytes bill_hash_content
// writes for the same values.
void put_rows_content(ContentBuf& b, std::string_view rows) {
  RawReader r(rows);
  const auto h = r.pod<RawHead>();
  const std::string_view cloud_id = r.text(h.cloud_id);
  put_head(b, HeadView{.id = h.id, .cloud_id = cloud_id, .timestamp = h.timestamp,
                       .customer_id = h.has_customer ? std::optional<int64_t>(h.customer_id) : std::nullopt,
                       .total_paise = h.total_paise, .discount_paise = h.discount_paise,
                       .payment_mode = r.text(h.payment_mode)});
  for (bool first = true; !r.done(); first = false) {
    const auto l = r.pod<RawLine>();
    if (!first) b.lit(",");
    b.lit("{\"productId\":");
    b.put_int(l.product_id);
    b.lit(",\"name\":");
    b.put_text(r.text(l.name));
    b.lit(",\"variant\":");
    b.put_text(r.text(l.variant));
    b.lit(",\"pricePaise\":");
    b.put_int(l.price_paise);
    b.lit(",\"qty\":");
    b.put_f64(l.qty);
    b.lit(",\"discount\":");
    b.put_f64(l.discount);
    b.lit(",\"discountType\":");
    b.put_text(r.text(l.discount_type));
    b.lit(",\"totalPaise\":");
    b.put_int(l.total_paise);
    b.lit("}");
  }
  b.lit("]}");
}

// The statement rewound and given the bill's id; its one parameter is set
// again, so the bindings need no clearing.
void rebind(Stmt& st, int64_t id) {
  sqlite3_reset(st.raw());
  sqlite3_bind_int64(st.raw(), 1, id);
}

// Reads the bill's lines into `out`, reusing its strings from the bill before.
Status lines_into(Stmt& st, int64_t bill_id, std::vector<BillLine>& out) {
  TV_CHECK(st.reset());
  st.bind(1, bill_id);
  size_t n = 0;
  for (;; ++n) {
    TV_TRY(bool row, st.step());
    if (!row) break;
    if (n == out.size()) out.emplace_back();
    BillLine& l = out[n];
    l.product_id = st.col_int(0);
    l.name.assign(text_of(st, 1));
    l.variant.assign(text_of(st, 2));
    l.price_paise = st.col_int(3);
    l.qty = st.col_double(4);
    l.discount = st.col_double(5);
    l.discount_type.assign(text_of(st, 6));
    l.total_paise = st.col_int(7);
  }
  out.resize(n);
  return {};
}

Result<std::vector<BillLine>> lines_of(Stmt& st, int64_t bill_id) {
  std::vector<BillLine> out;
  TV_CHECK(lines_into(st, bill_id, out));
  return out;
}

// Reads a chain row into `out`, keeping its buffers for the next row.
void read_chain_row(const Stmt& st, BillChainRow& out) {
  out.fields.id = st.col_int(0);
  out.fields.cloud_id.assign(text_of(st, 1));
  out.fields.timestamp = st.col_int(2);
  out.fields.customer_id = st.col_int_opt(3);
  out.fields.total_paise = st.col_int(4);
  out.fields.discount_paise = st.col_int(5);
  out.fields.payment_mode.assign(text_of(st, 6));
  out.hash.assign(text_of(st, 7));
  out.prev_hash.assign(text_of(st, 8));
}

BillChainRow chain_row(const Stmt& st) {
  BillChainRow r;
  read_chain_row(st, r);
  return r;
}

// The two statements every bill of a walk needs, prepared once, and the
// buffers of one bill, kept from bill to bill.
class ChainReader {
 public:
  static Result<ChainReader> open(sqlite3* conn) {
    ChainReader r;
    TV_TRY(r.lines_, Stmt::prepare(conn, kLinesSql));
    TV_TRY(r.versions_, Stmt::prepare(conn,
                                      "SELECT before_content, after_digest FROM bill_versions WHERE bill_id = ?1 "
                                      "ORDER BY id"));
    return r;
  }

  // Copies the bill's rows into `out` (copy_head, then copy_line for each line).
  Status copy_rows(const HeadView& head, ContentBuf& out) {
    copy_head(out, head);
    rebind(lines_, head.id);
    for (;;) {
      TV_TRY(bool row, lines_.step());
      if (!row) return {};
      copy_line(out, lines_);
    }
  }

  // Which content the bill was saved with, its rows now being `rows`: that
  // of its rows when it has no versions, else the first version's
  // `before_content` (first_version()) once every version leads to the next
  // and the last to the content now; broken when they don't.
  enum class Saved { kRows, kFirstVersion, kBroken };
  Result<Saved> saved(int64_t id, std::string_view rows) {
    rebind(versions_, id);
    bool any = false;
    for (;;) {
      TV_TRY(bool more, versions_.step());
      if (!more) break;
      const std::string_view before = text_of(versions_, 0);
      if (any && pending_digest_ != sha256_into({}, before, digest_)) return Saved::kBroken;
      if (!any) first_.assign(before);
      any = true;
      pending_digest_.assign(text_of(versions_, 1));
    }
    if (!any) return Saved::kRows;
    now_.clear();
    put_rows_content(now_, rows);
    if (pending_digest_ != sha256_into({}, now_.view(), digest_)) return Saved::kBroken;
    return Saved::kFirstVersion;
  }
  std::string_view first_version() const { return first_; }

  // The content the bill was saved with, none when its versions don't link.
  // The text answered lives until the next call.
  using Content = std::optional<std::string_view>;
  Result<Content> saved_content(const HeadView& head) {
    rows_.clear();
    TV_CHECK(copy_rows(head, rows_));
    TV_TRY(Saved s, saved(head.id, rows_.view()));
    if (s == Saved::kBroken) return Content();
    if (s == Saved::kFirstVersion) return Content(first_version());
    now_.clear();
    put_rows_content(now_, rows_.view());
    return Content(now_.view());
  }

  Result<std::string> expected(std::string_view prev, const BillChainRow& row) {
    TV_TRY(auto content, saved_content(head_of(row.fields)));
    if (!content) return std::string(kVersionsBroken);
    return std::string(sha256_into(prev, *content, digest_));
  }

 private:
  Stmt lines_, versions_;
  ContentBuf rows_{8 * 1024}, now_{16 * 1024};  // a bill of a hundred lines
  std::string first_;
  std::string pending_digest_;  // after_digest of the version before
  HexDigest digest_;
};

// Bills read by a walk whose digests are still to be checked, their rows
// copied as read and their contents built and hashed a batch at a time: the
// hand-off between threads is rare, and the digest's code stays in the
// processor's caches (hashed between two bills' reads, it cost twice as much).
class PendingDigests {
 public:
  PendingDigests() { bills_.reserve(kBills); }

  // By bytes too, so a run of long bills holds no more.
  bool full() const { return bills_.size() == kBills || bytes_.size() >= kBytes; }

  // Bill `id`'s digest must be `stored`, that of `prev` and then its
  // content: its copied rows go into the buffer answered, then end_rows();
  // or end_content() gives the content itself, or drop() leaves the bill out.
  ContentBuf& begin(int64_t id, std::string_view prev, std::string_view stored) {
    open_ = Bill{.id = id, .at = bytes_.size(), .prev = prev.size(), .stored = stored.size()};
    bytes_.put(prev);
    bytes_.put(stored);
    return bytes_;
  }
  std::string_view rows() const { return bytes_.view().substr(body_at()); }
  void end_rows() { end(true); }
  void end_content(std::string_view content) {
    bytes_.truncate(body_at());
    bytes_.put(content);
    end(false);
  }
  void drop() { bytes_.truncate(open_.at); }

  // The first bill added whose digest does not hold, in the order added;
  // none are kept after.
  std::optional<int64_t> check() {
    std::optional<int64_t> broken;
    const std::string_view all = bytes_.view();
    for (const Bill& b : bills_) {
      std::string_view body = all.substr(b.at + b.prev + b.stored, b.body);
      if (b.rows) {
        content_.clear();
        put_rows_content(content_, body);
        body = content_.view();
      }
      if (all.substr(b.at + b.prev, b.stored) != sha256_into(all.substr(b.at, b.prev), body, digest_)) {
        broken = b.id;
        break;
      }
    }
    clear();
    return broken;
  }

  void clear() {
    bills_.clear();
    bytes_.clear();
  }

 private:
  static constexpr size_t kBills = 256;
  static constexpr size_t kBytes = 128 * 1024;
  struct Bill {
    int64_t id;
    size_t at, prev, stored, body = 0;  // in bytes_: the previous hash, the stored hash, then the body
    bool rows = false;                  // the body is copied rows, else the content
  };
  size_t body_at() const { return open_.at + open_.prev + open_.stored; }
  void end(bool rows) {
    open_.body = bytes_.size() - body_at();
    open_.rows = rows;
    bills_.push_back(open_);
  }
  std::vector<Bill> bills_;
  Bill open_{};
  ContentBuf bytes_{kBytes + 16 * 1024};  // a last bill of a hundred lines past the bound
  ContentBuf content_{16 * 1024};
  HexDigest digest_;
};

// Checks a walk's digests on a thread of its own while the walk reads on:
// bill n's digest needs only what was read for it, so the walk waits for the
// hashes only at its end or at a break it found itself. A few batches at
// most are under way, in the order filled.
class DigestChecker {
 public:
  DigestChecker() {
    for (auto& b : batches_) free_.push_back(&b);
    filling_ = take_free();
  }
  ~DigestChecker() {
    {
      std::lock_guard lk(mu_);
      quit_ = true;
    }
    changed_.notify_all();
    if (worker_.joinable()) worker_.join();
  }
  DigestChecker(const DigestChecker&) = delete;
  DigestChecker& operator=(const DigestChecker&) = delete;

  // The batch the walk fills, handed on first when full. Answers a bill
  // found broken before it, if any; the walk stops there.
  std::optional<int64_t> make_room() {
    if (filling_->full()) return hand_on();
    return std::nullopt;
  }
  PendingDigests& filling() { return *filling_; }

  // The first bill added whose digest does not hold, once all are checked.
  std::optional<int64_t> first_broken() {
    if (worker_.joinable()) {
      std::unique_lock lk(mu_);
      wait_all_checked(lk);
      if (broken_) return broken_;
    }
    return filling_->check();
  }

 private:
  static constexpr size_t kBatches = 4;
  // The checker is woken once two batches wait, not for each: on a virtual
  // machine a wake costs the waking thread tens of microseconds, a twentieth
  // of the walk when it woke the checker for every batch.
  static constexpr size_t kWakeAt = 2;

  void wait_all_checked(std::unique_lock<std::mutex>& lk) {
    if (!drain_) {
      drain_ = true;
      changed_.notify_all();
    }
    changed_.wait(lk, [&] { return free_.size() == kBatches - 1; });
  }

  std::optional<int64_t> hand_on() {
    if (!worker_.joinable() && !start()) return filling_->check();
    std::unique_lock lk(mu_);
    if (broken_) return broken_;
    if (free_.empty()) {
      // The checker is behind, its processor taken by others: the walk
      // checks this batch itself rather than wait for it.
      lk.unlock();
      const std::optional<int64_t> mine = filling_->check();
      if (!mine) return std::nullopt;
      lk.lock();
      wait_all_checked(lk);  // the batches before it
      return broken_ ? broken_ : mine;
    }
    queue_.push_back(filling_);
    filling_ = take_free();
    const bool wake = queue_.size() == kWakeAt;
    lk.unlock();
    if (wake) changed_.notify_all();
    return std::nullopt;
  }

  bool start() {
    // A lowered walk's hashes must not take the processor from the counter either.
    const bool lowered = platform::thread_lowered();
    try {
      worker_ = std::thread([this, lowered] {
        if (lowered) {
          platform::allow_lowering();
          platform::lower_for_long_read();
        }
        run();
      });
    } catch (const std::system_error&) {
      return false;  // no thread to spare: the walk hashes for itself
    }
    return true;
  }

  void run() {
    std::unique_lock lk(mu_);
    for (;;) {
      changed_.wait(lk, [&] { return quit_ || queue_.size() >= (drain_ ? 1 : kWakeAt); });
      // Once awake, on while any batch waits.
      while (!quit_ && !queue_.empty()) {
        PendingDigests* b = queue_.front();
        queue_.erase(queue_.begin());
        const bool skip = broken_.has_value();  // past the first break nothing counts
        lk.unlock();
        std::optional<int64_t> first;
        if (skip) b->clear();
        else first = b->check();
        lk.lock();
        if (first && !broken_) broken_ = first;
        free_.push_back(b);
        changed_.notify_all();
      }
      if (quit_) return;
    }
  }

  PendingDigests* take_free() {
    PendingDigests* b = free_.back();
    free_.pop_back();
    return b;
  }

  std::array<PendingDigests, kBatches> batches_;
  PendingDigests* filling_ = nullptr;  // the walk's own
  std::mutex mu_;
  std::condition_variable changed_;
  std::vector<PendingDigests*> free_;   // guarded by mu_
  std::vector<PendingDigests*> queue_;  // guarded by mu_; in the order filled
  std::optional<int64_t> broken_;       // guarded by mu_
  bool quit_ = false;                   // guarded by mu_
  bool drain_ = false;                  // guarded by mu_; the walk waits for every batch
  std::thread worker_;                  // last: started once the members above exist
};

Result<std::string> hash_before(sqlite3* conn, int64_t bill_id) {
  TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT hash FROM bills WHERE id < ?1 ORDER BY id DESC LIMIT 1"));
  st.bind(1, bill_id);
  TV_TRY(bool row, st.step());
  return row ? st.col_text(0) : std::string();
}

constexpr size_t kRelinkPage = 1000;

// Rewrites the links of every bill from `first_id` on (the first following a
// bill whose hash is `prev`). A bill whose versions don't link, or that
// `keep` names, keeps its row untouched and the next bill links to its
// stored hash. Rows are read a page at a time, so neither all rows are held
// nor a row updated under an open scan of its table.
template <class Keep>
Status relink(sqlite3* conn, int64_t first_id, std::string prev, Keep keep) {
  TV_TRY(ChainReader reader, ChainReader::open(conn));
  TV_TRY(Stmt page, Stmt::prepare(conn, std::string(kChainRowsSql) + " WHERE id >= ?1 ORDER BY id LIMIT ?2"));
  TV_TRY(Stmt upd, Stmt::prepare(conn, "UPDATE bills SET hash = ?1, prev_hash = ?2 WHERE id = ?3"));
  std::vector<BillChainRow> rows;
  for (int64_t from = first_id;;) {
    TV_CHECK(page.reset());
    page.bind(1, from).bind(2, static_cast<int64_t>(kRelinkPage));
    rows.clear();
    for (;;) {
      TV_TRY(bool more, page.step());
      if (!more) break;
      read_chain_row(page, rows.emplace_back());
    }
    TV_CHECK(page.reset());
    for (const auto& row : rows) {
      TV_TRY(auto content, reader.saved_content(head_of(row.fields)));
      TV_TRY(bool kept, keep(row, content));
      if (kept || !content) {
        prev = row.hash;
        continue;
      }
      std::string h = sha256_hex(prev, *content);
      TV_CHECK(upd.reset());
      TV_CHECK(upd.bind(1, h).bind(2, prev).bind(3, row.fields.id).exec());
      prev = std::move(h);
    }
    if (rows.size() < kRelinkPage || rows.back().fields.id == INT64_MAX) return {};
    from = rows.back().fields.id + 1;
  }
}

}  // namespace

std::string sha256_hex(std::string_view a, std::string_view b) {
  HexDigest d;
  return std::string(sha256_into(a, b, d));
}

std::string bill_hash_content(const BillHashFields& f, std::span<const BillLine> lines) {
  ContentBuf head(256);
  put_head(head, head_of(f));
  std::string out;
  out.reserve(head.view().size() + lines.size() * 140 + 2);
  out += head.view();
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) out += ',';
    ipc::bill_line_to_json(lines[i], out);
  }
  out += "]}";
  return out;
}

Result<std::vector<BillLine>> read_bill_lines(sqlite3* conn, int64_t bill_id) {
  TV_TRY(Stmt st, Stmt::prepare(conn, kLinesSql));
  return lines_of(st, bill_id);
}

Result<std::string> load_bill_hash_content(sqlite3* conn, int64_t bill_id) {
  TV_TRY(Stmt st, Stmt::prepare(conn, std::string(kChainRowsSql) + " WHERE id = ?1"));
  st.bind(1, bill_id);
  TV_TRY(bool row, st.step());
  if (!row) return AppError::db("Query returned no rows");
  const BillChainRow r = chain_row(st);
  TV_TRY(auto lines, read_bill_lines(conn, bill_id));
  return bill_hash_content(r.fields, lines);
}

Result<BillLink> new_bill_link(sqlite3* conn, const BillHashFields& f, std::span<const BillLine> lines) {
  TV_TRY(std::string prev, hash_before(conn, f.id));
  std::string h = sha256_hex(prev, bill_hash_content(f, lines));
  return BillLink{.hash = std::move(h), .prev_hash = std::move(prev)};
}

Status chain_pulled_bill_hash(Tx& tx, int64_t bill_id) {
  TV_TRY(std::string prev, hash_before(tx, bill_id));
  TV_TRY(std::string content, load_bill_hash_content(tx, bill_id));
  TV_TRY(Stmt st, Stmt::prepare(tx, "UPDATE bills SET hash = ?1, prev_hash = ?2 WHERE id = ?3"));
  return st.bind(1, sha256_hex(prev, content)).bind(2, prev).bind(3, bill_id).exec();
}

Result<std::vector<BillChainRow>> read_bill_chain_rows(sqlite3* conn) {
  TV_TRY(Stmt st, Stmt::prepare(conn, std::string(kChainRowsSql) + " ORDER BY id"));
  std::vector<BillChainRow> out;
  for (;;) {
    TV_TRY(bool row, st.step());
    if (!row) return out;
    read_chain_row(st, out.emplace_back());
  }
}

Result<std::string> expected_bill_hash(sqlite3* conn, std::string_view prev, const BillChainRow& row) {
  TV_TRY(ChainReader reader, ChainReader::open(conn));
  return reader.expected(prev, row);
}

Result<std::optional<int64_t>> verify_bill_chain(sqlite3* conn, const std::atomic<bool>* stop) {
  TV_TRY(ChainReader reader, ChainReader::open(conn));
  // One scan, stepped a row at a time: the walk holds one bill, never the
  // chain, and reads the row's texts where the statement keeps them.
  TV_TRY(Stmt st, Stmt::prepare(conn, std::string(kChainRowsSql) + " ORDER BY id"));
  DigestChecker pending;
  // A break found by the reads stands only when no bill before it breaks
  // on its digest.
  auto broken_at = [&](std::optional<int64_t> id) {
    std::optional<int64_t> first = pending.first_broken();
    return first ? first : id;
  };
  std::string prev;
  for (;;) {
    if (stop && stop->load(std::memory_order_relaxed)) return AppError::invalid("the bill chain check was stopped");
    TV_TRY(bool more, st.step());
    if (!more) return broken_at(std::nullopt);
    const HeadView head = head_of_row(st);
    const std::string_view hash = text_of(st, 7);
    if (text_of(st, 8) != prev) return broken_at(head.id);
    if (auto first = pending.make_room()) return first;
    PendingDigests& batch = pending.filling();
    TV_CHECK(reader.copy_rows(head, batch.begin(head.id, prev, hash)));
    TV_TRY(auto saved, reader.saved(head.id, batch.rows()));
    if (saved == ChainReader::Saved::kRows) {
      batch.end_rows();
    } else if (saved == ChainReader::Saved::kFirstVersion) {
      batch.end_content(reader.first_version());
    } else {
      batch.drop();
      if (hash != kVersionsBroken) return broken_at(head.id);
    }
    prev.assign(hash);
  }
}

Result<std::optional<int64_t>> first_bill_to_backfill(sqlite3* conn, int64_t from_id) {
  TV_TRY(ThisDevice device, this_device(conn));
  const std::string code = device.code.value_or("");
  TV_TRY(Stmt cand, Stmt::prepare(conn, std::string(kChainRowsSql) +
                                            " WHERE id >= ?1 AND hash = '' AND COALESCE(cloud_id, '') <> '' "
                                            "ORDER BY id"));
  cand.bind(1, from_id);
  for (;;) {
    TV_TRY(bool row, cand.step());
    if (!row) return std::optional<int64_t>{};
    const BillChainRow r = chain_row(cand);
    if (!sale_is_own(r.fields.cloud_id, r.fields.id, code)) return std::optional<int64_t>{r.fields.id};
  }
}

Result<bool> backfill_bill_hashes(sqlite3* conn) {
  TV_TRY(ThisDevice device, this_device(conn));
  const std::string code = device.code.value_or("");
  auto own = [&](const BillChainRow& r) { return sale_is_own(r.fields.cloud_id, r.fields.id, code); };

  TV_TRY(std::optional<int64_t> first, first_bill_to_backfill(conn));
  if (!first) return false;

  TV_TRY(Tx tx, Tx::begin(conn));
  TV_TRY(std::string prev, hash_before(tx, *first));
  TV_CHECK(relink(tx, *first, std::move(prev),
                  [&](const BillChainRow& r, std::optional<std::string_view> content) -> Result<bool> {
    // A digest that no longer fits the bill's own content marks a change made
    // outside the program; re-hashing would hide it. The same holds for a
    // bill of this PC that lost its digest.
    if (!r.hash.empty()) return content && sha256_hex(r.prev_hash, *content) != r.hash;
    return own(r);
  }));
  TV_CHECK(tx.commit());
  return true;
}

Status rechain_all_bills(sqlite3* conn) {
  TV_TRY(Tx tx, Tx::begin(conn));
  TV_CHECK(relink(tx, INT64_MIN, std::string(), [](const BillChainRow&, std::optional<std::string_view>) -> Result<bool> {
    return false;
  }));
  return tx.commit();
}

}  // namespace tv
