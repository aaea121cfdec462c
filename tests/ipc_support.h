// Reading records from JSON texts in tests: the texts go through the same
// argument parser as a command call.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "ipc/json.h"
#include "ipc/record.h"
#include "ipc/writer.h"

namespace tv::test {

// The detail text of a failed read, or "" when the text reads.
template <class T>
std::string read_detail(std::string_view text, T* into = nullptr) {
  auto j = ipc::parse_args(text);
  if (!j) return "parse: " + j.error().message();
  T v{};
  if (auto d = ipc::read(*j, v)) return *d;
  if (into) *into = std::move(v);
  return "";
}

template <class T>
T read_ok(std::string_view text) {
  T v{};
  std::string d = read_detail<T>(text, &v);
  EXPECT_EQ(d, "") << text;
  return v;
}

// Written as JSON and read back, a record is unchanged.
template <class T>
void expect_round_trip(const T& v) {
  std::string text = ipc::write_compact(ipc::ojson(v));
  T back = read_ok<T>(text);
  EXPECT_TRUE(back == v) << text;
}

struct FailCase {
  std::string text;
  std::string detail;
};

template <class T>
void expect_failures(std::initializer_list<FailCase> cases) {
  for (const auto& c : cases) EXPECT_EQ(read_detail<T>(c.text), c.detail) << c.text;
}

}  // namespace tv::test
