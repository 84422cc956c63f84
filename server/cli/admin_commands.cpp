/*
 * Carries out the account commands: adding and changing an account, queueing reservation lines and
 * printing an account. Each Run function parses its words against its option table and refuses
 * option pairs that exclude each other before it touches the store. The account is found and saved
 * while a StoreLock is held, so the lookup and the save see the same store. ApplyAccountOptions
 * turns options into account fields for both add and set, and set-account then rebuilds the
 * catalogue after the lock ends when the code page or patron columns changed on an account that
 * has had an upload.
 */
#include <unicode/ucnv.h>

#include <cstdio>
#include <ctime>

#include "platform/error.h"
#include "server/accounts/account_store.h"
#include "server/catalogue/catalogue_store.h"
#include "server/catalogue/patron_columns.h"
#include "server/cli/command_line.h"
#include "server/cli/commands.h"
#include "server/ingest/account_catalogue.h"
#include "server/internal/atomic_file.h"
#include "server/internal/text_escape.h"
#include "server/internal/wire_text.h"

namespace shelvex::host {

namespace {

using internal::Printable;
using internal::ToWireText;

// The manager shows the message in a multi-line box; Windows boxes want CR LF. A ";" would end the
// last field of the status reply early, where the manager splits it.
std::string MessageText(const std::string& text) {
  // The checks and the line-break rewrite run on what ToWireText returns, which is what ends up in
  // account.message.
  std::string wire = ToWireText(text, "--message");
  std::string message;
  for (std::size_t i = 0; i < wire.size(); ++i) {
    if (wire[i] == ';')
      throw UsageError("--message: a \";\" would cut the message short in the status reply");
    // A bare LF gets a CR put before it, while an existing CR LF is left as is: "a\nb" becomes
    // "a\r\nb", and "a\r\nb" stays the same.
    if (wire[i] == '\n' && (i == 0 || wire[i - 1] != '\r')) message += '\r';
    message += wire[i];
  }
  return message;
}

void ApplyAccountOptions(const ParsedOptions& options, Account& account) {
  // Options are applied in a fixed order, so in a pair the later line would win; add and set
  // refuse those pairs first with CheckExclusive.
  if (auto password = options.Last("password"))
    account.password = ToWireText(*password, "--password");
  if (options.Has("no-password")) account.password.clear();
  if (options.Has("online")) account.online = true;
  if (options.Has("offline")) account.online = false;
  if (auto message = options.Last("message")) account.message = MessageText(*message);
  // --allow-from replaces the whole list; a parse failure is rethrown as UsageError so it is
  // reported as a fault in the command line.
  if (auto networks = options.Last("allow-from")) {
    try {
      account.allow_from = NetworkList::Parse(*networks, "--allow-from");
    } catch (const Error& bad) {
      throw UsageError(bad.what());
    }
    // An empty list is what --no-allow-from stores and show-account prints as "(any)", so a value
    // that parses to nothing is refused instead of silently lifting the limit.
    if (account.allow_from.empty()) {
      throw UsageError("--allow-from: give at least one network (--no-allow-from lifts the limit)");
    }
  }
  if (options.Has("no-allow-from")) account.allow_from = NetworkList();
  if (auto code_page = options.Last("code-page")) {
    // The name is checked by opening an ICU converter for it and closing it at once; only the
    // error code is kept, and an empty name is refused as well.
    UErrorCode error = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(code_page->c_str(), &error);
    ucnv_close(converter);
    if (code_page->empty() || U_FAILURE(error)) {
      throw UsageError("--code-page: \"" + *code_page +
                       "\" is not a code page ICU knows (for example windows-1252, windows-1250)");
    }
    // The default code page is stored as an empty string, the same as an account that never set
    // one.
    account.code_page = *code_page == kDefaultCodePage ? std::string() : *code_page;
  }
  if (auto field = options.Last("isbn-field")) account.isbn_field = *field;
  // Each --column is ROLE=COLUMN with a role from kPatronColumnRoles, which the error lists; with
  // no "=" the role is the whole text and is refused. An empty COLUMN, as in "check=", erases that
  // role's entry instead of storing an empty name.
  for (const std::string& choice : options.All("column")) {
    const std::size_t equals = choice.find('=');
    const std::string role = choice.substr(0, equals);
    if (equals == std::string::npos || !catalogue::IsPatronColumnRole(role)) {
      std::string roles;
      for (std::string_view known : catalogue::kPatronColumnRoles) {
        roles += (roles.empty() ? "" : ", ") + std::string(known);
      }
      throw UsageError("--column: \"" + choice + "\" is not ROLE=COLUMN with a role of " + roles);
    }
    const std::string column = choice.substr(equals + 1);
    if (column.empty()) {
      account.patron_columns.erase(role);
    } else {
      account.patron_columns[role] = column;
    }
  }
}

void CheckExclusive(const ParsedOptions& options, std::string_view a, std::string_view b) {
  if (options.Has(a) && options.Has(b)) {
    throw UsageError("--" + std::string(a) + ": cannot be given together with --" + std::string(b));
  }
}

// Gathers every --line value first, then each --lines-from file's lines in order; each line must
// be non-empty and hold no CR or LF.
std::vector<std::string> ReservationLines(const ParsedOptions& options) {
  std::vector<std::string> lines;
  auto add = [&lines](std::string line, const std::string& context) {
    if (line.empty()) throw UsageError(context + ": a reservation line is empty");
    if (line.find_first_of("\r\n") != std::string::npos) {
      throw UsageError(context + ": a reservation is one line; it holds a line break");
    }
    lines.push_back(std::move(line));
  };
  for (const std::string& line : options.All("line")) add(ToWireText(line, "--line"), "--line");
  // Lines from a file are taken byte for byte: the file already is what the library should receive.
  for (const std::string& path : options.All("lines-from")) {
    bool exists = false;
    std::string text = internal::ReadFileIfPresent(path, &exists);
    if (!exists) throw Error(path + ": no such file (--lines-from)");
    // Splits on LF and drops one trailing CR, so LF and CR LF files both work; blank lines are
    // skipped, not refused, and text with no final newline still gives its last line: "a\r\nb"
    // yields "a" and "b".
    std::size_t start = 0;
    while (start < text.size()) {
      std::size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(start, end - start);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty()) add(std::move(line), path);
      start = end + 1;
    }
  }
  // Also reached when the files held only blank lines and no --line was given.
  if (lines.empty())
    throw UsageError("--line: give at least one reservation (--line TEXT or --lines-from FILE)");
  return lines;
}

Account RequireAccount(const AccountStore& store, const std::string& user) {
  std::optional<Account> account = store.Find(user);
  if (!account) {
    throw Error("--user: no account \"" + Printable(user) + "\" under " + store.root().string());
  }
  return *account;
}

// Shared by add-account and set-account, so both accept the same options.
constexpr OptionSpec kAccountOptions[] = {
    {"root", true},           {"user", true},      {"password", true},   {"no-password", false},
    {"online", false},        {"offline", false},  {"message", true},    {"allow-from", true},
    {"no-allow-from", false}, {"code-page", true}, {"isbn-field", true}, {"column", true},
};

// An account without a data password takes uploads only from where it says; tell whoever makes one.
void WarnIfNoPassword(const Account& account) {
  // With a password nothing is said; otherwise the sources are loopback alone, or loopback plus
  // the allowed networks.
  if (!account.password.empty()) return;
  std::string sources = account.allow_from.empty()
                            ? "this computer (loopback)"
                            : "loopback and " + account.allow_from.ToString();
  std::fprintf(stderr,
               "shelvexhost: warning: \"%s\" has no data password, so it takes uploads only from "
               "%s (give it one with set-account --password)\n",
               account.user.c_str(), sources.c_str());
}
constexpr OptionSpec kReservationOptions[] = {
    {"root", true}, {"user", true}, {"line", true}, {"lines-from", true}};
constexpr OptionSpec kShowOptions[] = {{"root", true}, {"user", true}};

}  // namespace

