// The value rules every cloud document shares, and a row reader that tells
// a column of the wrong type from a value. Quantities and stock round with
// the catalogue's round_stock (three decimals, halves away from zero).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/error.h"
#include "db/sqlite.h"
#include "ipc/push.h"
#include "ipc/writer.h"

namespace tv {

// Paise as rupees: a double divided by 100, never rounded.
inline double rupees(int64_t paise) { return static_cast<double>(paise) / 100.0; }

// A reference: its cloud id, or null.
inline ipc::ojson text_or_null(const std::optional<std::string>& s) { return s ? ipc::ojson(*s) : ipc::ojson(nullptr); }
inline ipc::ojson nonempty_or_null(const std::string& s) { return s.empty() ? ipc::ojson(nullptr) : ipc::ojson(s); }

// `deviceId` (the record's device, this PC's install id when it has none),
// `createdBy` and `uploadDevice`, in that order.
void add_origin(ipc::ojson& d, const std::string& device_id, const UploadIdentity& who);

// The statement's rows for ?1 = `id`, each as `map` makes it, in order.
template <class Map>
Result<ipc::ojson> json_rows(sqlite3* conn, std::string_view sql, int64_t id, Map&& map) {
  ipc::ojson out = ipc::ojson::array();
  TV_TRY(Stmt st, Stmt::prepare(conn, sql));
  st.bind(1, id);
  for (;;) {
    TV_TRY(bool row, st.step());
    if (!row) return out;
    TV_TRY(ipc::ojson one, map(st));
    out.push_back(std::move(one));
  }
}

// One result row read by column type. Strict reads note the first column of
// the wrong type (`status()` then answers a Db error); `*_or` reads take the
// fallback instead and go on.
class ColumnReader {
 public:
  explicit ColumnReader(const Stmt& st) : st_(st) {}
  int64_t i(int c);
  double d(int c);
  std::string t(int c);
  bool b(int c) { return i(c) != 0; }
  std::optional<int64_t> i_opt(int c);
  std::optional<std::string> t_opt(int c);
  int64_t i_or(int c, int64_t fallback) const;
  double d_or(int c, double fallback) const;
  std::string t_or(int c, std::string fallback) const;
  bool b_or(int c, bool fallback) const { return i_or(c, fallback ? 1 : 0) != 0; }
  Status status() const;

 private:
  int type(int c) const { return sqlite3_column_type(st_.raw(), c); }
  void fault(int c);
  const Stmt& st_;
  int bad_ = -1;
};

}  // namespace tv
