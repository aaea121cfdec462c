// A shop that may upload (its account, restore and device settings seeded)
// with the upload commands behind the real dispatcher, and a stand-in for
// the front end's loop that writes every document it is given.
#pragma once

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "billing_fixture.h"

namespace tv::test {

class PushFlow : public BillingDb {
 protected:
  void SetUp() override {
    BillingDb::SetUp();
    seed_identity();
  }
  void seed_identity() {
    set(setting_key::kAccountUid, "uid-1");
    set("restore_state", "done");
    set("restore_uid", "uid-1");
    set(setting_key::kDeviceCode, "D2");
  }

  json prepare(int64_t limit = 50, const std::vector<std::string>& skip = {}) {
    json args{{"uid", "uid-1"}, {"limit", limit}};
    if (!skip.empty()) args["skip"] = skip;
    return ok_body(call("push_prepare", args));
  }
  static std::vector<std::string> keys(const json& batch) {
    std::vector<std::string> out;
    for (const auto& d : batch["docs"]) out.push_back(d["key"]);
    return out;
  }
  void done(const std::string& key) { ASSERT_TRUE(call("push_done", {{"key", key}}).ok) << key; }

  // Prepares and acknowledges until a batch comes back empty; answers every
  // document written, in order.
  std::vector<json> push_all(int rounds = 20) {
    std::vector<json> written;
    for (int i = 0; i < rounds; ++i) {
      const json batch = prepare();
      if (batch["docs"].empty()) return written;
      for (const auto& d : batch["docs"]) {
        done(d["key"]);
        written.push_back(d);
      }
    }
    ADD_FAILURE() << "the outbox never emptied";
    return written;
  }
  void exec_sql(const std::string& sql) { ASSERT_TRUE(exec_batch(conn(), sql.c_str())) << sql; }
};

}  // namespace tv::test
