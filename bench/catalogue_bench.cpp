// Ingests a made-up catalogue of one million books (or ITEMS) as the hosting server does after an
// upload, then measures keyword searches on it.
//
//   catalogue_bench [ITEMS] [--keep DIR] [--search-only] [--queries N] [--compare-dom]
//                   [--compare-fts]
//
// Reports the ingest's wall and processor time and its peak memory (measured on a child process,
// so the generator's memory does not count), the catalogue's size, and the median, 95th percentile
// and worst time of a search page (20 items) for one reader and for 8 readers on 8 threads.
// --compare-dom also loads library.xml as one pugixml document, the alternative to the streaming
// row reader; --compare-fts builds the keyword index again, over the keyword fields as the ingest
// does and over every text column (ID and YEAR as text too), the alternative it was measured
// against. --keep DIR keeps the files there; --search-only then measures the
// searches on the catalogue kept there before.
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <pugixml.hpp>
#include <string>
#include <thread>
#include <vector>

#include "bench/machine.h"
#include "bench/synthetic_catalogue.h"
#include "server/catalogue/sqlite_catalogue_store.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
namespace catalogue = shelvex::host::catalogue;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

struct ChildResult {
  double wall = 0;
  double cpu = 0;
  double peak_mb = 0;
  bool ok = false;
};

// Runs `work` in a child process and reports its time and peak resident memory.
ChildResult InChild(const std::function<void()>& work) {
  std::fflush(stdout);
  const auto start = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    int status = 0;
    try {
      work();
    } catch (const std::exception& error) {
      std::fprintf(stderr, "failed: %s\n", error.what());
      status = 1;
    }
    std::fflush(stdout);
    _exit(status);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  ChildResult result;
  result.wall = Seconds(Clock::now() - start);
  result.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
               static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  result.peak_mb = static_cast<double>(usage.ru_maxrss) / 1024.0;
  result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return result;
}

std::vector<catalogue::SearchRequest> MakeQueries(const shelvex::bench::SyntheticCatalogue& sample,
                                                  std::size_t count) {
  std::vector<catalogue::SearchRequest> queries;
  for (const shelvex::bench::SyntheticSearch& search :
       shelvex::bench::MakeSearches(sample, count)) {
    queries.push_back({.text = search.text, .category = search.category, .offset = search.offset});
  }
  return queries;
}

