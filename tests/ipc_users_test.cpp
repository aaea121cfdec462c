/*
 * Pins how user records are read from JSON and written back: what may be left out, what refuses
 * null, and the exact text of each refusal. Texts that should read go through read_ok, the others
 * through expect_failures. A record may come as an object by key or as an array by position, and
 * the two differ in what may be omitted. The permissions text is spliced into user texts, which in
 * turn go inside the forms.
 */
#include <gtest/gtest.h>

#include "ipc/args_users.h"
#include "ipc_support.h"

namespace tv {
namespace {

using ipc::json;
using ipc::ojson;
using test::expect_failures;
using test::read_ok;

// Eight of the ten fields: edits and editMin are left out, so reading has to fill them in. Other
// tests splice this text into larger records.
const std::string kPerms8 =
    R"({"role":"cashier","modes":["CASH","UPI"],"maxDisc":5,"returns":true,"reports":false,"cost":false,"inventory":true,"udhaar":false})";

TEST(IpcPerms, DefaultsAndWrittenForm) {
  auto p = read_ok<Perms>(kPerms8);
  EXPECT_EQ(p.edits, "own_recent");
  EXPECT_EQ(p.edit_min, 10);
  EXPECT_EQ(p.max_disc, 5.0);
  // maxDisc arrived as the integer 5 but is held as floating point, so it is written as 5.0. The
  // two defaulted fields are written too.
  EXPECT_EQ(perms_to_text(p),
            R"({"role":"cashier","modes":["CASH","UPI"],"maxDisc":5.0,"returns":true,"reports":false,"cost":false,)"
            R"("inventory":true,"udhaar":false,"edits":"own_recent","editMin":10})");
  p.max_disc = 12.5;
  p.edit_min = -3;
  p.modes.clear();
  EXPECT_EQ(ipc::write_compact(ojson(p)),
            R"({"role":"cashier","modes":[],"maxDisc":12.5,"returns":true,"reports":false,"cost":false,)"
            R"("inventory":true,"udhaar":false,"edits":"own_recent","editMin":-3})");
  test::expect_round_trip(p);

  // No value test: any role, edits text, empty modes and a large discount.
  auto odd = read_ok<Perms>(R"({"role":"boss","modes":[],"maxDisc":250,"returns":false,"reports":false,"cost":false,)"
                            R"("inventory":false,"udhaar":false,"edits":"sometimes","editMin":-1})");
  EXPECT_EQ(odd.role, "boss");
  EXPECT_EQ(odd.edits, "sometimes");
  EXPECT_EQ(odd.max_disc, 250.0);

  // By position, the last two values may be left off and get the same defaults as in the object
  // form.
  auto arr = read_ok<Perms>(R"(["cashier",["CASH","UPI"],5,true,false,false,true,false])");
  EXPECT_EQ(arr, read_ok<Perms>(kPerms8));
}

TEST(IpcPerms, FailureTexts) {
  // A bad value is reported before a missing field: the text with modes ["CASH",1] has no role
  // either, yet the type error wins. 9223372036854775808 is one past the largest int64, hence an
  // invalid value and not an invalid type. Null is not the same as a left-out key: edits has a
  // default, but null is refused.
  expect_failures<Perms>({
      {"{}", "missing field `role`"},
      {R"({"role":"owner"})", "missing field `modes`"},
      {R"(["cashier",["CASH"],5,true,false,false,true])", "invalid length 7, expected struct Perms with 10 elements"},
      {R"(["cashier",["CASH"],5,true,false,false,true,false,"all",10,1])",
       "invalid length 11, expected fewer elements in array"},
      {R"({"modes":["CASH",1]})", "invalid type: integer `1`, expected a string"},
      {R"({"modes":"CASH"})", "invalid type: string \"CASH\", expected a sequence"},
      {R"({"maxDisc":"5"})", "invalid type: string \"5\", expected f64"},
      {R"({"maxDisc":null})", "invalid type: null, expected f64"},
      {R"({"editMin":10.0})", "invalid type: floating point `10.0`, expected i64"},
      {R"({"editMin":9223372036854775808})", "invalid value: integer `9223372036854775808`, expected i64"},
      {R"({"edits":null})", "invalid type: null, expected a string"},
      {R"({"returns":1})", "invalid type: integer `1`, expected a boolean"},
      {R"({"returns":"true"})", "invalid type: string \"true\", expected a boolean"},
      {"5", "invalid type: integer `5`, expected struct Perms"},
  });
}

TEST(IpcCounterUser, ReadAndWrite) {
  auto u = read_ok<CounterUser>(R"({"name":"Ravi","perms":)" + kPerms8 + R"(,"isActive":true})");
  EXPECT_EQ(u.id, std::nullopt);
  EXPECT_EQ(u.staff_phone, "");
  EXPECT_EQ(ipc::write_compact(ojson(u)),
            R"({"id":null,"name":"Ravi","perms":)" + perms_to_text(u.perms) + R"(,"isActive":true,"staffPhone":""})");
  u.id = 7;
  u.staff_phone = "9876543210";
  test::expect_round_trip(u);

  // The id may be missing from an object, but an array needs null in its place, or the name would
  // be read as the id.
  auto arr = read_ok<CounterUser>(R"([null,"Ravi",)" + kPerms8 + ",true]");
  EXPECT_EQ(arr.name, "Ravi");

  // An error inside perms comes out with its bare text, with no path to the nested record.
  expect_failures<CounterUser>({
      {R"({"name":"Ravi","perms":)" + kPerms8 + R"(,"isActive":true,"staffPhone":null})",
       "invalid type: null, expected a string"},
      {R"({"name":"Ravi","isActive":true})", "missing field `perms`"},
      {R"({"name":"Ravi","perms":{"role":"x"},"isActive":true})", "missing field `modes`"},
      {R"({"id":1.5,"name":"Ravi"})", "invalid type: floating point `1.5`, expected i64"},
      {R"(["Ravi",)" + kPerms8 + ",true]", "invalid type: string \"Ravi\", expected i64"},
      {R"([null,"Ravi",)" + kPerms8 + "]", "invalid length 3, expected struct CounterUser with 5 elements"},
  });
}

TEST(IpcUserForms, PinsAndPasswords) {
  const std::string user = R"({"name":"Ravi","perms":)" + kPerms8 + R"(,"isActive":true})";
  // A missing pin and a null pin both read as no value, while an empty string stays a given, empty
  // pin.
  EXPECT_EQ(read_ok<UserForm>("{\"user\":" + user + "}").pin, std::nullopt);
  EXPECT_EQ(read_ok<UserForm>("{\"user\":" + user + ",\"pin\":null}").pin, std::nullopt);
  EXPECT_EQ(read_ok<UserForm>("{\"user\":" + user + ",\"pin\":\"\"}").pin, std::optional<std::string>(""));
  EXPECT_EQ(read_ok<UserForm>("[" + user + ",null]").pin, std::nullopt);
  auto staff = read_ok<StaffForm>("[" + user + ",\"1234\",\"secret\"]");
  EXPECT_EQ(staff.pin, "1234");
  EXPECT_EQ(staff.password, "secret");
  EXPECT_EQ(read_ok<StaffForm>("{\"user\":" + user + "}").password, std::nullopt);

  // An array must hold a place for every form field, even one that may be null, and an extra null
  // is refused as well.
  expect_failures<UserForm>({
      {"[" + user + "]", "invalid length 1, expected struct UserForm with 2 elements"},
      {"[" + user + ",null,null]", "invalid length 3, expected fewer elements in array"},
      {R"({"pin":"1"})", "missing field `user`"},
      {"{\"user\":" + user + ",\"pin\":1234}", "invalid type: integer `1234`, expected a string"},
  });
  expect_failures<StaffForm>({
      {"[" + user + ",null]", "invalid length 2, expected struct StaffForm with 3 elements"},
      {"{\"user\":" + user + ",\"password\":false}", "invalid type: boolean `false`, expected a string"},
  });
}

TEST(IpcCloudStaff, PermsKeptAsGiven) {
  // Here perms is any JSON value, so null counts as given; leaving the key out is still an error,
  // as the list cases below show.
  auto s = read_ok<CloudStaff>(R"({"phone":"98","name":"A","status":"active","perms":null})");
  EXPECT_FALSE(s.has_password);
  EXPECT_TRUE(s.perms.is_null());
  auto t = read_ok<CloudStaff>(R"(["98","A","removed",{"role":"cashier","x":[1,2.5,-3]},true])");
  EXPECT_TRUE(t.has_password);
  EXPECT_EQ(t.perms["x"][1].get<double>(), 2.5);
  // Numbers inside the kept value hold their kind: 2.5 stays floating point and -3 stays an
  // integer.
  EXPECT_TRUE(t.perms["x"][2].is_number_integer());

  auto list = read_ok<std::vector<CloudStaff>>("[]");
  EXPECT_TRUE(list.empty());
  expect_failures<std::vector<CloudStaff>>({
      {R"([{"phone":"98","name":"A","status":"s","perms":1},{"phone":"97","name":"B","status":"s"}])",
       "missing field `perms`"},
      {R"({"phone":"98"})", "invalid type: map, expected a sequence"},
      {R"([["98","A","s"]])", "invalid length 3, expected struct CloudStaff with 5 elements"},
      {R"([{"phone":"98","name":"A","status":"s","perms":1,"hasPassword":null}])",
       "invalid type: null, expected a boolean"},
  });
}

}  // namespace
}  // namespace tv
