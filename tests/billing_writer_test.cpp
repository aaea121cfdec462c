// The one writer of a bill's row and lines, on the three roads that use it:
// each writes the row and each line once, and when the writer's last write
// fails, the sale, the edit or the return keeps nothing.
#include "billing_fixture.h"

#include "billing/chain.h"

namespace tv {
namespace {

using test::json;

class BillWriter : public test::BillingDb {};

TEST_F(BillWriter, ItsLastWriteFailingKeepsNothingOnAnyRoad) {
  set("device_code", "B2");
  const int64_t rice = item("Rice", 5000, 10);
  const json two = json::array({line(rice, "Rice", 5000, 1, 5000), line(0, "Bag", 500, 2, 1000)});
  // The second line is the writer's last write; the row is its first.
  const json sale = {{"draft", draft(two)}};
  expect_nothing_kept("save_bill", sale, "bill_items", "INSERT", 1);
  expect_nothing_kept("save_bill", sale, "bills");
  // Nothing of the failed saves took an id: the next bill is the first.
  const json saved = test::ok_body(save(draft(two)));
  EXPECT_EQ(saved["cloudId"], "bill_B2_1");

  const int64_t bill = saved["id"];
  const json edit = {{"id", bill},
                     {"draft", draft(json::array({line(rice, "Rice", 5000, 3, 15000), line(0, "Bag", 500, 1, 500)}))}};
  expect_nothing_kept("update_bill", edit, "bill_items", "INSERT", 1);
  expect_nothing_kept("update_bill", edit, "bills", "UPDATE");

  test::ok_body(h.call("update_bill", edit));

  const json line_ids = json::array({count("SELECT MIN(id) FROM bill_items"), count("SELECT MAX(id) FROM bill_items")});
  const json give_back = {
      {"input", {{"billId", bill}, {"mode", "CASH"}, {"lines", json::array({{{"itemId", line_ids[0]}, {"qty", 1}},
                                                                           {{"itemId", line_ids[1]}, {"qty", 1}}})}}}};
  expect_nothing_kept("save_return", give_back, "bill_items", "INSERT", 1);
  expect_nothing_kept("save_return", give_back, "bills");

  // Once nothing stands in the way, each road writes its row and lines
  // whole, with the ids the table gives, and the chain holds.
  const json ret = test::ok_body(h.call("save_return", give_back));
  EXPECT_EQ(ret["bill"]["cloudId"], "bill_B2_2");
  EXPECT_EQ(text("SELECT group_concat(cloud_id, ' ') FROM (SELECT cloud_id FROM bill_items ORDER BY id)"),
            "bill_item_B2_3 bill_item_B2_4 bill_item_B2_5 bill_item_B2_6");
  EXPECT_EQ(text("SELECT group_concat(qty || '/' || hsn, ' ') FROM (SELECT qty, hsn FROM bill_items WHERE "
                 "bill_id = 2 ORDER BY id)"),
            "-1.0/ -1.0/");
  EXPECT_EQ(test::ok_body(h.call("verify_bills")), nullptr);
}

}  // namespace
}  // namespace tv
