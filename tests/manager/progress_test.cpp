/*
 * Tests ThrottledProgress, which forwards engine progress reports to a receiver only at each new
 * tenth of a percent, each new step or item, and each item's end. It also tests that
 * InstallProgressReceiver routes the module's UpdateProgressProc through that throttle.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/data_module.h"
#include "manager/internal/progress_hookup.h"

namespace shelvex::manager {
namespace {

using Step = engine::TDataModule2::ProgressStep;

// One forwarded call, stored for the checks below.
struct Report {
  Step step;
  std::string item;
  std::uint64_t done;
  std::uint64_t total;
};

TEST(ThrottledProgress, PassesOnEveryTenthOfAPercentEveryNewStepOrItemAndEveryEnd) {
  std::vector<Report> passed;
  auto receive = [&](Step step, const std::string& item, std::uint64_t done, std::uint64_t total) {
    passed.push_back({step, item, done, total});
  };
  ThrottledProgress<Step, decltype(receive)> throttled(receive);
  // 100001 reports, done 0 through 100000. One passes for every 100 done, a tenth of a percent of
  // 100000, giving 0, 100, …, 100000: 1001 passes.
  for (std::uint64_t done = 0; done <= 100000; ++done) {
    throttled(Step::kExport, "book.dbf", done, 100000);
  }
  // A new item passes at done 0, and with a total of 3 each later step is over a tenth of a
  // percent, so all 4 pass.
  for (std::uint64_t done = 0; done <= 3; ++done) throttled(Step::kExport, "bookz.dbf", done, 3);
  throttled(Step::kExport, "empty.dbf", 0, 0);
  // The archive and the upload of the same file are steps of their own.
  throttled(Step::kArchive, "xml.zip", 0, 5000000000u);
  // One of five billion is far below a tenth of a percent (five million), so only the first
  // archive report and the upload's new step pass: 2 of these 3.
  throttled(Step::kArchive, "xml.zip", 1, 5000000000u);
  throttled(Step::kUpload, "xml.zip", 1, 5000000000u);

  ASSERT_EQ(passed.size(), 1001u + 4u + 1u + 2u);
  EXPECT_EQ(passed[1].done, 100u);
  EXPECT_EQ(passed[1000].done, 100000u) << "the end of a table always passes";
  EXPECT_EQ(passed[1001].item, "bookz.dbf") << "a new table always passes";
  EXPECT_EQ(passed[1004].done, 3u);
  EXPECT_EQ(passed[1005].item, "empty.dbf");
  EXPECT_EQ(passed[1006].step, Step::kArchive);
  EXPECT_EQ(passed[1007].step, Step::kUpload);
}

TEST(InstallProgressReceiver, WiresTheEnginesCallbackThroughTheThrottle) {
  int calls = 0;
  engine::TDataModule2 module;
  InstallProgressReceiver(module,
                          [&](Step, const std::string&, std::uint64_t, std::uint64_t) { ++calls; });
  ASSERT_TRUE(module.UpdateProgressProc);
  module.UpdateProgressProc(Step::kExport, "book.dbf", 1, 2);
  // An identical second report is dropped by the throttle.
  module.UpdateProgressProc(Step::kExport, "book.dbf", 1, 2);
  EXPECT_EQ(calls, 1) << "through the throttle";
}

}  // namespace
}  // namespace shelvex::manager
