// What keeps a run from doing harm: a stop ends it at the step in hand, a catalogue cut short is
// not published, and a run that finds another one going in the program folder gives up or waits.

#include <atomic>
#include <chrono>
#include <thread>

#include "engine/internal/run_lock.h"
#include "tests/engine/conversion_run_fixture.h"

namespace shelvex::engine {
namespace {

// A stop while a table is exported ends the run there: no later table, no archive, no upload; and
// a run asked to stop before it starts does nothing at all.
TEST_F(ConversionRun, AStopEndsTheRunAtTheTableInHand) {
  Serve();
  module_.UpdateProgressProc = [this](TDataModule2::ProgressStep, const std::string&, std::uint64_t,
                                      std::uint64_t) { module_.RequestStop(); };
  module_.ConvertDbfToXml();
  EXPECT_EQ(module_.ErrorCount(), 1);
  EXPECT_EQ(module_.LastFailure(), "stopped on request");
  EXPECT_THAT(statuses_, testing::ElementsAre("Preparing DBF files for import.", kConverting[0],
                                              "1 errors converting dbf files! Upload Failed!"));
  EXPECT_THAT(Log(), testing::Contains("Exception Error: stopped on request"));
  // The small table in hand was done when its one progress report came; the next never began.
  EXPECT_TRUE(fs::exists(home_ / "xml" / "library.xml"));
  EXPECT_FALSE(fs::exists(home_ / "xml" / "reserve.xml"));
  EXPECT_THAT(FilesIn(kept()), testing::IsEmpty());

  statuses_.clear();
  const std::size_t logged = Log().size();
  module_.ConvertDbfToXml();
  module_.UploadOptionsOnly();
  EXPECT_EQ(module_.ErrorCount(), 1);
  EXPECT_THAT(statuses_, testing::IsEmpty());
  EXPECT_EQ(Log().size(), logged);
  EXPECT_THAT(FilesIn(kept()), testing::IsEmpty());
}

// A catalogue cut short (the cataloguing program was interrupted, the disk filled up) must not
// replace the whole catalogue on the web site with its first records.
TEST_F(ConversionRun, ACatalogueCutShortIsNotPublished) {
  Serve();
  module_.ConvertDbfToXml();
  ASSERT_EQ(module_.ErrorCount(), 0) << module_.LastFailure();
  const std::string published = test_support::ReadAll(served() / "library.xml");
  // The sample's twelve books, cut after the third: bytes 8-9 give the header's length, 10-11
  // the record's.
  std::string book = test_support::ReadAll(home_ / "data" / "book.dbf");
  const auto byte = [&book](int at) { return static_cast<unsigned char>(book[at]); };
  book.resize(byte(8) + 256u * byte(9) + 3u * (byte(10) + 256u * byte(11)));
  test_support::WriteAll(home_ / "data" / "book.dbf", book);

  module_.ConvertDbfToXml();

  EXPECT_EQ(module_.ErrorCount(), 1);
  EXPECT_THAT(Log(),
              testing::Contains("Exception Error: book.dbf: the header promises 12 records but the "
                                "file holds only 3"));
  EXPECT_EQ(statuses_.back(), "1 errors converting dbf files! Upload Failed!");
  EXPECT_EQ(test_support::ReadAll(served() / "library.xml"), published);
}

// Another run (of another process, or another engine) holds the program folder's lock: a run gives
// up at once and touches nothing, unless it is told to wait, as the service's runs are.
TEST_F(ConversionRun, ARunThatFindsAnotherGoingGivesUpOrWaitsForIt) {
  Serve();
  const std::atomic<bool> never{false};
  internal::RunLock other;
  ASSERT_TRUE(other.Acquire(home_ / "upload.lock", false, never));
  const std::string busy = "ERROR! Another upload is running in this program folder.";

  module_.ConvertDbfToXml();
  EXPECT_EQ(module_.ErrorCount(), 1);
  module_.UploadOptionsOnly();
  EXPECT_EQ(module_.ErrorCount(), 1);
  EXPECT_EQ(module_.LastFailure(), "another upload is running in this program folder");
  module_.DownloadReservations();
  EXPECT_THAT(statuses_, testing::ElementsAre(busy, busy));
  EXPECT_THAT(Log(), testing::ElementsAre(busy, busy));
  EXPECT_FALSE(fs::exists(home_ / "xml"));
  EXPECT_FALSE(fs::exists(home_ / "data" / "new_res.txt")) << "the reservation stays on the server";
  EXPECT_THAT(FilesIn(kept()), testing::IsEmpty());

  module_.WaitForOtherRuns = true;
  std::thread waiting([this] { module_.ConvertDbfToXml(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_EQ(Log().size(), 2u) << "the waiting run has not started";
  other.Release();
  waiting.join();
  EXPECT_EQ(module_.ErrorCount(), 0);
  EXPECT_EQ(Log()[2], kStart);
  EXPECT_EQ(statuses_.back(), "Upload Completed Successfully.");
  EXPECT_EQ(test_support::ReadAll(home_ / "data" / "new_res.txt"), "42;7;3/14/2024\r\n");
}

}  // namespace
}  // namespace shelvex::engine
