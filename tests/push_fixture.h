// Cloud documents built from rows inserted by SQL, compared as text with the
// expected documents in tests/data/push/ (so the key order counts too).
// TAVRELON_WRITE_PUSH_DOCS=1 writes the files from what the builders give.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "cloud/push_docs.h"
#include "db/sqlite.h"
#include "ipc/writer.h"
#include "support.h"

namespace tv::test {

inline const UploadIdentity kD2{.device_code = "D2", .install_id = "inst-1", .uid = "uid-1"};
inline const UploadIdentity kM1{.device_code = "M1", .install_id = "inst-1", .uid = "uid-1"};

class PushTest : public ::testing::Test {
 protected:
  sqlite3* conn() const { return t.conn(); }
  void exec(const std::string& sql) const { ASSERT_TRUE(exec_batch(conn(), sql.c_str())) << sql; }

  // The document's text, or "none".
  template <class R>
  static std::string text_of(const R& built) {
    EXPECT_TRUE(built) << built.error().message();
    if (!built || !*built) return "none";
    return ipc::write_compact((*built)->data);
  }
  template <class R>
  static ipc::ojson data_of(const R& built) {
    EXPECT_TRUE(built && *built) << (built ? "no document" : built.error().message());
    return built && *built ? (*built)->data : ipc::ojson();
  }

  // Compares with tests/data/push/<name>.json (one line of compact JSON).
  static void expect_file(const std::string& name, const std::string& text) {
    const std::string path = std::string(TAVRELON_SOURCE_DIR) + "/tests/data/push/" + name + ".json";
    if (std::getenv("TAVRELON_WRITE_PUSH_DOCS")) {
      std::ofstream(path, std::ios::binary) << text << "\n";
      return;
    }
    std::ifstream f(path, std::ios::binary);
    ASSERT_TRUE(f) << "missing " << path;
    std::stringstream s;
    s << f.rdbuf();
    std::string want = s.str();
    while (!want.empty() && (want.back() == '\n' || want.back() == '\r')) want.pop_back();
    EXPECT_EQ(text, want) << name;
  }

  TestDb t;
};

}  // namespace tv::test
