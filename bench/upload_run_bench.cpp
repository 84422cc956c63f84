// Times the whole conversion run (ConvertDbfToXml) on a library with a catalogue of one million
// records and loans, reservations, borrowers and fines tables of a realistic size, against the
// stand-in server on loopback, and compares its archive step with Info-ZIP's "zip -6" on the same
// files.
//
//   upload_run_bench [BOOKS] [--runs N] [--notes-every N] [--no-password] [--keep DIR]
//
// Every third book has about 300 bytes of notes in a memo (--notes-every 0: none), which makes
// about 295 MB of XML for a million books (180 MB without notes). --keep reuses a library written
// there before.

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/data_module.h"
#include "platform/folder.h"
#include "tests/support/host_process.h"
#include "tests/support/sample_library.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

double SizeMb(const fs::path& path) {
  std::error_code error;
  const auto size = fs::file_size(path, error);
  return error ? 0.0 : static_cast<double>(size) / 1e6;
}

// Processor seconds (user and system) used so far by this process or by its waited-for children.
double CpuSeconds(int who) {
  rusage usage{};
  getrusage(who, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Step {
  std::string text;
  Clock::time_point at;
  double cpu = 0;
};

// The wall time from the status `from` to the status after it, and the processor time of it.
double StepSeconds(const std::vector<Step>& steps, const std::string& from, double* cpu = nullptr) {
  for (std::size_t i = 0; i + 1 < steps.size(); ++i) {
    if (steps[i].text != from) continue;
    if (cpu != nullptr) *cpu = steps[i + 1].cpu - steps[i].cpu;
    return Seconds(steps[i + 1].at - steps[i].at);
  }
  return 0;
}

// Packs the files of the xml folder with Info-ZIP in the archive's own order, at level 6.
double TimeZip6(const fs::path& xml, const std::string& password) {
  const fs::path archive = xml.parent_path() / "zip6.zip";
  fs::remove(archive);
  std::vector<std::string> argv{"zip", "-q", "-6", "-j"};
  if (!password.empty()) argv.insert(argv.end(), {"-P", password});
  argv.push_back(archive.string());
  for (const char* mask : {"*.xml", "*.ini", "*.txt", "*.lab"}) {
    for (const auto& entry : shelvex::platform::ListFolder(xml, mask)) {
      argv.push_back((xml / entry.name).string());
    }
  }
  const auto start = Clock::now();
  const double cpu_before = CpuSeconds(RUSAGE_CHILDREN);
  const shelvex::test_support::ProgramResult result = shelvex::test_support::RunProgram(argv);
  const double seconds = Seconds(Clock::now() - start);
  const double cpu = CpuSeconds(RUSAGE_CHILDREN) - cpu_before;
  if (result.exit_code != 0) std::fprintf(stderr, "zip failed: %s\n", result.errors.c_str());
  std::printf("  zip -6:              %6.2f s  (%.1f MB, %.2f s of processor time)\n", seconds,
              SizeMb(archive), cpu);
  fs::remove(archive);
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  shelvex::test_support::SampleLibrarySize size;
  size.books = 1'000'000;
  size.loans = 60'000;
  size.reservations = 8'000;
  size.members = 25'000;
  size.fines = 12'000;
  size.borrowers = "patron";  // a name that gives the borrowers table no other role
  size.notes_every = 3;
  int runs = 3;
  std::string password = "bench-pw";
  fs::path keep;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--runs" && i + 1 < argc) {
      runs = std::atoi(argv[++i]);
    } else if (argument == "--notes-every" && i + 1 < argc) {
      size.notes_every = std::atoi(argv[++i]);
    } else if (argument == "--no-password") {
      password.clear();
    } else if (argument == "--keep" && i + 1 < argc) {
      keep = argv[++i];
    } else {
      size.books = std::atoi(argv[i]);
    }
  }

  std::optional<shelvex::test_support::TempFolder> temporary;
  if (keep.empty()) temporary.emplace();
  const fs::path home = keep.empty() ? temporary->path() : keep;
  const fs::path data = home / "data";
  if (!fs::exists(data / "book.dbf")) {
    const auto start = Clock::now();
    shelvex::test_support::WriteSampleLibrary(data, size);
    std::printf("library: %d books written in %.2f s (book.dbf %.1f MB)\n", size.books,
                Seconds(Clock::now() - start), SizeMb(data / "book.dbf"));
  }

  // The account takes the archives encrypted with the run's password (or none); a kept folder
  // has it already.
  const fs::path store = home / "server";
  shelvex::test_support::RunHost({"add-account", "--root", store.string(), "--user", "bench"});
  std::vector<std::string> account{"set-account", "--root", store.string(), "--user", "bench"};
  if (password.empty()) {
    account.push_back("--no-password");
  } else {
    account.insert(account.end(), {"--password", password});
  }
  shelvex::test_support::RunHost(account);
  shelvex::test_support::HostProcess host({"--root", store.string(), "--max-upload-mb", "2048"});
  ::setenv("SHELVEX_SERVER_PORT", std::to_string(host.port()).c_str(), 1);

  shelvex::engine::TDataModule2 module;
  module.Init(home.string() + "/");
  module.IPAdd = "127.0.0.1";
  module.User = "bench";
  module.AcceptReservations = false;
  module.Pass = password;
  std::vector<Step> steps;
  module.UpdateStatusProc = [&steps](const std::string& text) {
    steps.push_back({text, Clock::now(), CpuSeconds(RUSAGE_SELF)});
  };

  // The machine is shared: the best of the runs is the figure that says what the code costs.
  double best_total = 1e9;
  double best_archive = 1e9;
  double best_zip = 1e9;
  for (int run = 1; run <= runs; ++run) {
    steps.clear();
    const auto start = Clock::now();
    module.ConvertDbfToXml();
    const double total = Seconds(Clock::now() - start);
    std::printf("run %d: %s (%d errors)\n", run, steps.empty() ? "?" : steps.back().text.c_str(),
                module.ErrorCount());
    double xml_mb = 0;
    for (const auto& entry : shelvex::platform::ListFolder(home / "xml", "*.xml")) {
      xml_mb += SizeMb(home / "xml" / entry.name);
    }
    std::printf("  whole run:           %6.2f s\n", total);
    double exporting = 0;
    for (std::size_t i = 0; i + 1 < steps.size(); ++i) {
      if (steps[i].text.rfind("Converting file to XML: ", 0) == 0) {
        exporting += Seconds(steps[i + 1].at - steps[i].at);
      }
    }
    std::printf("  export (5 tables):   %6.2f s  (%.1f MB of XML)\n", exporting, xml_mb);
    double archive_cpu = 0;
    const double archive = StepSeconds(steps, "Creating a zip archive.", &archive_cpu);
    std::printf("  archive step:        %6.2f s  (%.1f MB, %.2f s of processor time)\n", archive,
                SizeMb(home / "xml" / "xml.zip"), archive_cpu);
    std::printf("  upload:              %6.2f s\n",
                StepSeconds(steps, "Uploading compressed files..."));
    const double zip = TimeZip6(home / "xml", password);
    best_total = std::min(best_total, total);
    best_archive = std::min(best_archive, archive);
    best_zip = std::min(best_zip, zip);
  }
  std::printf(
      "best of %d: whole run %.2f s, archive step %.2f s, zip -6 %.2f s (archive step %.0f%% "
      "of zip -6)\n",
      runs, best_total, best_archive, best_zip, 100.0 * best_archive / best_zip);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("peak resident memory: %ld MB\n", usage.ru_maxrss / 1024);
  return 0;
}
