// Built alone by the layer test, and must not build: it names std::vector
// without including it, which a batch behind first.h would hide.
#pragma once

#include <string>

inline std::vector<std::string> probe_second() { return {}; }
