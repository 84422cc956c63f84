/*
 * Exercises the file helpers on real files in a temporary folder and checks the bytes, permission
 * bits, time stamps and leftover entries afterwards. ReplaceFile and AtomicFileWriter put new
 * bytes in a temporary file beside the target before it takes the target's place, so several tests
 * count folder entries to prove none is left over. AppendToFile, WriteFileBytes and ReadFileBytes
 * are checked for creation, truncation, partial writes and full devices. Tests that change
 * process-wide state (the umask, the file size limit, the SIGXFSZ handler, folder permissions) put
 * it back right after the call under test, so later tests run normally.
 */
#include "platform/file_io.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/error.h"
#include "tests/support/access_rights.h"
#include "tests/support/temp_folder.h"

namespace shelvex::platform {
namespace {

namespace fs = std::filesystem;

// Counts every entry in the folder, files and subfolders alike; the tests compare it with 1 or 2
// to show whether a temporary file sits beside the target.
std::size_t EntryCount(const fs::path& folder) {
  return static_cast<std::size_t>(
      std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

// Permission bits as fs::status reports them, which follows a symbolic link to its target.
fs::perms Mode(const fs::path& path) { return fs::status(path).permissions(); }

TEST(FileIo, ReplaceFileWritesNewAndKeepsTheModeOfAnExistingFile) {
  test_support::TempFolder folder;
  const fs::path path = folder / "a.ini";
  // A new file gets the mode asked for, less the umask.
  const mode_t old_umask = umask(027);
  // The explicit length 7 keeps the embedded NUL; from the literal alone the string would end
  // after "one" and the test would not show that every byte survives.
  ReplaceFile(path, std::string("one\0two", 7));
  // The umask is process-wide, so it goes back at once, before anything else creates files.
  umask(old_umask);
  EXPECT_EQ(test_support::ReadAll(path), std::string("one\0two", 7));
  // Under umask 027 the new file must come out as 0640: owner read and write, group read, nothing
  // for others.
  EXPECT_EQ(Mode(path), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

  // The existing file gets 0602, including others_write, which neither the request nor the umask
  // would produce, so the later check can only pass if the bits came from the old file.
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_write);
  // The owner_read asked for here loses to the mode of the file being replaced, as the next check
  // shows.
  ReplaceFile(path, "three", fs::perms::owner_read);
  EXPECT_EQ(test_support::ReadAll(path), "three");
  EXPECT_EQ(Mode(path), fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_write);
  EXPECT_EQ(EntryCount(folder.path()), 1u) << "a temporary file was left behind";
}

TEST(FileIo, ReplaceFileExactModeSetsTheModeWhateverTheUmaskAndTheOldFile) {
  test_support::TempFolder folder;
  const fs::path path = folder / "lantern.p";
  const fs::perms wanted = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                           fs::perms::group_write;
  // Umask 077 would clear every group bit; the exact-mode call must still give 0660.
  const mode_t old_umask = umask(077);
  ReplaceFileExactMode(path, "one", wanted);
  umask(old_umask);
  EXPECT_EQ(Mode(path), wanted);
  // The old file's 0404 must not carry over either: the exact mode replaces it.
  fs::permissions(path, fs::perms::owner_read | fs::perms::others_read);
  ReplaceFileExactMode(path, "two", wanted);
  EXPECT_EQ(Mode(path), wanted);
  EXPECT_EQ(test_support::ReadAll(path), "two");
}

// A save killed between writing its temporary file and the rename leaves the temporary file; the
// next save of that file removes it, but never one that a running save is writing.
TEST(FileIo, ASaveRemovesWhatInterruptedSavesOfThatFileLeft) {
  test_support::TempFolder folder;
  // This process is alive, so a temporary file named with its pid may belong to a save still
  // running.
  const std::string own = std::to_string(::getpid());
  // No process has this number: above any pid_max.
  const std::string gone = "999999999";
  // Each name differs from a removable one in one respect: the dead-pid one and the backdated
  // own-pid one must go, while the fresh own-pid one, b.ini's, the one with no pid and the one
  // whose tail "short" has five characters instead of eight must stay.
  for (const std::string name : {"a.ini.~" + gone + "-abcdefgh", "a.ini.~" + own + "-abcdefgh",
                                 "a.ini.~" + own + "-old12345", "b.ini.~" + gone + "-abcdefgh",
                                 std::string("a.ini.~notours"), "a.ini.~" + gone + "-short"}) {
    test_support::WriteAll(folder / name, "x");
  }
  // Two hours back makes this own-pid file old enough to be removed although its pid is alive; the
  // fresh own-pid file beside it must survive.
  fs::last_write_time(folder / ("a.ini.~" + own + "-old12345"),
                      fs::file_time_type::clock::now() - std::chrono::hours(2));

  ReplaceFile(folder / "a.ini", "new");

  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(folder.path())) {
    left.push_back(entry.path().filename().string());
  }
  // Directory order is unspecified, so both lists are sorted before they are compared.
  std::sort(left.begin(), left.end());
  std::vector<std::string> kept{"a.ini", "a.ini.~" + gone + "-short", "a.ini.~" + own + "-abcdefgh",
                                "a.ini.~notours", "b.ini.~" + gone + "-abcdefgh"};
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(left, kept);
}

// A disk that takes only part of a line (here a file size limit stands in for a full disk): the
// part is taken back, so the next line does not run on from a fragment.
TEST(FileIo, AnAppendThatDoesNotGoOutWholeLeavesNoFragment) {
  test_support::TempFolder folder;
  const fs::path path = folder / "2011.txt";
  // "first\r\n" is 7 bytes, the size the file must be cut back to after the failed append.
  AppendToFile(path, "first\r\n");
  struct rlimit old_limit {};
  ::getrlimit(RLIMIT_FSIZE, &old_limit);
  // Ignoring SIGXFSZ makes a write past the limit fail with an error instead of killing the test
  // process.
  const auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old_limit;
  // 11 bytes allowed: the 7 already there plus 4, so only the first four bytes of the 13-byte
  // "second line\r\n" fit and the write stops part way.
  small.rlim_cur = 7 + 4;
  ::setrlimit(RLIMIT_FSIZE, &small);
  EXPECT_THROW(AppendToFile(path, "second line\r\n"), IoError);
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  ::signal(SIGXFSZ, old_handler);
  // Limit and handler are back to normal here, so this read and the next append run without the
  // cap.
  EXPECT_EQ(test_support::ReadAll(path), "first\r\n");
  AppendToFile(path, "third\r\n");
  // The third line follows the first directly, which shows the four stray bytes were taken back
  // rather than left in front of it.
  EXPECT_EQ(test_support::ReadAll(path), "first\r\nthird\r\n");
}

TEST(FileIo, ReplaceFileInReadOnlyFolderThrowsAndLeavesTheOldFile) {
  test_support::TempFolder folder;
  const fs::path path = folder / "db_upl.ini";
  test_support::WriteAll(path, "old");
  // 0500 on the folder: entries can be read, but no temporary file can be created beside
  // db_upl.ini.
  fs::permissions(folder.path(), fs::perms::owner_read | fs::perms::owner_exec);
  {
    test_support::ObeyFilePermissions obey;
    EXPECT_THROW(ReplaceFile(path, "new"), IoError);
  }
  fs::permissions(folder.path(), fs::perms::owner_all);
  EXPECT_EQ(test_support::ReadAll(path), "old");
  // A single entry shows the failed save left no temporary file behind.
  EXPECT_EQ(EntryCount(folder.path()), 1u);
}

TEST(FileIo, FailuresNameTheFile) {
  test_support::TempFolder folder;
  test_support::WriteAll(folder / "plain", "x");
  // plain is a regular file, so any path below it fails with ENOTDIR, for reading and writing
  // alike.
  const fs::path under_a_file = folder / "plain" / "child.txt";
  // Unary + turns each capture-free lambda into a plain function pointer, so the braced list has
  // one element type to loop over.
  for (auto attempt : {+[](const fs::path& p) { ReplaceFile(p, "x"); },
                       +[](const fs::path& p) { AppendToFile(p, "x"); },
                       +[](const fs::path& p) { WriteFileBytes(p, "x"); },
                       +[](const fs::path& p) { static_cast<void>(ReadFileBytes(p)); }}) {
    try {
      attempt(under_a_file);
      ADD_FAILURE() << "no error";
    } catch (const IoError& error) {
      // rfind at position 0 checks that the message starts with the path followed by ": ".
      EXPECT_EQ(std::string(error.what()).rfind(under_a_file.string() + ": ", 0), 0u)
          << error.what();
    }
  }
}

TEST(FileIo, WriteToFullDeviceThrows) {
  // /dev/full makes every write fail with ENOSPC, so both calls must report it as IoError rather
  // than return normally.
  EXPECT_THROW(WriteFileBytes("/dev/full", std::string(100000, 'x')), IoError);
  EXPECT_THROW(AppendToFile("/dev/full", "line\r\n"), IoError);
}

TEST(FileIo, AppendCreatesThenAppends) {
  test_support::TempFolder folder;
  const fs::path path = folder / "2011.txt";
  // The first append creates the missing file; the second adds to its end.
  AppendToFile(path, "first\r\n");
  AppendToFile(path, "second\r\n");
  EXPECT_EQ(test_support::ReadAll(path), "first\r\nsecond\r\n");
  // ReadFileBytes must give the same bytes as the test helper's own read.
  EXPECT_EQ(ReadFileBytes(path), "first\r\nsecond\r\n");
}

TEST(FileIo, WriteFileBytesTruncates) {
  test_support::TempFolder folder;
  const fs::path path = folder / "copy.bin";
  WriteFileBytes(path, "a long first version");
  // The shorter second write must leave no tail of the 20-byte first version.
  WriteFileBytes(path, "short");
  EXPECT_EQ(ReadFileBytes(path), "short");
  // 300000 copies of a byte above 0x7F check a large write and that no byte is altered on the way.
  const std::string big(300000, '\xAB');
  WriteFileBytes(path, big);
  EXPECT_EQ(ReadFileBytes(path), big);
}

// The writer behind ReplaceFile, used in steps: a file written now and put in place or dropped
// later (a password the server has yet to accept, an archive entry with its time stamp).
TEST(AtomicFileWriter, AWriterNotCommittedLeavesTheOldFileAndNothingElse) {
  // Three ways a writer can end without Commit: Discard, destruction, and destruction of a writer
  // it was moved into; the optional lets each case end the writer inside its lambda.
  const struct {
    const char* name;
    void (*end)(std::optional<AtomicFileWriter>& writer);
  } cases[] = {
      {"discarded", [](std::optional<AtomicFileWriter>& w) { w->Discard(); }},
      {"dropped", [](std::optional<AtomicFileWriter>& w) { w.reset(); }},
      {"moved, then dropped",
       [](std::optional<AtomicFileWriter>& w) { AtomicFileWriter taken(std::move(*w)); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::TempFolder folder;
    const fs::path path = folder / "lantern.p";
    test_support::WriteAll(path, "old");
    std::optional<AtomicFileWriter> writer(std::in_place, path);
    writer->Write("new");
    EXPECT_EQ(EntryCount(folder.path()), 2u) << "the new bytes wait beside the file";
    c.end(writer);
    EXPECT_EQ(test_support::ReadAll(path), "old");
    // One entry again: the temporary file is gone; in the moved case this happens when the writer
    // it was moved into dies, while the moved-from one is still held by the optional.
    EXPECT_EQ(EntryCount(folder.path()), 1u);
  }
}

TEST(AtomicFileWriter, CommitPutsTheBytesInPlaceWithTheTimeStampGiven) {
  test_support::TempFolder folder;
  const fs::path path = folder / "reserve.txt";
  test_support::WriteAll(path, "old");
  AtomicFileWriter writer(path);
  // Two writes are joined in order into "one two".
  writer.Write("one ");
  writer.Write("two");
  // Set before Commit; the st_mtime check shows the time lands on the file that ends up in place.
  writer.SetModificationTime(1'000'000'000);  // 9 September 2001
  writer.Commit();
  writer.Discard();  // nothing to drop any more
  EXPECT_EQ(test_support::ReadAll(path), "one two");
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mtime, 1'000'000'000);
  EXPECT_EQ(EntryCount(folder.path()), 1u);
}

TEST(AtomicFileWriter, FailuresTellTheFileTheStepAndTheSystemsCause) {
  test_support::TempFolder folder;
  // The parent folder does not exist, so creating the temporary file fails with ENOENT, and the
  // message gives the target, the step and the system's text in parentheses.
  const fs::path missing = folder / "no such folder" / "db_upl.ini";
  try {
    AtomicFileWriter writer(missing);
    ADD_FAILURE() << "no error";
  } catch (const OsError& error) {
    EXPECT_EQ(error.code(), ENOENT);
    EXPECT_EQ(std::string(error.what()), missing.string() +
                                             ": cannot create a temporary file beside it "
                                             "(No such file or directory)");
  }
  fs::create_directory(folder / "a folder");
  try {
    // A directory as the target fails at construction with EISDIR, before any byte is written.
    AtomicFileWriter writer(folder / "a folder");
    ADD_FAILURE() << "no error";
  } catch (const OsError& error) {
    EXPECT_EQ(error.code(), EISDIR);
  }
}

}  // namespace
}  // namespace shelvex::platform
