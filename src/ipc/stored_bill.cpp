#include "ipc/stored_bill.h"

#include "ipc/stored_text.h"
#include "ipc/writer.h"

namespace tv::ipc {

void saved_bill_to_json(const SavedBill& b, std::string& out) { write_compact(ojson(b), out); }
void saved_extras_to_json(const SavedExtras& e, std::string& out) { write_compact(ojson(e), out); }
void bill_line_to_json(const BillLine& l, std::string& out) { write_compact(ojson(l), out); }

Result<SavedBill> saved_bill_from_text(std::string_view text) { return read_stored<SavedBill>(text); }

}  // namespace tv::ipc
