/*
 * Answers GET /dar2ar.dll/cmd. HandleCommand takes the store lock for the whole request. It finds
 * the account, refuses the commands listed in NeedsAllowedNetwork from outside the account's
 * networks, counts the hit, and then applies the --reply test setting before it dispatches. Start
 * and stop are handled inline; status, pwd and reservations go to helpers that read or save the
 * account under that same lock. Most failures are answered as "ERROR: …" texts with a short note
 * for the request log.
 */
#include <ctime>

#include "server/accounts/hit_counter.h"
#include "server/endpoint/handlers.h"
#include "server/endpoint/reservation_archive.h"
#include "server/internal/text_escape.h"

namespace shelvex::host {

namespace {

using http::Response;
using http::TextResponse;

// Sent in place of the zip for --not-archive, so the client can be tested with a reply that is not
// an archive.
constexpr char kNotArchivePage[] =
    "<html><head><title>500 Internal Server Error</title></head>\r\n"
    "<body><h1>Internal Server Error</h1><p>The reservations could not be "
    "prepared.</p></body></html>\r\n";

// The commands that change the account or hand out its data; status and the refusals of unknown
// commands tell nothing that is not public anyway.
bool NeedsAllowedNetwork(const std::string& command) {
  return command == "start" || command == "stop" || command == "pwd" || command == "reservations";
}

Response Status(HandlerContext& context, Account account) {
  // Adds the page views not yet saved to this copy of the account, so the reply counts them. The
  // copy is passed by value and is not saved.
  if (context.hooks.site_hits != nullptr) context.hooks.site_hits->AddPending(account);
  int data_files = 0;
  int settings_files = 0;
  // A file can count as a data file, a settings file, both or neither.
  for (const std::string& name : context.store.ListFiles(account.user)) {
    if (IsDataFile(name)) ++data_files;
    if (IsSettingsFile(name)) ++settings_files;
  }
  return TextResponse(FormatStatusReply(account, data_files, settings_files));
}

Response ChangePassword(HandlerContext& context, Account& account, const http::Request& request) {
  // Both parameters must be present, but p1 may be empty, which clears the password.
  if (!request.HasParam("p0") || !request.HasParam("p1")) {
    return TextResponse(
        "ERROR: the password command needs p0 (the current password) and p1 (the new one)",
        "refused");
  }
  // With no stored password, p0 must still be given, as an empty value.
  if (request.Param("p0") != account.password) {
    return TextResponse("ERROR: the current password does not match", "password unchanged");
  }
  account.password = request.Param("p1");
  // Saved under the StoreLock that HandleCommand holds.
  context.store.Save(account);
  return TextResponse("ok", account.password.empty() ? "password cleared" : "password changed");
}

Response Reservations(HandlerContext& context, const Account& account) {
  if (context.settings.not_archive) {
    Response page = TextResponse(kNotArchivePage, "--not-archive: nothing delivered");
    page.content_type = "text/html";
    return page;
  }
  // The reservations are only marked delivered after the archive was built, so if building it
  // throws, they stay waiting for the next request.
  std::vector<std::string> lines = context.store.WaitingReservations(account.user);
  Response archive = TextResponse(BuildReservationArchive(lines, account.password),
                                  std::to_string(lines.size()) + " reservations delivered" +
                                      (account.password.empty() ? "" : ", encrypted"));
  archive.content_type = "application/zip";
  context.store.MarkReservationsDelivered(account.user, std::time(nullptr), account.last_upload);
  return archive;
}

}  // namespace

Response FailureResponse(const std::exception& failure) {
  return TextResponse(std::string("ERROR: ") + failure.what(), "failed", 500);
}

Response StatusCodeResponse(int status) {
  return TextResponse("shelvexhost answers every request with status " + std::to_string(status) +
                          " (--status-code)\n",
                      "--status-code", status);
}

Response HandleCommand(HandlerContext& context, const http::Request& request) {
  // --status-code answers before the lock is taken and before the hit is counted, so nothing in
  // the store changes.
  if (context.settings.status_code != 0) return StatusCodeResponse(context.settings.status_code);
  std::string user = request.Param("user");
  std::string command = request.Param("cmd");
  // Only these commands are replaced by --reply; status and reservations still run.
  bool changes = command == "start" || command == "stop" || command == "pwd";

  // Held until the reply is built, so the lookup, the hit count and the command's own save cannot
  // interleave with another request.
  StoreLock lock(context.store);
  std::optional<Account> account = context.store.Find(user);
  // The network rule is applied only to known accounts; an unknown user reaches the "unknown user"
  // answer below.
  if (account && NeedsAllowedNetwork(command) && !MayCommand(*account, request.peer)) {
    return TextResponse("ERROR: \"" + internal::Printable(user) + "\" takes no " + command +
                            " command from " + request.peer,
                        "refused: not from the account's networks");
  }
  if (account) {
    // The hit is counted and saved before --reply and before the command check, so a command that
    // is then refused or unknown still counts. A request refused by the network rule does not.
    CountHit(*account, std::time(nullptr));
    context.store.Save(*account);
  }
  if (changes && context.settings.reply) {
    return TextResponse(*context.settings.reply, "--reply: nothing changed");
  }
  // The empty user is refused before the unknown-user test, so its message says that no user was
  // given.
  if (user.empty()) return TextResponse("ERROR: no user given", "refused");
  if (!account) {
    return TextResponse("ERROR: unknown user \"" + internal::Printable(user) + "\"", "refused");
  }
  if (command == "start" || command == "stop") {
    account->online = command == "start";
    context.store.Save(*account);
    return TextResponse("ok", account->online ? "on line" : "off line");
  }
  if (command == "status") return Status(context, *account);
  if (command == "pwd") return ChangePassword(context, *account, request);
  if (command == "reservations") return Reservations(context, *account);
  if (command.empty()) return TextResponse("ERROR: no command given", "refused");
  return TextResponse("ERROR: unknown command \"" + internal::Printable(command) + "\"", "refused");
}

}  // namespace shelvex::host
