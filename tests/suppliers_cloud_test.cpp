// Supplier, bill and payment documents of the cloud copy written into the
// local tables.
#include <gtest/gtest.h>

#include "suppliers/cloud.h"
#include "suppliers_fixture.h"

namespace tv {
namespace {

using ipc::json;
using test::ok_body;

// Feeds supplier, bill and payment documents to the cloud apply functions and reads the resulting
// rows back with SQL. Each test goes through apply(), which parses one JSON text, hands it over
// under a cloud id and returns the applied and skipped counts. Suppliers go in first, because
// bills and payments are skipped when their supplier can't be found. Repeating a cloud id updates
// the earlier row, unless that row holds a local edit not yet sent.
class SupplierCloud : public test::SupplierTest {
 protected:
  CloudApplied apply(Result<CloudApplied> (*fn)(sqlite3*, const std::vector<CloudDoc>&), const std::string& id,
                     const char* doc) {
    auto r = fn(conn(), {{id, json::parse(doc)}});
    EXPECT_TRUE(r) << (r ? "" : r.error().message());
    // A failed call gives -1 for both counts, which matches no expected count, so the caller's own
    // check fails too.
    return r ? *r : CloudApplied{-1, -1};
  }
  std::string row(const std::string& sql) { return text(sql); }
};

// Wrongly typed or untidy fields are converted instead of the document being refused: the name is
// trimmed, a numeric phone becomes text, and 15.9 credit days are cut to 15.
TEST_F(SupplierCloud, SupplierDocumentsAreReadLeniently) {
  const auto r = apply(apply_cloud_supplier, "s1",
                       R"({"id": 12, "name": " Gupta ", "phone": 9876543210, "gstin": "27abc", "creditDays": 15.9,
                           "openingBalance": 1234.565, "upiId": "x@y&am=1", "createdAt": 5, "updatedAt": 6})");
  EXPECT_EQ(r.applied, 1);
  // In SQLite, joining with || gives NULL if one part is NULL, so this also shows that none of
  // these columns was left NULL.
  EXPECT_EQ(row("SELECT name || '|' || phone || '|' || gstin || '|' || credit_days || '|' || opening_paise || '|' || "
                "upi_id || '|' || remote_id || '|' || is_synced FROM suppliers"),
            "Gupta|9876543210|27abc|15|123457|x@y&am=1|12|1");
  struct Case {
    const char* doc;
    // Rupees become paise by rounding: 1234.565 above gives 123457, but 1.005 is stored in binary
    // as slightly less, about 100.4999 paise, and gives 100. An amount sent as text counts as 0.
    int64_t paise;
  } money[] = {{R"({"name": "A", "openingBalance": 1.005})", 100}, {R"({"name": "A", "openingBalance": "5"})", 0}};
  // Both cases use the cloud id s2, so the second overwrites a row holding 100, and the 0 has to
  // come from the document.
  for (const auto& c : money) {
    apply(apply_cloud_supplier, "s2", c.doc);
    EXPECT_EQ(count("SELECT opening_paise FROM suppliers WHERE cloud_id = 's2'"), c.paise) << c.doc;
  }
  // A deletion for a supplier that was never stored adds no row, while the one for s1 below marks
  // the existing row as deleted.
  const auto skipped = apply(apply_cloud_supplier, "s9", R"({"name": "Never here", "isDeleted": true})");
  EXPECT_EQ(skipped.skipped, 1);
  EXPECT_EQ(apply(apply_cloud_supplier, "s8", R"({"name": ""})").skipped, 1);
  apply(apply_cloud_supplier, "s1", R"({"name": "Gupta", "isDeleted": true})");
  EXPECT_EQ(count("SELECT is_deleted FROM suppliers WHERE cloud_id = 's1'"), 1);
}

TEST_F(SupplierCloud, AnUnsentLocalEditBeatsADocument) {
  apply(apply_cloud_supplier, "s1", R"({"name": "Gupta"})");
  const int64_t id = count("SELECT id FROM suppliers");
  json s = supplier_json("Gupta & Sons");
  s["id"] = id;
  ASSERT_TRUE(call("save_supplier", {{"supplier", s}}).ok);
  // The document counts as applied even though the local name stays, so the count alone doesn't
  // tell whether the row changed.
  EXPECT_EQ(apply(apply_cloud_supplier, "s1", R"({"name": "Cloud name"})").applied, 1);
  EXPECT_EQ(row("SELECT name FROM suppliers"), "Gupta & Sons");

  const char* bill = R"({"supplierCloudId": "s1", "billNumber": "C1", "totalAmount": 50,
                         "lines": [{"itemName": "Tea", "quantity": 2, "rate": 25}]})";
  apply(apply_cloud_purchase, "p1", bill);
  exec("UPDATE purchases SET bill_number = 'mine', is_synced = 0");
  // This document has a new number and no lines, so letting it through would show in the bill and
  // in its line count.
  apply(apply_cloud_purchase, "p1", R"({"supplierCloudId": "s1", "billNumber": "C2", "lines": []})");
  EXPECT_EQ(row("SELECT bill_number FROM purchases"), "mine");
  EXPECT_EQ(count("SELECT COUNT(*) FROM purchase_lines"), 1);
}

