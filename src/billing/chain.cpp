#include "billing/chain.h"

#include <charconv>
#include <memory>

#include <openssl/evp.h>

#include "base/ids.h"
#include "base/text.h"
#include "db/mod.h"
#include "ipc/stored_bill.h"
#include "ipc/writer.h"

namespace tv {

namespace {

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

Result<std::vector<BillLine>> lines_of(Stmt& st, int64_t bill_id) {
  TV_CHECK(st.reset());
  st.bind(1, bill_id);
  std::vector<BillLine> out;
  for (;;) {
    TV_TRY(bool row, st.step());
    if (!row) return out;
    out.push_back(BillLine{.product_id = st.col_int(0),
                           .name = st.col_text(1),
                           .variant = st.col_text(2),
                           .price_paise = st.col_int(3),
                           .qty = st.col_double(4),
                           .discount = st.col_double(5),
                           .discount_type = st.col_text(6),
                           .total_paise = st.col_int(7)});
  }
}

BillChainRow chain_row(const Stmt& st) {
  return BillChainRow{.fields = {.id = st.col_int(0),
                                 .cloud_id = st.col_text(1),
                                 .timestamp = st.col_int(2),
                                 .customer_id = st.col_int_opt(3),
                                 .total_paise = st.col_int(4),
                                 .discount_paise = st.col_int(5),
                                 .payment_mode = st.col_text(6)},
                      .hash = st.col_text(7),
                      .prev_hash = st.col_text(8)};
}

// The two statements every bill of a walk needs, prepared once.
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

  // The content the bill was saved with: its content now when it has no
  // versions, else the first version's `before_content` once every version
  // leads to the next and the last to the content now. None when they don't.
  Result<std::optional<std::string>> saved_content(const BillChainRow& row) {
    TV_TRY(auto lines, lines_of(lines_, row.fields.id));
    std::string now = bill_hash_content(row.fields, lines);
    TV_CHECK(versions_.reset());
    versions_.bind(1, row.fields.id);
    std::optional<std::string> first;
    std::string pending_digest;  // after_digest of the version before
    for (;;) {
      TV_TRY(bool more, versions_.step());
      if (!more) break;
      std::string before = versions_.col_text(0);
      if (first && pending_digest != sha256_hex({}, before)) return std::optional<std::string>{};
      if (!first) first = before;
      pending_digest = versions_.col_text(1);
    }
    if (!first) return std::optional<std::string>{std::move(now)};
    if (pending_digest != sha256_hex({}, now)) return std::optional<std::string>{};
    return first;
  }

  Result<std::string> expected(std::string_view prev, const BillChainRow& row) {
    TV_TRY(auto content, saved_content(row));
    if (!content) return std::string(kVersionsBroken);
    return sha256_hex(prev, *content);
  }

 private:
  Stmt lines_, versions_;
};

Result<std::string> hash_before(sqlite3* conn, int64_t bill_id) {
  TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT hash FROM bills WHERE id < ?1 ORDER BY id DESC LIMIT 1"));
  st.bind(1, bill_id);
  TV_TRY(bool row, st.step());
  return row ? st.col_text(0) : std::string();
}

Result<std::vector<BillChainRow>> chain_rows_from(sqlite3* conn, int64_t first_id) {
  TV_TRY(Stmt st, Stmt::prepare(conn, std::string(kChainRowsSql) + " WHERE id >= ?1 ORDER BY id"));
  st.bind(1, first_id);
  std::vector<BillChainRow> out;
  for (;;) {
    TV_TRY(bool row, st.step());
    if (!row) return out;
    out.push_back(chain_row(st));
  }
}

// Rewrites the links of `rows` (ascending, the first following a bill whose
// hash is `prev`). A bill whose versions don't link, or that `keep` names,
// keeps its row untouched and the next bill links to its stored hash.
template <class Keep>
Status relink(sqlite3* conn, const std::vector<BillChainRow>& rows, std::string prev, Keep keep) {
  TV_TRY(ChainReader reader, ChainReader::open(conn));
  TV_TRY(Stmt upd, Stmt::prepare(conn, "UPDATE bills SET hash = ?1, prev_hash = ?2 WHERE id = ?3"));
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
  return {};
}

}  // namespace

