// What a request does when it cannot get a usable answer: it fails with the cause, within its
// deadline, and it never goes anywhere but to a host name or address.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "tests/engine/web_client_fixture.h"

namespace shelvex::engine {
namespace {

// The option ipadd goes into every address: it must be a host name or address, with a port if
// the librarian's server listens elsewhere, and nothing that would send the request somewhere
// else.
TEST_F(WebClient, TheServerAddressMustBeAHostNameOrAddress) {
  test_support::RawHttpServer server("lib1~Yes");
  const std::string port = std::to_string(server.port());
  UsePort(shelvex::test_support::UnusedLoopbackPort());  // only a port written after the name
                                                         // reaches the server
  for (const std::string good : {"127.0.0.1:" + port, "localhost:" + port}) {
    module_.IPAdd = good;
    EXPECT_EQ(module_.ServerStatus(), "lib1~Yes") << good << ": " << module_.LastFailure();
  }
  for (const std::string& bad :
       std::vector<std::string>{"127.0.0.1/x?user=other&", "me@127.0.0.1:" + port, "127.0.0.1:0",
                                "127.0.0.1:65536", "127.0.0.1:" + port + ":1", "two words", "",
                                "http://127.0.0.1:" + port, "-lead.example", "[::1]x"}) {
    module_.IPAdd = bad;
    EXPECT_EQ(module_.ServerStatus(), "") << bad;
    EXPECT_EQ(module_.LastFailure(),
              "ipadd \"" + bad + "\": not a host name or address (with an optional :port)");
  }
  // Addresses of every kind pass the check; nothing listens on them here.
  for (const std::string other : {"www.velmora.example", "127.0.0.9", "[::1]:8731", "::1"}) {
    module_.IPAdd = other;
    module_.ServerStatus();
    EXPECT_EQ(module_.LastFailure().find("ipadd"), std::string::npos) << other;
  }
  EXPECT_EQ(server.Requests().size(), 2u);
}

TEST_F(WebClient, NoAnswerAtAllFailsEveryRequestWithoutAReplyTextAndKeepsTheCause) {
  test_support::TempFolder root;
  test_support::HostProcess failing({"--root", root.path().string(), "--status-code", "503"});
  WriteArchive("PK-data");
  const int closed = shelvex::test_support::UnusedLoopbackPort();
  const struct {
    int port;
    std::string cause;
  } cases[] = {
      {failing.port(),
       "HTTP 503: shelvexhost answers every request with status 503 (--status-code)"},
      {closed, "connection refused by 127.0.0.1 port " + std::to_string(closed)},
  };
  for (const auto& [port, cause] : cases) {
    UsePort(port);
    EXPECT_EQ(module_.StartStop(false), "");
    EXPECT_EQ(module_.ErrorCount(), 1);
    EXPECT_EQ(module_.LastFailure(), cause);
    EXPECT_EQ(module_.ServerStatus(), "");
    EXPECT_EQ(module_.ErrorCount(), 1);
    EXPECT_EQ(module_.LastFailure(), cause);
    EXPECT_FALSE(module_.UploadPwd("", "new"));
    EXPECT_EQ(module_.LastFailure(), cause);
    std::string reply = "stale";
    EXPECT_EQ(Post(true, reply), 1);
    EXPECT_EQ(reply, "");
    EXPECT_EQ(module_.LastFailure(), cause);
    EXPECT_EQ(module_.DownloadReservations().failure, cause);
  }
  module_.IPAdd = "no-such-host.invalid";
  module_.ServerStatus();
  EXPECT_THAT(module_.LastFailure(), testing::HasSubstr("no-such-host.invalid"));
}

// Every request has a deadline, so a server that never answers or trickles its answer ends a
// command; an upload is given up only when its sending stalls or its answer never comes, not while
// the server works on a large archive before it answers.
TEST_F(WebClient, EveryRequestEndsByItsDeadlineAndSaysWhy) {
  using namespace std::chrono_literals;
  const ScopedEnvironment command("SHELVEX_COMMAND_TIMEOUT", "1");
  const ScopedEnvironment download("SHELVEX_DOWNLOAD_TIMEOUT", "1");
  const ScopedEnvironment answer("SHELVEX_ANSWER_TIMEOUT", "1");
  const ScopedEnvironment stall("SHELVEX_LOW_SPEED_TIME", "1");
  WriteArchive(std::string(100000, 'x'));
  auto timed = [](const std::function<void()>& request) {
    const auto started = std::chrono::steady_clock::now();
    request();
    return std::chrono::steady_clock::now() - started;
  };
  std::string reply;
  {
    test_support::TempFolder root;
    test_support::HostProcess hanging({"--root", root.path().string(), "--hang", "60"});
    UsePort(hanging.port());
    EXPECT_LT(timed([&] { EXPECT_EQ(module_.ServerStatus(), ""); }), 5s);
    EXPECT_EQ(module_.LastFailure(), "no answer within 1 s");
    EXPECT_LT(timed([&] { EXPECT_EQ(Post(false, reply), 1); }), 5s);
    EXPECT_EQ(module_.LastFailure(), "no answer within 1 s after the upload");
    EXPECT_LT(
        timed([&] { EXPECT_EQ(module_.DownloadReservations().failure, "no answer within 1 s"); }),
        5s);
  }
  {
    // Two bytes a second: enough for any low-speed guard, never enough to finish.
    test_support::RawHttpServer trickling(std::string(100, 'y'), {.reply_bytes_per_second = 2});
    UsePort(trickling.port());
    EXPECT_LT(timed([&] { EXPECT_EQ(module_.ServerStatus(), ""); }), 5s);
    EXPECT_EQ(module_.LastFailure(), "no answer within 1 s");
  }
  {
    // Reads nothing of the upload: once the buffers are full the sending stalls.
    test_support::RawHttpServer deaf("ok", {.read_body = false});
    UsePort(deaf.port());
    WriteArchive(std::string(64u << 20, 'z'));
    EXPECT_LT(timed([&] { EXPECT_EQ(Post(false, reply), 1); }), 10s);
    EXPECT_EQ(module_.LastFailure(), "the upload stalled: under one byte a second for 1 s");
  }
  {
    // Takes twice the stall time before it answers: that is work, not a stall.
    const ScopedEnvironment patient("SHELVEX_ANSWER_TIMEOUT", "10");
    test_support::RawHttpServer slow("ok", {.hold = 2s});
    UsePort(slow.port());
    WriteArchive(std::string(100000, 'x'));
    EXPECT_EQ(Post(false, reply), 0) << module_.LastFailure();
  }
}

}  // namespace
}  // namespace shelvex::engine
