#pragma once

#include <string>

namespace shelvex::bench {

// The machine's load average over 1, 5 and 15 minutes ("0.81 2.33 2.48"): the benchmarks run on
// a shared machine, and other work on it moves every figure.
std::string LoadAverage();

}  // namespace shelvex::bench