std::string sha256_hex(std::string_view a, std::string_view b) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  // Allocation failure of a 200-byte context leaves nothing sensible to answer.
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1 ||
      EVP_DigestUpdate(ctx.get(), a.data(), a.size()) != 1 || EVP_DigestUpdate(ctx.get(), b.data(), b.size()) != 1 ||
      EVP_DigestFinal_ex(ctx.get(), digest, &n) != 1)
    std::abort();
  return to_hex(std::span<const uint8_t>(digest, n));
}

std::string bill_hash_content(const BillHashFields& f, std::span<const BillLine> lines) {
  std::string out;
  out.reserve(160 + lines.size() * 140);
  out += "{\"id\":";
  append_int(out, f.id);
  out += ",\"cloud_id\":";
  ipc::append_json_string(out, f.cloud_id);
  out += ",\"timestamp\":";
  append_int(out, f.timestamp);
  out += ",\"customer_id\":";
  if (f.customer_id) append_int(out, *f.customer_id);
  else out += "null";
  out += ",\"total_paise\":";
  append_int(out, f.total_paise);
  out += ",\"discount_paise\":";
  append_int(out, f.discount_paise);
  out += ",\"payment_mode\":";
  ipc::append_json_string(out, f.payment_mode);
  out += ",\"lines\":[";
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

Result<std::vector<BillChainRow>> read_bill_chain_rows(sqlite3* conn) { return chain_rows_from(conn, INT64_MIN); }

Result<std::string> expected_bill_hash(sqlite3* conn, std::string_view prev, const BillChainRow& row) {
  TV_TRY(ChainReader reader, ChainReader::open(conn));
  return reader.expected(prev, row);
}

Result<std::optional<int64_t>> verify_bill_chain(sqlite3* conn) {
  TV_TRY(auto rows, read_bill_chain_rows(conn));
  TV_TRY(ChainReader reader, ChainReader::open(conn));
  std::string prev;
  for (const auto& row : rows) {
    if (row.prev_hash != prev) return std::optional<int64_t>{row.fields.id};
    TV_TRY(std::string e, reader.expected(prev, row));
    if (e != row.hash) return std::optional<int64_t>{row.fields.id};
    prev = row.hash;
  }
  return std::optional<int64_t>{};
}

Result<bool> backfill_bill_hashes(sqlite3* conn) {
  TV_TRY(ThisDevice device, this_device(conn));
  const std::string code = device.code.value_or("");
  auto own = [&](const BillChainRow& r) { return sale_is_own(r.fields.cloud_id, r.fields.id, code); };

  TV_TRY(Stmt cand, Stmt::prepare(conn, std::string(kChainRowsSql) +
                                            " WHERE hash = '' AND COALESCE(cloud_id, '') <> '' ORDER BY id"));
  std::optional<int64_t> first;
  for (;;) {
    TV_TRY(bool row, cand.step());
    if (!row) break;
    if (!own(chain_row(cand))) {
      first = cand.col_int(0);
      break;
    }
  }
  if (!first) return false;

  TV_TRY(Tx tx, Tx::begin(conn));
  TV_TRY(std::string prev, hash_before(tx, *first));
  TV_TRY(auto rows, chain_rows_from(tx, *first));
  TV_CHECK(relink(tx, rows, std::move(prev), [&](const BillChainRow& r, const std::optional<std::string>& content) -> Result<bool> {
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
  TV_TRY(auto rows, read_bill_chain_rows(tx));
  TV_CHECK(relink(tx, rows, std::string(), [](const BillChainRow&, const std::optional<std::string>&) -> Result<bool> {
    return false;
  }));
  return tx.commit();
}

}  // namespace tv
