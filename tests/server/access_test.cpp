/*
 * Runs the host program against a temporary root and sends it HTTP requests from different
 * loopback addresses to check each account's access rules. An account may be limited to networks:
 * commands and uploads from outside them get an error body and change neither the account, its
 * files nor the kept requests, while status is answered to anyone. An account without a data
 * password takes uploads only from loopback, and set-account must refuse network lists it cannot
 * read.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/server/host_fixture.h"

namespace shelvex::test_support {
namespace {

namespace fs = std::filesystem;

// 127.0.0.2 and 127.0.0.3 stand in for other computers: the server takes only 127.0.0.1 and ::1
// as its own.
constexpr char kStranger[] = "127.0.0.2";
constexpr char kLibraryComputer[] = "127.0.0.3";

class AccessTest : public HostFixture {
 protected:
  // Folder given with --keep-requests; only uploads that were taken show up in it.
  fs::path kept() const { return temp_ / "kept"; }

  // Sorted names of the kept files, or none when the folder was never made.
  std::vector<std::string> KeptFiles() const {
    std::vector<std::string> names;
    if (!fs::exists(kept())) return names;
    for (const auto& entry : fs::directory_iterator(kept()))
      names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  // Extra arguments passed to Send and Post to choose the address a request comes from.
  std::vector<std::string> From(const char* address) { return {"--interface", address}; }
};

TEST_F(AccessTest, CommandsFromOutsideTheAccountsNetworksAreRefusedAndChangeNothing) {
  // The blank after the comma is allowed on input; the stored list drops it, as the check on
  // before shows.
  Host({"add-account", "--root", Root(), "--user", "lib1", "--password", "pw", "--allow-from",
        std::string(kLibraryComputer) + "/32, 192.168.7.0/24"});
  Host({"add-reservation", "--root", Root(), "--user", "lib1", "--line", "R1"});
  HostProcess host({"--root", Root(), "--keep-requests", kept().string()});
  // Sent without From, from loopback, so it is taken and kept as 0001-lib1.zip.
  ASSERT_EQ(Post(host, "/dar2ar.dll/?user=lib1", MakeZip({{"library.xml", "good"}}, "pw")).body,
            "ok");
  std::string before = AccountState("lib1");
  ASSERT_NE(before.find("allowed networks: 127.0.0.3/32,192.168.7.0/24\n"), std::string::npos)
      << before;

  // Each refusal is an HTTP 200 whose body starts with ERROR, names the account and ends with the
  // caller's address.
  for (const char* query : {"cmd=stop", "cmd=start", "cmd=pwd&p0=pw&p1=new", "cmd=reservations"}) {
    HttpReply reply =
        Send(host, std::string("/dar2ar.dll/cmd?user=lib1&") + query, From(kStranger));
    EXPECT_EQ(reply.status, 200) << query;
    EXPECT_TRUE(reply.body.starts_with("ERROR: \"lib1\" takes no ")) << reply.body;
    EXPECT_TRUE(reply.body.ends_with(" command from 127.0.0.2")) << reply.body;
  }
  HttpReply upload = Post(host, "/dar2ar.dll/?user=lib1",
                          MakeZip({{"library.xml", "intruder"}}, "pw"), From(kStranger));
  EXPECT_EQ(upload.body, "ERROR: \"lib1\" takes no uploads from 127.0.0.2");
  // Status tells nothing that is not public, and the manager's status dialog may run anywhere.
  EXPECT_TRUE(Send(host, "/dar2ar.dll/cmd?user=lib1&cmd=status", From(kStranger))
                  .body.starts_with("lib1~Yes;"));

  // Nothing refused reached the account, its files or the kept requests.
  EXPECT_EQ(AccountState("lib1"), before);
  EXPECT_EQ(ReadAll(FilesOf("lib1") / "library.xml"), "good");
  EXPECT_EQ(KeptFiles(), std::vector<std::string>{"0001-lib1.zip"});

  // From the library's own network the same commands go through.
  EXPECT_EQ(Send(host, "/dar2ar.dll/cmd?user=lib1&cmd=stop", From(kLibraryComputer)).body, "ok");
  EXPECT_EQ(Post(host, "/dar2ar.dll/?user=lib1", MakeZip({{"library.xml", "new"}}, "pw"),
                 From(kLibraryComputer))
                .body,
            "ok");
  EXPECT_EQ(ReadAll(FilesOf("lib1") / "library.xml"), "new");
  EXPECT_EQ(KeptFiles(), (std::vector<std::string>{"0001-lib1.zip", "0002-lib1.zip"}));
}

// Who may upload, by the account's password and networks; loopback always may.
TEST_F(AccessTest, UploadsWithoutADataPasswordComeOnlyFromTheAccountsNetworks) {
  // The missing password only brings a warning on the error stream; the command still exits with
  // 0.
  ProgramResult added = RunHost({"add-account", "--root", Root(), "--user", "open"});
  ASSERT_EQ(added.exit_code, 0) << added.errors;
  EXPECT_NE(added.errors.find("warning: \"open\" has no data password, so it takes uploads only "
                              "from this computer (loopback)"),
            std::string::npos)
      << added.errors;
  Host({"add-account", "--root", Root(), "--user", "lan", "--allow-from", kLibraryComputer});
  Host({"add-account", "--root", Root(), "--user", "locked", "--password", "pw"});
  HostProcess host({"--root", Root(), "--keep-requests", kept().string()});
  // locked has a password but no networks, so a stranger with the password gets in; open has
  // neither and takes uploads only from loopback; lan has networks but no password and takes them
  // only from there.
  struct Case {
    const char* user;
    const char* password;
    const char* from;
    bool taken;
  } cases[] = {
      {"open", "", kStranger, false},    {"open", "", "127.0.0.1", true},
      {"lan", "", kStranger, false},     {"lan", "", kLibraryComputer, true},
      {"locked", "pw", kStranger, true},
  };
  for (const Case& c : cases) {
    std::string label = std::string(c.user) + " from " + c.from;
    HttpReply reply = Post(host, std::string("/dar2ar.dll/?user=") + c.user,
                           MakeZip({{"library.xml", label}}, c.password), From(c.from));
    EXPECT_EQ(reply.body == "ok", c.taken) << label << ": " << reply.body;
    EXPECT_EQ(fs::exists(FilesOf(c.user) / "library.xml"), c.taken) << label;
    if (c.taken) {
      EXPECT_EQ(ReadAll(FilesOf(c.user) / "library.xml"), label);
      // Removed so no later case for the same account sees a file left by an earlier one.
      fs::remove(FilesOf(c.user) / "library.xml");
    }
  }
  // An account without networks takes commands from anywhere.
  EXPECT_EQ(Send(host, "/dar2ar.dll/cmd?user=open&cmd=stop", From(kStranger)).body, "ok");
  // Only the three uploads that were taken are kept; nothing of strangers or unknown accounts.
  EXPECT_EQ(Post(host, "/dar2ar.dll/?user=nobody", MakeZip({{"library.xml", "x"}})).body,
            "ERROR: unknown user \"nobody\"");
  EXPECT_EQ(KeptFiles().size(), 3u);
}

TEST_F(AccessTest, RefusesNetworksItCannotRead) {
  Host({"add-account", "--root", Root(), "--user", "lib1"});
  for (const char* networks :
       {"10.0.0.0/33", "10.0.0/8", "10.0.0.1,,10.0.0.2", "", "host.example"}) {
    ProgramResult result =
        RunHost({"set-account", "--root", Root(), "--user", "lib1", "--allow-from", networks});
    // Each is refused with exit code 2 and a message naming the option.
    EXPECT_EQ(result.exit_code, 2) << networks;
    EXPECT_TRUE(result.errors.starts_with("shelvexhost: --allow-from: ")) << result.errors;
  }
  // No refusal changed the account: it still takes any network.
  EXPECT_NE(AccountState("lib1").find("allowed networks: (any)\n"), std::string::npos);
}

}  // namespace
}  // namespace shelvex::test_support
