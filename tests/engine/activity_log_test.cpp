/*
 * Exercises TDataModule2's activity log and its status reports. Each test gives the module a
 * temporary home folder and a clock it controls, then checks which year file receives the
 * CRLF-ended lines and how characters are encoded. It also checks how the status receiver and file
 * errors interact. ReportStatus, reached through the test access helper, hands text to the
 * receiver first and then to the log, while AddToLog writes to the log alone.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

#include "engine/data_module.h"
#include "platform/date_time.h"
#include "platform/error.h"
#include "tests/support/data_module_access.h"
#include "tests/support/temp_folder.h"

namespace shelvex::engine {
namespace {

namespace fs = std::filesystem;
using platform::DateTime;
using platform::EncodeDate;
using platform::EncodeTime;

class ActivityLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    module_.Init(home_.Dir());
    module_.IsLoggingOn = true;
    // The clock reads now_ on every call, so a test can move time between two reports, and the log
    // file's year follows.
    module_.SetClock([this] { return now_; });
    module_.UpdateStatusProc = [this](const std::string& text) { received_.push_back(text); };
  }
  void Report(const std::string& text) { TDataModule2TestAccess::ReportStatus(module_, text); }

  test_support::TempFolder home_;
  TDataModule2 module_;
  // One second before New Year, so that one test can cross into the next year's file.
  DateTime now_ = EncodeDate(2011, 12, 31) + EncodeTime(23, 59, 59);
  std::vector<std::string> received_;
};

TEST_F(ActivityLogTest, AppendsCrLfLinesToTheFileOfTheCurrentYear) {
  module_.AddToLog("====== Start: " + module_.TimestampText());
  Report("Preparing DBF files for import.");
  now_ = EncodeDate(2012, 1, 1);
  Report("Creating a zip archive.");
  module_.AddToLog("====== End: " + module_.TimestampText());
  EXPECT_EQ(test_support::ReadAll(home_ / "2011.txt"),
            "====== Start: 12/31/2011 11:59:59 PM\r\nPreparing DBF files for import.\r\n");
  // The first line after New Year's midnight opens the new year's file, in the middle of a run.
  EXPECT_EQ(test_support::ReadAll(home_ / "2012.txt"),
            "Creating a zip archive.\r\n====== End: 1/1/2012\r\n");
  EXPECT_EQ(received_, (std::vector<std::string>{"Preparing DBF files for import.",
                                                 "Creating a zip archive."}));
}

TEST_F(ActivityLogTest, CharactersOutsideTheCodePageBecomeQuestionMarks) {
  // Each character of this UTF-8 text ends up as one byte, and the two the code page lacks each
  // become '?'. An empty text still writes a bare CRLF line.
  module_.AddToLog("caf\xC3\xA9 \xE6\xBC\xA2\xE5\xAD\x97 \xE2\x82\xAC");
  module_.AddToLog("");
  EXPECT_EQ(test_support::ReadAll(home_ / "2011.txt"), "caf\xE9 ?? \x80\r\n\r\n");
}

TEST_F(ActivityLogTest, LoggingOffWritesNothingButTheReceiverGetsEveryText) {
  module_.IsLoggingOn = false;
  Report("one");
  Report("");
  module_.AddToLog("only for the log");
  EXPECT_EQ(received_, (std::vector<std::string>{"one", ""}));
  // With logging off, not even an empty year file is created in the home folder.
  EXPECT_TRUE(fs::is_empty(home_.path()));
}

TEST_F(ActivityLogTest, WithoutReceiverTextsGoOnlyToTheLog) {
  module_.UpdateStatusProc = nullptr;
  // A null receiver is skipped, and the text still reaches the log.
  Report("Upload Completed Successfully.");
  EXPECT_EQ(test_support::ReadAll(home_ / "2011.txt"), "Upload Completed Successfully.\r\n");
}

TEST_F(ActivityLogTest, UnwritableLogThrowsIoErrorNamingTheFile) {
  // A folder in the log file's place: no process, root included, can open it for writing.
  fs::create_directory(home_ / "2011.txt");
  try {
    Report("Converting file to XML: books.dbf");
    FAIL() << "no error";
  } catch (const IoError& error) {
    EXPECT_NE(std::string(error.what()).find((home_ / "2011.txt").string()), std::string::npos)
        << error.what();
  }
  EXPECT_EQ(received_.size(), 1u) << "the receiver is called before the log";
  // AddToLog meets the same folder and fails without any receiver involved.
  EXPECT_THROW(module_.AddToLog("x"), IoError);
}

TEST_F(ActivityLogTest, WhatTheReceiverThrowsReachesTheCallerBeforeTheLog) {
  module_.UpdateStatusProc = [](const std::string&) { throw std::runtime_error("window gone"); };
  EXPECT_THROW(Report("text"), std::runtime_error);
  // The receiver's exception stops the report before its log line, so no year file is created.
  EXPECT_FALSE(fs::exists(home_ / "2011.txt"));
}

TEST_F(ActivityLogTest, TimestampLeavesOutMidnight) {
  now_ = EncodeDate(2011, 3, 4) + EncodeTime(13, 5, 9);
  EXPECT_EQ(module_.TimestampText(), "3/4/2011 1:05:09 PM");
  now_ = EncodeDate(2011, 3, 4);
  EXPECT_EQ(module_.TimestampText(), "3/4/2011");
}

// Without SetClock the module stamps lines with the system clock.
TEST(ActivityLog, SystemClockNamesTheFileAfterThisYear) {
  test_support::TempFolder home;
  TDataModule2 module;
  module.Init(home.Dir());
  module.IsLoggingOn = true;
  // The year is read before the write, so a New Year crossing between the two calls can name the
  // next year's file, which the check below also accepts.
  const int year = platform::DecodeDateTime(platform::NowLocal()).year;
  module.AddToLog("line");
  EXPECT_TRUE(fs::exists(home / (std::to_string(year) + ".txt")) ||
              fs::exists(home / (std::to_string(year + 1) + ".txt")));
}

}  // namespace
}  // namespace shelvex::engine
