// The supplier and purchase commands' rights, the bill photo and the
// supplier's UPI QR.
#include <gtest/gtest.h>

#include <cerrno>

#include "base/base64.h"
#include "platform/files.h"
#include "shop/upi.h"
#include "suppliers/photo.h"
#include "suppliers_fixture.h"

namespace tv {
namespace {

using ipc::json;
using test::ok_body;

// Runs the supplier and purchase commands against one supplier and one bill that SetUp makes anew
// for each test. The rights test sends the whole list from all_calls() first as a manager and then
// with the counter locked, comparing database fingerprints around refused calls. The photo tests
// send data URLs through set_photo() and check the reply, the path stored on the bill and the
// files in purchase_docs. Photo file names contain the test clock, so tests move it between two
// photos.
class SupplierCommands : public test::SupplierTest {
 protected:
  void SetUp() override {
    // The base goes first because it installs the test clock, and the two commands below should
    // already run on it.
    SupplierTest::SetUp();
    gupta = supplier("A&B Traders", 0, 0, "name@bank");
    bill = purchase(form(gupta, json::array({line(std::nullopt, "Rice", 1, 5000)})));
  }
  void TearDown() override {
    // Clears the fault here too, because a fatal assertion can leave a test before it does so
    // itself, and the fault would then reach later tests.
    platform::set_test_open_fault({});
    SupplierTest::TearDown();
  }
  // Every command with arguments that would pass.
  std::vector<std::pair<std::string, json>> all_calls() {
    // The order matters when the calls run one after another: the bill is updated, then deleted,
    // and set_purchase_photo still has to succeed on it afterwards. Ids are read when the list is
    // built, so it must be called after SetUp.
    return {{"list_suppliers", {{"query", ""}}},
            {"save_supplier", {{"supplier", supplier_json("New")}}},
            {"supplier_ledger", {{"id", gupta}}},
            {"pay_supplier", {{"supplierId", gupta}, {"amountPaise", 1}, {"mode", "CASH"}, {"reference", ""}, {"note", ""}}},
            {"supplier_upi_qr", {{"supplierId", gupta}, {"amountPaise", 100}}},
            {"supplier_report", {{"fromMs", 0}, {"toMs", 0}}},
            {"export_supplier_csv", {{"fromMs", 0}, {"toMs", 0}}},
            {"save_purchase", {{"purchase", form(gupta, json::array({line(std::nullopt, "Rice", 1, 5000)}))}}},
            {"update_purchase", {{"id", bill}, {"form", form(gupta, json::array({line(std::nullopt, "Rice", 2, 5000)}))}}},
            {"delete_purchase", {{"id", bill}, {"reverseStock", true}}},
            {"purchase_detail", {{"id", bill}}},
            {"purchase_lines", {{"purchaseId", bill}}},
            {"purchase_photo", {{"id", bill}}},
            {"set_purchase_photo", {{"id", bill}, {"dataUrl", ""}}}};
  }
  std::string photo_url(const std::string& bytes, const std::string& type = "png") {
    return "data:image/" + type + ";base64," + base64_encode(bytes);
  }
  Reply set_photo(const std::string& url) { return call("set_purchase_photo", {{"id", bill}, {"dataUrl", url}}); }
  std::string stored_path() { return text("SELECT attachment_path FROM purchases WHERE id = " + std::to_string(bill)); }

