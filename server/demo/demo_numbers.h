#pragma once

#include <cstdint>
#include <string>

namespace shelvex::host::demo {

// A small fixed generator, so the demo is the same every time.
class DemoNumbers final {
 public:
  explicit DemoNumbers(std::uint64_t seed) : state_(seed) {}

  std::uint32_t Next() {
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::uint32_t>(state_ >> 33);
  }
  template <typename List>
  std::string Pick(const List& list) {
    return list[Next() % list.size()];
  }
  int Below(int limit) { return static_cast<int>(Next() % static_cast<std::uint32_t>(limit)); }

 private:
  std::uint64_t state_;
};

}  // namespace shelvex::host::demo
