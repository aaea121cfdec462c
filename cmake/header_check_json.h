// The JSON library as the one-header checks precompile it. Its `_json`
// literal is only declared here: its body makes every unit that includes the
// library compile the library's parser, most of such a unit's time, and
// these units are compiled to be checked, never linked.
#pragma once

#define JSON_USE_GLOBAL_UDLS 0
#define _json \
  _json(const char*, std::size_t);  \
  template <class Unused = void>    \
  inline nlohmann::json tv_unused_json_literal
#include <nlohmann/json.hpp>
#undef _json