// The name and options are checked before the lock; the existence check and the save both run
// under the one StoreLock.
int RunAddAccount(const std::vector<std::string>& args) {
  ParsedOptions options = ParsedOptions::Parse(args, kAccountOptions);
  AccountStore store(options.Required("root"));
  std::string user = options.Required("user");
  AccountStore::CheckUserName(user);
  CheckExclusive(options, "online", "offline");
  CheckExclusive(options, "password", "no-password");
  CheckExclusive(options, "allow-from", "no-allow-from");
  Account account;
  account.user = user;
  ApplyAccountOptions(options, account);
  StoreLock lock(store);
  if (store.Find(user)) {
    throw Error("--user: the account \"" + user + "\" exists already (change it with set-account)");
  }
  store.Save(account);
  std::printf("account \"%s\" added\n", user.c_str());
  WarnIfNoPassword(account);
  return 0;
}

int RunSetAccount(const std::vector<std::string>& args) {
  ParsedOptions options = ParsedOptions::Parse(args, kAccountOptions);
  AccountStore store(options.Required("root"));
  std::string user = options.Required("user");
  CheckExclusive(options, "online", "offline");
  CheckExclusive(options, "password", "no-password");
  CheckExclusive(options, "allow-from", "no-allow-from");
  // Decided inside the lock from the account before and after the change, but acted on only after
  // the block ends and the lock is released.
  bool rebuild = false;
  {
    StoreLock lock(store);
    Account account = RequireAccount(store, user);
    const Account before = account;
    ApplyAccountOptions(options, account);
    store.Save(account);
    std::printf("account \"%s\" changed\n", user.c_str());
    // Only --no-password warns here, while add-account warns for any account saved without a
    // password.
    if (options.Has("no-password")) WarnIfNoPassword(account);
    // An account with last_upload 0 has never had an upload, so nothing is rebuilt for it.
    rebuild = (CodePageOf(account) != CodePageOf(before) ||
               account.patron_columns != before.patron_columns) &&
              account.last_upload != 0;
  }
  // The uploaded text reads differently in another code page, and other columns link the role
  // tables differently: build the catalogue again now rather than at the next upload.
  if (rebuild) {
    std::unique_ptr<catalogue::CatalogueStore> catalogues = OpenCatalogues(store);
    UpdateOutcome outcome = UpdateAccountCatalogue(store, *catalogues, user, UpdateKind::kFull);
    std::fprintf(outcome.ok ? stdout : stderr, "%s\n", outcome.message.c_str());
    return outcome.ok ? 0 : 1;
  }
  return 0;
}

