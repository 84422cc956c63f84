#pragma once

#include <cstddef>
#include <filesystem>

namespace shelvex::test_support {

// A tiny tmpfs mounted on a folder for the length of a test, to see what a full disk does. Needs
// the right to mount (root in a machine or container that allows it); the constructor throws
// std::runtime_error saying why otherwise, and the test should skip with that message.
class SmallDisk final {
 public:
  // Creates `folder` when missing and mounts a tmpfs of `bytes` on it.
  SmallDisk(std::filesystem::path folder, std::size_t bytes);
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  // Fills what room is left with a file of its own; Free removes it again.
  void Fill();
  void Free();

 private:
  std::filesystem::path folder_;
};

}  // namespace shelvex::test_support
