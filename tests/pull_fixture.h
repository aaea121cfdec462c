// The cloud download's checks: a command test whose PC is linked to the
// account uid-1 with its first download done, this PC C2 with the install id
// "inst-here", and the documents of tests/data/pull/<file>.json by name.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "db/sqlite.h"
#include "support.h"

namespace tv::test {

inline ipc::json pull_fixture(const std::string& file) {
  const std::string path = std::string(TAVRELON_SOURCE_DIR) + "/tests/data/pull/" + file + ".json";
  std::ifstream f(path, std::ios::binary);
  EXPECT_TRUE(f) << "missing " << path;
  std::stringstream s;
  s << f.rdbuf();
  return ipc::json::parse(s.str());
}

class PullTest : public CommandTest {
 protected:
  PullTest() {
    set("account_uid", "uid-1");
    set("restore_state", "done");
    set("restore_uid", "uid-1");
    set("install_id", "inst-here");
    set("device_code", "C2");
  }

  // The document `name` of the file, as {id, data}.
  static ipc::json doc(const std::string& file, const std::string& name) {
    ipc::json all = pull_fixture(file);
    EXPECT_TRUE(all.contains(name)) << file << "/" << name;
    return all[name];
  }
  // The same document with some fields replaced.
  static ipc::json with(ipc::json d, const ipc::json& fields) {
    for (auto& [k, v] : fields.items()) d["data"][k] = v;
    return d;
  }

  Reply pull(const std::string& kind, const ipc::json& docs) { return call("pull_apply", {{"kind", kind}, {"docs", docs}}); }
  // The answer of a page that must apply: [applied, skipped, newestSyncedAt].
  std::vector<int64_t> counts(const std::string& kind, const ipc::json& docs) {
    const ipc::json b = ok_body(pull(kind, docs));
    if (!b.is_object()) return {};
    return {b.value("applied", int64_t(-1)), b.value("skipped", int64_t(-1)), b.value("newestSyncedAt", int64_t(-1))};
  }
  int64_t cursor(const std::string& collection) {
    const ipc::json b = ok_body(call("sync_cursors"));
    for (const auto& pair : b)
      if (pair[0] == collection) return pair[1].get<int64_t>();
    ADD_FAILURE() << "no cursor " << collection;
    return -1;
  }
  double real(const std::string& sql) {
    auto st = Stmt::prepare(conn(), sql);
    EXPECT_TRUE(st) << sql;
    if (!st) return -1;
    auto row = st->step();
    EXPECT_TRUE(row && *row) << sql;
    return row && *row ? st->col_double(0) : -1;
  }
  // A tracked item of this shop, synced.
  int64_t item(const std::string& cloud_id, double stock, const std::string& unit = "Pcs", int64_t price = 1000) {
    exec("INSERT INTO items (cloud_id, name, unit, price_paise, stock, track_stock, is_synced) VALUES ('" + cloud_id +
         "', 'Item " + cloud_id + "', '" + unit + "', " + std::to_string(price) + ", " + std::to_string(stock) +
         ", 1, 1)");
    return count("SELECT id FROM items WHERE cloud_id = '" + cloud_id + "'");
  }
  int64_t customer(const std::string& cloud_id, const std::string& phone = "") {
    exec("INSERT INTO customers (cloud_id, name, phone, is_synced) VALUES ('" + cloud_id + "', 'C', " +
         (phone.empty() ? std::string("NULL") : "'" + phone + "'") + ", 1)");
    return count("SELECT id FROM customers WHERE cloud_id = '" + cloud_id + "'");
  }
  std::string problems() { return setting("support_errors").value_or(""); }
};

}  // namespace tv::test
