/*
 * Drives the server's upload listener and site listener over raw sockets to check how it treats
 * slow, stalled, malformed and oversized requests. Before each test, TransportTest creates account
 * lib1 with a password. Dribbler keeps a set of half-sent RawConnections alive by writing one byte
 * to each per period on its own thread, until it goes out of scope. The status command on the
 * upload port shows that the server still answers, and its reply body is compared whole.
 * StagingFolders lists the account's incoming- folders, which must be gone once a slow upload has
 * been cut off.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/server/host_fixture.h"
#include "tests/support/raw_connection.h"

namespace shelvex::test_support {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Both requests ask for Connection: close, so each exchange is a single request on its own
// connection.
constexpr char kStatus[] =
    "GET /dar2ar.dll/cmd?user=lib1&cmd=status HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
constexpr char kSitePage[] = "GET /?user=lib1 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
// The start of an upload whose body then comes a byte at a time.
constexpr char kSlowUpload[] =
    "POST /dar2ar.dll/?user=lib1 HTTP/1.1\r\nHost: x\r\n"
    "Content-Type: multipart/form-data; boundary=B\r\nContent-Length: 1000000\r\n\r\n--B\r\n";

class TransportTest : public HostFixture {
 protected:
  // The account must exist before any HostProcess starts, because the status answers below begin
  // with its name.
  void SetUp() override {
    Host({"add-account", "--root", Root(), "--user", "lib1", "--password", "pw"});
  }

  // Sends one more byte to each connection every `period`, on a thread of its own, until the
  // object goes.
  class Dribbler {
   public:
    // The lambda captures the vector by reference, so the vector must outlive the Dribbler. The
    // thread may finish one more round of sends and a sleep after stop_ is set, which delays the
    // destructor by up to one period.
    Dribbler(std::vector<std::unique_ptr<RawConnection>>& connections, milliseconds period)
        : thread_([&connections, period, this] {
            while (!stop_) {
              for (auto& connection : connections) connection->Send("x");
              std::this_thread::sleep_for(period);
            }
          }) {}
    ~Dribbler() {
      stop_ = true;
      thread_.join();
    }

   private:
    // Atomic because the thread reads it while the destructor writes it. It is declared before
    // thread_ so it is initialised before the thread starts reading it.
    std::atomic<bool> stop_{false};
    std::thread thread_;
  };

  // Names of the account's entries starting with incoming-; these are the folders where an upload
  // lands while it is being received.
  std::vector<std::string> StagingFolders() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(root() / "accounts" / "lib1")) {
      if (entry.path().filename().string().starts_with("incoming-")) names.push_back(entry.path());
    }
    return names;
  }
};

// Slow clients cost the server a connection each and nothing else: with 200 of them dribbling
// heads and bodies into both listeners, other clients are answered at once.
TEST_F(TransportTest, TwoHundredSlowClientsDoNotHoldUpTheOthers) {
  HostProcess host({"--root", Root()});
  std::vector<std::unique_ptr<RawConnection>> slow;
  // Odd i go to the site port and even i to the upload port. i % 4 of 0 or 1 sends a head left
  // open inside a header value, and 2 or 3 sends a complete head whose body never arrives. That
  // gives 50 connections of each kind on each listener.
  for (int i = 0; i < 200; ++i) {
    bool site = i % 2 == 1;
    slow.push_back(std::make_unique<RawConnection>(site ? host.site_port() : host.port()));
    if (i % 4 < 2) {
      slow.back()->Send("GET /dar2ar.dll/cmd?user=lib1&cmd=status HTTP/1.1\r\nX-Slow: ");
    } else {
      slow.back()->Send(site ? "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 60000\r\n\r\n"
                             : kSlowUpload);
    }
  }
  Dribbler dribbler(slow, milliseconds(200));
  // Half a second lets every slow connection receive a few dribbled bytes before timing starts.
  std::this_thread::sleep_for(milliseconds(500));

  std::vector<double> latencies;
  for (int i = 0; i < 10; ++i) {
    bool site = i % 2 == 1;
    auto started = Clock::now();
    // Ten quick requests alternate between the listeners in the same way as the slow ones.
    std::string answer =
        Exchange(site ? host.site_port() : host.port(), site ? kSitePage : kStatus);
    latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
    if (site) {
      EXPECT_TRUE(answer.starts_with("HTTP/1.1 503 ")) << answer;  // lib1 has no catalogue yet
    } else {
      EXPECT_TRUE(AnswerBody(answer).starts_with("lib1~Yes;")) << answer;
    }
  }
  std::sort(latencies.begin(), latencies.end());
  std::string shown;
  for (double ms : latencies) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f ", ms);
    shown += text;
  }
  RecordProperty("latencies_ms", shown);
  // The index 10 / 2 = 5 of the sorted list is the upper middle value. Only this median must be
  // under 100 ms, so a few slow outliers do not fail the test.
  EXPECT_LT(latencies[latencies.size() / 2], 100.0) << "latencies in ms: " << shown;
  // The slow clients were held, not dropped, all along.
  int closed = 0;
  // A zero wait only checks whether each connection has already been closed.
  for (auto& connection : slow) closed += connection->ClosedWithin(milliseconds(0)) ? 1 : 0;
  EXPECT_EQ(closed, 0);
}

TEST_F(TransportTest, ClosesConnectionsThatFallBehindTheirDeadlines) {
  fs::path log = temp_ / "requests.log";
  // Each connection gets one byte per 100 ms from the dribbler. The server must judge this too
  // slow both for the 1 s head limit and for the --min-rate on the body.
  HostProcess host(
      {"--root", Root(), "--header-timeout", "1", "--min-rate", "64", "--log", log.string()});
  std::vector<std::unique_ptr<RawConnection>> slow;
  slow.push_back(std::make_unique<RawConnection>(host.port()));
  slow.back()->Send("GET /dar2ar.dll/cmd?user=lib1&cmd=status HTTP/1.1\r\nX-Slow: ");
  slow.push_back(std::make_unique<RawConnection>(host.port()));
  slow.back()->Send(kSlowUpload);
  auto started = Clock::now();
  Dribbler dribbler(slow, milliseconds(100));

  for (auto& connection : slow) {
    EXPECT_TRUE(connection->ClosedWithin(milliseconds(5000)));
    // The elapsed time counts from before the dribbler started, so the second connection's time
    // also covers the wait for the first.
    auto elapsed = Clock::now() - started;
    // Given its second, not cut off at once, and not kept much beyond it.
    EXPECT_GT(elapsed, milliseconds(900));
    EXPECT_LT(elapsed, milliseconds(4000));
  }
  // After cutting both connections, the server still answers a fresh status request.
  EXPECT_EQ(AnswerBody(Exchange(host.port(), kStatus)), "lib1~Yes;2;0;0;Never;Never;");
  // The upload that was cut off leaves no incoming- folder behind.
  EXPECT_TRUE(StagingFolders().empty());
  EXPECT_EQ(host.Stop(), 0);
  // The log is read only after the server has stopped.
  std::string logged = ReadAll(log);
  EXPECT_NE(logged.find(" GET /dar2ar.dll/cmd?user=lib1&cmd=status -> closed [the request's head "
                        "did not arrive within 1 s]"),
            std::string::npos)
      << logged;
  EXPECT_NE(logged.find(" POST /dar2ar.dll/?user=lib1 -> closed [the body came too slowly ("),
            std::string::npos)
      << logged;
}

TEST_F(TransportTest, AnswersMalformedAndOversizedRequestsWithoutReadingThem) {
  // The 1 MB limit lets the server refuse the 10000000000-byte Content-Length from the head alone.
  // The site port refuses the 100000-byte page body, and none of these bodies is ever sent.
  HostProcess host({"--root", Root(), "--max-upload-mb", "1"});
  struct Case {
    const char* name;
    int port;
    std::string request;
    const char* status_line;
  } cases[] = {
      {"not HTTP", host.port(), "NOT HTTP\r\n\r\n", "HTTP/1.1 400 "},
      {"upload beyond --max-upload-mb", host.port(),
       "POST /dar2ar.dll/?user=lib1 HTTP/1.1\r\nHost: x\r\nContent-Length: 10000000000\r\n\r\n",
       "HTTP/1.1 413 "},
      {"large body for a page", host.site_port(),
       "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 100000\r\nConnection: close\r\n\r\n",
       "HTTP/1.1 413 "},
      {"endless head", host.site_port(),
       "GET / HTTP/1.1\r\nX-Long: " + std::string(20000, 'a') + "\r\n\r\n", "HTTP/1.1 400 "},
  };
  for (const Case& c : cases) {
    std::string answer = Exchange(c.port, c.request);
    EXPECT_TRUE(answer.starts_with(c.status_line)) << c.name << ": " << answer;
  }
  // After the four bad requests, the upload port still answers status.
  EXPECT_EQ(AnswerBody(Exchange(host.port(), kStatus)), "lib1~Yes;1;0;0;Never;Never;");
}

}  // namespace
}  // namespace shelvex::test_support
