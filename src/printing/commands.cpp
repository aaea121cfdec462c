// The printing commands: receipt and label printer settings, the printer
// list, text and picture receipts, the test pages, the cash drawer, label
// printing and the scale settings. Each takes `Db` only for its reads and
// its audit row and releases it before a byte goes to the spooler, so a
// slow or stuck printer never holds up another command.
#include <algorithm>
#include <vector>

#include "command/bind.h"
#include "printing/commands.h"
#include "billing/bills.h"
#include "catalog/search.h"
#include "db/audit.h"
#include "db/mod.h"
#include "platform/clock.h"
#include "printing/escpos.h"
#include "printing/labels.h"
#include "printing/raster.h"
#include "printing/scale.h"
#include "printing/settings.h"
#include "printing/spooler.h"
#include "shop/profile.h"
#include "users/users.h"

namespace tv {

namespace {

constexpr std::string_view kSettingsArea = "shop settings";

// The lock ends with this function, so test_print() can go on to the printer without it.
Result<PrintSettings> read_print_settings(Db& db) {
  TV_TRY(DbLock conn, lock_db(db));
  return print_settings_get(conn);
}

Result<PrintSettings> print_settings(Db& db) { return read_print_settings(db); }

Result<PrintSettings> save_print_settings(Db& db, CounterSession& session, const PrintSettings& settings) {
  // A refusal from lock_for_owner returns here, before anything is saved.
  TV_TRY(DbLock conn, lock_for_owner(db, session, kSettingsArea));
  return print_settings_save(conn, settings);
}

constexpr std::string_view kDrawerArea = "the cash drawer";

// Committed before the pulse is sent, and both callers stop on an error, so no pulse goes out
// without its row. The reverse can happen: if the print then fails, the row stays.
Status audit_drawer(sqlite3* conn) {
  TV_TRY(Tx tx, Tx::begin(conn));
  TV_CHECK(audit_write(tx, AuditRow{.action = "drawer.open", .entity = "drawer", .entity_id = std::nullopt}));
  return tx.commit();
}

// A receipt asked to open the drawer prints either way; the pulse goes, with
// its audit row, only for a user who may open the drawer.
Result<bool> receipt_drawer(CounterSession& session, sqlite3* conn, bool asked) {
  // Not asked and not permitted both give false and the receipt still prints. An error, from the
  // permissions or the audit row, stops the receipt as well.
  if (!asked) return false;
  TV_TRY(Perms perms, session_perms(session, conn));
  if (!takes_cash(perms)) return false;
  TV_CHECK(audit_drawer(conn));
  return true;
}

Result<PrinterList> list_printers() { return list_printers_sorted(); }

// The whole receipt is built as bytes inside the block; `settings` and `bytes` are declared
// outside because they are needed after the lock is gone.
Status print_bill_text(Db& db, CounterSession& session, int64_t bill_id, bool open_drawer) {
  PrintSettings settings;
  Bytes bytes;
  {
    TV_TRY(DbLock conn, lock_db(db));
    TV_TRY(settings, print_settings_get(conn));
    TV_TRY(auto bill, read_saved_bill(conn, bill_id));
    // Checked before receipt_drawer(), so a bill that doesn't exist leaves no drawer row in the
    // audit.
    if (!bill) return AppError::not_found();
    TV_TRY(ShopProfile shop, read_shop_profile(conn));
    // Last of the steps that can fail under the lock, because it commits the audit row.
    TV_TRY(bool pulse, receipt_drawer(session, conn, open_drawer));
    // The offset is asked for at the bill's own time, so a reprint shows the hour of the sale even
    // if the local offset has changed since.
    bytes = receipt_text({.bill = *bill,
                          .shop = shop,
                          .paper_mm = settings.paper_mm,
                          .open_drawer = pulse,
                          .footer_note = settings.footer_note,
                          .offset_s = platform::local_offset_s(bill->timestamp)});
  }
  return print_to_receipt_printer(settings.printer, bytes);
}

Status print_picture(Db& db, CounterSession& session, Invocation& in) {
  const Call& call = in.call();
  const auto* body = std::get_if<Bytes>(&call.payload);
  if (!body) return AppError::invalid("no picture received");
  // A missing header gives none. The view points into the call's headers, so it must not outlive
  // the call.
  auto header = [&](const char* name) -> std::optional<std::string_view> {
    auto it = call.headers.find(name);
    if (it == call.headers.end()) return std::nullopt;
    return std::string_view(it->second);
  };
  // Settled before the lock is taken, so a picture with an unusable width costs no database time
  // and writes no drawer row.
  TV_TRY(uint32_t width, picture_width(header("width-bytes"), body->size()));
  PrintSettings settings;
  bool drawer = false;
  {
    TV_TRY(DbLock conn, lock_db(db));
    TV_TRY(settings, print_settings_get(conn));
    // Only the exact text "1" asks for the drawer; a missing header or "true" counts as no.
    TV_TRY(drawer, receipt_drawer(session, conn, header("drawer") == std::optional<std::string_view>("1")));
  }
  // The stream is built after the lock is released, so converting a large picture holds up no
  // other command.
  return print_to_receipt_printer(settings.printer, picture_stream(*body, width, drawer));
}

Status test_print(Db& db) {
  TV_TRY(PrintSettings settings, read_print_settings(db));
  return print_to_receipt_printer(settings.printer, test_page(settings.paper_mm));
}

Status open_drawer(Db& db, CounterSession& session) {
  PrintSettings settings;
  {
    // Here a user who may not take cash gets an error, while a receipt for the same user prints
    // without the pulse: opening the drawer is all this command does.
    TV_TRY(DbLock conn, lock_for(db, session, kDrawerArea, takes_cash));
    TV_CHECK(audit_drawer(conn));
    TV_TRY(settings, print_settings_get(conn));
  }
  return print_to_receipt_printer(settings.printer, drawer_stream());
}

Result<LabelSettings> label_settings(Db& db) {
  TV_TRY(DbLock conn, lock_db(db));
  return label_settings_get(conn);
}

Result<LabelSettings> save_label_settings(Db& db, CounterSession& session, const LabelSettings& settings) {
  TV_TRY(DbLock conn, lock_for_owner(db, session, kSettingsArea));
  return label_settings_save(conn, settings);
}

// The label settings and the shop's name, read under one lock.
struct LabelContext {
  LabelSettings settings;
  std::string shop;
};
// Takes the connection and not `Db`, so that print_labels() can expand its jobs under the same
// lock and see the same shop name and settings.
Result<LabelContext> label_context(sqlite3* conn) {
  TV_TRY(LabelSettings settings, label_settings_get(conn));
  TV_TRY(ShopProfile profile, read_shop_profile(conn));
  return LabelContext{std::move(settings), std::move(profile.name)};
}

Status send_labels(const LabelSettings& s, std::span<const LabelItem> labels) {
  const std::string program = label_program(labels, s);
  // The span only views `program`, which lives until print_raw returns.
  return print_raw(s.printer, {reinterpret_cast<const uint8_t*>(program.data()), program.size()});
}

constexpr std::string_view kNoLabelPrinter = "choose a label printer in Settings first";

// Reads under the lock, then checks the barcodes, then the printer, and only then sends. Each
// check covers the whole batch, so a failed one means that no label has gone out.
Result<LabelPrintResult> print_labels(Db& db, const std::vector<LabelJob>& jobs) {
  LabelContext ctx;
  ExpandedJobs expanded;
  {
    TV_TRY(DbLock conn, lock_db(db));
    TV_TRY(ctx, label_context(conn));
    TV_TRY(expanded, expand_label_jobs(conn, ctx.shop, jobs));
  }
  TV_CHECK(check_label_barcodes(expanded.labels, ctx.settings));
  // Tested before the empty case below, so a missing printer is reported even when the jobs come
  // to no labels.
  if (no_printer(ctx.settings.printer)) return AppError::invalid(std::string(kNoLabelPrinter));
  LabelPrintResult result{static_cast<uint32_t>(expanded.labels.size()), expanded.skipped};
  // When nothing is left to print, the call succeeds with a count of 0 and whatever was skipped,
  // and the spooler is not asked.
  if (expanded.labels.empty()) return result;
  TV_CHECK(send_labels(ctx.settings, expanded.labels));
  return result;
}

Status test_label(Db& db) {
  LabelContext ctx;
  {
    TV_TRY(DbLock conn, lock_db(db));
    TV_TRY(ctx, label_context(conn));
  }
  if (no_printer(ctx.settings.printer)) return AppError::invalid(std::string(kNoLabelPrinter));
  const LabelItem sample = sample_label(ctx.shop);
  // A span of one over the local `sample`, sent the same way as a real batch.
  return send_labels(ctx.settings, {&sample, 1});
}

Result<ScaleSettings> scale_settings(Db& db) {
  TV_TRY(DbLock conn, lock_db(db));
  return scale_settings_get(conn);
}

Result<ScaleSettings> save_scale_settings(Db& db, CounterSession& session, const ScaleSettings& settings) {
  TV_TRY(DbLock conn, lock_db(db));
  // Checked on the connection that does the save, with the lock held from the check to the end of
  // the save.
  TV_CHECK(require_owner(session, conn, kSettingsArea));
  return scale_settings_save(conn, settings);
}

}  // namespace

// The texts after a function name the call's arguments, in the order of its parameters after `Db`
// and the session: "billId" fills bill_id and "openDrawer" fills open_drawer. Keep names and
// parameters in step.
void register_printing_commands(CommandTable& t) {
  t.define("print_settings", bound(print_settings));
  t.define("save_print_settings", bound(save_print_settings, "settings"));
  t.define("list_printers", bound(list_printers));
  t.define("print_bill_text", bound(print_bill_text, "billId", "openDrawer"));
  // No argument names: the function takes the invocation itself and reads the payload and headers
  // from it.
  t.define("print_picture", bound(print_picture));
  t.define("test_print", bound(test_print));
  t.define("open_drawer", bound(open_drawer));
  t.define("label_settings", bound(label_settings));
  t.define("save_label_settings", bound(save_label_settings, "settings"));
  t.define("print_labels", bound(print_labels, "jobs"));
  t.define("test_label", bound(test_label));
  t.define("scale_settings", bound(scale_settings));
  t.define("save_scale_settings", bound(save_scale_settings, "settings"));
}

}  // namespace tv