TEST_F(SupplierCloud, ABillAppliedTwiceHasItsLinesOnceAndMovesNoStock) {
  apply(apply_cloud_supplier, "supplier_7", R"({"id": 7, "name": "Gupta"})");
  const int64_t sugar = item("Sugar", 4);
  // The bill line's itemId 31 reaches this item through the cloud id item_31, as the local id is a
  // different number.
  exec("UPDATE items SET cloud_id = 'item_31' WHERE id = " + std::to_string(sugar));
  const char* bill = R"({"id": 3, "supplierId": 7, "type": "return", "billDate": 1700000000000, "totalAmount": 99.99,
                         "stockApplied": true,
                         "lines": [{"itemId": 31, "itemName": "Sugar", "quantity": 2.5, "rate": 40, "taxPercent": 5,
                                    "lineTotal": 105},
                                   {"itemId": 32, "itemName": "Salt", "quantity": 1, "rate": 10}]})";
  apply(apply_cloud_purchase, "p1", bill);
  EXPECT_EQ(apply(apply_cloud_purchase, "p1", bill).applied, 1);
  // One bill times 10 plus two lines makes 12; lines added again by the second apply would make it
  // 14.
  EXPECT_EQ(count("SELECT COUNT(*) FROM purchases") * 10 + count("SELECT COUNT(*) FROM purchase_lines"), 12);
  // The type "return" in small letters isn't taken as a return and is stored as PURCHASE.
  EXPECT_EQ(row("SELECT type || '|' || total_paise || '|' || stock_applied || '|' || remote_id FROM purchases"),
            "PURCHASE|9999|1|3");
  // No item matches 32, so the Salt line is kept without one, and its missing lineTotal becomes 0.
  EXPECT_EQ(row("SELECT group_concat(COALESCE(item_id, 'none') || ':' || qty || ':' || rate_paise || ':' || "
                "line_total_paise, ',') FROM purchase_lines"),
            std::to_string(sugar) + ":2.5:4000:10500,none:1.0:1000:0");
  // Stock stays at 4 although the bill has 2.5 Sugar and stockApplied is true: the flag is stored,
  // but applying the document moves nothing.
  EXPECT_EQ(stock(sugar), 4);
  // Applying cloud documents must not queue them for sending again, so the outbox stays empty as
  // well.
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_outbox") + count("SELECT COUNT(*) FROM stock_movements"), 0);
  EXPECT_EQ(apply(apply_cloud_purchase, "p2", R"({"supplierCloudId": "nobody"})").skipped, 1);
}

TEST_F(SupplierCloud, PaymentsFindTheirSupplierAndBill) {
  apply(apply_cloud_supplier, "s-a", R"({"id": 7, "name": "Gupta"})");
  apply(apply_cloud_purchase, "p-a", R"({"id": 3, "supplierCloudId": "s-a"})");
  // The unknown supplierCloudId falls back to supplierId 7, the id in the supplier's own document.
  // Likewise purchaseId 3 becomes local bill 1. Unlike an unseen deleted supplier, a deleted
  // payment is still stored, with its mark.
  const auto r = apply(apply_cloud_supplier_payment, "pay1",
                       R"({"supplierCloudId": "unknown", "supplierId": 7, "purchaseId": 3, "amount": 12.5,
                           "mode": "CARD", "isDeleted": true})");
  EXPECT_EQ(r.applied, 1);
  EXPECT_EQ(row("SELECT supplier_id || '|' || purchase_id || '|' || amount_paise || '|' || mode || '|' || is_deleted "
                "FROM supplier_payments"),
            "1|1|1250|CARD|1");
  // A payment whose bill is unknown is kept without a bill, and a missing mode becomes CASH. Only
  // an unknown supplier, as in pay3 below, makes it skipped.
  apply(apply_cloud_supplier_payment, "pay2", R"({"supplierId": 7, "purchaseId": 99, "amount": 1})");
  EXPECT_EQ(row("SELECT COALESCE(purchase_id, 'on account') || '|' || mode FROM supplier_payments WHERE cloud_id = 'pay2'"),
            "on account|CASH");
  EXPECT_EQ(apply(apply_cloud_supplier_payment, "pay3", R"({"supplierId": 8})").skipped, 1);
}

}  // namespace
}  // namespace tv