// The lines are read and checked before the lock, so a bad line or missing file stops the command
// before the account is looked up.
int RunAddReservation(const std::vector<std::string>& args) {
  ParsedOptions options = ParsedOptions::Parse(args, kReservationOptions);
  AccountStore store(options.Required("root"));
  std::string user = options.Required("user");
  std::vector<std::string> lines = ReservationLines(options);
  StoreLock lock(store);
  RequireAccount(store, user);
  store.AddReservations(user, lines);
  std::printf("%zu reservation%s added for \"%s\"\n", lines.size(), lines.size() == 1 ? "" : "s",
              user.c_str());
  return 0;
}

int RunShowAccount(const std::vector<std::string>& args) {
  ParsedOptions options = ParsedOptions::Parse(args, kShowOptions);
  AccountStore store(options.Required("root"));
  std::string user = options.Required("user");
  StoreLock lock(store);
  Account account = RequireAccount(store, user);
  std::printf("user: %s\n", account.user.c_str());
  std::printf("data password: %s\n", account.password.empty()
                                         ? "(none)"
                                         : ("\"" + Printable(account.password) + "\"").c_str());
  std::printf("on line: %s\n", account.online ? "Yes" : "No");
  std::printf("hits: %lld (%s)\n", static_cast<long long>(account.hits),
              account.hits_month.empty() ? "none yet" : account.hits_month.c_str());
  std::printf("last upload: %s\n", FormatUploadTime(account.last_upload).c_str());
  std::printf("last options upload: %s\n", FormatUploadTime(account.last_options_upload).c_str());
  std::printf("message: \"%s\"\n", Printable(account.message).c_str());
  std::printf("allowed networks: %s\n",
              account.allow_from.empty() ? "(any)" : account.allow_from.ToString().c_str());
  std::printf("code page: %s\n", CodePageOf(account).c_str());
  std::printf("ISBN field: %s\n",
              account.isbn_field.empty() ? "(a column named ISBN)" : account.isbn_field.c_str());
  std::printf("patron columns:%s\n", account.patron_columns.empty() ? " (by the rule)" : "");
  // Only roles the account sets are listed; roles left out follow the rule named above.
  for (const auto& [role, column] : account.patron_columns) {
    std::printf("  %s=%s\n", role.c_str(), Printable(column).c_str());
  }
  std::vector<std::string> files = store.ListFiles(user);
  std::printf("files: %zu\n", files.size());
  for (const std::string& name : files) std::printf("  %s\n", Printable(name).c_str());
  std::vector<std::string> waiting = store.WaitingReservations(user);
  std::printf("waiting reservations: %zu\n", waiting.size());
  for (const std::string& line : waiting) std::printf("  %s\n", Printable(line).c_str());
  return 0;
}

}  // namespace shelvex::host
