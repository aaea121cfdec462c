#include "ipc/stored_bill.h"

#include <charconv>
#include <tuple>
#include <type_traits>

#include "ipc/number.h"
#include "ipc/stored_text.h"
#include "ipc/writer.h"

namespace tv::ipc {

namespace {

// The bytes write_compact(ojson(v)) gives for a record of whole numbers,
// floats and texts, written straight from its table: the bill chain hashes
// a line's text on every save, and a JSON value per line only to print it
// cost more than the rest of the hash.
template <class T>
void append_flat_record(const T& v, std::string& out) {
  out += '{';
  bool first = true;
  auto field = [&](const auto& f) {
    // The keys are plain identifiers: nothing in them to escape.
    out += first ? "\"" : ",\"";
    first = false;
    out += f.key;
    out += "\":";
    const auto& m = v.*(f.member);
    using M = std::remove_cvref_t<decltype(m)>;
    if constexpr (std::is_same_v<M, std::string>) {
      append_json_string(out, m);
    } else if constexpr (std::is_same_v<M, double>) {
      append_f64(out, m);
    } else {
      static_assert(std::is_same_v<M, int64_t>, "a flat record holds whole numbers, floats and texts only");
      char buf[24];
      out.append(buf, std::to_chars(buf, buf + sizeof buf, m).ptr);
    }
  };
  std::apply([&](const auto&... f) { (field(f), ...); }, Record<T>::fields);
  out += '}';
}

}  // namespace

void saved_bill_to_json(const SavedBill& b, std::string& out) { write_compact(ojson(b), out); }
void bill_line_to_json(const BillLine& l, std::string& out) { append_flat_record(l, out); }

Result<SavedBill> saved_bill_from_text(std::string_view text) { return read_stored<SavedBill>(text); }

}  // namespace tv::ipc
