#include "billing/chain.h"

#include <array>
#include <atomic>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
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

namespace tv {

namespace {

using namespace std::string_view_literals;

void append_int(std::string& out, int64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

constexpr std::string_view kLinesSql =
    "SELECT product_id, item_name, variant, price_paise, qty, discount, discount_type, total_paise "
    "FROM bill_items WHERE bill_id = ?1 ORDER BY id";
constexpr std::string_view kChainRowsSql =
    "SELECT id, COALESCE(cloud_id, ''), timestamp, customer_id, total_paise, discount_paise, payment_mode, hash, "
    "prev_hash FROM bills";

// A text column in the statement's own buffer, valid until its next step:
// the walk copies it into buffers it keeps from bill to bill.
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

// The bill's part of its content, up to the opening of its lines.
void append_bill_hash_head(std::string& out, const BillHashFields& f) {
  out += "{\"id\":"sv;
  append_int(out, f.id);
  out += ",\"cloud_id\":"sv;
  ipc::append_json_string(out, f.cloud_id);
  out += ",\"timestamp\":"sv;
  append_int(out, f.timestamp);
  out += ",\"customer_id\":"sv;
  if (f.customer_id) append_int(out, *f.customer_id);
  else out += "null"sv;
  out += ",\"total_paise\":"sv;
  append_int(out, f.total_paise);
  out += ",\"discount_paise\":"sv;
  append_int(out, f.discount_paise);
  out += ",\"payment_mode\":"sv;
  ipc::append_json_string(out, f.payment_mode);
  out += ",\"lines\":["sv;
}

void append_bill_hash_content(std::string& out, const BillHashFields& f, std::span<const BillLine> lines) {
  append_bill_hash_head(out, f);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) out += ',';
    ipc::bill_line_to_json(lines[i], out);
  }
  out += "]}";
}

// A line's pieces gathered on the stack and added to the bill's text a few
// at a time: a string's every append costs as much as the copy it makes.
class LineGather {
 public:
  explicit LineGather(std::string& out) : out_(out) {}
  ~LineGather() { flush(); }
  LineGather(const LineGather&) = delete;
  LineGather& operator=(const LineGather&) = delete;

  void put(std::string_view s) {
    if (n_ + s.size() > sizeof buf_) flush();
    if (s.size() > sizeof buf_) {
      out_.append(s);
      return;
    }
    std::memcpy(buf_ + n_, s.data(), s.size());
    n_ += s.size();
  }
  void put_int(int64_t v) {
    if (n_ + 24 > sizeof buf_) flush();
    n_ = static_cast<size_t>(std::to_chars(buf_ + n_, buf_ + sizeof buf_, v).ptr - buf_);
  }
  // A JSON string: plain ASCII as it is, anything else by the writer's rules.
  void put_text(std::string_view s) {
    const bool plain = std::all_of(s.begin(), s.end(), [](char c) {
      const auto u = static_cast<unsigned char>(c);
      return u >= 0x20 && u < 0x80 && c != '"' && c != '\\';
    });
    if (!plain) {
      flush();
      ipc::append_json_string(out_, s);
      return;
    }
    put("\""sv);
    put(s);
    put("\""sv);
  }
  // Whole numbers as the writer writes them (digits and ".0"); others by it.
  void put_f64(double v) {
    constexpr double kExactWhole = 9007199254740992.0;
    if (v == 0 && !std::signbit(v)) {
      put("0.0"sv);
    } else if (v != 0 && std::fabs(v) < kExactWhole && v == std::trunc(v)) {
      put_int(static_cast<int64_t>(v));
      put(".0"sv);
    } else {
      flush();
      ipc::append_f64(out_, v);
    }
  }
  void flush() {
    out_.append(buf_, n_);
    n_ = 0;
  }