  int64_t gupta = 0, bill = 0;
};

TEST_F(SupplierCommands, RightsFollowTheAreas) {
  // Points the Documents folder into the test's own directory for the length of the test, so that
  // an export can't land in the real one.
  test::ScopedEnv docs("TAVRELON_DOCUMENTS_DIR", (t.dir / "docs").string());
  Perms manager = perms_preset_manager();
  // The refusals below rest on the manager preset having inventory but not cost; if the preset
  // changes, the test stops here.
  ASSERT_TRUE(manager.inventory && !manager.cost);
  act_as(manager);
  // Maps each command the manager may not use to the area named in its message. A command missing
  // from this map is expected to succeed.
  const std::map<std::string, std::string> refused = {
      {"pay_supplier", "supplier payments"},   {"supplier_upi_qr", "supplier payments"},
      {"supplier_report", "supplier reports"}, {"export_supplier_csv", "supplier reports"},
      {"save_purchase", "purchase bills"},     {"purchase_detail", "purchase bills"},
      {"purchase_photo", "purchase bills"},    {"purchase_lines", "purchase bills"}};
  for (const auto& [name, args] : all_calls()) {
    // The fingerprint is taken again after a refusal, to show that the command was stopped before
    // it wrote to the database.
    const std::string before = test::fingerprint(conn());
    const auto r = call(name, args);
    if (auto it = refused.find(name); it != refused.end()) {
      EXPECT_EQ(test::error_message(r), "not allowed for you: " + it->second + ". Ask the owner") << name;
      EXPECT_EQ(test::fingerprint(conn()), before) << name;
    } else {
      EXPECT_TRUE(r.ok) << name << ": " << r.json;
    }
  }

  // A locked counter: nobody logged in while counter users are on.
  ASSERT_TRUE(call("lock_counter").ok);
  for (const auto& [name, args] : all_calls()) {
    const std::string before = test::fingerprint(conn());
    // Only the start of the message is compared, since the area after it differs from command to
    // command.
    EXPECT_TRUE(test::error_message(call(name, args)).starts_with("not allowed for you: ")) << name;
    EXPECT_EQ(test::fingerprint(conn()), before) << name;
  }
}

TEST_F(SupplierCommands, UpiQrCarriesTheSupplierLink) {
  // 12345 paise appear as 123.45 rupees. The & and the spaces in the name are escaped, as a bare &
  // would end the pn field.
  const std::string link = "upi://pay?pa=name@bank&pn=A%26B%20Traders&am=123.45&cu=INR&tn=Supplier%20payment";
  EXPECT_EQ(ok_body(call("supplier_upi_qr", {{"supplierId", gupta}, {"amountPaise", 12345}})),
            *payment_qr_svg(link));
  // With no amount to pay the reply is an empty string, not an error.
  EXPECT_EQ(ok_body(call("supplier_upi_qr", {{"supplierId", gupta}, {"amountPaise", 0}})), "");
  // Ids from the cloud are stored unchecked.
  exec("UPDATE suppliers SET upi_id = 'x@y&am=1'");
  // Put into the link as it stands, this id would add a second am field, so no QR is made.
  EXPECT_EQ(ok_body(call("supplier_upi_qr", {{"supplierId", gupta}, {"amountPaise", 12345}})), "");
  EXPECT_EQ(test::error_message(call("supplier_upi_qr", {{"supplierId", 999}, {"amountPaise", 1}})), "not found");
}

TEST_F(SupplierCommands, APhotoComesBackByteForByteAndAReplacementRemovesTheFirst) {
  std::string png = "\x89PNG\r\n\x1a\n";
  // Multiplying by 7 runs through all 256 byte values before repeating, so 300 steps include zero
  // bytes and line ends. With the 8 byte header that makes 308 bytes, which is not a multiple of 3
  // and so needs base64 padding.
  for (int i = 0; i < 300; ++i) png += static_cast<char>(i * 7);
  ASSERT_TRUE(set_photo(photo_url(png)).ok);
  const std::string first = stored_path();
  EXPECT_EQ(fs::path(first).parent_path(), root / "purchase_docs");
  EXPECT_EQ(fs::path(first).filename(), "bill_" + std::to_string(bill) + "_" + std::to_string(now) + ".png");
  EXPECT_EQ(ok_body(call("purchase_photo", {{"id", bill}})), photo_url(png));
  EXPECT_EQ(ok_body(call("purchase_detail", {{"id", bill}}))["hasPhoto"], true);

  now += 1;
  ASSERT_TRUE(set_photo(photo_url("\xff\xd8\xff", "jpeg")).ok);
  // The first file goes once the bill points to the new one, so a bill doesn't collect old photos.
  EXPECT_FALSE(fs::exists(first));
  EXPECT_TRUE(stored_path().ends_with(".jpg"));
  EXPECT_EQ(ok_body(call("purchase_photo", {{"id", bill}})), photo_url("\xff\xd8\xff", "jpeg"));

  ASSERT_TRUE(set_photo("").ok);
  // Removing the photo leaves empty strings, not NULL, in both columns; a NULL would make the
  // joined text NULL.
  EXPECT_EQ(text("SELECT attachment_path || '|' || attachment_type FROM purchases WHERE id = " + std::to_string(bill)),
            "|");
  EXPECT_TRUE(fs::is_empty(root / "purchase_docs"));
  EXPECT_EQ(ok_body(call("purchase_photo", {{"id", bill}})), "");
  // Reading the photo of an unknown bill gives the same empty reply as a bill without one, whereas
  // setting one is refused with "not found".
  EXPECT_EQ(ok_body(call("purchase_photo", {{"id", 999}})), "");
}

TEST_F(SupplierCommands, ARefusedOrFailedPhotoKeepsTheEarlierOne) {
  ASSERT_TRUE(set_photo(photo_url("first")).ok);
  const std::string first = stored_path();
  // File names use the clock's milliseconds, so without this step a second PNG would get the first
  // one's name and the two couldn't be told apart.
  now += 1;
  struct Case {
    std::string url, message;
  } cases[] = {
      {"data:image/gif;base64,R0lGOD==", "the bill must be a photo (JPEG or PNG)"},
      {"data:image/PNG;base64,AAAA", "the bill must be a photo (JPEG or PNG)"},
      {"data:image/png;base64,AAA", "the photo couldn't be read"},
      {"data:image/png;base64,AA AA", "the photo couldn't be read"},
      {photo_url(std::string(kMaxPhotoBytes + 1, 'x')), "the photo is too big"},
  };
  for (const auto& c : cases) EXPECT_EQ(test::error_message(set_photo(c.url)), c.message) << c.url.substr(0, 30);
  // Only paths in purchase_docs fail to open; 0 lets other files open as usual. The fault is
  // cleared before the photo is read back, as that read opens a file in the same folder.
  platform::set_test_open_fault([](const fs::path& p) { return p.string().find("purchase_docs") != std::string::npos ? EACCES : 0; });
  EXPECT_FALSE(set_photo(photo_url("second")).ok);
  platform::set_test_open_fault({});
  EXPECT_EQ(stored_path(), first);
  EXPECT_EQ(ok_body(call("purchase_photo", {{"id", bill}})), photo_url("first"));
  // Just the first photo is in the folder, so the failed attempt left no partial file behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(root / "purchase_docs"), fs::directory_iterator()), 1);
  EXPECT_EQ(test::error_message(call("set_purchase_photo", {{"id", 999}, {"dataUrl", ""}})), "not found");
  // The limit counts decoded bytes and is inclusive: exactly kMaxPhotoBytes passes, one more was
  // refused above.
  EXPECT_TRUE(set_photo(photo_url(std::string(kMaxPhotoBytes, 'x'))).ok);
}

}  // namespace
}  // namespace tv
