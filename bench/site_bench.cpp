// The web library under load: a library of one million books (or BOOKS) uploaded by the client's
// engine to the hosting server on loopback, then its pages fetched by 8 clients at once.
//
//   site_bench [BOOKS] [--synthetic] [--clients N] [--requests N] [--keep DIR]
//
// The library is the sample library of the tests, as dBase tables that the engine's whole run
// (ConvertDbfToXml) exports, packs and posts; its titles and authors are made of a few dozen
// words, so every search word is common and every search costs the most it can. --synthetic
// uploads instead the catalogue benchmark's made-up catalogue, whose vocabulary of thousands of
// words is skewed as real titles are, packed and posted by the engine's archive and upload steps,
// and searches it as patrons might (bench/synthetic_catalogue.h).
//
// Reports the time from the upload's "ok" to a searchable catalogue (and the build time the
// server logged), the median, 95th percentile and worst time of a keyword search page (two rounds
// of different searches, the first on the freshly built catalogue) and of a details page with N
// clients (each fetching --requests pages of each kind), and the server's peak resident memory
// before the upload, after the build and after the pages. The machine's load average is printed,
// as other work on it moves every figure. --keep DIR writes the library there (and reuses one
// written before).

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/machine.h"
#include "bench/synthetic_catalogue.h"
#include "engine/data_module.h"
#include "tests/support/data_module_access.h"
#include "tests/support/host_process.h"
#include "tests/support/raw_connection.h"
#include "tests/support/sample_library.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using shelvex::test_support::AnswerBody;
using shelvex::test_support::Exchange;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// A line of /proc/PID/status, in MB: "VmHWM" (peak resident memory) or "VmRSS".
double MemoryMb(pid_t pid, const std::string& key) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(key + ":", 0) == 0) return std::atof(line.c_str() + key.size() + 1) / 1024.0;
  }
  return 0;
}

// The processor time process `pid` has used, user and system, in seconds.
double CpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // After the name in parentheses: state, then fields 4 to 13, then utime and stime.
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  for (int i = 3; i <= 13; ++i) fields >> field;
  double user = 0, system = 0;
  fields >> user >> system;
  return (user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

void WriteLines(const fs::path& path, const std::vector<std::string>& lines) {
  std::ofstream out(path, std::ios::binary);
  for (const std::string& line : lines) out << line << "\r\n";
}

struct Answer {
  int status = 0;
  std::string body;
};

Answer Fetch(int port, const std::string& path) {
  const std::string answer =
      Exchange(port, "GET " + path + " HTTP/1.1\r\nHost: bench\r\nConnection: close\r\n\r\n");
  Answer result;
  if (answer.rfind("HTTP/1.1 ", 0) == 0) result.status = std::atoi(answer.c_str() + 9);
  result.body = AnswerBody(answer);
  return result;
}

// A search text for an address: every byte but letters and digits percent-encoded.
std::string Encoded(const std::string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (std::isalnum(c) != 0 && c < 0x80) {
      out += ch;
    } else {
      out += {'%', kHex[c >> 4], kHex[c & 15]};
    }
  }
  return out;
}

// Words that occur in the sample library's titles and authors.
const std::vector<std::string> kTitleWords = {"river",  "garden",  "winter",  "harbour",
                                              "copper", "letters", "orchard", "lantern",
                                              "island", "meadow",  "falcon",  "bridge"};
const std::vector<std::string> kSurnames = {"alder",  "brook",   "carver", "dunmore",
                                            "ellery", "fenwick", "hollis", "jessop"};
const std::vector<std::string> kFirstNames = {"ada", "clara", "greta", "hugo", "iris", "leo"};

// A search a patron might type: one word, a word and a surname, a whole name, three words.
std::string RandomSearch(std::mt19937& random) {
  auto pick = [&random](const std::vector<std::string>& words) {
    return words[random() % words.size()];
  };
  switch (random() % 4) {
    case 0:
      return pick(kTitleWords);
    case 1:
      return pick(kTitleWords) + "+" + pick(kSurnames);
    case 2:
      return pick(kFirstNames) + "+" + pick(kSurnames);
    default:
      return pick(kTitleWords) + "+" + pick(kTitleWords) + "+" + pick(kSurnames);
  }
}

struct Latencies {
  std::vector<double> ms;
  int failures = 0;
  double wall = 0;
  double server_cpu = 0;  // seconds of processor time the server used meanwhile
};

