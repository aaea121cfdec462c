/*
 * Answers the GST report, suggests earlier invoice buyers, shows one bill's GST view and changes
 * its buyer. The report reads amounts stored on bills and lines, without recomputing tax from
 * rates. One reader of the bill's header columns serves the view, the right check and the buyer
 * change, and gives them the same not-found error. A buyer change is meant to follow
 * check_invoice_buyer_right, since the storing function looks at no permissions itself; its bill,
 * audit and outbox writes share the caller's transaction.
 */
#include "shop/gst_summary.h"
#include "platform/clock.h"

#include <algorithm>
#include <string>
#include <vector>

#include "base/text.h"
#include "db/audit.h"
#include "db/mod.h"
#include "db/outbox.h"
#include "ipc/writer.h"
#include "shop/gst.h"
#include "shop/period.h"

namespace tv {

namespace {

// Relies on bill_items having the alias bi in the query it is put into. Both report queries must
// use this same test, or a bill could be in both the rate rows and the count of bills without
// detail, or in neither.
constexpr std::string_view kLineHasGst = "(bi.taxable_paise <> 0 OR bi.tax_paise <> 0)";
constexpr size_t kMaxParties = 8;

}  // namespace

Result<GstSummary> gst_rate_summary(sqlite3* conn, int64_t from_ms, int64_t to_ms) {
  // The start is included and the computed end excluded, so adjoining periods don't count a bill
  // twice.
  const int64_t to = period_end(to_ms);
  GstSummary out;
  // The IGST sum is a part of the tax sum, not an addition to it: a line's whole tax goes there
  // when its bill carries IGST. Lines of 500 on an IGST bill and 300 on another give tax 800, IGST
  // 500.
  TV_TRY(Stmt rows, Stmt::prepare(conn, "SELECT bi.gst_rate, SUM(bi.taxable_paise), SUM(bi.tax_paise), "
                                        "SUM(CASE WHEN b.igst_paise <> 0 THEN bi.tax_paise ELSE 0 END) "
                                        "FROM bill_items bi JOIN bills b ON b.id = bi.bill_id "
                                        "WHERE b.is_deleted = 0 AND b.timestamp >= ?1 AND b.timestamp < ?2 AND " +
                                            std::string(kLineHasGst) + " GROUP BY bi.gst_rate ORDER BY bi.gst_rate"));
  rows.bind(1, from_ms).bind(2, to);
  for (;;) {
    TV_TRY(bool row, rows.step());
    if (!row) break;
    out.rows.push_back({.rate = rows.col_double(0), .taxable_paise = rows.col_int(1), .tax_paise = rows.col_int(2),
                        .igst_paise = rows.col_int(3)});
  }
  // Finds bills that carry tax while none of their lines does. They can't be assigned to a rate,
  // so they are counted apart and the rows may total less than the bills' tax.
  TV_TRY(Stmt count, Stmt::prepare(conn, "SELECT COUNT(*) FROM bills b WHERE b.is_deleted = 0 AND b.timestamp >= ?1 "
                                         "AND b.timestamp < ?2 AND b.tax_paise <> 0 AND NOT EXISTS "
                                         "(SELECT 1 FROM bill_items bi WHERE bi.bill_id = b.id AND " +
                                             std::string(kLineHasGst) + ")"));
  count.bind(1, from_ms).bind(2, to);
  // COUNT without grouping yields exactly one row, so only the error of the step matters.
  TV_CHECK(count.step());
  out.bills_without_detail = count.col_int(0);
  return out;
}

Result<std::vector<GstParty>> gst_buyers_matching(sqlite3* conn, const std::string& query) {
  // The wildcard characters are dropped from the text, and instr in place of
  // LIKE keeps the rest a plain text. lower() folds ASCII letters only.
  TV_TRY(Stmt st, Stmt::prepare(conn,
                                "SELECT buyer_name, customer_gstin, MAX(timestamp) AS latest FROM bills "
                                "WHERE customer_gstin <> '' AND (instr(lower(buyer_name), lower(?1)) > 0 "
                                "OR instr(lower(customer_gstin), lower(?1)) > 0) "
                                "GROUP BY customer_gstin ORDER BY latest DESC LIMIT ?2"));
  // Blank input, or only wildcards, leaves an empty text, which instr finds everywhere: the answer
  // is then the latest eight buyers. With MAX in the query, SQLite takes the name from the newest
  // matching bill of each GSTIN.
  st.bind(1, strip_like_wildcards(trim_white_space(query))).bind(2, static_cast<int64_t>(kMaxParties));
  std::vector<GstParty> out;
  for (;;) {
    TV_TRY(bool row, st.step());
    if (!row) break;
    out.push_back({.name = st.col_text(0), .gstin = st.col_text(1)});
  }
  return out;
}

namespace {

// The bill row's GST columns, without the lines.
Result<GstInvoice> invoice_head(sqlite3* conn, int64_t bill_id) {
  // The last column is the amount due, given only for a credit sale; an overpaid balance of -200
  // shows as 0.
  TV_TRY(Stmt st, Stmt::prepare(conn,
                                "SELECT gst_invoice_no, gst_type, shop_gstin, buyer_name, customer_gstin, "
                                "taxable_paise, cgst_paise, sgst_paise, igst_paise, "
                                "CASE WHEN kind = 'sale' AND payment_mode = 'UDHAAR' THEN max(balance_paise, 0) ELSE 0 END "
                                "FROM bills WHERE id = ?1"));
  st.bind(1, bill_id);
  TV_TRY(bool row, st.step());
  if (!row) return AppError::not_found();
  return GstInvoice{.invoice_no = st.col_text(0),
                    .gst_type = st.col_text(1),
                    .shop_gstin = st.col_text(2),
                    .buyer_name = st.col_text(3),
                    .buyer_gstin = st.col_text(4),
                    .totals = {.taxable_paise = st.col_int(5),
                               .cgst_paise = st.col_int(6),
                               .sgst_paise = st.col_int(7),
                               .igst_paise = st.col_int(8)},
                    .due_paise = st.col_int(9)};
}

}  // namespace

Result<GstInvoice> invoice_gst_view(sqlite3* conn, int64_t bill_id) {
  TV_TRY(GstInvoice inv, invoice_head(conn, bill_id));
  TV_TRY(Stmt lines, Stmt::prepare(conn, "SELECT gst_rate, hsn, taxable_paise, tax_paise FROM bill_items "
                                         "WHERE bill_id = ?1 ORDER BY id"));
  lines.bind(1, bill_id);
  bool any_gst = false;
  for (;;) {
    TV_TRY(bool more, lines.step());
    if (!more) break;
    HsnLine l{.rate = lines.col_double(0),
              .hsn = lines.col_text(1),
              .taxable_paise = lines.col_int(2),
              .tax_paise = lines.col_int(3)};
    // One line with GST is enough to keep them all, including zero-rated ones, so the view matches
    // the bill line by line. If none has any, the list is emptied and only the totals remain.
    any_gst = any_gst || l.taxable_paise != 0 || l.tax_paise != 0;
    inv.lines.push_back(std::move(l));
  }
  if (!any_gst) inv.lines.clear();
  return inv;
}

Status check_invoice_buyer_right(sqlite3* conn, const Perms& perms, std::string_view user_tag, int64_t bill_id) {
  if (perms.role == "owner" || perms.edits == "all") {
    // The header is read only to see that the bill exists, so those who may edit everything also
    // get not-found for a wrong id.
    TV_CHECK(invoice_head(conn, bill_id));
    return {};
  }
  TV_TRY(Stmt st, Stmt::prepare(conn, "SELECT created_by, timestamp FROM bills WHERE id = ?1"));
  st.bind(1, bill_id);
  TV_TRY(bool row, st.step());
  if (!row) return AppError::not_found();
  // An empty tag owns nothing; without this test it would match bills whose creator is empty.
  const bool own = !user_tag.empty() && st.col_text(0) == user_tag;
  if (own && perms.edits == "own") return {};
  if (own && perms.edits == "own_recent") {
    // A negative limit counts as zero. With 30 minutes the window is 1,800,000 ms, and a bill
    // exactly that old may still be changed.
    const int64_t window = std::max<int64_t>(perms.edit_min, 0) * 60'000;
    if (platform::now_ms() - st.col_int(1) <= window) return {};
    return AppError::invalid("you can change your bills for " + std::to_string(perms.edit_min) + " minutes only");
  }
  // Reached for another user's bill and for an own bill when the edits right has none of the
  // values tested above.
  return AppError::invalid("you can't change this bill; ask the owner");
}

Status store_invoice_buyer(Tx& tx, int64_t bill_id, std::string_view name, std::string_view gstin) {
  const std::string g = to_upper(concat_pieces(gstin));
  // An empty GSTIN is allowed and removes the buyer's number; the check applies only to one that
  // was given.
  if (!g.empty() && !gstin_check_char(g))
    return AppError::invalid("GSTIN is not correct (15 characters, check the last one)");
  const std::string buyer = join_words(name);
  // Reading first also catches a missing bill: the UPDATE would match no row without an error, and
  // an audit row for nothing would follow.
  TV_TRY(GstInvoice before, invoice_head(tx, bill_id));
  // The tax is placed by the buyer's state: a buyer of another state pays
  // IGST, one of the shop's own state CGST and SGST.
  GstTotals totals = before.totals;
  // The tax is moved only when the state code changes, so correcting a name leaves the split
  // alone. For a shop in 27, going from a buyer in 27 to one in 29 turns 450 + 451 into IGST 901.
  // The shop's GSTIN comes from the bill, so a later change to the shop's details has no effect.
  if (gstin_state_code(before.buyer_gstin) != gstin_state_code(g))
    totals = compare_gst_totals(totals, before.shop_gstin, g);
  TV_TRY(Stmt st, Stmt::prepare(tx,
                                "UPDATE bills SET buyer_name = ?1, customer_gstin = ?2, cgst_paise = ?3, "
                                "sgst_paise = ?4, igst_paise = ?5, is_synced = 0, updated_at = ?6 WHERE id = ?7"));
  st.bind(1, buyer).bind(2, g).bind(3, totals.cgst_paise).bind(4, totals.sgst_paise).bind(5, totals.igst_paise);
  // The new update time goes with the cleared sync flag in the same statement, so the changed bill
  // is marked as not yet synced.
  st.bind(6, platform::now_ms()).bind(7, bill_id);
  TV_CHECK(st.exec());
  const std::string detail = ipc::write_compact(ipc::ojson{{"gstin", g}, {"name", buyer}});
  // Audit row and outbox entry come after the update and before any commit; a failure in either
  // returns an error, and the caller must then not commit the buyer change.
  TV_CHECK(audit_write(tx, AuditRow{.action = "bill.buyer", .entity = "bill", .entity_id = bill_id,
                                    .detail_json = detail}));
  return outbox_add(tx, "bill", bill_id);
}

}  // namespace tv
