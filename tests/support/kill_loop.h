// A run of command calls against the program in serve mode that ends with
// the program killed outright (SIGKILL) at a moment the loop does not
// choose: what crash tests check the database against afterwards.
#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "db/mod.h"
#include "serve_process.h"

namespace tv::test {

// One call: the command's name and its arguments.
using NextCall = std::function<std::pair<std::string, nlohmann::json>(int n)>;

struct KilledRun {
  std::vector<nlohmann::json> answered;  // the bodies of the calls answered with 200, in order
  std::string refused;                   // a body answered with another status; the run stopped there
  bool killed = false;                   // the loop sent its SIGKILL
  bool died_of_kill = false;             // and the program ended by it
};

// Calls next(0), next(1), ... until the program stops answering; once
// `kill_after` calls were answered it is killed while the calls go on.
KilledRun call_until_killed(ServeProcess& p, size_t kill_after, const NextCall& next);

// The shop database the program left in `data` (its data folder), opened
// with the folder's vault key; null, with the test failed, when it does not open.
std::unique_ptr<Db> open_shop_db(const std::filesystem::path& data);

}  // namespace tv::test
