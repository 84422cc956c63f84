/*
 * Starts the host with each of its misbehaviour flags against lib1, an account with a password and
 * one waiting reservation, and checks what a client gets back and what the account keeps. SetUp
 * makes the account anew before each test. AccountState compares show-account output without the
 * hits line, so the requests themselves do not count as a change.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/server/host_fixture.h"

namespace shelvex::test_support {
namespace {

class MisbehaviourTest : public HostFixture {
 protected:
  void SetUp() override {
    Host({"add-account", "--root", Root(), "--user", "lib1", "--password", "secret"});
    Host({"add-reservation", "--root", Root(), "--user", "lib1", "--line", "R1"});
  }

  std::string AccountState() { return HostFixture::AccountState("lib1"); }
};

// With --reply, an upload and the stop, start and password commands all get the given text back,
// status still answers with lib1's line, and the account ends as it was before the server started.
TEST_F(MisbehaviourTest, ReplyAnswersItsTextToEveryChangingRequestAndChangesNothing) {
  std::string before = AccountState();
  HostProcess host({"--root", Root(), "--reply", "ok\r\n"});

  EXPECT_EQ(Post(host, "/dar2ar.dll/?user=lib1", MakeZip({{"library.xml", "x"}}, "secret")).body,
            "ok\r\n");
  // cmd=pwd carries the real old password "secret", so the unchanged account cannot come from a
  // wrong old password.
  for (const char* query : {"cmd=stop", "cmd=start", "cmd=pwd&p0=secret&p1=new"}) {
    EXPECT_EQ(Get(host, std::string("/dar2ar.dll/cmd?user=lib1&") + query).body, "ok\r\n") << query;
  }
  EXPECT_TRUE(Get(host, "/dar2ar.dll/cmd?user=lib1&cmd=status").body.starts_with("lib1~Yes;"));
  EXPECT_EQ(AccountState(), before);
}

TEST_F(MisbehaviourTest, StatusCodeAnswersEveryRequestWithIt) {
  HostProcess host({"--root", Root(), "--status-code", "503"});

  EXPECT_EQ(Get(host, "/dar2ar.dll/cmd?user=lib1&cmd=status").status, 503);
  EXPECT_EQ(Get(host, "/dar2ar.dll/cmd?user=lib1&cmd=reservations").status, 503);
  EXPECT_EQ(Post(host, "/dar2ar.dll/?user=lib1", MakeZip({{"library.xml", "x"}}, "secret")).status,
            503);
  // The reservation is still waiting after cmd=reservations got 503, so the status code came
  // without a delivery.
  EXPECT_NE(AccountState().find("waiting reservations: 1"), std::string::npos);
}

TEST_F(MisbehaviourTest, NotArchiveAnswersAnHtmlPageAndDeliversNothing) {
  HostProcess host({"--root", Root(), "--not-archive"});

  HttpReply reply = Get(host, "/dar2ar.dll/cmd?user=lib1&cmd=reservations");

  EXPECT_EQ(reply.status, 200);
  EXPECT_TRUE(reply.body.starts_with("<html>")) << reply.body;
  // The whole line with R1 must remain: an HTML page in place of the archive leaves the
  // reservation waiting.
  EXPECT_NE(AccountState().find("waiting reservations: 1\n  R1\n"), std::string::npos)
      << AccountState();
}

TEST_F(MisbehaviourTest, HangStallsRepliesButStillStopsCleanly) {
  HostProcess host({"--root", Root(), "--hang", "30"});

  // curl's --max-time of 1 second is far shorter than the 30 given to --hang, so curl gives up
  // before any status line arrives.
  HttpReply reply = Send(host, "/dar2ar.dll/cmd?user=lib1&cmd=status", {"--max-time", "1"});

  EXPECT_EQ(reply.curl_exit, 28);  // timed out
  // With no reply, curl's %{http_code} prints 000, which atoi turns into the 0 checked here.
  EXPECT_EQ(reply.status, 0);
  // A stalled reply must not hold the server past SIGTERM (Stop gives -1 when it had to kill it).
  EXPECT_EQ(host.Stop(), 0);
}

}  // namespace
}  // namespace shelvex::test_support
