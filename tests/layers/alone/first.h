// Built alone by the layer test: it includes what it names.
#pragma once

#include <vector>

inline std::vector<int> probe_first() { return {}; }
