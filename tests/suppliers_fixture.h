// Suppliers, items and purchase bills made through the real commands, at a
// fixed test clock.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "platform/clock.h"
#include "support.h"

namespace tv::test {

// Gives supplier tests a clock they can set, builders for the JSON the commands take, and helpers
// that send it and return ids. A test usually makes a supplier, builds lines with line(), wraps
// them with form() and saves them with purchase(). Items are the exception, as item() writes them
// straight into the table. The clock starts at this value.
inline constexpr int64_t kSupplierNow = 1'736'500'000'000;  // 10 Jan 2025, 09:06 UTC
inline constexpr int64_t kDayMs = 86'400'000;

// Sets an environment variable (TZ, the Documents folder) while it lives.
class ScopedEnv {
 public:
  // The old value is copied before setenv, which may invalidate the pointer from getenv. The name
  // is kept as a bare pointer, so it must outlive the object, as a literal does. tzset makes the C
  // library take up a changed TZ.
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
    ::tzset();
  }
  ~ScopedEnv() {
    // A variable that was set but empty is put back as empty; only one that didn't exist before is
    // removed.
    if (old_) ::setenv(name_, old_->c_str(), 1);
    else ::unsetenv(name_);
    ::tzset();
  }
  // A copy would restore the old value a second time, possibly over a newer one.
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

class SupplierTest : public CommandTest {
 protected:
  void SetUp() override {
    // The clock reads the member on each call, so a test moves time just by changing now. A class
    // that overrides SetUp has to call this one.
    platform::set_test_clock([this] { return now; });
  }
  // The clock function holds a pointer to this fixture, so it must be removed before the object is
  // destroyed.
  void TearDown() override { platform::set_test_clock({}); }

  static ipc::json supplier_json(const std::string& name, int64_t credit_days = 0, int64_t opening = 0,
                                 const std::string& upi = "") {
    return {{"name", name},        {"contactPerson", ""}, {"phone", ""},          {"gstin", ""},
            {"address", ""},       {"category", ""},      {"creditDays", credit_days}, {"openingPaise", opening},
            {"notes", ""},         {"upiId", upi}};
  }
  int64_t supplier(const std::string& name, int64_t credit_days = 0, int64_t opening = 0,
                   const std::string& upi = "") {
    return ok_body(call("save_supplier", {{"supplier", supplier_json(name, credit_days, opening, upi)}}))
        .value("id", int64_t{0});
  }
  // A tracked item with this stock, or with a chosen id.
  int64_t item(const std::string& name, double stock, std::optional<int64_t> id = std::nullopt) {
    // The direct insert records no stock movement and marks the item as synced, so a test starts
    // with nothing waiting to be sent. The name goes into the SQL unescaped and must not contain a
    // single quote.
    exec("INSERT INTO items (" + std::string(id ? "id, " : "") + "name, stock, track_stock, price_paise, is_synced) VALUES (" +
         (id ? std::to_string(*id) + ", " : "") + "'" + name + "', " + std::to_string(stock) + ", 1, 1000, 1)");
    // The highest id picks the newest item if the name is used twice.
    return count("SELECT MAX(id) FROM items WHERE name = '" + name + "'");
  }
  static ipc::json line(std::optional<int64_t> item_id, const std::string& name, double qty, int64_t rate,
                        double tax = 0, int64_t selling = 0) {
    ipc::json l{{"itemName", name}, {"unit", "Pcs"},  {"qty", qty},
                {"ratePaise", rate}, {"taxPct", tax}, {"sellingPricePaise", selling}};
    // Without an id the key is still sent, as null, for a line that belongs to no stored item.
    l["itemId"] = item_id ? ipc::json(*item_id) : ipc::json(nullptr);
    return l;
  }
  static ipc::json form(int64_t supplier_id, ipc::json lines, int64_t bill_date = 0,
                        const std::string& kind = "PURCHASE", const std::string& bill_number = "B1") {
    return {{"supplierId", supplier_id}, {"kind", kind},    {"billNumber", bill_number},
            {"billDate", bill_date},     {"lines", lines},  {"discountPaise", 0},
            {"otherChargesPaise", 0},    {"note", ""}};
  }
  // The reply to save_purchase is the bare bill id, while save_supplier answers with an object.
  int64_t purchase(const ipc::json& f) { return ok_body(call("save_purchase", {{"purchase", f}})).get<int64_t>(); }
  double stock(int64_t item_id) {
    auto st = Stmt::prepare(conn(), "SELECT stock FROM items WHERE id = ?1");
    // A missing item gives -1, so it can't be mistaken for one with no stock.
    if (!st || !*st->bind(1, item_id).step()) return -1;
    return st->col_double(0);
  }
  ipc::json ledger(int64_t supplier_id) { return ok_body(call("supplier_ledger", {{"id", supplier_id}})); }

  int64_t now = kSupplierNow;
};

}  // namespace tv::test
