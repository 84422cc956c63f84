// Times the reservation download with a large backlog: a reservation file of N lines and a reply of
// N lines from the stand-in server, half of them already in the file (in other letter case), so
// that the merge compares every line with every one before it.
//
//   reservation_merge_bench [N]     (default 1000000)

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/data_module.h"
#include "tests/support/host_process.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

std::string Line(const char* prefix, int i) {
  return std::string(prefix) + " " + std::to_string(i) + ";" + std::to_string(i % 977) +
         ";3/14/2024\r\n";
}

void Write(const fs::path& path, const std::string& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    std::exit(1);
  }
  std::fclose(file);
}

}  // namespace

int main(int argc, char** argv) {
  const int lines = argc > 1 ? std::atoi(argv[1]) : 1'000'000;
  shelvex::test_support::TempFolder home;
  fs::create_directories(home / "data");
  std::string held;
  std::string fetched;
  for (int i = 0; i < lines; ++i) {
    held += Line("reservation", i);
    // Every other fetched line is one the file holds already, in upper case.
    fetched += i % 2 == 0 ? Line("RESERVATION", i) : Line("web", i);
  }
  Write(home / "data" / "new_res.txt", held);
  Write(home / "fetched.txt", fetched);

  const fs::path store = home / "server";
  shelvex::test_support::RunHost({"add-account", "--root", store.string(), "--user", "bench"});
  shelvex::test_support::RunHost({"add-reservation", "--root", store.string(), "--user", "bench",
                                  "--lines-from", (home / "fetched.txt").string()});
  shelvex::test_support::HostProcess host({"--root", store.string()});
  ::setenv("SHELVEX_SERVER_PORT", std::to_string(host.port()).c_str(), 1);

  shelvex::engine::TDataModule2 module;
  module.Init(home.Dir());
  module.IPAdd = "127.0.0.1";
  module.User = "bench";
  const auto start = Clock::now();
  const shelvex::engine::TDataModule2::ReservationResult result = module.DownloadReservations();
  const double seconds = Seconds(Clock::now() - start);
  std::printf("%d lines held, %d fetched: %d added in %.2f s%s%s\n", lines, lines, result.added,
              seconds, result.failure.empty() ? "" : "; failure: ", result.failure.c_str());
  return result.failure.empty() && result.added == lines / 2 ? 0 : 1;
}
