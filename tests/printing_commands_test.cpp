/*
 * Tests the printing commands from the call down to the bytes that reach the printer: settings,
 * printer list, receipts, pictures, cash drawer and labels. Commands run through the dispatcher
 * against a real database, while a fake spooler records each job or answers with a chosen error.
 * Tests then compare the reply, the stored rows and the recorded bytes, decoding receipt bytes
 * into tokens first. Many checks depend on the order in which a command tests its conditions,
 * because the first one that fails decides the message.
 */
#include <gtest/gtest.h>

#include <future>

#include "escpos_decode.h"
#include "printing_support.h"

namespace tv {
namespace {

using ipc::json;
using Tokens = std::vector<std::string>;

class PrintingCommands : public test::PrintingHarness {
 protected:
  json print_settings() { return test::ok_body(h.call("print_settings")); }
  // Starts from the five keys the command requires and lays the changes over them, so a test names
  // only what it is about. Optional keys left out stay out of the call.
  Reply save_print(json changes) {
    json s{{"printer", "Receipt"}, {"paperMm", 80}, {"mode", "text"}, {"autoPrint", true}, {"drawerOnCash", false}};
    for (auto& [k, v] : changes.items()) s[k] = v;
    return h.call("save_print_settings", {{"settings", s}});
  }
  Reply save_labels(json changes) {
    json s{{"printer", "Labels"}, {"language", "tspl"}, {"size", "50x25"}, {"columns", 1},
           {"gapMm", 2},          {"showShop", true},   {"showMrp", true}};
    for (auto& [k, v] : changes.items()) s[k] = v;
    return h.call("save_label_settings", {{"settings", s}});
  }
  // Joins the matching rows in key order into one text, so that two calls can be compared to show
  // that a refused save changed nothing. No rows read as an empty text.
  std::string settings_rows(const std::string& prefix) {
    auto st = Stmt::prepare(t.conn(), "SELECT group_concat(key || '=' || value, ';') FROM "
                                      "(SELECT key, value FROM settings WHERE key LIKE ?1 ORDER BY key)");
    st->bind(1, prefix + "%");
    EXPECT_TRUE(*st->step());
    return st->col_text(0);
  }
  // With no job recorded it fails the check and returns no tokens, because back() on an empty list
  // would be undefined.
  Tokens last_job_tokens() {
    auto jobs = spool->jobs();
    EXPECT_FALSE(jobs.empty());
    return jobs.empty() ? Tokens{} : test::decode_escpos(jobs.back().bytes).tokens;
  }
};

TEST_F(PrintingCommands, PrintSettingsDefaultsAndStoredTexts) {
  EXPECT_EQ(h.call("print_settings").json,
            R"({"printer":"","paperMm":80,"mode":"auto","autoPrint":true,"drawerOnCash":false,"copies":1,)"
            R"("language":"en","showLogo":false,"showQr":false,"showMrp":false,"footerNote":"","exchangeDays":7})");
  struct Case { const char* key; const char* stored; const char* field; json want; };
  // The reader is more lenient than the save. Paper accepts any number that fits, even 100, but
  // 4294967296 is one more than 32 bits hold and falls back to 80. Copies are clamped to 1 to 3
  // and exchange days capped at 90, while "-1" is unreadable and gives the default 7. An unknown
  // language becomes "en", yet an unknown mode passes through.
  for (const Case& c : std::initializer_list<Case>{
           {"printer.paper", "100", "paperMm", 100}, {"printer.paper", "+58", "paperMm", 58},
           {"printer.paper", "58 ", "paperMm", 80},  {"printer.paper", "", "paperMm", 80},
           {"printer.paper", "wide", "paperMm", 80}, {"printer.paper", "4294967296", "paperMm", 80},
           {"printer.copies", "0", "copies", 1},     {"printer.copies", "9", "copies", 3},
           {"printer.copies", "two", "copies", 1},   {"printer.exchange_days", "365", "exchangeDays", 90},
           {"printer.exchange_days", "0", "exchangeDays", 0}, {"printer.exchange_days", "-1", "exchangeDays", 7},
           {"printer.lang", "HI", "language", "en"}, {"printer.lang", "ur", "language", "en"},
           {"printer.lang", "ta", "language", "ta"}, {"printer.mode", "Fancy", "mode", "Fancy"},
           {"printer.auto", "", "autoPrint", false}, {"printer.auto", "true", "autoPrint", false},
           {"printer.drawer", "1", "drawerOnCash", true}, {"printer.note", " hi ", "footerNote", " hi "}}) {
    set(c.key, c.stored);
    EXPECT_EQ(print_settings()[c.field], c.want) << c.key << "=" << c.stored;
    // Each case must start without rows, since a missing row and an empty one differ: autoPrint is
    // true by default but false for a stored empty text.
    sql("DELETE FROM settings WHERE key LIKE 'printer.%'");
  }
}

TEST_F(PrintingCommands, SavePrintSettingsChecksEverythingFirst) {
  // Stores values that differ from the defaults, so a refused save that reset or partly wrote
  // something would show in the comparison.
  ASSERT_TRUE(save_print({{"copies", 2}, {"language", "hi"}, {"exchangeDays", 0}}).ok);
  const std::string before = settings_rows("printer.");
  // The last note has 299 letters and two outer blanks, 301 characters in all. It is refused
  // although trimming would make it fit, so the length is checked before the trim.
  for (json bad : {json{{"paperMm", 72}}, json{{"copies", 0}}, json{{"copies", 4}}, json{{"exchangeDays", 91}},
                   json{{"language", "HI"}}, json{{"mode", "Text"}}, json{{"footerNote", std::string(301, 'a')}},
                   json{{"footerNote", " " + std::string(299, 'a') + " "}}}) {
    EXPECT_EQ(test::error_message(save_print(bad)), "unknown printer setting") << bad.dump();
    EXPECT_EQ(settings_rows("printer."), before) << bad.dump();
  }
  // Devanagari counts every code point: 150 syllables of two are 300.
  std::string note;
  for (int i = 0; i < 150; ++i) note += "\u0915\u093e";
  EXPECT_TRUE(save_print({{"footerNote", note}, {"exchangeDays", 90}}).ok);
  EXPECT_FALSE(save_print({{"footerNote", note + "\u0915"}}).ok);

  json got = test::ok_body(save_print({{"printer", "  Receipt 80  "}, {"footerNote", "  Thanks  "}, {"showQr", true}}));
  EXPECT_EQ(got["printer"], "Receipt 80");
  EXPECT_EQ(got["footerNote"], "Thanks");
  // The reply to a save must equal a fresh read, so the caller can use it without asking again.
  EXPECT_EQ(got, print_settings());
  // The five required keys alone reset the rest to the reader's defaults.
  got = test::ok_body(save_print({}));
  EXPECT_EQ(got["copies"], 1);
  EXPECT_EQ(got["language"], "en");
  EXPECT_EQ(got["showQr"], false);
  EXPECT_EQ(got["exchangeDays"], 7);
  // A fraction is refused, not rounded to 80, and so is a call that lacks one of the required
  // keys.
  EXPECT_FALSE(save_print({{"paperMm", 80.5}}).ok);
  EXPECT_FALSE(h.call("save_print_settings", {{"settings", {{"printer", "x"}}}}).ok);
}

TEST_F(PrintingCommands, SettingsSavesAreTheOwners) {
  user_at_counter(perms_preset_manager());
  const std::string refusal = "not allowed for you: shop settings. Ask the owner";
  EXPECT_EQ(test::error_message(save_print({})), refusal);
  EXPECT_EQ(test::error_message(save_labels({{"columns", 3}})), refusal);
  EXPECT_EQ(test::error_message(h.call("save_scale_settings", {{"settings", {{"enabled", true}, {"mode", "price"}}}})),
            refusal);
  EXPECT_EQ(count("SELECT count(*) FROM settings WHERE key LIKE 'printer.%' OR key LIKE 'label.%' OR "
                  "key LIKE 'scale.%'"),
            0);
  // A locked counter has no user with rights, yet the three settings must stay readable.
  ASSERT_TRUE(h.call("lock_counter").ok);
  EXPECT_TRUE(h.call("print_settings").ok);
  EXPECT_TRUE(h.call("label_settings").ok);
  EXPECT_TRUE(h.call("scale_settings").ok);
}

TEST_F(PrintingCommands, PrinterListPutsTheDefaultFirst) {
  // An empty list with `service` true means that the spooler answers but has no printers.
  EXPECT_EQ(h.call("list_printers").json, R"({"service":true,"printers":[]})");
  spool->names = {"Back", "alpha", "Alpha"};
  spool->default_name = "alpha";
  // The default goes first whatever its name, and the others follow in order of name. Without a
  // default, "Alpha" leads.
  EXPECT_EQ(h.call("list_printers").json,
            R"({"service":true,"printers":[{"name":"alpha","isDefault":true},{"name":"Alpha","isDefault":false},)"
            R"({"name":"Back","isDefault":false}]})");
  spool->default_name = "";
  EXPECT_EQ(test::ok_body(h.call("list_printers"))["printers"][0]["name"], "Alpha");
  // A spooler that answers with a fault is a failure; one that is not there is a state.
  spool->list_error = platform::spool_error("could not list printers", "server gone", 1030);
  EXPECT_EQ(test::error_message(h.call("list_printers")), "could not list printers: server gone (os error 1030)");
  // An error built on kNoServiceInstalled is turned into `service` false with an empty list, so
  // the caller gets a normal reply and not a failure.
  spool->list_error = platform::spool_error("could not list printers",
                                            std::string(platform::kNoServiceInstalled) + " (libcups.so.2: not found)", 2);
  EXPECT_EQ(h.call("list_printers").json, R"({"service":false,"printers":[]})");
}

TEST_F(PrintingCommands, PrintBillText) {
  const int64_t id = store_cash_sale();
  auto print = [&](int64_t bill, bool drawer) {
    return h.call("print_bill_text", {{"billId", bill}, {"openDrawer", drawer}});
  };
  // A missing bill is told before a missing printer; a blank name is none.
  EXPECT_EQ(test::body(print(id + 1, false))["code"], "not_found");
  set("printer.name", "  ");
  EXPECT_EQ(test::error_message(print(id, false)), "choose a receipt printer in Settings first");
  EXPECT_TRUE(spool->jobs().empty());

  set("printer.name", "Receipt ");  // passed on exactly as stored
  set("printer.paper", "58");
  set("printer.note", "No exchange on socks");
  ASSERT_TRUE(print(id, true).ok);
  ASSERT_EQ(spool->jobs().size(), 1u);
  EXPECT_EQ(spool->jobs()[0].printer, "Receipt ");
  Tokens t = last_job_tokens();
  auto has = [&](const std::string& s) { return std::find(t.begin(), t.end(), s) != t.end(); };
  EXPECT_EQ(t[4], "Sharma Stores");
  EXPECT_TRUE(has("Shirt (XL)"));
  // On 58 mm paper a line has 32 characters: 12 for the quantity and price, 14 blanks and 6 for
  // the amount, which ends at the right edge.
  EXPECT_TRUE(has("  2 x 140.00              280.00"));
  EXPECT_TRUE(has("Paid (CASH)               500.00"));
  EXPECT_TRUE(has("Change                    120.00"));
  EXPECT_TRUE(has("No exchange on socks"));
  // The drawer pulse comes last, after the whole receipt.
  EXPECT_EQ(t.back(), "[drawer]");

  spool->job_error = platform::spool_error("printer not found", "The printer or class does not exist.", 1030);
  EXPECT_EQ(test::error_message(print(id, false)),
            "printer not found: The printer or class does not exist. (os error 1030)");
}

TEST_F(PrintingCommands, PicturesTestPageAndDrawer) {
  EXPECT_EQ(test::error_message(h.call("print_picture")), "no picture received");
  // The size is checked before the settings: no printer is set yet.
  EXPECT_EQ(test::error_message(h.call_bytes("print_picture", Bytes(100), {{"width-bytes", "72"}})),
            "picture has the wrong size");
  // The same 144 bytes pass below once the width is given as 72, because they make exactly two
  // rows. Without a width there is nothing to divide by, so the size counts as wrong.
  EXPECT_EQ(test::error_message(h.call_bytes("print_picture", Bytes(144))), "picture has the wrong size");
  EXPECT_EQ(test::error_message(h.call_bytes("print_picture", Bytes(144), {{"width-bytes", "72"}})),
            "choose a receipt printer in Settings first");
  EXPECT_EQ(test::error_message(h.call("test_print")), "choose a receipt printer in Settings first");

  set("printer.name", "Receipt");
  for (auto [drawer, pulse] : std::initializer_list<std::pair<const char*, bool>>{
           {"1", true}, {"0", false}, {"true", false}, {"yes", false}}) {
    // 72 bytes a row times 1000 rows are 72000 bytes of picture. The job adds 73 bytes around it,
    // and the drawer pulse another 5. Only the exact text "1" asks for the pulse.
    ASSERT_TRUE(h.call_bytes("print_picture", Bytes(72 * 1000, 0x55), {{"width-bytes", "72"}, {"drawer", drawer}}).ok);
    EXPECT_EQ(spool->jobs().back().bytes.size(), pulse ? 72078u : 72073u) << drawer;
  }
  ASSERT_TRUE(h.call("test_print").ok);
  EXPECT_EQ(last_job_tokens()[8], "Paper 80 mm, 48 characters");
}

TEST_F(PrintingCommands, DrawerNeedsCashAndLeavesItsAuditRow) {
  EXPECT_EQ(test::error_message(h.call("open_drawer")), "choose a receipt printer in Settings first");
  // The audit row is there although no printer was set and nothing opened, so the attempt is
  // recorded before the printer is looked up.
  EXPECT_EQ(count("SELECT count(*) FROM audit_log WHERE action = 'drawer.open' AND entity = 'drawer' AND "
                  "entity_id IS NULL AND user = '' AND device_id = '' AND detail_json = '{}'"),
            1);
  set("printer.name", "Receipt");
  ASSERT_TRUE(h.call("open_drawer").ok);
  // ESC @ to reset the printer, then the five-byte ESC p drawer pulse, and nothing else.
  EXPECT_EQ(spool->jobs().back().bytes, (Bytes{0x1B, 0x40, 0x1B, 0x70, 0x00, 0x19, 0xFA}));

  Perms no_cash = perms_preset_cashier();
  // The payment mode is compared by exact case, so "cash" doesn't give the right to the drawer.
  no_cash.modes = {"UPI", "cash"};
  user_at_counter(no_cash);
  const std::string refusal = "not allowed for you: the cash drawer. Ask the owner";
  EXPECT_EQ(test::error_message(h.call("open_drawer")), refusal);
  ASSERT_TRUE(h.call("lock_counter").ok);
  EXPECT_EQ(test::error_message(h.call("open_drawer")), refusal);
  // One row from the attempt without a printer and one from the opening that worked. The refused
  // calls add none, and only one job was sent.
  EXPECT_EQ(count("SELECT count(*) FROM audit_log WHERE action = 'drawer.open'"), 2);
  EXPECT_EQ(spool->jobs().size(), 1u);
  // The locked counter still prints pictures and the test page.
  EXPECT_TRUE(h.call("test_print").ok);
}

TEST_F(PrintingCommands, ReceiptsOpenTheDrawerOnlyWithTheRightAndLeaveItsAuditRow) {
  const int64_t id = store_cash_sale();
  set("printer.name", "Receipt");
  auto drawer_rows = [&] {
    return count("SELECT count(*) FROM audit_log WHERE action = 'drawer.open' AND entity = 'drawer' AND "
                 "entity_id IS NULL");
  };
  // Prints the stored sale with the drawer asked for and tells whether the pulse really ended the
  // job. The print itself must succeed either way.
  auto text_pulse = [&] {
    EXPECT_TRUE(h.call("print_bill_text", {{"billId", id}, {"openDrawer", true}}).ok);
    return last_job_tokens().back() == "[drawer]";
  };
  // The same question for a picture, answered from the raw bytes. The size is checked first,
  // because stepping five bytes back in a shorter job would be undefined.
  auto picture_pulse = [&] {
    EXPECT_TRUE(h.call_bytes("print_picture", Bytes(72 * 10, 0), {{"width-bytes", "72"}, {"drawer", "1"}}).ok);
    const Bytes& b = spool->jobs().back().bytes;
    return b.size() > 5 && Bytes(b.end() - 5, b.end()) == Bytes{0x1B, 0x70, 0x00, 0x19, 0xFA};
  };
  // No counter users: the owner's rights.
  EXPECT_TRUE(text_pulse());
  EXPECT_TRUE(picture_pulse());
  EXPECT_EQ(drawer_rows(), 2);

  Perms no_cash = perms_preset_cashier();
  no_cash.modes = {"UPI"};
  user_at_counter(no_cash);
  // Without the right to take cash the request for the drawer is dropped silently: the receipt
  // prints, no pulse is sent and no audit row is written.
  EXPECT_FALSE(text_pulse());
  EXPECT_FALSE(picture_pulse());
  ASSERT_TRUE(h.call("lock_counter").ok);
  EXPECT_FALSE(text_pulse());
  EXPECT_FALSE(picture_pulse());
  EXPECT_EQ(drawer_rows(), 2);
  // Three rounds of one text and one picture: with the owner's rights, as a cashier without cash,
  // and with the counter locked.
  EXPECT_EQ(spool->jobs().size(), 6u) << "the receipts themselves still print";
}

TEST_F(PrintingCommands, BlockedPrinterHoldsNoOtherCommand) {
  const int64_t id = store_cash_sale();
  set("printer.name", "Receipt");
  set("label.printer", "Labels");
  sql("INSERT INTO items (name, barcode, price_paise) VALUES ('Soap', '8901234567890', 4000)");
  spool->hold("Receipt");
  std::promise<Reply> first;
  // Dispatched without waiting for the reply, since the held printer keeps this command from
  // finishing until the release below.
  ASSERT_TRUE(h.dispatcher.dispatch(Call{.name = "print_bill_text", .payload = json{{"billId", id}, {"openDrawer", false}}},
                                    [&](Reply r) { first.set_value(std::move(r)); }));
  // Waits until the job is really stuck in the spooler. Otherwise the calls below could run before
  // it and prove nothing.
  ASSERT_TRUE(spool->wait_for_held_job());
  // The receipt printer is stuck; the database and the label printer are not.
  EXPECT_TRUE(h.call("print_settings").ok);
  EXPECT_TRUE(save_print({{"printer", "Receipt"}}).ok);
  auto labels = h.call("print_labels", {{"jobs", {{{"productId", 1}, {"copies", 2}}}}});
  EXPECT_EQ(test::ok_body(labels).dump(), R"({"labels":2,"skipped":0})");
  // Only the label job is recorded so far; the held receipt counts once it is released.
  EXPECT_EQ(spool->jobs().size(), 1u);
  spool->release();
  auto fut = first.get_future();
  // The wait has a limit, so a reply that never comes fails the test and doesn't hang it.
  ASSERT_EQ(fut.wait_for(test::kWait), std::future_status::ready);
  EXPECT_TRUE(fut.get().ok);
  EXPECT_EQ(spool->jobs().size(), 2u);
}

TEST_F(PrintingCommands, LabelSettingsDefaultsAndChecks) {
  EXPECT_EQ(h.call("label_settings").json,
            R"({"printer":"","language":"tspl","size":"50x25","columns":1,"gapMm":2,"showShop":true,"showMrp":true})");
  // The reader doesn't apply the limits of the save: 0 columns, a gap of 25 and "ZPL" in capitals
  // come back as stored. Only texts that aren't plain numbers, such as " 2" or "-1", give the
  // default.
  for (auto [key, stored, field, want] : std::initializer_list<std::tuple<const char*, const char*, const char*, json>>{
           {"label.shop", "true", "showShop", false}, {"label.columns", "", "columns", 1},
           {"label.columns", "a", "columns", 1},      {"label.columns", " 2", "columns", 1},
           {"label.columns", "0", "columns", 0},      {"label.gap", "-1", "gapMm", 2},
           {"label.gap", "25", "gapMm", 25},          {"label.language", "ZPL", "language", "ZPL"}}) {
    set(key, stored);
    EXPECT_EQ(test::ok_body(h.call("label_settings"))[field], want) << key << "=" << stored;
    sql("DELETE FROM settings WHERE key LIKE 'label.%'");
  }
  for (json bad : {json{{"language", "TSPL"}}, json{{"size", "40x30"}}, json{{"columns", 0}}, json{{"columns", 3}},
                   json{{"gapMm", 11}}}) {
    EXPECT_EQ(test::error_message(save_labels(bad)), "unknown label setting") << bad.dump();
    EXPECT_EQ(settings_rows("label."), "") << bad.dump();
  }
  // 0 and 10 are the two ends of the gap's range; 11 was refused above.
  EXPECT_TRUE(save_labels({{"gapMm", 0}}).ok);
  json got = test::ok_body(save_labels({{"gapMm", 10}, {"printer", "  Labels  "}, {"language", "zpl"}}));
  EXPECT_EQ(got["printer"], "Labels");
  EXPECT_EQ(got, test::ok_body(h.call("label_settings")));
  // A printer name of blanks is saved as an empty one, which is how a label printer is taken away
  // again.
  got = test::ok_body(save_labels({{"printer", "   "}}));
  EXPECT_EQ(got["printer"], "");
  EXPECT_EQ(test::error_message(h.call("test_label")), "choose a label printer in Settings first");
}

// Adds three items to the printing setup, in a fresh database where they get the ids 1 to 3: one
// that can be printed, one deleted and one whose barcode is only blanks.
class LabelPrinting : public PrintingCommands {
 protected:
  void SetUp() override {
    PrintingCommands::SetUp();
    sql("INSERT INTO owner (id, shop_name) VALUES (1, 'Sharma Stores')");
    sql("INSERT INTO items (name, variant, barcode, price_paise, mrp_paise) VALUES "
        "('Soap', '', '8901234567890', 4000, 4500), ('Gone', '', '111', 100, 0), ('No code', '', '  ', 100, 0)");
    sql("UPDATE items SET is_deleted = 1 WHERE name = 'Gone'");
  }
  Reply print(json jobs) { return h.call("print_labels", {{"jobs", jobs}}); }
  static json job(int64_t id, uint32_t copies) { return {{"productId", id}, {"copies", copies}}; }
  // Label programs are plain text, so the last job can be compared as a string without decoding.
  std::string last_program() {
    auto jobs = spool->jobs();
    return jobs.empty() ? "" : std::string(jobs.back().bytes.begin(), jobs.back().bytes.end());
  }
};

TEST_F(LabelPrinting, TestLabelIsTheSampleProgram) {
  set("label.printer", "Labels");
  ASSERT_TRUE(h.call("test_label").ok);
  EXPECT_EQ(spool->jobs().back().printer, "Labels");
  EXPECT_EQ(last_program(),
            "SIZE 50 mm,25 mm\r\nGAP 2 mm,0 mm\r\nDIRECTION 1\r\nREFERENCE 0,0\r\nCODEPAGE 1252\r\nCLS\r\n"
            "TEXT 12,8,\"1\",0,1,1,\"Sharma Stores\"\r\n"
            "TEXT 12,26,\"2\",0,1,1,\"Cotton Shirt CS-104\"\r\n"
            "TEXT 12,50,\"2\",0,1,1,\"L / Blue\"\r\n"
            "TEXT 12,170,\"3\",0,1,1,\"Rs.799\"\r\n"
            "TEXT 308,176,\"1\",0,1,1,\"MRP Rs.999\"\r\n"
            "BARCODE 12,76,\"EAN13\",68,1,0,2,2,\"200000000001\"\r\n"
            "PRINT 1,1\r\n");
  set("label.language", "zpl");
  ASSERT_TRUE(h.call("test_label").ok);
  // The same layout in the other language, with each field at the same dot position. At 8 dots per
  // millimetre the 50 × 25 mm label is 400 × 200 dots. Both programs pass 12 digits for the EAN-13
  // code, and the printer adds the check digit.
  EXPECT_EQ(last_program(),
            "^XA^CI0^PW400^LL200^LH0,0\n"
            "^FO12,8^A0N,16,14^FDSharma Stores^FS\n"
            "^FO12,26^A0N,22,18^FDCotton Shirt CS-104^FS\n"
            "^FO12,50^A0N,22,18^FDL / Blue^FS\n"
            "^FO12,170^A0N,28,24^FDRs.799^FS\n"
            "^FO308,176^A0N,16,14^FDMRP Rs.999^FS\n"
            "^FO12,76^BY2^BEN,68,Y,N^FD200000000001^FS\n"
            "^PQ1^XZ\n");
}

TEST_F(LabelPrinting, JobsCountsAndLimits) {
  // The printer is looked up even when there is nothing to print.
  EXPECT_EQ(test::error_message(print(json::array())), "choose a label printer in Settings first");
  set("label.printer", "Labels");
  EXPECT_EQ(test::ok_body(print(json::array())).dump(), R"({"labels":0,"skipped":0})");
  // `skipped` counts jobs, not copies: the deleted item alone asked for 3. With nothing left to
  // print, no job is sent.
  EXPECT_EQ(test::ok_body(print({job(2, 3), job(3, 1), job(99, 1)})).dump(), R"({"labels":0,"skipped":3})");
  EXPECT_TRUE(spool->jobs().empty());

  EXPECT_EQ(test::ok_body(print({job(1, 500)})).dump(), R"({"labels":500,"skipped":0})");
  // The copies are left to the printer's own counter, so 500 labels are one short program.
  EXPECT_NE(last_program().find("PRINT 500,1\r\n"), std::string::npos);
  EXPECT_EQ(test::error_message(print({job(1, 501)})), "at most 500 labels at a time");
  // The limit applies to the sum over the jobs, here 600, and not to each job alone.
  EXPECT_EQ(test::error_message(print({job(1, 300), job(1, 300)})), "at most 500 labels at a time");

  json broken = job(1, 0);
  // 51 bytes are 408 dots, wider than the 400 of a 50 mm label, and the data is empty as well.
  // With 0 copies the picture isn't looked at, and the job counts neither as printed nor as
  // skipped.
  broken["textImage"] = {{"widthBytes", 51}, {"height", 1}, {"data", json::array()}};
  EXPECT_EQ(test::ok_body(print({broken})).dump(), R"({"labels":0,"skipped":0})");
  broken["copies"] = 1;
  EXPECT_EQ(test::error_message(print({broken})), "label picture has a wrong size");
  // A bad picture is told before a missing printer.
  set("label.printer", "");
  EXPECT_EQ(test::error_message(print({broken})), "label picture has a wrong size");
  // The 500 labels from above remain the only job; no refused call reached the spooler.
  EXPECT_EQ(spool->jobs().size(), 1u);
}

// A save refuses 0 columns, but a stored 0 gets through the reader, so printing has to treat it as
// 1 itself. The 3 labels then go out as 3 single rows on a sheet one label wide.
TEST_F(LabelPrinting, ZeroColumnsPrintOneAcross) {
  set("label.printer", "Labels");
  set("label.columns", "0");
  ASSERT_TRUE(print({job(1, 3)}).ok);
  const std::string p = last_program();
  EXPECT_EQ(p.substr(0, 18), "SIZE 50 mm,25 mm\r\n");
  EXPECT_NE(p.find("PRINT 3,1\r\n"), std::string::npos);
}

}  // namespace
}  // namespace tv
