/*
 * Finds credit notes by typed number or by id and books what a bill takes from them. Both lookups
 * share one SELECT and one row reader and differ only in the WHERE condition. Spending doesn't
 * compare the amount with what is left, so that check has to come first, as in check_draft.
 */
#include "billing/credit_notes.h"

#include "base/text.h"

namespace tv {

namespace {

constexpr std::string_view kNoteColumns =
    "SELECT id, number, customer_id, amount_paise, used_paise, created_at FROM credit_notes WHERE ";

// The column indexes follow the order in kNoteColumns, so the two must change together.
Result<std::optional<CreditNote>> one_note(Stmt& st) {
  TV_TRY(bool row, st.step());
  if (!row) return std::optional<CreditNote>{};
  return std::optional<CreditNote>{CreditNote{.id = st.col_int(0),
                                              .number = st.col_text(1),
                                              .customer_id = st.col_int_opt(2),
                                              .amount_paise = st.col_int(3),
                                              .used_paise = st.col_int(4),
                                              .created_at = st.col_int(5)}};
}

}  // namespace

std::string clean_typed_number(std::string_view typed) {
  std::string out;
  for (char c : to_upper(trim_white_space(typed)))
    if (c != ' ') out += c;
  return out;
}

Result<std::optional<CreditNote>> credit_note_by_number(sqlite3* conn, std::string_view typed) {
  std::string number = clean_typed_number(typed);
  // Cleaning comes first, so " cn- 12" is seen to carry its prefix and "12" alone becomes "CN-12".
  if (!number.starts_with("CN-")) number = "CN-" + number;
  TV_TRY(Stmt st, Stmt::prepare(conn, std::string(kNoteColumns) + "number = ?1"));
  st.bind(1, number);
  return one_note(st);
}

Result<CreditNote> credit_note_by_id(sqlite3* conn, int64_t id) {
  TV_TRY(Stmt st, Stmt::prepare(conn, std::string(kNoteColumns) + "id = ?1"));
  st.bind(1, id);
  TV_TRY(auto note, one_note(st));
  if (!note) return AppError::invalid("credit note not found");
  return std::move(*note);
}

Status spend_credit_note(Tx& tx, int64_t id, int64_t amount_paise, int64_t now) {
  // The sum is made on the stored value, so an older copy of the note can't overwrite it.
  TV_TRY(Stmt st, Stmt::prepare(tx,
                                "UPDATE credit_notes SET used_paise = used_paise + ?2, is_synced = 0, updated_at = ?3 "
                                "WHERE id = ?1"));
  return st.bind(1, id).bind(2, amount_paise).bind(3, now).exec();
}

}  // namespace tv
