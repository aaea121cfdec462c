// The cloud documents of customers, bills, items, stock, khata entries, the
// shop and suppliers, from rows inserted by SQL.
#include <gtest/gtest.h>

#include "base/ids.h"
#include "db/settings.h"
#include "push_fixture.h"
#include "shop/business.h"
#include "shop/profile.h"
#include "shop/upi.h"

namespace tv {
namespace {

using ipc::ojson;
using test::kD2;
using test::kM1;

// --- customers ---------------------------------------------------------------

class CustomerDoc : public test::PushTest {};

TEST_F(CustomerDoc, FullOrCountersOnly) {
  // Both customers have the same amounts and entries and differ in profile_dirty, which decides
  // between the full document and the counters.
  exec("INSERT INTO customers (id, cloud_id, name, phone, address, udhaar_paise, paid_paise, last_visit, created_at, "
       "bill_count, profile_dirty, profile_at) VALUES "
       "(17, 'customer_D2_17', 'Asha', ' 9876543210 ', 'Lane 4', 150000, 50000, 900, 100, 6, 1, 850), "
       "(3, 'customer_D5_3', 'Ravi', '9812345678', 'x', 150000, 50000, 900, 100, 6, 0, 0);"
       "INSERT INTO udhaar_transactions (customer_id, amount_paise, type, timestamp) VALUES "
       "(17, 100000, 'TAKE', 1), (17, 30000, 'GIVE', 2), (3, 100000, 'TAKE', 1), (3, 30000, 'GIVE', 2)");
  expect_file("customer_full", text_of(customer_doc(conn(), 17, kD2)));
  const ojson counters = data_of(customer_doc(conn(), 3, kD2));
  expect_file("customer_counters", ipc::write_compact(counters));
  // The count would catch a profile field slipping into the counters, which could overwrite a
  // newer name or phone in the cloud.
  EXPECT_EQ(counters.size(), 7u);
  exec("UPDATE customers SET profile_dirty = 1 WHERE id = 3");
  EXPECT_TRUE(data_of(customer_doc(conn(), 3, kD2)).contains("name")) << "changed here";
}

// Entries are matched without regard to case. TAKE and DEBIT add to the debt, GIVE and CREDIT
// lower it and also count as paid; "refund" and "TAKE " with its trailing space count for nothing.
TEST_F(CustomerDoc, EntryTypesInAnyCaseAndNoOthers) {
  exec("INSERT INTO customers (id, cloud_id, udhaar_paise, paid_paise) VALUES (1, 'customer_D2_1', 1000, 500), "
       "(2, 'customer_D2_2', 1000, 500);"
       "INSERT INTO udhaar_transactions (customer_id, amount_paise, type, timestamp) VALUES "
       "(1, 100, 'take', 1), (1, 40, 'Give', 2), (1, 10, 'debit', 3), (1, 5, 'CREDIT', 4), (1, 1000, 'refund', 5), "
       "(1, 7, 'TAKE ', 6)");
  // 1000 - 65 = 935 paise, sent as 9.35; amounts go up in rupees.
  const ojson d = data_of(customer_doc(conn(), 1, kD2));
  EXPECT_EQ(d["opening"], ojson(9.35)) << "1000 - (100 - 40 + 10 - 5)";
  EXPECT_EQ(d["openingPaid"], ojson(4.55)) << "500 - (40 + 5)";
  // With no entries to explain them, the whole totals count as the opening amounts.
  const ojson none = data_of(customer_doc(conn(), 2, kD2));
  EXPECT_EQ(none["opening"], none["totalUdhaar"]);
  EXPECT_EQ(none["openingPaid"], none["totalPaid"]);
}

TEST_F(CustomerDoc, Phones) {
  exec("INSERT INTO customers (id, cloud_id, phone, profile_dirty) VALUES (1, 'customer_D5_1', NULL, 1), "
       "(2, 'customer_D5_2', '', 1), (3, 'customer_D5_3', '   ', 1), (4, 'customer_D5_4', ' 98 ', 1)");
  // A phone that is missing or all blanks goes up as null, but one with digits keeps its blanks as
  // stored.
  for (int64_t id : {1, 2, 3}) EXPECT_EQ(data_of(customer_doc(conn(), id, kD2))["phone"], ojson(nullptr)) << id;
  EXPECT_EQ(data_of(customer_doc(conn(), 4, kD2))["phone"], " 98 ");
}

TEST_F(CustomerDoc, DeletedGoesInFullOnce) {
  exec("INSERT INTO customers (id, cloud_id, name, is_deleted, profile_dirty) VALUES "
       "(9, 'customer_D5_9', 'Ravi (Deleted)', 1, 1)");
  const ojson d = data_of(customer_doc(conn(), 9, kD2));
  EXPECT_EQ(d["isDeleted"], true);
  EXPECT_EQ(d["name"], "Ravi (Deleted)");
  // With the mark cleared the customer is back to counters alone, so the deletion is not repeated
  // with later changes.
  exec("UPDATE customers SET profile_dirty = 0 WHERE id = 9");  // as the acknowledgement leaves it
  EXPECT_FALSE(data_of(customer_doc(conn(), 9, kD2)).contains("isDeleted"));
}

// Made here or elsewhere, a customer whose profile went up sends its
// counters alone: a sale must not put back an older name or phone.
TEST_F(CustomerDoc, MadeHereSendsCountersOnceTheProfileIsUp) {
  exec("INSERT INTO customers (id, cloud_id, name) VALUES (17, 'customer_17', 'Asha'), (4, 'customer_D2_4', 'Ravi')");
  // kM1 is the identity whose cloud ids carry no device code, as in customer_17; the rule is the
  // same for both forms.
  EXPECT_EQ(data_of(customer_doc(conn(), 17, kM1)).size(), 7u);
  EXPECT_EQ(data_of(customer_doc(conn(), 4, kD2)).size(), 7u);
}

TEST_F(CustomerDoc, NoDocumentWithoutRowOrCloudId) {
  exec("INSERT INTO customers (id, cloud_id) VALUES (1, NULL), (2, '')");
  // A null id, an empty id and a missing row all end as "no document", not as an error.
  for (int64_t id : {1, 2, 5}) EXPECT_EQ(text_of(customer_doc(conn(), id, kD2)), "none") << id;
}

// --- bills ---------------------------------------------------------------------

class BillDoc : public test::PushTest {
 protected:
  void SetUp() override {
    // Customer 6 and item 31 have no cloud id on purpose; the tests use them for references that
    // must go up as null.
    exec("INSERT INTO customers (id, cloud_id, name) VALUES (5, 'customer_D2_5', 'Asha'), (6, NULL, 'Ravi');"
         "INSERT INTO salesmen (id, code, name) VALUES (2, 'S2', 'Mohan');"
         "INSERT INTO items (id, cloud_id, name, price_paise) VALUES (30, 'item_D2_30', 'Rice', 4200), "
         "(31, NULL, 'Dal', 9000)");
  }
  // A sale bill of `total` paise; further columns by the caller.
  void sale(int64_t id, const std::string& mode, int64_t total, int64_t paid, int64_t balance,
            const std::string& more = "") {
    // The text in more follows the closing bracket directly, so it has to start with a semicolon
    // and hold whole statements. The subtotal is set equal to the total.
    exec("INSERT INTO bills (id, cloud_id, timestamp, subtotal_paise, total_paise, amount_paid_paise, balance_paise, "
         "payment_mode) VALUES (" + std::to_string(id) + ", 'bill_D2_" + std::to_string(id) + "', 1000, " +
         std::to_string(total) + ", " + std::to_string(total) + ", " + std::to_string(paid) + ", " +
         std::to_string(balance) + ", '" + mode + "')" + more);
  }
  ojson doc(int64_t id) { return data_of(bill_doc(conn(), id, kD2)); }
};

TEST_F(BillDoc, WholeSaleBill) {
  sale(15, "CARD", 11550, 11550, 0,
       "; UPDATE bills SET customer_id = 5, item_discount_paise = 1500, discount_paise = 2000, "
       "gst_pricing = 'EXCL', taxable_paise = 11000, cgst_paise = 275, sgst_paise = 275, round_off_paise = -1, "
       "payments_json = '[{\"mode\":\"CARD\",\"amountPaise\":6000},{\"mode\":\"CASH\",\"amountPaise\":5550}]', "
       "cash_given_paise = 6000, note = 'gift', gst_type = 'REGULAR', gst_invoice_no = 'INV-9', "
       "shop_gstin = '07AAA', buyer_name = 'Asha', prev_due_paise = 500, prev_due_paid_paise = 500, "
       "salesman_id = 2, counter = 'Counter 1', created_by = 'Owner' WHERE id = 15;"
       "INSERT INTO bill_items (bill_id, cloud_id, product_id, item_name, unit, price_paise, qty, total_paise, "
       "gst_rate, hsn, taxable_paise, tax_paise, mrp_paise) VALUES "
       "(15, 'bill_item_D2_1', 30, 'Rice', 'kg', 4000, 1.2, 4800, 5, '1006', 4571, 229, 4500), "
       "(15, 'bill_item_D2_2', 31, 'Dal', 'Pcs', 2500, 3, 6750, 0, '', 6750, 0, 0);"
       "UPDATE bill_items SET discount = 10, discount_type = 'PERCENTAGE' WHERE cloud_id = 'bill_item_D2_2';"
       "INSERT INTO bills (id, cloud_id, timestamp, subtotal_paise, total_paise, payment_mode, kind, return_of, "
       "is_deleted) VALUES (16, 'bill_D2_16', 2000, -10000, -10000, 'CASH', 'return', 15, 0), "
       "(17, 'bill_D2_17', 2001, -5000, -5000, 'CASH', 'return', 15, 0), "
       "(18, 'bill_D2_18', 2002, -7000, -7000, 'CASH', 'return', 15, 1)");
  expect_file("bill_sale", text_of(bill_doc(conn(), 15, kD2)));
  auto returned = sale_returned_total(conn(), 15);
  ASSERT_TRUE(returned);
  // Returns are stored as negative totals and summed with the sign turned: 10000 + 5000. The
  // deleted return of 7000 is left out.
  EXPECT_EQ(*returned, 15000);
  // A sale without returns, or one that does not exist, gives 0 and no error.
  EXPECT_EQ(*sale_returned_total(conn(), 99), 0);
}

TEST_F(BillDoc, ModesAndStatus) {
  struct Case { const char* mode; int64_t paid, balance; const char* cloud, *status; };
  int64_t id = 1;
  // CARD and SPLIT both become UPI for the cloud. Under UDHAAR the status follows the amounts: a
  // balance with something paid is PARTIAL, with nothing paid PENDING, and no balance is PAID.
  // Lower case "udhaar" is not matched, so it comes out as UPI and PAID despite its balance of
  // 50000.
  for (auto c : {Case{"CARD", 50000, 0, "UPI", "PAID"}, Case{"SPLIT", 50000, 0, "UPI", "PAID"},
                 Case{"CASH", 50000, 0, "CASH", "PAID"}, Case{"UDHAAR", 20000, 30000, "UDHAAR", "PARTIAL"},
                 Case{"UDHAAR", 0, 50000, "UDHAAR", "PENDING"}, Case{"UDHAAR", 50000, 0, "UDHAAR", "PAID"},
                 Case{"udhaar", 0, 50000, "UPI", "PAID"}}) {
    sale(id, c.mode, 50000, c.paid, c.balance);
    const ojson d = doc(id++);
    EXPECT_EQ(d["paymentMode"], c.cloud) << c.mode;
    EXPECT_EQ(d["status"], c.status) << c.mode << " " << c.paid;
    // The stored mode goes up unchanged beside the mapped one, so the difference between CARD and
    // SPLIT is not lost.
    EXPECT_EQ(d["pcPaymentMode"], c.mode);
  }
}

TEST_F(BillDoc, StoredFieldsAsTheCloudReadsThem) {
  sale(1, "CASH", 1000, 1000, 0, "; UPDATE bills SET item_discount_paise = 1500, discount_paise = 2000, "
       "gst_pricing = 'INCL', payments_json = '[]' WHERE id = 1");
  const ojson d = doc(1);
  // The saved amount is both discounts, 1500 + 2000 paise, while discountGiven is the bill
  // discount of 2000 alone.
  EXPECT_EQ(d["totalSavedAmount"], ojson(35.0));
  EXPECT_EQ(d["discountGiven"], ojson(20.0));
  EXPECT_EQ(d["discountType"], "MONEY");
  EXPECT_EQ(d["gstPricing"], "");
  EXPECT_EQ(d["payments"], ojson::array());
  EXPECT_EQ(d["returnAmount"], ojson(0.0));
  EXPECT_EQ(d["customerCloudId"], ojson(nullptr)) << "no customer";
  // A bill with no device_id of its own takes this installation's id; one that came from a phone
  // keeps the phone's, as the loop below shows.
  EXPECT_EQ(d["deviceId"], "inst-1");
  EXPECT_EQ(d["uploadDevice"], "inst-1");
  EXPECT_EQ(d["salesmanName"], "");
  // Payments that do not parse give an empty list and do not stop the bill. "[1] x" begins with a
  // valid array, so it shows that the whole text has to parse.
  for (const char* broken : {"not json", "[1] x", ""}) {
    exec(std::string("UPDATE bills SET payments_json = '") + broken + "', device_id = 'phone-9', customer_id = 6");
    const ojson b = doc(1);
    EXPECT_EQ(b["payments"], ojson::array()) << broken;
    EXPECT_EQ(b["deviceId"], "phone-9");
    EXPECT_EQ(b["customerCloudId"], ojson(nullptr)) << "a customer without a cloud id";
  }
  exec("UPDATE bills SET payments_json = ' [] ' WHERE id = 1");
  EXPECT_EQ(doc(1)["payments"], ojson::array()) << "white space around the value";
  exec("UPDATE bills SET cloud_id = '' WHERE id = 1");
  EXPECT_EQ(text_of(bill_doc(conn(), 1, kD2)), "none");
  EXPECT_EQ(text_of(bill_doc(conn(), 77, kD2)), "none");
}

TEST_F(BillDoc, KindAndHistoryName) {
  sale(1, "CASH", 100, 100, 0, "; UPDATE bills SET kind = 'estimate' WHERE id = 1");
  EXPECT_EQ(*bill_kind(conn(), 1), "estimate");
  // The read succeeds and the inner value is empty: a missing bill is not an error here.
  EXPECT_EQ(*bill_kind(conn(), 2), std::nullopt);
  // The digest and content are left empty, since bill_history_by looks at the kind and the name;
  // the chain is not checked in this test.
  auto version = [&](const char* kind, const char* by) {
    exec(std::string("INSERT INTO bill_versions (bill_id, at, kind, by_name, before_json, before_content, "
                     "after_digest) VALUES (1, 1, '") + kind + "', '" + by + "', '{}', '', '')");
  };
  EXPECT_EQ(*bill_history_by(conn(), 1), "");
  version("edit", "Owner");
  // The owner's name is reported as empty, the same as a bill with no history at all.
  EXPECT_EQ(*bill_history_by(conn(), 1), "");
  version("delete", "Counter 2");
  EXPECT_EQ(*bill_history_by(conn(), 1), "Counter 2");
  version("phone", "Ravi phone");
  // Both kinds are newer than the delete by "Counter 2", so simply taking the latest row would
  // report the wrong name.
  version("cloud_id", "");
  EXPECT_EQ(*bill_history_by(conn(), 1), "Counter 2") << "phone and cloud id versions are passed over";
  version("edit", "owner");
  EXPECT_EQ(*bill_history_by(conn(), 1), "owner") << "only the exact name is the owner";
}

// --- bill lines ------------------------------------------------------------------

class BillLineDoc : public BillDoc {
 protected:
  // The line is passed as a value and needs no bill in the database; the connection serves to look
  // up its item. A failure is reported and an empty value returned so the caller can go on.
  ojson line(BillLineRow l) {
    auto j = bill_line_json(conn(), l);
    EXPECT_TRUE(j) << j.error().message();
    return j ? *j : ojson();
  }
  // 4000 x 1.2 is exactly the total of 4800, so the line starts without a discount.
  static BillLineRow weighed() {
    return {.cloud_id = "bill_item_D2_1", .product_id = 30, .item_name = "Rice", .unit = "kg", .price_paise = 4000,
            .qty = 1.2, .discount_type = "FIXED", .total_paise = 4800};
  }
};

TEST_F(BillLineDoc, WeighedLineIsOnePiece) {
  expect_file("bill_line_weighed", ipc::write_compact(line(weighed())));
  BillLineRow l = weighed();
  l.variant = "Basmati";
  // A weighed line's discount is worked out from the amounts: 4800 gross less 4500 is 300 paise,
  // sent as 3.0.
  l.total_paise = 4500;
  const ojson d = line(l);
  EXPECT_EQ(d["variant"], "Basmati \u00B7 1.2 kg");
  EXPECT_EQ(d["pcVariant"], "Basmati");
  EXPECT_EQ(d["itemDiscount"], ojson(3.0));
  // 4800 - 5000 would be -200; the discount stops at zero.
  l.total_paise = 5000;
  EXPECT_EQ(line(l)["itemDiscount"], ojson(0.0)) << "above the gross amount";
  l = weighed();
  // With no unit and no variant the text is the bare quantity, without a separator or a trailing
  // space.
  l.qty = 0.75;
  l.unit = "";
  EXPECT_EQ(line(l)["variant"], "0.75");
  // Whether a line is weighed is decided at three decimals: 2.001 still has a fraction and goes as
  // one piece, while 2.0004 rounds to 2.000 and goes as two.
  l.qty = 2.001;
  EXPECT_EQ(line(l)["quantity"], 1) << "weighed";
  l.qty = 2.0004;
  EXPECT_EQ(line(l)["quantity"], 2) << "whole";
  EXPECT_EQ(line(l)["pcQty"], ojson(2.0));
}

TEST_F(BillLineDoc, WholeLineKeepsItsStoredDiscount) {
  // 3 x 2500 is 7500, less 10 percent 6750. Here the stored discount and its type go up, not a
  // difference worked out from the amounts.
  const BillLineRow pieces{.product_id = 0, .item_name = "Dal", .unit = "Pcs", .price_paise = 2500, .qty = 3,
                           .discount = 10, .discount_type = "PERCENTAGE", .total_paise = 6750};
  expect_file("bill_line_whole", ipc::write_compact(line(pieces)));
  BillLineRow fixed = pieces;
  // The stored 500 goes up as 500.0 and not as 5.0, unlike the money fields around it, which are
  // divided by 100.
  fixed.discount = 500;
  fixed.discount_type = "FIXED";
  EXPECT_EQ(line(fixed)["itemDiscount"], ojson(500.0)) << "paise, as stored";
}

TEST_F(BillLineDoc, MasterItemPrice) {
  // The line sold at 4000 while item 30 now costs 4200, which keeps price and masterItemPrice
  // apart. The latter takes the line's own rate first, then the item's current price, then the
  // line's price.
  BillLineRow l{.product_id = 30, .item_name = "Rice", .price_paise = 4000, .qty = 1, .total_paise = 4000};
  EXPECT_EQ(line(l)["masterItemPrice"], ojson(42.0)) << "the item's price now";
  EXPECT_EQ(line(l)["price"], ojson(40.0));
  EXPECT_EQ(line(l)["productCloudId"], "item_D2_30");
  l.rate_paise = 3500;
  EXPECT_EQ(line(l)["masterItemPrice"], ojson(35.0)) << "the rate a phone sold at";
  // A rate of 0 counts as no rate; the lookup goes on to the item and, once that is deleted, to
  // the line's 4000.
  l.rate_paise = 0;
  exec("DELETE FROM items WHERE id = 30");
  EXPECT_EQ(line(l)["masterItemPrice"], ojson(40.0)) << "the item is gone";
  EXPECT_EQ(line(l)["productCloudId"], ojson(nullptr));
  l.product_id = 31;
  EXPECT_EQ(line(l)["productCloudId"], ojson(nullptr)) << "an item without a cloud id";
}

TEST_F(BillLineDoc, RowOfTheWrongTypeFails) {
  // SQLite stores 'two' in the quantity column as text. The whole bill has to fail, because a
  // document without that line would look complete in the cloud.
  sale(1, "CASH", 100, 100, 0, "; INSERT INTO bill_items (bill_id, item_name, price_paise, qty, total_paise) VALUES "
       "(1, 'x', 100, 'two', 100)");
  auto d = bill_doc(conn(), 1, kD2);
  ASSERT_FALSE(d);
  EXPECT_EQ(d.error().kind, ErrorKind::Db);
}

// --- returns ---------------------------------------------------------------------

class ReturnDoc : public BillDoc {
 protected:
  void SetUp() override {
    // The base setup has to run first, since the return uses its customer 5 and item 30.
    BillDoc::SetUp();
    sale(15, "CASH", 20000, 20000, 0,
         "; INSERT INTO bill_items (id, bill_id, cloud_id, product_id, item_name, price_paise, qty, total_paise) "
         "VALUES (1, 15, 'bill_item_D2_1', 30, 'Rice', 5000, 4, 20000);"
         "INSERT INTO bills (id, cloud_id, timestamp, customer_id, subtotal_paise, total_paise, tax_paise, "
         "payment_mode, kind, return_of) VALUES (16, 'bill_D2_16', 2000, 5, -10000, -10000, -476, 'CREDIT_NOTE', "
         "'return', 15);"
         "INSERT INTO bill_items (id, bill_id, cloud_id, product_id, item_name, variant, price_paise, qty, "
         "total_paise, returned_item_id, gst_rate, hsn, taxable_paise, tax_paise) VALUES "
         "(2, 16, 'bill_item_D2_2', 30, 'Rice', 'Basmati', 5000, -2, -10000, 1, 5, '1006', -9524, -476), "
         "(3, 16, NULL, 0, 'Loose', '', 100, -1.23456, -123, NULL, 0, '', -123, 0);"
         "INSERT INTO credit_notes (number, customer_id, bill_id, amount_paise, created_at) "
         "VALUES ('CN-7', 5, 16, 10000, 2000)");
  }
};

TEST_F(ReturnDoc, ReturnBill) {
  expect_file("bill_return", text_of(bill_return_doc(conn(), 16, kD2)));
  exec("UPDATE bill_items SET qty = -1.0004 WHERE id = 3");
  // Index 1 is the loose line. Its quantity changes sign and is rounded to three decimals, so
  // -1.0004 becomes 1.0.
  EXPECT_EQ(data_of(bill_return_doc(conn(), 16, kD2))["lines"][1]["qty"], ojson(1.0));
  EXPECT_EQ(text_of(bill_return_doc(conn(), 15, kD2)), "none") << "a sale is no return";
  // The return refers to its sale by cloud id, so it cannot go before the sale has one.
  exec("UPDATE bills SET cloud_id = NULL WHERE id = 15");
  EXPECT_EQ(text_of(bill_return_doc(conn(), 16, kD2)), "none") << "waits for the sale's cloud id";
}

TEST_F(ReturnDoc, ReturnsOntoAnotherDevicesSale) {
  // Return 17 is deleted and return 18 has no cloud id yet, beside the ordinary return 16 from the
  // setup.
  exec("INSERT INTO bills (id, cloud_id, timestamp, subtotal_paise, total_paise, payment_mode, kind, return_of, "
       "is_deleted) VALUES (17, 'bill_D2_17', 2100, -5000, -5000, 'CASH', 'return', 15, 1), "
       "(18, NULL, 2200, -2500, -2500, 'UPI', 'return', 15, 0)");
  expect_file("sale_returns", text_of(sale_returns_doc(conn(), 15, kD2)));
  exec("UPDATE bills SET is_deleted = 1 WHERE kind = 'return'");
  // With every return deleted there is still a document, with a zero and an empty list, so that
  // earlier returns in the cloud are replaced and not left standing. Only a missing sale gives
  // none.
  const ojson none = data_of(sale_returns_doc(conn(), 15, kD2));
  EXPECT_EQ(none["returnAmount"], ojson(0.0));
  EXPECT_EQ(none["pcReturns"], ojson::array());
  EXPECT_EQ(text_of(sale_returns_doc(conn(), 99, kD2)), "none");
}

// --- items and stock -------------------------------------------------------------

class ItemDoc : public test::PushTest {};

TEST_F(ItemDoc, Item) {
  exec("INSERT INTO items (id, cloud_id, name, variant, unit, price_paise, mrp_paise, purchase_price_paise, stock, "
       "track_stock, style_id, size) VALUES (4, 'item_D2_4', 'Shirt', 'M / Blue', 'Pcs', 4550, 5000, 0, 12.5, 1, 2, "
       "'M');"
       "INSERT INTO stock_movements (item_id, change, balance_after, reason, timestamp) VALUES "
       "(4, 10, 10, 'RESTOCK', 1), (4, -2.5, 7.5, 'SALE', 2)");
  expect_file("item", text_of(item_doc(conn(), 4, kD2)));
  // Once synced, the profile as the copy holds it goes up beside a later
  // edit, in the document's own terms and without the stock.
  exec("UPDATE items SET " + std::string(item_synced_profile()) + " WHERE id = 4;"
       "UPDATE items SET price_paise = 4800, stock = 3, profile_at = 77 WHERE id = 4");
  const ojson edited = data_of(item_doc(conn(), 4, kD2));
  // The expected base is made from the edited document: the fields that are not part of the
  // profile are taken out, and the price goes back to the 4550 paise it had before the edit to
  // 4800.
  ojson base = edited;
  for (const char* k : {"cloudId", "stockQuantity", "stockOpening", "uploadDevice", "profileEditedAt", "profileBase"})
    base.erase(k);
  base["lastPrice"] = 45.5;
  EXPECT_EQ(edited["profileBase"], base);
  EXPECT_EQ(edited["profileEditedAt"], 77);
  // A base that does not parse is left out and the item still goes up, without the earlier values
  // to compare against.
  exec("UPDATE items SET base_profile = '{not json' WHERE id = 4");
  EXPECT_FALSE(data_of(item_doc(conn(), 4, kD2)).contains("profileBase")) << "a stray base is none";
  // With no movements left the opening stock equals the stock itself, and both round to three
  // decimals. The unreadable price is tolerated here.
  exec("UPDATE items SET stock = 1.23456, price_paise = 'n/a', is_deleted = 1 WHERE id = 4; DELETE FROM stock_movements");
  const ojson d = data_of(item_doc(conn(), 4, kD2));
  EXPECT_EQ(d["stockQuantity"], ojson(1.235));
  EXPECT_EQ(d["stockOpening"], ojson(1.235));
  EXPECT_EQ(d["lastPrice"], ojson(0.0)) << "an unreadable column takes its default";
  EXPECT_EQ(d["isDeleted"], true);
  // Unlike the price, an unreadable stock is an error: a default of 0 would go up as a real count.
  exec("UPDATE items SET stock = 'lots' WHERE id = 4");
  EXPECT_FALSE(item_doc(conn(), 4, kD2)) << "stock must read";
  exec("UPDATE items SET stock = 1, cloud_id = NULL WHERE id = 4");
  EXPECT_EQ(text_of(item_doc(conn(), 4, kD2)), "none");
  EXPECT_EQ(text_of(item_doc(conn(), 5, kD2)), "none");
}

TEST_F(ItemDoc, StockMergeAndEvents) {
  exec("INSERT INTO items (id, cloud_id, name, stock) VALUES (4, 'item_D2_4', 'Rice', 10), (5, NULL, 'Dal', 1);"
       "INSERT INTO stock_movements (item_id, change, balance_after, reason, timestamp) VALUES "
       "(4, 3, 3, 'RESTOCK', 1), (4, 1, 4, 'MANUAL', 2)");
  // The stock document takes no identity, while the full item document needs one.
  expect_file("item_stock", text_of(item_stock_doc(conn(), 4)));
  EXPECT_EQ(text_of(item_stock_doc(conn(), 5)), "none");

  // The change has five decimals to show the rounding to -1.235 in the text below.
  const StockEventRow move{.id = 41, .item_cloud_id = "item_D2_4", .change = -1.23456, .reason = "MANUAL",
                           .timestamp = 77};
  auto d2 = stock_event_doc(move, kD2);
  ASSERT_TRUE(d2);
  // The key ends in 0 because a movement is not edited after it is written; its id alone moves the
  // watermark when acknowledged.
  EXPECT_EQ(d2->key, "sm:41:0");
  EXPECT_EQ(d2->doc_id, "sm_D2_41");
  // Comparing the whole text fixes the names and the order of the fields as well as their values.
  EXPECT_EQ(ipc::write_compact(ipc::ojson(*d2)),
            R"({"key":"sm:41:0","collection":"stock_events","docId":"sm_D2_41","op":"merge","data":)"
            R"({"itemCloudId":"item_D2_4","change":-1.235,"reason":"MANUAL","timestamp":77,"uploadDevice":"inst-1"}})");
  // The key would be the same for both identities; the document id carries the device code, which
  // keeps movement 41 of one device apart from that of another.
  EXPECT_EQ(stock_event_doc(move, kM1)->doc_id, "sm_41");
  // An id of 0 or an empty item cloud id gives no document, since neither could be matched to
  // anything in the cloud.
  EXPECT_FALSE(stock_event_doc(StockEventRow{.id = 0, .item_cloud_id = "item_D2_4"}, kD2));
  EXPECT_FALSE(stock_event_doc(StockEventRow{.id = 42, .item_cloud_id = ""}, kD2));
}

// --- khata -----------------------------------------------------------------------

class KhataDoc : public test::PushTest {};

TEST_F(KhataDoc, EntryAndTombstone) {
  // Entry 1 is complete, 2 belongs to a bill with an empty cloud id, 3 to a customer without one,
  // and 4 has none itself.
  exec("INSERT INTO customers (id, cloud_id) VALUES (5, 'customer_D2_5'), (6, NULL);"
       "INSERT INTO bills (id, cloud_id, timestamp, subtotal_paise, total_paise, payment_mode) VALUES "
       "(8, 'bill_D2_8', 1, 250, 250, 'UDHAAR'), (9, '', 1, 5, 5, 'UDHAAR');"
       "INSERT INTO udhaar_transactions (id, cloud_id, customer_id, amount_paise, type, timestamp, note, bill_id) "
       "VALUES (1, 'txn_D2_1', 5, 250, 'TAKE', 100, 'bill', 8), (2, 'txn_D2_2', 5, 5, 'GIVE', 101, '', 9), "
       "(3, 'txn_D2_3', 6, 5, 'GIVE', 102, '', NULL), (4, NULL, 5, 5, 'GIVE', 103, '', NULL)");
  expect_file("txn", text_of(txn_doc(conn(), 1, kD2)));
  const ojson small = data_of(txn_doc(conn(), 2, kD2));
  EXPECT_EQ(small["amount"], ojson(0.05));
  // A bill without a cloud id does not hold the entry back; the link goes up as null. A customer
  // without one does, as entry 3 shows below, because the entry would belong to nobody.
  EXPECT_EQ(small["billCloudId"], ojson(nullptr)) << "a bill with an empty cloud id";
  for (int64_t id : {3, 4, 9}) EXPECT_EQ(text_of(txn_doc(conn(), id, kD2)), "none") << id;
  // The document id is the cloud id of the deleted entry, and the same id stands in the key, where
  // the acknowledgement finds it. The data holds the device alone.
  EXPECT_EQ(ipc::write_compact(ipc::ojson(tombstone_doc("txn_D2_17", "inst-1"))),
            R"({"key":"tomb:txn_D2_17:0","collection":"deleted_txns","docId":"txn_D2_17","op":"delete_txn",)"
            R"("data":{"device":"inst-1"}})");
}

// --- the shop --------------------------------------------------------------------

class ShopDoc : public test::PushTest {};

TEST_F(ShopDoc, OwnerPhoneRule) {
  const std::string local = "98765 43210";
  // An empty sent means that no phone goes up, so the number in the cloud is left as it is.
  struct Case { std::optional<std::string> cloud; std::optional<std::string> sent; };
  // Numbers are compared by their last ten digits, so "+91 98765 43210" is the same number and
  // nothing is sent. Otherwise the cloud's country code is kept, +44 staying +44, and +91 is used
  // where none can be read. That covers a number without a plus, one with letters in front, and
  // "+9999999999", whose ten digits leave none for a code.
  for (const auto& c : {Case{std::nullopt, std::nullopt}, Case{"+91 98765 43210", std::nullopt},
                        Case{"+919999999999", "+919876543210"}, Case{"+449999999999", "+449876543210"},
                        Case{"09999999999", "+919876543210"}, Case{"no number", "+919876543210"},
                        Case{"\u0905\u092C9999999999", "+919876543210"},
                        Case{"+\u090599999999", "+919876543210"}, Case{"+9999999999", "+919876543210"}})
    EXPECT_EQ(owner_cloud_phone(local, c.cloud), c.sent) << c.cloud.value_or("(unset)");
  // A local text without a phone number in it must not replace a good number in the cloud.
  EXPECT_EQ(owner_cloud_phone("none", std::string("+919999999999")), std::nullopt);
}

TEST_F(ShopDoc, Profile) {
  exec("INSERT OR REPLACE INTO owner (id, shop_name, owner_name, phone, address, gst_type, gstin, gst_default_rate, "
       "gst_exclusive, round_off, is_synced, updated_at) VALUES (1, 'Asha Stores', 'Asha', '9876543210', 'Main Rd', "
       "'REGULAR', '', 5, 1, 0, 0, 4242)");
  ASSERT_TRUE(setting_set(conn(), "cloud_owner_phone", "+449999999999"));
  ASSERT_TRUE(setting_set(conn(), "upi_id", "asha@okhdfc"));
  ASSERT_TRUE(setting_set(conn(), "daily_target", "500000"));
  auto doc = owner_profile_doc(conn(), "inst-1");
  ASSERT_TRUE(doc && *doc);
  // The first part of the pair is the row's updated_at, which the owner key carries as its stamp,
  // so that an edit made during the upload is noticed.
  EXPECT_EQ((*doc)->first, 4242);
  expect_file("owner_profile", ipc::write_compact((*doc)->second));
  exec("UPDATE owner SET gst_type = ''");
  // Without a GST type the gstin field is left out altogether, not sent empty.
  EXPECT_FALSE((*owner_profile_doc(conn(), "inst-1"))->second.contains("gstin"));
  exec("UPDATE owner SET is_synced = 1");
  // A synced owner gives an empty inner value: nothing to send, and no error.
  EXPECT_EQ(*owner_profile_doc(conn(), "inst-1"), std::nullopt);
  // The profile's settings are sent again when they change.
  struct Change {
    // A plain function pointer; the plus sign in front of each lambda below converts it to one,
    // which works as long as the lambda captures nothing.
    Status (*store)(Tx&);
    const char* key;
    ipc::ojson sent;
  };
  // The UPI id is stored trimmed and in lower case, so the expected value differs from the input.
  for (const Change& c : {Change{+[](Tx& tx) { return store_upi_id(tx, " Asha@OKSBI "); }, "upiId", "asha@oksbi"},
                          Change{+[](Tx& tx) { return store_daily_target(tx, 7000); }, "dailyTargetPaise", 7000}}) {
    auto tx = Tx::begin(conn());
    ASSERT_TRUE(tx);
    ASSERT_TRUE(c.store(*tx));
    ASSERT_TRUE(tx->commit());
    // The owner was marked synced before this round, so getting a document at all proves that
    // storing the setting cleared the mark.
    const auto sent = owner_profile_doc(conn(), "inst-1");
    ASSERT_TRUE(sent && *sent) << c.key;
    EXPECT_EQ((*sent)->second[c.key], c.sent);
    // Marked again for the next case; otherwise the second change would pass on the mark cleared
    // by the first.
    exec("UPDATE owner SET is_synced = 1");
  }
}

TEST_F(ShopDoc, Settings) {
  // An absent mark and a mark of "0" both mean nothing to send.
  EXPECT_EQ(*shop_settings_doc(conn(), "inst-1"), std::nullopt) << "never marked";
  ASSERT_TRUE(setting_set(conn(), "shop_settings_dirty", "0"));
  EXPECT_EQ(*shop_settings_doc(conn(), "inst-1"), std::nullopt);
  ASSERT_TRUE(setting_set(conn(), "shop_settings_dirty", "1"));
  ASSERT_TRUE(setting_set(conn(), "business_kind", "retail"));
  ASSERT_TRUE(setting_set(conn(), "bill_edit_lock_min", "60"));
  // The stamp is 0 because no settings version has been stored yet. The business_kind written
  // directly as "retail" is not in the document; the edit lock is sent by itself.
  EXPECT_EQ(ipc::write_compact(ipc::ojson(**shop_settings_doc(conn(), "inst-1"))),
            R"({"key":"settings:0:0","collection":"settings","docId":"shop","op":"merge",)"
            R"("data":{"billEditLockMinutes":60,"uploadDevice":"inst-1"}})");
  // The value set by hand is removed so that the profile stored next is the sole source of the
  // business fields.
  ASSERT_TRUE(setting_delete(conn(), "business_kind"));
  {
    auto tx = Tx::begin(conn());
    ASSERT_TRUE(tx);
    // Storing the profile properly raises the settings version from 0 to 1, which is where the 1
    // in the key below comes from. Acknowledging settings:0:0 after this would leave the dirty
    // mark in place.
    ASSERT_TRUE(store_business_profile(*tx, "kirana", {}, {}));
    ASSERT_TRUE(tx->commit());
  }
  auto marked = shop_settings_doc(conn(), "inst-1");
  ASSERT_TRUE(marked && *marked);
  EXPECT_EQ((*marked)->key, "settings:0:1");
  expect_file("shop_settings", ipc::write_compact((*marked)->data));
}

// --- suppliers and credit notes ------------------------------------------------------

class SupplierDoc : public test::PushTest {
 protected:
  void SetUp() override {
    exec("INSERT INTO suppliers (id, cloud_id, name, contact_person, phone, gstin, address, category, credit_days, "
         "opening_paise, notes, created_at, updated_at, upi_id) VALUES (1, 'supplier_D2_1', 'Metro', 'Vikas', "
         "'98100', '07BBB', 'Okhla', 'grocery', 30, -12345, 'n', 10, 20, 'metro@upi'), (2, NULL, 'New', '', '', '', "
         "'', '', 0, 0, '', 0, 0, '');"
         "INSERT INTO items (id, cloud_id, name) VALUES (30, 'item_D2_30', 'Rice'), (31, NULL, 'Dal');"
         "INSERT INTO purchases (id, cloud_id, supplier_id, type, bill_number, bill_date, due_date, subtotal_paise, "
         "tax_paise, discount_paise, other_charges_paise, total_paise, stock_applied, note, created_at, updated_at) "
         "VALUES (7, 'purchase_D2_7', 1, 'RETURN', 'M-55', 1000, 0, 10000, 500, 100, 50, 10450, 1, 'short', 11, 21), "
         "(8, 'purchase_D2_8', 2, 'PURCHASE', '', 1000, 0, 0, 0, 0, 0, 0, 0, '', 0, 0), "
         "(9, NULL, 1, 'PURCHASE', '', 1000, 0, 0, 0, 0, 0, 0, 0, '', 0, 0);"
         "INSERT INTO purchase_lines (purchase_id, item_id, item_name, unit, qty, rate_paise, tax_pct, "
         "line_total_paise, selling_price_paise) VALUES (7, 30, 'Rice', 'kg', 2.12345, 4000, 5, 8918, 4800), "
         "(7, 31, 'Dal', 'kg', 0.5, 2000, 0, 1000, 0), (7, NULL, 'Bags', '', 1, 532, 0, 532, 0)");
  }
};

TEST_F(SupplierDoc, SupplierAndPurchase) {
  expect_file("supplier", text_of(supplier_doc(conn(), 1, kD2)));
  EXPECT_EQ(text_of(supplier_doc(conn(), 2, kD2)), "none");
  exec("UPDATE suppliers SET credit_days = 'soon' WHERE id = 1");
  EXPECT_EQ(data_of(supplier_doc(conn(), 1, kD2))["creditDays"], 0) << "read leniently";
  expect_file("purchase", text_of(purchase_doc(conn(), 7, kD2)));
  // Purchase 8 has its own cloud id and still waits, because it would reach the cloud without a
  // supplier.
  EXPECT_EQ(text_of(purchase_doc(conn(), 8, kD2)), "none") << "its supplier has no cloud id";
  EXPECT_EQ(text_of(purchase_doc(conn(), 9, kD2)), "none");
  // Just the exact text "RETURN" is a return; lower case, a trailing space and an empty type go up
  // as a purchase.
  for (const char* type : {"return", "RETURN ", "", "PURCHASE"}) {
    exec(std::string("UPDATE purchases SET type = '") + type + "' WHERE id = 7");
    EXPECT_EQ(data_of(purchase_doc(conn(), 7, kD2))["type"], "PURCHASE") << type;
  }
  // The same kind of bad value that a supplier's credit days tolerate stops a purchase, since a
  // total read as 0 would change what is owed.
  exec("UPDATE purchases SET total_paise = 'x' WHERE id = 7");
  EXPECT_FALSE(purchase_doc(conn(), 7, kD2)) << "read strictly";
}

TEST_F(SupplierDoc, PaymentsAndCreditNotes) {
  // Payment 1 pays purchase 7, and 2 is on account, deleted and without a mode. Payment 3 pays the
  // purchase that has no cloud id, 4 goes to the supplier that has none, and 5 has purchase id 0.
  exec("INSERT INTO supplier_payments (id, cloud_id, supplier_id, purchase_id, amount_paise, mode, reference, "
       "payment_date, note, created_at, updated_at, is_deleted) VALUES "
       "(1, 'spay_D2_1', 1, 7, 10450, 'UPI', 'ref-1', 1500, 'paid', 12, 22, 0), "
       "(2, 'spay_D2_2', 1, NULL, 500, '', '', 1500, '', 0, 0, 1), (3, 'spay_D2_3', 1, 9, 5, 'CASH', '', 1, '', 0, 0, 0), "
       "(4, 'spay_D2_4', 2, NULL, 5, 'CASH', '', 1, '', 0, 0, 0), (5, 'spay_D2_5', 1, 0, 5, 'OTHER', '', 1, '', 0, 0, 0);"
       "INSERT INTO customers (id, cloud_id) VALUES (5, 'customer_D2_5'), (6, NULL);"
       "INSERT INTO bills (id, cloud_id, timestamp, subtotal_paise, total_paise, payment_mode, kind) VALUES "
       "(16, 'bill_D2_16', 1, -50000, -50000, 'CREDIT_NOTE', 'return');"
       "INSERT INTO credit_notes (id, cloud_id, number, customer_id, bill_id, amount_paise, used_paise, created_at, "
       "updated_at) VALUES (1, 'cn_D2_1', 'CN-1', 5, 16, 50000, 12050, 30, 40), "
       "(2, 'cn_D2_2', 'PTS-2', 6, 0, 10000, 0, 31, 41)");
  expect_file("supplier_payment", text_of(supplier_payment_doc(conn(), 1, kD2)));
  const ojson on_account = data_of(supplier_payment_doc(conn(), 2, kD2));
  EXPECT_EQ(on_account["purchaseCloudId"], ojson(nullptr));
  // An empty mode goes up as CASH.
  EXPECT_EQ(on_account["mode"], "CASH");
  // A deleted payment is still sent, with its flag, because the other devices learn of the
  // deletion from the document.
  EXPECT_EQ(on_account["isDeleted"], true);
  EXPECT_EQ(data_of(supplier_payment_doc(conn(), 5, kD2))["purchaseCloudId"], ojson(nullptr)) << "purchase id 0";
  // It waits and does not go with a null purchase, which would make it look like a payment on
  // account such as payment 2.
  EXPECT_EQ(text_of(supplier_payment_doc(conn(), 3, kD2)), "none") << "its purchase has no cloud id";
  EXPECT_EQ(text_of(supplier_payment_doc(conn(), 4, kD2)), "none") << "its supplier has no cloud id";

  expect_file("credit_note", text_of(credit_note_doc(conn(), 1, "inst-1")));
  // Credit note 2 has no return bill and a customer without a cloud id. Both links go up as null
  // and the note is sent all the same, unlike a supplier payment, which waits for its supplier.
  const ojson points = data_of(credit_note_doc(conn(), 2, "inst-1"));
  EXPECT_EQ(points["returnBillCloudId"], ojson(nullptr));
  EXPECT_EQ(points["customerCloudId"], ojson(nullptr));
  EXPECT_EQ(text_of(credit_note_doc(conn(), 3, "inst-1")), "none");
}

}  // namespace
}  // namespace tv
