/*
 * Drives a running host through its cmd requests and its upload address. The checks cover the
 * status line and the on-line flag that start and stop change, the messages for unknown users and
 * commands, changing a password only when the old one matches, and handing out waiting
 * reservations once in a zip archive that is encrypted when the account has a password. Archives
 * are checked both with unzip and with the Python script below.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/server/host_fixture.h"

namespace shelvex::test_support {
namespace {

namespace fs = std::filesystem;

// Reads an archive with Python's zipfile: prints, per entry, its name, whether it is encrypted, and
// its bytes in hex (read with the password given, if any).
constexpr char kListArchive[] = R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    for info in z.infolist():
        pwd = sys.argv[2].encode("latin-1") if len(sys.argv) > 2 else None
        print(info.filename, info.flag_bits & 1, z.read(info, pwd=pwd).hex())
)";

class CommandTest : public HostFixture {
 protected:
  // Expects status 200 even for refusals, since errors come back as body text beginning "ERROR:".
  std::string Command(const HostProcess& host, const std::string& query) {
    HttpReply reply = Get(host, "/dar2ar.dll/cmd?" + query);
    EXPECT_EQ(reply.status, 200) << query;
    return reply.body;
  }
};

TEST_F(CommandTest, StartAndStopChangeTheOnLineFlagThatStatusReports) {
  // The message is typed as UTF-8 and must reach the manager in its 8-bit code page with CR LF line
  // ends.
  Host({"add-account", "--root", Root(), "--user", "lib1", "--offline", "--message",
        "Caf\xc3\xa9\nOpen"});
  HostProcess host({"--root", Root()});

  // The message's UTF-8 é (C3 A9) reaches the manager as the single byte E9, and its LF becomes CR
  // LF.
  EXPECT_EQ(Command(host, "user=lib1&cmd=status"), "lib1~No;1;0;0;Never;Never;Caf\xe9\r\nOpen");
  EXPECT_EQ(Command(host, "user=lib1&cmd=start"), "ok");
  EXPECT_TRUE(Command(host, "user=lib1&cmd=status").starts_with("lib1~Yes;3;"));
  EXPECT_EQ(Command(host, "user=lib1&cmd=stop"), "ok");
  EXPECT_TRUE(Command(host, "user=lib1&cmd=status").starts_with("lib1~No;5;"));
}

TEST_F(CommandTest, StatusCountsTheFilesAndTellsWhenTheyCame) {
  Host({"add-account", "--root", Root(), "--user", "lib 2"});
  HostProcess host({"--root", Root()});
  ASSERT_EQ(
      Post(host, "/dar2ar.dll/?user=lib%202",
           MakeZip({{"library.xml", "a"}, {"loan.xml", "b"}, {"db_upl.ini", "c"}, {"x.lab", "d"}}))
          .body,
      "ok");

  // The account name is sent as "lib%202" and reported back as "lib 2".
  std::string status = Command(host, "user=lib%202&cmd=status");

  // lib 2~Yes;2;2;2;M/D/YYYY H:MM:SS AM;Never; : the message field is empty.
  EXPECT_TRUE(status.starts_with("lib 2~Yes;2;2;2;")) << status;
  EXPECT_TRUE(status.ends_with(";Never;")) << status;
  EXPECT_EQ(status.find("Never;Never"), std::string::npos) << status;
}

TEST_F(CommandTest, RefusesUnknownUsersAndCommandsWithAText) {
  Host({"add-account", "--root", Root(), "--user", "lib1"});
  HostProcess host({"--root", Root()});
  struct Case {
    const char* query;
    const char* reply;
  } cases[] = {
      {"user=nobody&cmd=status", "ERROR: unknown user \"nobody\""},
      {"cmd=start", "ERROR: no user given"},
      {"user=lib1&cmd=launch", "ERROR: unknown command \"launch\""},
      {"user=lib1", "ERROR: no command given"},
      {"user=lib1&cmd=pwd&p0=",
       "ERROR: the password command needs p0 (the current password) and p1 (the new one)"},
  };
  for (const Case& c : cases) EXPECT_EQ(Command(host, c.query), c.reply) << c.query;
}

TEST_F(CommandTest, ChangesThePasswordOnlyWhenTheOldOneMatches) {
  Host({"add-account", "--root", Root(), "--user", "lib1", "--password", "secret"});
  fs::path log = temp_ / "requests.log";
  HostProcess host({"--root", Root(), "--log", log.string()});

  // The old password is compared with case: "Secret" does not match, and the upload that follows
  // shows the password is still unchanged.
  EXPECT_EQ(Command(host, "user=lib1&cmd=pwd&p0=Secret&p1=x"),
            "ERROR: the current password does not match");
  EXPECT_EQ(Post(host, "/dar2ar.dll/?user=lib1", MakeZip({{"a.xml", "1"}}, "secret")).body, "ok");

  // The new password arrives percent-encoded, 8-bit bytes included.
  EXPECT_EQ(Command(host, "user=lib1&cmd=pwd&p0=secret&p1=%E9t%E9%20%26"), "ok");
  // After the change, the old password no longer opens an upload, and the new 8-bit one does.
  EXPECT_NE(Post(host, "/dar2ar.dll/?user=lib1", MakeZip({{"a.xml", "2"}}, "secret")).body, "ok");
  EXPECT_EQ(Post(host, "/dar2ar.dll/?user=lib1", MakeZip({{"a.xml", "3"}}, "\xe9t\xe9 &")).body,
            "ok");

  // An empty p1 removes the password, so an archive without one is accepted and stored as sent.
  EXPECT_EQ(Command(host, "user=lib1&cmd=pwd&p0=%E9t%E9%20%26&p1="), "ok");
  EXPECT_EQ(Post(host, "/dar2ar.dll/?user=lib1", MakeZip({{"a.xml", "4"}})).body, "ok");
  EXPECT_EQ(ReadAll(FilesOf("lib1") / "a.xml"), "4");

  // The log shows that the password changed, never what it was or became.
  std::string logged = ReadAll(log);
  // The log keeps the command but writes both passwords as "***".
  EXPECT_NE(logged.find("GET /dar2ar.dll/cmd?user=lib1&cmd=pwd&p0=***&p1=*** -> 200 \"ok\""),
            std::string::npos)
      << logged;
  for (const char* secret : {"secret", "Secret", "E9t", "p1=x", "p1=&", "p1= "}) {
    EXPECT_EQ(logged.find(secret), std::string::npos) << secret << " in " << logged;
  }
}

TEST_F(CommandTest, HandsOutWaitingReservationsOnceInAnArchiveEncryptedWithThePassword) {
  Host({"add-account", "--root", Root(), "--user", "lib1", "--password", "secret"});
  Host({"add-reservation", "--root", Root(), "--user", "lib1", "--line", "0001|Smith", "--line",
        "0002|Caf\xe9"});
  HostProcess host({"--root", Root()});
  fs::path first = temp_ / "first.zip";
  fs::path second = temp_ / "second.zip";

  // The same command twice: the first archive holds the waiting lines, the second an empty file.
  WriteAll(first, Command(host, "user=lib1&cmd=reservations"));
  WriteAll(second, Command(host, "user=lib1&cmd=reservations"));

  ProgramResult unzip = RunProgram({"unzip", "-P", "secret", "-p", first.string(), "reserve.txt"});
  EXPECT_EQ(unzip.exit_code, 0) << unzip.errors;
  // Lines end in CR LF and the 8-bit é stays the single byte E9.
  EXPECT_EQ(unzip.output, "0001|Smith\r\n0002|Caf\xe9\r\n");
  EXPECT_NE(RunProgram({"unzip", "-P", "wrong", "-p", first.string()}).exit_code, 0);
  ProgramResult listed = Python(kListArchive, {first.string(), "secret"});
  // The 1 after the name is bit 0 of the entry's flags, which is set when the entry is encrypted.
  EXPECT_TRUE(listed.output.starts_with("reserve.txt 1 ")) << listed.output << listed.errors;
  // Delivered once: the second archive holds an empty reserve.txt, still encrypted.
  EXPECT_EQ(Python(kListArchive, {second.string(), "secret"}).output, "reserve.txt 1 \n");
}

TEST_F(CommandTest, ReservationsOfAnAccountWithoutPasswordAreNotEncrypted) {
  Host({"add-account", "--root", Root(), "--user", "open"});
  Host({"add-reservation", "--root", Root(), "--user", "open", "--line", "A"});
  HostProcess host({"--root", Root()});
  fs::path archive = temp_ / "reserve.zip";

  WriteAll(archive, Command(host, "user=open&cmd=reservations"));

  // "A\r\n" in hex is 410d0a, and flag 0 shows the entry is not encrypted.
  EXPECT_EQ(Python(kListArchive, {archive.string()}).output, "reserve.txt 0 410d0a\n");
}

}  // namespace
}  // namespace shelvex::test_support