 private:
  std::string& out_;
  char buf_[512];
  size_t n_ = 0;
};

// A line's text straight from its row of kLinesSql, whose columns follow the
// line record's fields: the bytes bill_line_to_json writes for the line read
// from that row, with no copy of its texts on the way.
void append_line_row(std::string& out, const Stmt& st) {
  // Each key with its quotes and separator, made once.
  static const auto prefixes = std::apply(
      [](const auto&... f) {
        int i = 0;
        return std::array<std::string, sizeof...(f)>{(std::string(i++ ? ",\"" : "{\"") + std::string(f.key) + "\":")...};
      },
      ipc::Record<BillLine>::fields);
  LineGather g(out);
  int col = 0;
  auto field = [&](const auto& f) {
    g.put(prefixes[col]);
    using M = std::remove_cvref_t<decltype(std::declval<BillLine>().*(f.member))>;
    if constexpr (std::is_same_v<M, std::string>) {
      g.put_text(text_of(st, col));
    } else if constexpr (std::is_same_v<M, double>) {
      g.put_f64(st.col_double(col));
    } else {
      static_assert(std::is_same_v<M, int64_t>);
      g.put_int(st.col_int(col));
    }
    ++col;
  };
  std::apply([&](const auto&... f) { (field(f), ...); }, ipc::Record<BillLine>::fields);
  g.put("}"sv);
}

// The bill's content, its lines read from `lines` (kLinesSql), into `out`.
Status append_bill_rows_content(Stmt& lines, const BillHashFields& f, std::string& out) {
  append_bill_hash_head(out, f);
  TV_CHECK(lines.reset());
  lines.bind(1, f.id);
  for (bool first = true;; first = false) {
    TV_TRY(bool row, lines.step());
    if (!row) break;
    if (!first) out += ',';
    append_line_row(out, lines);
  }
  out += "]}";
  return {};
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
    r.now_.reserve(16 * 1024);  // a bill of a hundred lines, kept from bill to bill
    TV_TRY(r.lines_, Stmt::prepare(conn, kLinesSql));
    TV_TRY(r.versions_, Stmt::prepare(conn,
                                      "SELECT before_content, after_digest FROM bill_versions WHERE bill_id = ?1 "
                                      "ORDER BY id"));
    return r;
  }

  // The content the bill was saved with: its content now when it has no
  // versions, else the first version's `before_content` once every version
  // leads to the next and the last to the content now. None when they don't.
  // The text answered lives until the next call.
  Result<const std::string*> saved_content(const BillChainRow& row) {
    now_.clear();
    TV_CHECK(append_bill_rows_content(lines_, row.fields, now_));
    TV_CHECK(versions_.reset());
    versions_.bind(1, row.fields.id);
    bool any = false;
    for (;;) {
      TV_TRY(bool more, versions_.step());
      if (!more) break;
      const std::string_view before = text_of(versions_, 0);
      if (any && pending_digest_ != sha256_into({}, before, digest_)) return nullptr;
      if (!any) first_.assign(before);
      any = true;
      pending_digest_.assign(text_of(versions_, 1));
    }
    if (!any) return &now_;
    if (pending_digest_ != sha256_into({}, now_, digest_)) return nullptr;
    return &first_;
  }

  Result<std::string> expected(std::string_view prev, const BillChainRow& row) {
    TV_TRY(const std::string* content, saved_content(row));
    if (!content) return std::string(kVersionsBroken);
    return std::string(sha256_into(prev, *content, digest_));
  }

  // Whether the row's stored digest is the one expected after `prev`.
  Result<bool> holds(std::string_view prev, const BillChainRow& row) {
    TV_TRY(const std::string* content, saved_content(row));
    if (!content) return row.hash == kVersionsBroken;
    return row.hash == sha256_into(prev, *content, digest_);
  }

 private:
  Stmt lines_, versions_;
  std::string now_, first_;
  std::string pending_digest_;  // after_digest of the version before
  HexDigest digest_;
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
      TV_TRY(auto content, reader.saved_content(row));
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
  std::string out;
  out.reserve(160 + lines.size() * 140);
  append_bill_hash_content(out, f, lines);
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
  // One scan, stepped a row at a time: the walk holds one bill, never the chain.
  TV_TRY(Stmt st, Stmt::prepare(conn, std::string(kChainRowsSql) + " ORDER BY id"));
  BillChainRow row;
  std::string prev;
  for (;;) {
    if (stop && stop->load(std::memory_order_relaxed)) return AppError::invalid("the bill chain check was stopped");
    TV_TRY(bool more, st.step());
    if (!more) return std::optional<int64_t>{};
    read_chain_row(st, row);
    if (row.prev_hash != prev) return std::optional<int64_t>{row.fields.id};
    TV_TRY(bool holds, reader.holds(prev, row));
    if (!holds) return std::optional<int64_t>{row.fields.id};
    std::swap(prev, row.hash);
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
  TV_CHECK(relink(tx, *first, std::move(prev), [&](const BillChainRow& r, const std::string* content) -> Result<bool> {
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
  TV_CHECK(relink(tx, INT64_MIN, std::string(), [](const BillChainRow&, const std::string*) -> Result<bool> {
    return false;
  }));
  return tx.commit();
}

}  // namespace tv
