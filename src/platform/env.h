// The process environment, read through one door so tests can set what the
// core sees without touching the real environment.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tv::platform {

// The variable's value; none when it is not set.
std::optional<std::string> env(std::string_view name);
// The value when it is set and not empty.
std::optional<std::string> env_nonempty(std::string_view name);

// This PC's host name; none when the system gives none.
std::optional<std::string> host_name();

// Replaces the environment for env(): the function answers for every name
// (none: not set). An empty function restores the real environment.
void set_test_env(std::function<std::optional<std::string>(std::string_view)> lookup);

}  // namespace tv::platform
