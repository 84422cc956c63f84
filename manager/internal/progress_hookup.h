#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace shelvex::manager {

// Passes on progress reports of an upload, but only when the shown figure changes (a tenth of a
// percent), a new step or item begins or a step's last piece is in, so that a table of a million
// records or an archive sent in thousands of pieces does not queue a million updates for the
// window. Called on one thread at a time (the one running the engine operation).
template <typename Step, typename Receiver>
class ThrottledProgress {
 public:
  explicit ThrottledProgress(Receiver receiver) : receiver_(std::move(receiver)) {}

  void operator()(Step step, const std::string& item, std::uint64_t done, std::uint64_t total) {
    const std::uint64_t permille = total == 0 ? 1000 : done * 1000 / total;
    if (started_ && step == step_ && item == item_ && permille == permille_ && done != total) {
      return;
    }
    started_ = true;
    step_ = step;
    item_ = item;
    permille_ = permille;
    receiver_(step, item, done, total);
  }

 private:
  Receiver receiver_;
  bool started_ = false;
  Step step_{};
  std::string item_;
  std::uint64_t permille_ = 0;
};

// Hands `receiver` (step, item, done, total) to the engine's progress callback UpdateProgressProc,
// through the throttle.
template <typename Module, typename Receiver>
void InstallProgressReceiver(Module& module, Receiver receiver) {
  using Step = typename Module::ProgressStep;
  module.UpdateProgressProc = ThrottledProgress<Step, Receiver>(std::move(receiver));
}

}  // namespace shelvex::manager
