/*
 * Tests the engine's web client against local servers. SplitStatusReply parsing is checked on its
 * own; the other tests point the engine at a RawHttpServer through UsePort and then read back the
 * raw requests that the server recorded. They check the command URLs and their encoding, and the
 * rule that only a body of exactly "ok" succeeds. They also cover the reply cap, the multipart
 * upload byte for byte, and which requests pass through a proxy. Post clears the error count
 * before each upload, as the conversion run does, so the count read after it belongs to that one
 * call.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/code_page.h"
#include "platform/date_time.h"
#include "platform/error.h"
#include "platform/media_type.h"
#include "tests/engine/web_client_fixture.h"
#include "tests/support/tiny_proxy.h"

namespace shelvex::engine {
namespace {

// One reply text, the user part expected from it, and the fields expected to be appended after the
// list's existing entries.
struct SplitCase {
  const char* text;
  const char* user;
  std::vector<std::string> fields;
};

// Only the first "~" splits off the user, so "a~b~c;;" keeps "b~c" as a field. A text with no "~"
// gives an empty user. A final ";" ends the last field and does not add an empty one, while ";;"
// still leaves one empty field.
TEST(SplitStatusReply, GivesTheUserPartAndAppendsTheFields) {
  const SplitCase cases[] = {
      {"lib1~Yes;12;;x;", "lib1", {"Yes", "12", "", "x"}},
      {"Yes", "", {"Yes"}},
      {"", "", {}},
      {"~", "", {}},
      {"a~b~c;;", "a", {"b~c", ""}},
      {"lib1~;", "lib1", {""}},
  };
  for (const SplitCase& c : cases) {
    // The list starts with "kept" and the user with "stale", to show that fields are appended to
    // the list and that the user is overwritten, even with the empty text.
    std::vector<std::string> list{"kept"};
    std::string user = "stale";
    TDataModule2::SplitStatusReply(c.text, list, user);
    std::vector<std::string> expected{"kept"};
    expected.insert(expected.end(), c.fields.begin(), c.fields.end());
    EXPECT_EQ(user, c.user) << c.text;
    EXPECT_THAT(list, testing::ElementsAreArray(expected)) << c.text;
  }
}

TEST_F(WebClient, EachCommandSendsItsAddressDirectlyWithTheValuesEncoded) {
  test_support::RawHttpServer server("ok");
  UsePort(server.port());
  // A proxy named by the environment must not reroute the requests that go directly.
  ScopedEnvironment dead_proxy("http_proxy", "http://127.0.0.1:9");
  module_.User = "my lib&#1%\xc3\xa9";  // UTF-8 é, which the ANSI code page holds as E9
  // Traced: the blank becomes %20, "&" %26, "#" %23 and "%" %25; "1" and the letters stay as they
  // are.
  const std::string user = "user=my%20lib%26%231%25%E9";

  // The server gets the requests in call order, which is the order the expected list below relies
  // on. The empty passwords still send p0= and p1=.
  module_.StartStop(true);
  module_.StartStop(false);
  module_.ServerStatus();
  module_.UploadPwd("old pw", "n\xe9w#&");
  module_.UploadPwd("", "");

  std::vector<std::string> lines;
  for (const std::string& request : server.Requests()) {
    lines.push_back(test_support::RequestLine(request));
    EXPECT_EQ(test_support::HeaderValue(request, "Host"),
              "127.0.0.1:" + std::to_string(server.port()));
    // No Via header means that no proxy handled the request, even with http_proxy set.
    EXPECT_EQ(test_support::HeaderValue(request, "Via"), "");
  }
  const std::string start = "GET /dar2ar.dll/cmd?" + user;
  EXPECT_THAT(lines,
              testing::ElementsAre(start + "&cmd=start HTTP/1.1", start + "&cmd=stop HTTP/1.1",
                                   start + "&cmd=status HTTP/1.1",
                                   start + "&cmd=pwd&p0=old%20pw&p1=n%E9w%23%26 HTTP/1.1",
                                   start + "&cmd=pwd&p0=&p1= HTTP/1.1"));
}

// An ordinary name goes out unchanged; one with a blank, "&", "#" or "%" is encoded and still
// names the same account once the server has decoded the query.
TEST_F(WebClient, UserNamesReachTheServerAsTheSameAccount) {
  test_support::TempFolder root;
  // Both accounts are created in the host's root before the host starts, so each status request
  // below finds its account.
  for (const std::string name : {"Oak-hill.lib_2", "my lib&#1%"}) {
    ASSERT_EQ(shelvex::test_support::RunHost(
                  {"add-account", "--root", root.path().string(), "--user", name})
                  .exit_code,
              0);
  }
  test_support::HostProcess host({"--root", root.path().string()});
  UsePort(host.port());
  for (const std::string name : {"Oak-hill.lib_2", "my lib&#1%"}) {
    module_.User = name;
    const std::string reply = module_.ServerStatus();
    std::vector<std::string> fields;
    std::string user;
    // The user part of the status reply is the account name the server decoded from the query, so
    // it must equal the name that was sent.
    TDataModule2::SplitStatusReply(reply, fields, user);
    EXPECT_EQ(module_.ErrorCount(), 0);
    EXPECT_EQ(user, name) << reply;
    ASSERT_FALSE(fields.empty());
    EXPECT_EQ(fields[0], "Yes");
  }
}

struct ReplyCase {
  const char* body;
  bool success;
};

TEST_F(WebClient, OnlyAReplyOfExactlyOkIsSuccessAndAnyOtherAnswerIsHandedBack) {
  // "OK", "ok\r\n", " ok" and the empty body all fail, so the comparison is exact, with no
  // trimming or case folding.
  const ReplyCase cases[] = {{"ok", true},   {"OK", false}, {"ok\r\n", false},
                             {" ok", false}, {"", false},   {"ERROR: \xe9t\xe9", false}};
  WriteArchive("PK-data");
  for (const ReplyCase& c : cases) {
    test_support::RawHttpServer server(c.body);
    UsePort(server.port());
    // The reply is 8-bit text; the status text is UTF-8.
    const std::string answer = c.success ? "" : platform::AnsiToUtf8(c.body);

    // On failure StartStop hands back the reply converted to UTF-8 and counts one error; on
    // success it returns "".
    EXPECT_EQ(module_.StartStop(true), answer) << c.body;
    EXPECT_EQ(module_.ErrorCount(), c.success ? 0 : 1) << c.body;
    EXPECT_EQ(module_.UploadPwd("a", "b"), c.success) << c.body;
    // This reads 0 even right after a failed StartStop made the count 1, and UploadPwd reports
    // failure only through its result.
    EXPECT_EQ(module_.ErrorCount(), 0) << c.body;
    std::string reply = "stale";
    EXPECT_EQ(Post(false, reply), c.success ? 0 : 1) << c.body;
    EXPECT_EQ(reply, answer) << c.body;
    // Any reply is a status reply.
    EXPECT_EQ(module_.ServerStatus(), platform::AnsiToUtf8(c.body));
    EXPECT_EQ(module_.ErrorCount(), 0) << c.body;
  }
}

TEST_F(WebClient, AReplyLargerThanTheCapIsAFailure) {
  // 64 << 20 is 67108864 bytes, so this body is one byte over the cap. ServerStatus then returns
  // "" and counts an error, instead of returning the text.
  test_support::RawHttpServer server(std::string((64u << 20) + 1, 'y'));
  UsePort(server.port());
  EXPECT_EQ(module_.ServerStatus(), "");
  EXPECT_EQ(module_.ErrorCount(), 1);
}

// The boundary and the layout of the body, byte for byte; a large archive travels unchanged.
TEST_F(WebClient, TheUploadBodyIsTheOneFilePartLaidOutExactly) {
  test_support::RawHttpServer server("ok");
  UsePort(server.port());
  // With the clock fixed, the boundary is eight dashes followed by the month, day, two-digit year,
  // hour, minute, second and milliseconds, each zero-padded.
  module_.SetClock(
      [] { return platform::EncodeDate(2024, 3, 14) + platform::EncodeTime(14, 5, 9, 123); });
  // The archive starts with bytes that imitate the closing boundary line. The expected body must
  // still match, so the contents are neither scanned nor escaped. Filler bytes then bring the
  // archive to 3 MiB.
  std::string archive = "PK\x03\x04 first\r\n--------031424140509123--\r\n";
  for (int i = 0; archive.size() < (3u << 20); ++i) archive += static_cast<char>((i * 7919LL) >> 3);
  const fs::path path = WriteArchive(archive);

  for (const bool options_only : {false, true}) {
    std::string reply = "stale";
    EXPECT_EQ(Post(options_only, reply), 0);
    EXPECT_EQ(reply, "");
  }

  // The second upload uses the same fixed clock, so both requests carry this same boundary.
  const std::string boundary = "--------031424140509123";
  const std::string body =
      "--" + boundary + "\r\n" + "Content-Disposition: form-data; name=\"myfile\"; filename=\"" +
      path.string() + "\"\r\nContent-Type: " + platform::MediaTypeForExtension(".zip") +
      "\r\n\r\n" + archive + "\r\n--" + boundary + "--\r\n";
  const std::vector<std::string> requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(test_support::RequestLine(requests[0]), "POST /dar2ar.dll/?user=lib1 HTTP/1.1");
  EXPECT_EQ(test_support::RequestLine(requests[1]), "POST /dar2ar.dll/?user=lib1&opt=Y HTTP/1.1");
  for (const std::string& request : requests) {
    EXPECT_EQ(test_support::HeaderValue(request, "Content-Type"),
              "multipart/form-data; boundary=" + boundary);
    EXPECT_EQ(test_support::HeaderValue(request, "Content-Length"), std::to_string(body.size()));
    // No Expect header and no chunked transfer: the body goes out with its exact length in a
    // single request.
    EXPECT_EQ(test_support::HeaderValue(request, "Expect"), "");
    EXPECT_EQ(test_support::HeaderValue(request, "Transfer-Encoding"), "");
    // EXPECT_TRUE on == keeps a mismatch from printing 3 MiB twice.
    EXPECT_TRUE(test_support::RequestBody(request) == body) << "the body differs";
  }
}

// Windows paths never hold a double quote; a Linux folder name may, and must not end the quoted
// file name early.
TEST_F(WebClient, AQuoteInTheArchivesPathIsEscapedInThePartHeader) {
  test_support::RawHttpServer server("ok");
  UsePort(server.port());
  const fs::path home = home_ / "Lantern \"Main\"";
  fs::create_directories(home / "xml");
  test_support::WriteAll(home / "xml" / "xml.zip", "PK");
  // Post builds the archive path from HomeDir, which must end in a slash.
  module_.HomeDir = home.string() + "/";
  std::string reply;
  EXPECT_EQ(Post(false, reply), 0);
  EXPECT_THAT(
      test_support::RequestBody(server.FirstRequest()),
      testing::HasSubstr("; filename=\"" + home_.Dir() + "Lantern %22Main%22/xml/xml.zip\"\r\n"));
}

TEST_F(WebClient, AMissingArchiveIsAnErrorOfTheCallerAndCountsNothing) {
  test_support::RawHttpServer server("ok");
  UsePort(server.port());
  std::string reply;
  // This calls PostArchive directly, without the Post helper, because the call throws. The check
  // below shows that the throw adds no error to the count.
  TDataModule2TestAccess::ErrorCnt(module_) = 0;
  EXPECT_THROW(TDataModule2TestAccess::PostArchive(module_, false, reply), IoError);
  EXPECT_EQ(module_.ErrorCount(), 0);
  // The missing file is found before any connection is made, so the server sees nothing.
  EXPECT_THAT(server.Requests(), testing::IsEmpty());
}

// A real proxy with Basic authentication: the status, upload and reservation requests pass
// through it (tinyproxy's Via header shows it), start, stop and password requests go directly.
TEST_F(WebClient, TheProxyCarriesStatusUploadAndReservationsButNotTheOtherCommands) {
  test_support::TinyProxy proxy("librarian", "s3cret.pw_2");
  test_support::RawHttpServer server("ok");
  UsePort(server.port());
  UseProxy(proxy.port(), "librarian", "s3cret.pw_2");
  // no_proxy would otherwise make libcurl bypass the proxy for loopback.
  ScopedEnvironment no_proxy("no_proxy", "127.0.0.1,localhost");
  const std::string archive(2u << 20, 'z');
  WriteArchive(archive);

  module_.ServerStatus();
  EXPECT_EQ(module_.ErrorCount(), 0);
  std::string reply;
  EXPECT_EQ(Post(false, reply), 0) << module_.LastFailure();
  module_.DownloadReservations();
  module_.StartStop(true);
  module_.UploadPwd("a", "b");

  const std::vector<std::string> requests = server.Requests();
  ASSERT_EQ(requests.size(), 5u);
  for (int i = 0; i < 5; ++i) {
    // The first three calls (status, upload and reservations) go through the proxy; the start and
    // password requests go directly.
    const bool proxied = i < 3;
    EXPECT_EQ(test_support::HeaderValue(requests[i], "Via").find("tinyproxy") != std::string::npos,
              proxied)
        << test_support::RequestLine(requests[i]);
    // The proxy's credentials are the proxy's: they never reach the server.
    EXPECT_EQ(test_support::HeaderValue(requests[i], "Proxy-Authorization"), "");
  }
  // The streamed body was sent again after the proxy asked for credentials, and arrived whole.
  EXPECT_THAT(test_support::RequestBody(requests[1]), testing::HasSubstr(archive));
  EXPECT_THAT(test_support::RequestLine(requests[2]), testing::HasSubstr("&cmd=reservations"));
}

TEST_F(WebClient, AProxyThatRefusesTheCredentialsFailsTheRequest) {
  test_support::TinyProxy proxy("librarian", "right");
  test_support::RawHttpServer server("lib1~Yes");
  UsePort(server.port());
  UseProxy(proxy.port(), "librarian", "wrong");
  // The refused request never reaches the server, so the one request it records is the retry with
  // the right password.
  EXPECT_EQ(module_.ServerStatus(), "");
  EXPECT_EQ(module_.ErrorCount(), 1);
  UseProxy(proxy.port(), "librarian", "right");
  EXPECT_EQ(module_.ServerStatus(), "lib1~Yes");
  EXPECT_EQ(server.Requests().size(), 1u);
}

// A port that is no number leaves libcurl's default, 1080: a stand-in proxy there sees the
// request, asks for credentials and gets the ones of the options.
TEST_F(WebClient, AProxyPortThatIsNoNumberKeepsTheDefaultPort) {
  std::optional<test_support::RawHttpServer> default_port;
  try {
    default_port.emplace(
        test_support::RawHttpServer::RawResponse{"HTTP/1.1 407 Proxy Authentication Required\r\n"
                                                 "Proxy-Authenticate: Basic realm=\"proxy\"\r\n"
                                                 "Content-Length: 0\r\nConnection: close\r\n\r\n"},
        1080);
  } catch (const std::runtime_error& error) {
    GTEST_SKIP() << "port 1080 is taken, so the default port cannot be watched: " << error.what();
  }
  test_support::RawHttpServer server("lib1~Yes");
  UsePort(server.port());
  // Port 0 is overwritten at once; only the text "80a" reaches the engine.
  UseProxy(0, "librarian", "pw");
  module_.ProxyPort = "80a";

  EXPECT_EQ(module_.ServerStatus(), "");
  EXPECT_EQ(module_.ErrorCount(), 1);

  EXPECT_THAT(server.Requests(), testing::IsEmpty());
  const std::vector<std::string> requests = default_port->Requests();
  // libcurl first sends the request without credentials, then repeats it with them after the
  // challenge.
  ASSERT_EQ(requests.size(), 2u);
  // A request sent to a proxy carries the full URL of the server, not just its path.
  const std::string target =
      "http://127.0.0.1:" + std::to_string(server.port()) + "/dar2ar.dll/cmd?user=lib1&cmd=status";
  EXPECT_EQ(test_support::RequestLine(requests[0]), "GET " + target + " HTTP/1.1");
  EXPECT_EQ(test_support::HeaderValue(requests[0], "Proxy-Authorization"), "");
  // "librarian:pw" in Base64.
  EXPECT_EQ(test_support::HeaderValue(requests[1], "Proxy-Authorization"),
            "Basic bGlicmFyaWFuOnB3");
}

}  // namespace
}  // namespace shelvex::engine
