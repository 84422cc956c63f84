/*
 * Builds the demonstration account: makes the books, writes the files a full upload would leave
 * together with patrons and covers, saves the account, then builds its catalogue as an upload
 * would. The files and the account are written under the store lock; the catalogue build runs
 * after the lock is released.
 */
#include <cstdio>
#include <ctime>

#include "server/accounts/account_store.h"
#include "server/catalogue/catalogue_store.h"
#include "server/cli/command_line.h"
#include "server/cli/commands.h"
#include "server/demo/demo_library.h"
#include "server/ingest/account_catalogue.h"

namespace shelvex::host {

namespace {

constexpr OptionSpec kDemoOptions[] = {{"root", true}, {"books", true}, {"replace", false}};
constexpr int kDemoBooks = 3000;

}  // namespace

int RunAddDemo(const std::vector<std::string>& args) {
  ParsedOptions options = ParsedOptions::Parse(args, kDemoOptions);
  AccountStore store(options.Required("root"));
  int books = kDemoBooks;
  if (auto count = options.Last("books")) {
    // From 1 to 1000000; ParseWholeNumber accepts 0, so 0 is refused here.
    books = static_cast<int>(ParseWholeNumber(*count, "--books", 1'000'000));
    if (books == 0) throw UsageError("--books: must be at least 1");
  }
  const std::vector<demo::DemoBook> catalogue = demo::MakeDemoBooks(books);
  demo::DemoPatron patron;
  {
    StoreLock lock(store);
    std::optional<Account> account = store.Find(demo::kDemoUser);
    // An existing demonstration account is refilled only with --replace; its message and other
    // settings stay, while online, last_upload and the check column are set again.
    if (account && !options.Has("replace")) {
      throw Error(std::string("the account \"") + demo::kDemoUser +
                  "\" exists already (--replace makes the demonstration library anew in it)");
    }
    if (!account) {
      account.emplace();
      account->user = demo::kDemoUser;
      account->message = "The demonstration library of this server.";
    }
    // The files as a full upload leaves them: staged beside the account, then put in place.
    const std::filesystem::path staging = store.MakeStagingFolder(demo::kDemoUser);
    FolderRemover remove_staging(staging);
    demo::WriteDemoUpload(staging, catalogue);
    const std::time_t now = std::time(nullptr);
    // The same time goes to the patron files and to last_upload.
    patron = demo::WriteDemoPatrons(staging, catalogue, now);
    store.ReplaceFiles(demo::kDemoUser, staging);
    demo::WriteDemoCovers(store.CoversFolder(demo::kDemoUser), catalogue);
    account->online = true;
    account->last_upload = now;
    account->patron_columns["check"] = demo::kDemoCheckColumn;
    store.Save(*account);
  }
  std::unique_ptr<catalogue::CatalogueStore> catalogues = OpenCatalogues(store);
  UpdateOutcome outcome =
      UpdateAccountCatalogue(store, *catalogues, demo::kDemoUser, UpdateKind::kFull);
  // The files and account are already saved by now, so a failed build leaves them in place and
  // only the exit status shows it.
  if (!outcome.ok) {
    std::fprintf(stderr, "shelvexhost: %s\n", outcome.message.c_str());
    return 1;
  }
  std::printf("%s\nthe demonstration library is the account \"%s\": /?user=%s on the site\n",
              outcome.message.c_str(), demo::kDemoUser, demo::kDemoUser);
  std::printf("a patron to sign in as: card number %d, last name %s\n", patron.card,
              patron.last_name.c_str());
  return 0;
}

}  // namespace shelvex::host
