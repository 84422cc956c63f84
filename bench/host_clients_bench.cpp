// Measures how shelvexhost holds up against many slow clients and one large upload, on loopback:
//
//   host_clients_bench [--slow N] [--requests N] [--upload-mb N]
//
// 1. N connections (default 200) dribble a byte every 200 ms into heads and bodies of requests to
//    both listeners, while a client asks for the status N times (default 200): median, 95th
//    percentile and slowest answer.
// 2. One upload of --upload-mb MB (default 400) streamed over a socket: how fast it is received
//    and the server's peak memory (VmHWM) before and after. The body is no archive, so this is
//    the receiving alone; the tests check a valid archive of the same size.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/host_process.h"
#include "tests/support/raw_connection.h"
#include "tests/support/temp_folder.h"

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

double PeakMemoryMb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmHWM:")) return std::stod(line.substr(6)) / 1024;
  }
  return 0;
}

int Option(int argc, char** argv, const std::string& name, int fallback) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (argv[i] == name) return std::atoi(argv[i + 1]);
  }
  return fallback;
}

void MeasureSlowClients(const shelvex::test_support::HostProcess& host, int slow_count,
                        int requests) {
  std::vector<std::unique_ptr<shelvex::test_support::RawConnection>> slow;
  for (int i = 0; i < slow_count; ++i) {
    bool site = i % 2 == 1;
    slow.push_back(std::make_unique<shelvex::test_support::RawConnection>(site ? host.site_port()
                                                                               : host.port()));
    slow.back()->Send(i % 4 < 2 ? "GET /dar2ar.dll/cmd?user=lib1&cmd=status HTTP/1.1\r\nX-Slow: "
                                : "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 60000\r\n\r\n");
  }
  std::atomic<bool> stop{false};
  std::thread dribbler([&] {
    while (!stop) {
      for (auto& connection : slow) connection->Send("x");
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  });
  std::vector<double> latencies;
  for (int i = 0; i < requests; ++i) {
    auto started = Clock::now();
    shelvex::test_support::Exchange(
        host.port(),
        "GET /dar2ar.dll/cmd?user=lib1&cmd=status HTTP/1.1\r\nHost: x\r\n"
        "Connection: close\r\n\r\n");
    latencies.push_back(Milliseconds(Clock::now() - started));
  }
  stop = true;
  dribbler.join();
  std::sort(latencies.begin(), latencies.end());
  std::printf(
      "status with %d slow clients: median %.2f ms, 95th percentile %.2f ms, slowest %.2f ms\n",
      slow_count, latencies[latencies.size() / 2], latencies[latencies.size() * 95 / 100],
      latencies.back());
}

void MeasureUpload(const shelvex::test_support::HostProcess& host, int megabytes) {
  double before = PeakMemoryMb(host.pid());
  std::string block(1 << 20, 'u');
  std::string head = "--B\r\nContent-Disposition: form-data; name=\"myfile\"\r\n\r\n";
  std::string tail = "\r\n--B--\r\n";
  std::uint64_t length = head.size() + (std::uint64_t{1} << 20) * megabytes + tail.size();
  shelvex::test_support::RawConnection upload(host.port());
  auto started = Clock::now();
  upload.Send(
      "POST /dar2ar.dll/?user=lib1 HTTP/1.1\r\nHost: x\r\n"
      "Content-Type: multipart/form-data; boundary=B\r\nContent-Length: " +
      std::to_string(length) + "\r\n\r\n" + head);
  for (int i = 0; i < megabytes; ++i) upload.Send(block);
  upload.Send(tail);
  std::string answer = upload.ReadUntilClosed(std::chrono::minutes(5));
  double seconds = Milliseconds(Clock::now() - started) / 1000;
  std::printf(
      "upload of %d MB received in %.2f s (%.0f MB/s); peak memory %.1f MB before, %.1f MB after\n",
      megabytes, seconds, megabytes / seconds, before, PeakMemoryMb(host.pid()));
  std::printf("  answer: %s\n", shelvex::test_support::AnswerBody(answer).c_str());
}

}  // namespace

int main(int argc, char** argv) {
  shelvex::test_support::TempFolder root;
  shelvex::test_support::ProgramResult added = shelvex::test_support::RunHost(
      {"add-account", "--root", root.path().string(), "--user", "lib1", "--password", "pw"});
  if (added.exit_code != 0) {
    std::fprintf(stderr, "host_clients_bench: %s", added.errors.c_str());
    return 1;
  }
  shelvex::test_support::HostProcess host({"--root", root.path().string()});
  MeasureSlowClients(host, Option(argc, argv, "--slow", 200),
                     Option(argc, argv, "--requests", 200));
  MeasureUpload(host, Option(argc, argv, "--upload-mb", 400));
  return 0;
}
