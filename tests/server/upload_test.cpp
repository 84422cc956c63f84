/*
 * Posts ZIP archives to the upload address of a running server, then checks the answer text and
 * what ends up in each account's files folder. SetUp makes two accounts: lib1 with a data
 * password, whose archives must be encrypted with it, and open with none. PythonArchive builds
 * archives with entry names that hold folders or .. parts, through Python's zipfile.
 * UploadRefusalTest runs nine bad uploads, each after a good upload to both accounts, and checks
 * that both accounts keep exactly that good file.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/server/host_fixture.h"

namespace shelvex::test_support {
namespace {

namespace fs = std::filesystem;

// zipfile writes each name as given, unencrypted, with the content x. The first argument is the
// archive's path.
constexpr char kMakeArchive[] = R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z:
    for name in sys.argv[2:]:
        z.writestr(name, "x")
)";

class UploadTest : public HostFixture {
 protected:
  void SetUp() override {
    Host({"add-account", "--root", Root(), "--user", "lib1", "--password", "secret"});
    Host({"add-account", "--root", Root(), "--user", "open"});
  }

  // names is taken by value so the archive path can be put in front as the script's first
  // argument. An empty list gives an archive with no entries.
  fs::path PythonArchive(std::vector<std::string> names) {
    fs::path archive = Scratch();
    names.insert(names.begin(), archive.string());
    ProgramResult result = Python(kMakeArchive, names);
    EXPECT_EQ(result.exit_code, 0) << result.errors;
    return archive;
  }
};

// The body exactly as the manager writes it: its own boundary, the archive's full Windows path as
// the file name.
TEST_F(UploadTest, StoresTheFilesOfTheManagersUploadAndKeepsTheBytesThatArrived) {
  fs::path kept = temp_ / "kept";
  fs::path log = temp_ / "requests.log";
  HostProcess host({"--root", Root(), "--keep-requests", kept.string(), "--log", log.string()});
  FileList files{{"library.xml", "<DATAPACKET Version=\"2.0\"/>"},
                 {"db_upl.ini", "[Options]\r\nuser=lib1\r\n"},
                 {"columns.txt", std::string("Title\r\nCaf\xe9\r\n")}};
  std::string archive = ReadAll(MakeZip(files, "secret"));
  // Expect: with no value stops curl from sending Expect: 100-continue, so the body goes out as
  // one stream like the manager's.
  std::string boundary = "--------031424140509123";
  fs::path body = temp_ / "body";
  WriteAll(body, "--" + boundary + "\r\n" +
                     "Content-Disposition: form-data; name=\"myfile\"; "
                     "filename=\"C:\\Program Files\\Lantern Manager\\xml\\xml.zip\"\r\n"
                     "Content-Type: application/x-zip-compressed\r\n\r\n" +
                     archive + "\r\n--" + boundary + "--\r\n");

  HttpReply reply = Send(host, "/dar2ar.dll/?user=lib1",
                         {"-H", "Content-Type: multipart/form-data; boundary=" + boundary, "-H",
                          "Expect:", "--data-binary", "@" + body.string()});

  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, "ok");
  for (const auto& [name, content] : files)
    EXPECT_EQ(ReadAll(FilesOf("lib1") / name), content) << name;
  // --keep-requests saves the archive exactly as it arrived, under a counter and the user name.
  EXPECT_EQ(ReadAll(kept / "0001-lib1.zip"), archive);
  EXPECT_EQ(host.Stop(), 0);
  std::string logged = ReadAll(log);
  EXPECT_NE(logged.find("POST /dar2ar.dll/?user=lib1 -> 200 \"ok\""), std::string::npos) << logged;
  // The backslashes of the posted file name appear doubled in the log.
  EXPECT_NE(logged.find("Lantern Manager\\\\xml\\\\xml.zip"), std::string::npos) << logged;
}

TEST_F(UploadTest, RefusesAnOptValueItDoesNotKnowRatherThanReplaceTheData) {
  HostProcess host({"--root", Root()});
  // The open account needs no password, so an unencrypted archive is accepted.
  ASSERT_EQ(Post(host, "/dar2ar.dll/?user=open", MakeZip({{"library.xml", "data"}})).body, "ok");

  HttpReply reply =
      Post(host, "/dar2ar.dll/?user=open&opt=yes", MakeZip({{"db_upl.ini", "options"}}));

  // An opt value other than Y is refused outright, and the earlier library.xml stays.
  EXPECT_EQ(reply.body, "ERROR: opt=yes is not understood (opt=Y: options only)");
  EXPECT_EQ(ReadAll(FilesOf("open") / "library.xml"), "data");
}

TEST_F(UploadTest, AFullUploadReplacesThePreviousFilesAndDropsFoldersFromEntryNames) {
  HostProcess host({"--root", Root()});
  ASSERT_EQ(
      Post(host, "/dar2ar.dll/?user=open", MakeZip({{"library.xml", "old"}, {"loan.xml", "old"}}))
          .body,
      "ok");

  // Entries inside folders are stored under their base names. loan.xml, absent from the new full
  // upload, must be removed.
  HttpReply reply =
      Post(host, "/dar2ar.dll/?user=open", PythonArchive({"xml/library.xml", "deep/er/cat.txt"}));

  EXPECT_EQ(reply.body, "ok");
  EXPECT_EQ(ReadAll(FilesOf("open") / "library.xml"), "x");
  EXPECT_EQ(ReadAll(FilesOf("open") / "cat.txt"), "x");
  EXPECT_FALSE(fs::exists(FilesOf("open") / "loan.xml"));
}

TEST_F(UploadTest, AnOptionsOnlyUploadReplacesSettingsFilesAndKeepsTheDataFiles) {
  HostProcess host({"--root", Root()});
  ASSERT_EQ(
      Post(host, "/dar2ar.dll/?user=lib1",
           MakeZip({{"library.xml", "data 1"}, {"db_upl.ini", "options 1"}, {"BOOKS.LAB", "Title"}},
                   "secret"))
          .body,
      "ok");

  // With opt=Y, db_upl.ini is replaced and keyflds.txt is added. The library.xml in this archive
  // is ignored, and BOOKS.LAB, absent from it, is kept.
  HttpReply reply = Post(
      host, "/dar2ar.dll/?user=lib1&opt=Y",
      MakeZip({{"library.xml", "data 2"}, {"db_upl.ini", "options 2"}, {"keyflds.txt", "Author"}},
              "secret"));

  EXPECT_EQ(reply.body, "ok");
  EXPECT_EQ(ReadAll(FilesOf("lib1") / "library.xml"), "data 1");
  EXPECT_EQ(ReadAll(FilesOf("lib1") / "db_upl.ini"), "options 2");
  EXPECT_EQ(ReadAll(FilesOf("lib1") / "keyflds.txt"), "Author");
  EXPECT_EQ(ReadAll(FilesOf("lib1") / "BOOKS.LAB"), "Title");
}

// Each refused upload must answer a text (never "ok") and leave the account's earlier upload as it
// was.
struct RefusalCase {
  const char* name;
  const char* user;
  const char* expected;  // part of the reply text
};

// Lets gtest print a case by its name instead of its bytes.
void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

class UploadRefusalTest : public UploadTest, public ::testing::WithParamInterface<RefusalCase> {
 protected:
  // The case names pick the archive. Any name not matched above falls through to a damaged
  // archive: Truncated, posted to lib1, is encrypted with its password and cut to half its bytes.
  // Every other name gets an unencrypted archive with one byte changed.
  fs::path ArchiveFor(const std::string& name) {
    if (name == "WrongPassword") return MakeZip({{"library.xml", "intruder"}}, "guess");
    if (name == "NotEncrypted") return MakeZip({{"library.xml", "intruder"}});
    if (name == "EncryptedForOpenAccount") return MakeZip({{"library.xml", "intruder"}}, "secret");
    if (name == "UnknownUser") return MakeZip({{"library.xml", "intruder"}}, "secret");
    if (name == "ClimbingName") return PythonArchive({"fine.xml", "../evil.txt"});
    if (name == "AbsoluteName") return PythonArchive({"/tmp/evil.txt"});
    if (name == "NoEntries") return PythonArchive({});
    fs::path archive =
        MakeZip({{"library.xml", std::string(4000, 'A')}}, name == "Truncated" ? "secret" : "");
    std::string bytes = ReadAll(archive);
    if (name == "Truncated") {
      bytes.resize(bytes.size() / 2);
    } else {
      // Stored, not deflated, so the flipped byte reaches the CRC check.
      ProgramResult stored = RunProgram({"zip", "-q", "-0", "-j", archive.string() + ".0.zip",
                                         (archive.parent_path() / "library.xml").string()});
      EXPECT_EQ(stored.exit_code, 0) << stored.errors;
      bytes = ReadAll(archive.string() + ".0.zip");
      // Inside the 4000 A's, the byte 50 into the first run of 100 becomes B. The sizes stay the
      // same and only the CRC disagrees.
      bytes[bytes.find(std::string(100, 'A')) + 50] = 'B';
    }
    // The damaged bytes replace the original archive at the path that is returned.
    WriteAll(archive, bytes);
    return archive;
  }
};

TEST_P(UploadRefusalTest, AnswersWhyAndKeepsThePreviousUpload) {
  const RefusalCase& c = GetParam();
  HostProcess host({"--root", Root()});
  // Both accounts get a good upload first, so the check below covers the account that was not
  // targeted too.
  ASSERT_EQ(Post(host, "/dar2ar.dll/?user=lib1", MakeZip({{"library.xml", "good"}}, "secret")).body,
            "ok");
  ASSERT_EQ(Post(host, "/dar2ar.dll/?user=open", MakeZip({{"library.xml", "good"}})).body, "ok");

  HttpReply reply = Post(host, std::string("/dar2ar.dll/?user=") + c.user, ArchiveFor(c.name));

  EXPECT_EQ(reply.status, 200);
  EXPECT_TRUE(reply.body.starts_with("ERROR: ")) << reply.body;
  EXPECT_NE(reply.body.find(c.expected), std::string::npos) << reply.body;
  for (const char* user : {"lib1", "open"}) {
    EXPECT_EQ(ReadAll(FilesOf(user) / "library.xml"), "good") << user;
    // Exactly one entry in the files folder means the refused upload left no stray file.
    EXPECT_EQ(std::distance(fs::directory_iterator(FilesOf(user)), fs::directory_iterator()), 1)
        << user;
  }
  // A climbing or absolute entry name must not create a file above the accounts folder or the
  // root.
  EXPECT_FALSE(fs::exists(root() / "accounts" / "evil.txt"));
  EXPECT_FALSE(fs::exists(root() / "evil.txt"));
}

// The last argument names each instantiated test after its case.
INSTANTIATE_TEST_SUITE_P(
    Cases, UploadRefusalTest,
    ::testing::Values(RefusalCase{"WrongPassword", "lib1",
                                  "could not be opened with the data password"},
                      RefusalCase{"NotEncrypted", "lib1",
                                  "is not encrypted, but the account has a data password"},
                      RefusalCase{"EncryptedForOpenAccount", "open",
                                  "encrypted, but the account has no data password"},
                      RefusalCase{"UnknownUser", "nobody", "unknown user \"nobody\""},
                      RefusalCase{"Truncated", "lib1", "not a ZIP archive, or it is damaged"},
                      RefusalCase{"CorruptedData", "open", "damaged: entry \"library.xml\""},
                      RefusalCase{"ClimbingName", "open",
                                  "\"../evil.txt\" has a name that is not a plain file name"},
                      RefusalCase{"AbsoluteName", "open", "not a plain file name"},
                      RefusalCase{"NoEntries", "open", "holds no files"}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

TEST_F(UploadTest, RefusesArchivesWhoseFilesExceedTheSizeLimit) {
  HostProcess host({"--root", Root(), "--max-upload-mb", "1"});
  // A megabyte and a half of zeros deflates to a few kilobytes: the limit must apply to what it
  // unpacks to.
  fs::path archive = MakeZip({{"library.xml", std::string(1536 * 1024, '\0')}}, "secret");
  // Under 64 KiB, the archive itself would pass the 1 MB limit, so only the unpacked size can
  // cause the refusal.
  ASSERT_LT(fs::file_size(archive), 64 * 1024u);

  HttpReply reply = Post(host, "/dar2ar.dll/?user=lib1", archive);

  EXPECT_NE(reply.body.find("larger than this server takes"), std::string::npos) << reply.body;
  // A refused oversized upload stores nothing for the account.
  EXPECT_FALSE(fs::exists(FilesOf("lib1") / "library.xml"));
}

}  // namespace
}  // namespace shelvex::test_support
