// A new catalogue replaces the old one in one step: readers see one or the other, never a mix, and
// an upload that cannot be ingested leaves the old one in place.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/error.h"
#include "server/catalogue/sqlite_catalogue_store.h"
#include "tests/support/catalogue_upload.h"
#include "tests/support/temp_folder.h"

namespace shelvex::host::catalogue {
namespace {

namespace fs = std::filesystem;

// An upload of `count` books whose titles all hold `word`, all in the category `category`.
void WriteUpload(const fs::path& folder, const std::string& word, int count,
                 const std::string& category) {
  // Creating the folder first lets WriteUpload be called on a path that does not exist yet;
  // create_directories does nothing if it is already there.
  fs::create_directories(folder);
  std::vector<test_support::Book> books;
  for (int i = 0; i < count; ++i) {
    // The first value, word plus the index, is what the reader thread expects as the key of the
    // first browsed item ("alpha0" or "beta0"), and the title holds the word so a search for it
    // matches every row.
    books.push_back({word + std::to_string(i), "A " + word + " book", "Writer", category, {}});
  }
  test_support::WriteLibraryPacket(folder, books);
  test_support::WriteAnsiLines(folder / "cat.txt", {category});
  // The header is set to the word so Display() shows which upload is live, as the last check of
  // the second test relies on.
  test_support::WriteAnsiLines(folder / "db_upl.ini", {"[Options]", "header=" + word});
}

ino_t InodeOf(const fs::path& path) {
  struct stat status {};
  // A failed stat gives 0, so a missing file compares equal only to another missing file; an
  // unchanged inode shows the file was neither replaced nor recreated.
  return ::stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

// The entries of a catalogue folder, the one generation folder shown as "gen-*".
std::vector<std::string> FolderEntries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    // Generation folder names differ from run to run, so masking them lets the listing match a
    // fixed list, which also proves that exactly one generation folder is left.
    names.push_back(name.starts_with("gen-") ? "gen-*" : name);
  }
  // directory_iterator gives no set order, so the names are sorted before comparing.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(CatalogueSwitch, ReadersSeeTheOldCatalogueOrTheNewNeverAMix) {
  test_support::TempFolder root;
  WriteUpload(root / "alpha", "alpha", 300, "Art");
  WriteUpload(root / "beta", "beta", 700, "Biography");
  // The resolver ignores the library name and always returns the same folder.
  SqliteCatalogueStore store([&](std::string_view) { return root / "catalogue"; });
  store.Ingest("lib", root / "alpha", {});

  std::atomic<bool> done = false;
  std::atomic<int> switches = 0;
  std::vector<std::string> faults;
  std::thread reader_thread([&] {
    auto reader = store.OpenReader("lib");
    std::int64_t last_total = 0;
    // The try is the loop body, so an exception is recorded as a fault and the reader keeps
    // polling until done is set.
    while (!done) try {
        reader->Refresh();
        // Every answer of one page comes from the same catalogue.
        const ItemPage all = reader->Browse(std::nullopt, 0, 5);
        // The two uploads differ in size (300 against 700 rows), so the total tells which
        // catalogue answered; any other total takes the "beta" branch and then fails the
        // consistency check.
        const std::string word = all.total == 300 ? "alpha" : "beta";
        const std::int64_t found = reader->Search({.text = word}).total;
        const std::int64_t other =
            reader->Search({.text = word == "alpha" ? "beta" : "alpha"}).total;
        const bool consistent = (all.total == 300 || all.total == 700) && found == all.total &&
                                other == 0 && reader->Categories().size() == 1 &&
                                reader->Categories()[0].items == all.total && !all.items.empty() &&
                                all.items[0].key == word + "0";
        if (!consistent)
          faults.push_back("total " + std::to_string(all.total) + ", found " +
                           std::to_string(found) + ", other " + std::to_string(other));
        // last_total starts at 0, so the first read already counts one switch: 0 to 300 is 1, and
        // 300 to 700 makes 2. The check for at least 2 therefore needs at least one real change to
        // have been seen.
        if (all.total != last_total) ++switches;
        last_total = all.total;
      } catch (const std::exception& error) {
        faults.push_back(error.what());
      }
  });
  // The rounds alternate beta, alpha, beta, alpha, beta, alpha, so the store ends on the alpha
  // upload.
  for (int round = 0; round < 6; ++round) {
    store.Ingest("lib", root / (round % 2 == 0 ? "beta" : "alpha"), {});
  }
  done = true;
  reader_thread.join();
  EXPECT_TRUE(faults.empty()) << faults.size() << " mixed answers, first: " << faults.front();
  EXPECT_GE(switches.load(), 2);
  EXPECT_EQ(FolderEntries(root / "catalogue"),
            (std::vector<std::string>{".lock", "current", "display.db", "gen-*"}));
}

TEST(CatalogueSwitch, AnUploadThatCannotBeIngestedLeavesTheOldCatalogue) {
  test_support::TempFolder root;
  WriteUpload(root / "good", "alpha", 50, "Art");
  SqliteCatalogueStore store([&](std::string_view) { return root / "catalogue"; });
  store.Ingest("lib", root / "good", {});
  auto reader = store.OpenReader("lib");
  const ino_t data = InodeOf(root / "catalogue" / "current" / "catalogue.db");
  const ino_t display = InodeOf(root / "catalogue" / "display.db");

  WriteUpload(root / "cut", "beta", 2000, "Biography");
  const std::string packet = test_support::ReadAll(root / "cut" / "library.xml");
  // Keeping only the first half of the 2000-row packet makes the file end part-way through a row.
  test_support::WriteAll(root / "cut" / "library.xml", packet.substr(0, packet.size() / 2));
  WriteUpload(root / "bad-value", "beta", 10, "Biography");
  std::string bad = test_support::ReadAll(root / "bad-value" / "library.xml");
  // The 10 characters ID="beta3" lose their closing quote. beta3 is the fourth row because beta0
  // is the first, which is why the expected message names row 4.
  bad.replace(bad.find("ID=\"beta3\""), 10, "ID=\"beta3");
  test_support::WriteAll(root / "bad-value" / "library.xml", bad);
  WriteUpload(root / "none", "beta", 10, "Biography");
  fs::remove(root / "none" / "library.xml");

  const struct {
    const char* upload;
    std::string message;
  } cases[] = {
      {"cut", "library.xml: the file ends inside row "},
      {"bad-value", "library.xml: row 4"},
      {"none", "library.xml: not among the uploaded files"},
  };
  for (const auto& c : cases) {
    try {
      store.Ingest("lib", root / c.upload, {});
      ADD_FAILURE() << c.upload << " was taken";
    } catch (const Error& error) {
      EXPECT_EQ(std::string(error.what()).substr(0, c.message.size()), c.message) << c.upload;
    }
    // After each rejected upload, both files must be the very same files as before and the folder
    // must still hold a single generation.
    EXPECT_EQ(InodeOf(root / "catalogue" / "current" / "catalogue.db"), data) << c.upload;
    EXPECT_EQ(InodeOf(root / "catalogue" / "display.db"), display) << c.upload;
    EXPECT_EQ(FolderEntries(root / "catalogue"),
              (std::vector<std::string>{".lock", "current", "display.db", "gen-*"}));
  }
  // Refresh returning false means the reader found no new catalogue to switch to after the three
  // failures.
  EXPECT_FALSE(reader->Refresh());
  EXPECT_EQ(reader->Search({.text = "alpha"}).total, 50);
  EXPECT_EQ(reader->Display().settings.header, "alpha");
}

}  // namespace
}  // namespace shelvex::host::catalogue
