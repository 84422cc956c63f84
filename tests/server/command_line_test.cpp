/*
 * Starts the server program as a child process through HostFixture and checks its command line.
 * The checks cover taking the port from SHELVEX_SERVER_PORT when no port is given, refusing bad
 * arguments with exit code 2 and refused actions with 1 while writing nothing to standard output,
 * refusing to start on a port already in use, and answering on a separate site port.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/server/host_fixture.h"
#include "tests/support/raw_connection.h"

namespace shelvex::test_support {
namespace {

class CommandLineTest : public HostFixture {};

TEST_F(CommandLineTest, TakesThePortFromTheEnvironmentWhenNoneIsGiven) {
  Host({"add-account", "--root", Root(), "--user", "lib1"});
  int free_port = 0;
  {
    // A host started with no port reports one it was able to take. Leaving the block stops it and
    // frees that port for the next host.
    HostProcess probe({"--root", Root()});
    free_port = probe.port();
  }

  // No --port is given, so the port can only come from the environment.
  HostProcess host({"--root", Root()}, {"SHELVEX_SERVER_PORT=" + std::to_string(free_port)});

  EXPECT_EQ(host.port(), free_port);
  EXPECT_EQ(Get(host, "/dar2ar.dll/cmd?user=lib1&cmd=start").body, "ok");
}

TEST_F(CommandLineTest, ReportsBadCommandLinesWithoutStarting) {
  Host({"add-account", "--root", Root(), "--user", "lib1"});
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    const char* message;
  } cases[] = {
      {{"--root", Root(), "--port", "70000"},
       2,
       "--port: \"70000\" is not a whole number from 0 to 65535"},
      {{"serve", "--root", Root(), "--verbose"}, 2, "--verbose: unknown option"},
      {{"serve", "--port", "0"}, 2, "--root: required"},
      {{"--root", Root(), "--status-code", "99"}, 2, "--status-code: \"99\" is not an HTTP status"},
      {{"add-account", "--root", Root(), "--user", "lib1"}, 1, "exists already"},
      {{"add-account", "--root", Root(), "--user", "a;b"}, 1, "would split the status reply"},
      {{"add-account", "--root", Root(), "--user", "b", "--message", "x;y"},
       2,
       "--message: a \";\""},
      {{"add-reservation", "--root", Root(), "--user", "nobody", "--line", "R"},
       1,
       "no account \"nobody\""},
      {{"add-reservation", "--root", Root(), "--user", "lib1"}, 2, "--line: give at least one"},
      {{"publish"}, 2, "publish: unknown command"},
  };
  // Each message is searched for in the errors text, so a case checks a part of the message and
  // not all of it.
  for (const Case& c : cases) {
    ProgramResult result = RunHost(c.args);
    EXPECT_EQ(result.exit_code, c.exit_code) << c.message;
    EXPECT_NE(result.errors.find(c.message), std::string::npos) << result.errors;
    EXPECT_EQ(result.output, "") << c.message;
  }
}

// A second server on a taken port would share the requests with the first, each with its own
// store: it must not start.
TEST_F(CommandLineTest, RefusesToStartOnAPortThatIsTaken) {
  HostProcess first({"--root", Root()});
  std::string endpoint = std::to_string(first.port());
  std::string site = std::to_string(first.site_port());
  struct Case {
    const char* listen;
    std::string port;
    std::string site_port;
    std::string taken;
  } cases[] = {
      {"127.0.0.1", endpoint, "0", "127.0.0.1:" + endpoint},
      {"0.0.0.0", endpoint, "0", "0.0.0.0:" + endpoint},
      {"127.0.0.1", "0", site, "127.0.0.1:" + site},
  };
  for (const Case& c : cases) {
    // timeout bounds the run in case the second server did start. A separate root gives it its own
    // store, which is what makes sharing a port harmful.
    ProgramResult second =
        RunProgram({"timeout", "10", HostProgram().string(), "serve", "--root",
                    (temp_ / "other").string(), "--listen", c.listen, "--port", c.port,
                    "--site-listen", "127.0.0.1", "--site-port", c.site_port});
    EXPECT_EQ(second.exit_code, 1) << c.taken;
    EXPECT_EQ(second.errors, "shelvexhost: " + c.taken +
                                 ": cannot listen there: the port is already in use (is another "
                                 "server running on it?)\n");
    EXPECT_EQ(second.output, "");
  }
  // The first host still answers after every refused attempt.
  EXPECT_EQ(Get(first, "/dar2ar.dll/cmd?user=nobody&cmd=status").body,
            "ERROR: unknown user \"nobody\"");
}

TEST_F(CommandLineTest, TheSiteAnswersOnItsOwnPort) {
  HostProcess host({"--root", Root()});

  // No account was added in this test, so the site answers 404 for lib1.
  std::string answer = Exchange(host.site_port(),
                                "GET /?user=lib1 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");

  EXPECT_TRUE(answer.starts_with("HTTP/1.1 404 ")) << answer;
  EXPECT_NE(AnswerBody(answer).find("There is no library called \u201clib1\u201d"),
            std::string::npos);
}

}  // namespace
}  // namespace shelvex::test_support