// Times each query on `readers` threads at once, each with a reader of its own.
std::vector<double> TimeQueries(catalogue::CatalogueStore& store,
                                const std::vector<catalogue::SearchRequest>& queries, int readers,
                                std::int64_t& hits) {
  std::vector<std::vector<std::pair<double, std::size_t>>> times(static_cast<std::size_t>(readers));
  std::vector<std::int64_t> found(static_cast<std::size_t>(readers));
  std::vector<std::thread> threads;
  for (int t = 0; t < readers; ++t) {
    threads.emplace_back([&, t] {
      auto reader = store.OpenReader("bench");
      for (std::size_t i = static_cast<std::size_t>(t); i < queries.size(); i += readers) {
        const auto start = Clock::now();
        reader->Refresh();
        const catalogue::ItemPage page = reader->Search(queries[i]);
        times[static_cast<std::size_t>(t)].emplace_back(Seconds(Clock::now() - start) * 1000, i);
        found[static_cast<std::size_t>(t)] += page.total;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  std::vector<std::pair<double, std::size_t>> timed;
  for (const auto& part : times) timed.insert(timed.end(), part.begin(), part.end());
  std::sort(timed.begin(), timed.end());
  if (readers == 1) {
    std::printf("slowest searches:\n");
    for (std::size_t i = timed.size(); i-- > 0 && i + 5 >= timed.size();) {
      const auto& query = queries[timed[i].second];
      std::printf("  %.1f ms  \"%s\"%s offset %zu\n", timed[i].first, query.text.c_str(),
                  query.category ? " in a category," : "", query.offset);
    }
  }
  std::vector<double> all;
  for (const auto& [ms, index] : timed) all.push_back(ms);
  hits = 0;
  for (std::int64_t f : found) hits += f;
  return all;
}

void ReportLatency(const char* what, const std::vector<double>& ms, std::int64_t hits) {
  auto at = [&ms](double q) {
    return ms[std::min(ms.size() - 1, static_cast<std::size_t>(q * ms.size()))];
  };
  std::printf(
      "%s: %zu searches, median %.2f ms, p95 %.2f ms, p99 %.2f ms, worst %.2f ms (%.0f hits a "
      "search)\n",
      what, ms.size(), at(0.5), at(0.95), at(0.99), ms.back(),
      static_cast<double>(hits) / static_cast<double>(ms.size()));
}

void CompareDom(const fs::path& xml) {
  const ChildResult dom = InChild([&] {
    pugi::xml_document document;
    const auto result = document.load_file(xml.c_str(), pugi::parse_minimal, pugi::encoding_utf8);
    if (!result) throw std::runtime_error(result.description());
    std::size_t attributes = 0;
    for (const auto& row : document.child("DATAPACKET").child("ROWDATA").children()) {
      for (const auto& attribute : row.attributes()) attributes += attribute.value()[0] != 0;
    }
    std::printf("  pugixml document: %zu attributes\n", attributes);
  });
  std::printf("whole document (pugixml): %.2f s, %.2f s processor, peak %.0f MB\n", dom.wall,
              dom.cpu, dom.peak_mb);
}

// Builds, from the catalogue's library table, a keyword index like the ingest's over `columns`
// into a scratch file, and reports its time and size.
void TimeIndex(const fs::path& generation, const char* what, const std::string& columns) {
  const fs::path scratch = generation.parent_path() / "compare-index.db";
  fs::remove(scratch);
  const ChildResult built = InChild([&] {
    sqlite3* db = nullptr;
    sqlite3_open(scratch.c_str(), &db);
    std::string values;
    for (std::size_t at = 0; at < columns.size();) {
      const std::size_t end = std::min(columns.find(',', at), columns.size());
      values += (values.empty() ? "" : ", ") + columns.substr(at, end - at);
      at = end + 1;
    }
    const std::string sql = "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; ATTACH '" +
                            (generation / "catalogue.db").string() +
                            "' AS data; BEGIN; CREATE VIRTUAL TABLE w USING fts5(" + columns +
                            ", content='', prefix='3', tokenize='unicode61 remove_diacritics 2');"
                            "INSERT INTO w(w, rank) VALUES('automerge', 0);"
                            "INSERT INTO w(w, rank) VALUES('crisismerge', 2000);"
                            "INSERT INTO w(w, rank) VALUES('hashsize', 16777216);"
                            "INSERT INTO w(rowid, " +
                            columns + ") SELECT rowid, " + values +
                            " FROM data.library; INSERT INTO w(w) VALUES('optimize'); COMMIT;";
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
      throw std::runtime_error(error);
    }
    sqlite3_close(db);
  });
  std::printf("keyword index over %s: %.2f s wall, %.2f s processor, %.1f MB\n", what, built.wall,
              built.cpu, static_cast<double>(fs::file_size(scratch)) / 1e6);
  fs::remove(scratch);
}

// The two ways to index the library: the keyword fields only (what the ingest does), or every
// text column so that new keyword fields need no new index (what it measured against).
void CompareIndexes(const fs::path& generation) {
  TimeIndex(generation, "the keyword fields (TITLE, AUTHOR, ISBN, SUBJECT)", "c1, c2, c3, c9");
  TimeIndex(generation, "every text column", "c0, c1, c2, c3, c4, c5, c8, c9, c10");
}

}  // namespace

int main(int argc, char** argv) {
  std::int64_t items = 1'000'000;
  std::size_t query_count = 2000;
  bool compare_dom = false, compare_fts = false, search_only = false;
  std::string keep;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--keep" && i + 1 < argc)
      keep = argv[++i];
    else if (arg == "--queries" && i + 1 < argc)
      query_count = std::stoul(argv[++i]);
    else if (arg == "--compare-dom")
      compare_dom = true;
    else if (arg == "--compare-fts")
      compare_fts = true;
    else if (arg == "--search-only")
      search_only = true;
    else if (!arg.empty() && arg[0] != '-')
      items = std::stoll(arg);
    else {
      std::fprintf(stderr,
                   "usage: catalogue_bench [ITEMS] [--keep DIR] [--search-only] [--queries N] "
                   "[--compare-dom] [--compare-fts]\n");
      return 2;
    }
  }
  std::optional<shelvex::test_support::TempFolder> temp;
  if (keep.empty()) temp.emplace();
  const fs::path root = keep.empty() ? temp->path() : fs::path(keep);
  const fs::path files = root / "files";
  fs::create_directories(files);
  fs::create_directories(root / "vocabulary-only");
  std::printf("load average at start: %s (2 cores, shared)\n",
              shelvex::bench::LoadAverage().c_str());

  catalogue::SqliteCatalogueStore store([&](std::string_view) { return root / "catalogue"; });
  shelvex::bench::SyntheticCatalogue sample =
      shelvex::bench::WriteSyntheticCatalogue(root / "vocabulary-only", 0);
  if (!search_only || keep.empty()) {
    const ChildResult generated =
        InChild([&] { shelvex::bench::WriteSyntheticCatalogue(files, items); });
    std::printf("generated library.xml: %lld items, %.1f MB in %.1f s\n",
                static_cast<long long>(items),
                static_cast<double>(fs::file_size(files / "library.xml")) / 1e6, generated.wall);

    const ChildResult ingest = InChild([&] {
      const catalogue::IngestReport report = store.Ingest("bench", files, {});
      std::printf("  ingested %lld items, %lld categories\n", static_cast<long long>(report.items),
                  static_cast<long long>(report.categories));
    });
    if (!ingest.ok) return 1;
    double megabytes = 0;
    for (const auto& file : fs::directory_iterator(root / "catalogue" / "current")) {
      megabytes += static_cast<double>(file.file_size()) / 1e6;
    }
    std::printf("ingest: %.2f s wall, %.2f s processor, peak memory %.0f MB; catalogue %.1f MB\n",
                ingest.wall, ingest.cpu, ingest.peak_mb, megabytes);
    if (compare_dom) CompareDom(files / "library.xml");
  }

  const auto queries = MakeQueries(sample, query_count);
  for (const int readers : {1, 8}) {
    std::int64_t hits = 0;
    const std::vector<double> times = TimeQueries(store, queries, readers, hits);
    ReportLatency(readers == 1 ? "search, 1 reader" : "search, 8 readers", times, hits);
  }
  std::printf("load average at end: %s\n", shelvex::bench::LoadAverage().c_str());
  if (compare_fts) CompareIndexes(fs::canonical(root / "catalogue" / "current"));
  return 0;
}
