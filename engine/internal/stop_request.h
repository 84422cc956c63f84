#pragma once

#include <atomic>

#include "platform/error.h"

namespace shelvex::engine::internal {

// A step cut short because the engine was asked to stop (TDataModule2::RequestStop). The engine's
// operations turn it into their ordinary failure, with the message as its cause.
class StoppedError final : public Error {
 public:
  StoppedError() : Error("stopped on request") {}
};

// Throws StoppedError when `stop` is set. For the long steps: between tables, between blocks of
// the archive, around each request.
inline void ThrowIfStopped(const std::atomic<bool>& stop) {
  if (stop.load()) throw StoppedError();
}

}  // namespace shelvex::engine::internal