// `clients` threads, each fetching `requests` pages that `path` makes from `server`; `round`
// varies the pages.
template <typename MakePath>
Latencies Load(const shelvex::test_support::HostProcess& server, int clients, int requests,
               MakePath path, unsigned round = 0) {
  const int port = server.site_port();
  const double cpu_before = CpuSeconds(server.pid());
  std::vector<std::vector<double>> per_client(static_cast<std::size_t>(clients));
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  const auto start = Clock::now();
  for (int c = 0; c < clients; ++c) {
    threads.emplace_back([&, c] {
      std::mt19937 random(static_cast<unsigned>(c) * 7919u + 17u + round * 104729u);
      for (int r = 0; r < requests; ++r) {
        const std::string target = path(random);
        const auto before = Clock::now();
        const Answer answer = Fetch(port, target);
        per_client[static_cast<std::size_t>(c)].push_back(Seconds(Clock::now() - before) * 1000);
        if (answer.status != 200) ++failures;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  Latencies result;
  result.wall = Seconds(Clock::now() - start);
  result.server_cpu = CpuSeconds(server.pid()) - cpu_before;
  for (const auto& some : per_client) result.ms.insert(result.ms.end(), some.begin(), some.end());
  std::sort(result.ms.begin(), result.ms.end());
  result.failures = failures;
  return result;
}

void Report(const char* what, const Latencies& latencies) {
  const std::vector<double>& ms = latencies.ms;
  auto at = [&ms](double share) {
    return ms[std::min(ms.size() - 1, static_cast<std::size_t>(share * ms.size()))];
  };
  std::printf(
      "  %-22s median %6.1f ms, p95 %6.1f ms, worst %7.1f ms; %zu pages in %.1f s "
      "(%.0f/s), server %.2f ms processor a page, %d not 200\n",
      what, at(0.5), at(0.95), ms.back(), ms.size(), latencies.wall,
      static_cast<double>(ms.size()) / latencies.wall,
      latencies.server_cpu * 1000 / static_cast<double>(ms.size()), latencies.failures);
}

// The build time the server logged for the account.
std::string LoggedBuild(const fs::path& log) {
  std::ifstream in(log);
  std::string line, found;
  while (std::getline(in, line)) {
    if (line.find("catalogue of \"bench\"") != std::string::npos) found = line.substr(20);
  }
  return found;
}

// What the benchmark uploads, and how patrons search it.
struct Library {
  std::function<std::string(std::mt19937&)> search;  // "q=...[&cat=..][&page=..]"
  std::string probe;                                 // a search that finds items once it is built
};

// The sample library as dBase tables, and the whole run of the engine that uploads it.
Library UploadSampleLibrary(const fs::path& home, int books,
                            shelvex::engine::TDataModule2& module) {
  shelvex::test_support::SampleLibrarySize size;
  size.books = books;
  size.loans = 60'000;
  size.reservations = 8'000;
  size.members = 25'000;
  size.fines = 12'000;
  if (!fs::exists(home / "data" / "book.dbf")) {
    const auto start = Clock::now();
    shelvex::test_support::WriteSampleLibrary(home / "data", size);
    std::printf("sample library: %d books written in %.1f s\n", books,
                Seconds(Clock::now() - start));
  }
  WriteLines(home / "columns.txt", {"TITLE", "AUTHOR", "YEAR", "CATEGORY"});
  WriteLines(home / "details.txt", {"TITLE", "AUTHOR", "PUBLISHER", "YEAR"});
  WriteLines(home / "det_pg.txt",
             {"ID", "TITLE", "AUTHOR", "CATEGORY", "PUBLISHER", "YEAR", "ISBN"});
  WriteLines(home / "keyflds.txt", {"TITLE", "AUTHOR", "PUBLISHER"});
  module.ConvertDbfToXml();
  return {[](std::mt19937& random) { return "q=" + RandomSearch(random); }, "q=lantern"};
}

// The made-up catalogue of the catalogue benchmark, packed and posted by the engine.
Library UploadSyntheticCatalogue(const fs::path& home, int books,
                                 shelvex::engine::TDataModule2& module) {
  using shelvex::engine::TDataModule2TestAccess;
  const auto start = Clock::now();
  fs::create_directories(home / "xml");
  auto catalogue = std::make_shared<shelvex::bench::SyntheticCatalogue>(
      shelvex::bench::WriteSyntheticCatalogue(home / "xml", books));
  std::printf("synthetic catalogue: %d books written in %.1f s\n", books,
              Seconds(Clock::now() - start));
  TDataModule2TestAccess::BuildArchive(module, false);
  std::string reply;
  TDataModule2TestAccess::PostArchive(module, false, reply);
  auto searches = std::make_shared<std::vector<shelvex::bench::SyntheticSearch>>(
      shelvex::bench::MakeSearches(*catalogue, 5000));
  return {[searches](std::mt19937& random) {
            const shelvex::bench::SyntheticSearch& search =
                (*searches)[random() % searches->size()];
            std::string query = "q=" + Encoded(search.text);
            if (search.category) query += "&cat=" + std::to_string(*search.category);
            if (search.offset > 0) query += "&page=" + std::to_string(search.offset / 20 + 1);
            return query;
          },
          "q=" + Encoded(catalogue->vocabulary.front())};
}

}  // namespace

int main(int argc, char** argv) {
  int books = 1'000'000;
  bool synthetic = false;
  int clients = 8;
  int requests = 150;
  fs::path keep;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--clients" && i + 1 < argc) {
      clients = std::atoi(argv[++i]);
    } else if (argument == "--requests" && i + 1 < argc) {
      requests = std::atoi(argv[++i]);
    } else if (argument == "--keep" && i + 1 < argc) {
      keep = argv[++i];
    } else if (argument == "--synthetic") {
      synthetic = true;
    } else {
      books = std::atoi(argv[i]);
    }
  }
  std::printf("load average at the start: %s\n", shelvex::bench::LoadAverage().c_str());

  std::optional<shelvex::test_support::TempFolder> temporary;
  if (keep.empty()) temporary.emplace();
  const fs::path home = keep.empty() ? temporary->path() : keep;
  const fs::path store = home / "server";
  fs::remove_all(store);
  shelvex::test_support::RunHost({"add-account", "--root", store.string(), "--user", "bench"});
  const fs::path log = home / "requests.log";
  fs::remove(log);
  shelvex::test_support::HostProcess host(
      {"--root", store.string(), "--max-upload-mb", "2048", "--log", log.string()});
  ::setenv("SHELVEX_SERVER_PORT", std::to_string(host.port()).c_str(), 1);
  const double idle_mb = MemoryMb(host.pid(), "VmHWM");

  shelvex::engine::TDataModule2 module;
  module.Init(home.string() + "/");
  module.IPAdd = "127.0.0.1";
  module.User = "bench";
  module.AcceptReservations = false;
  const auto run_start = Clock::now();
  const Library library = synthetic ? UploadSyntheticCatalogue(home, books, module)
                                    : UploadSampleLibrary(home, books, module);
  const auto ok = Clock::now();
  if (module.ErrorCount() != 0) {
    std::fprintf(stderr, "site_bench: the upload failed (%d errors)\n", module.ErrorCount());
    return 1;
  }
  std::printf("upload (%s): %.1f s\n", synthetic ? "written, packed, posted" : "the engine's run",
              Seconds(ok - run_start));

  // Searchable: a search finds items. The account had no catalogue before, so any hit counts.
  for (;;) {
    const Answer answer = Fetch(host.site_port(), "/?user=bench&" + library.probe);
    if (answer.body.find("found for") != std::string::npos) break;
    if (Seconds(Clock::now() - ok) > 600) {
      std::fprintf(stderr, "site_bench: no searchable catalogue after 600 s\n");
      return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::printf("from \"ok\" to a searchable catalogue: %.2f s (load average %s)\n",
              Seconds(Clock::now() - ok), shelvex::bench::LoadAverage().c_str());
  std::printf("  the server's log: %s\n", LoggedBuild(log).c_str());
  const double built_mb = MemoryMb(host.pid(), "VmHWM");

  std::printf("%d clients on loopback, a new connection per page:\n", clients);
  // The first searches of a catalogue read its common words from the index; later ones find them
  // kept in memory.
  const auto search = [&library](std::mt19937& r) { return "/?user=bench&" + library.search(r); };
  Report("keyword search, first", Load(host, clients, requests, search));
  Report("keyword search, again", Load(host, clients, requests, search, 1));
  Report("details page", Load(host, clients, requests, [books](std::mt19937& r) {
           return "/details?user=bench&item=" + std::to_string(1 + r() % books);
         }));
  Report("main page, browsing", Load(host, clients, requests, [](std::mt19937& r) {
           return "/?user=bench&page=" + std::to_string(1 + r() % 500);
         }));
  std::printf("load average at the end: %s\n", shelvex::bench::LoadAverage().c_str());
  std::printf(
      "server peak resident memory: %.0f MB idle, %.0f MB after the build, %.0f MB after "
      "the pages (now %.0f MB)\n",
      idle_mb, built_mb, MemoryMb(host.pid(), "VmHWM"), MemoryMb(host.pid(), "VmRSS"));
  return 0;
}
