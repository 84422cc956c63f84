#include <ctime>
#include <memory>

#include "server/endpoint/handlers.h"
#include "server/endpoint/multipart_reader.h"
#include "server/endpoint/upload_archive.h"
#include "server/internal/output_file.h"
#include "server/internal/text_escape.h"

namespace shelvex::host {

namespace {

namespace fs = std::filesystem;
using http::Response;
using http::TextResponse;

constexpr char kPartName[] = "myfile";

// The archive's own name for messages: the last part of the path the client sent
// ("C:\...\xml.zip").
std::string ArchiveName(const std::string& filename) {
  std::size_t slash = filename.find_last_of("/\\");
  std::string bare = slash == std::string::npos ? filename : filename.substr(slash + 1);
  return bare.empty() ? "upload" : internal::Printable(bare, 80);
}

// What one upload needs after its head was accepted.
struct UploadPlan {
  std::string user;
  bool options_only = false;
  std::string password;  // the account's when the upload began
  std::string boundary;
};

// The body of an accepted upload: the part "myfile" goes to DIR/upload.zip in a staging folder of
// the account as it arrives, and is unpacked into DIR/files once it is complete. The staging folder
// goes with the object, whatever happened.
class ReceivedUpload final : public http::Upload {
 public:
  ReceivedUpload(HandlerContext& context, UploadPlan plan, const fs::path& staging)
      : context_(context),
        plan_(std::move(plan)),
        staging_(staging),
        remove_staging_(staging),
        archive_(staging / "upload.zip"),
        reader_(plan_.boundary, kPartName,
                [this](std::string_view bytes) { archive_.Write(bytes); }) {}

  void Write(std::string_view bytes) override { reader_.Feed(bytes); }
  Response Finish(const http::Request&) override {
    try {
      return Take();
    } catch (const std::exception& failure) {
      return FailureResponse(failure);
    }
  }

 private:
  Response Take();
  Response Commit(std::vector<ExtractedFile> files, std::string note);

  HandlerContext& context_;
  UploadPlan plan_;
  fs::path staging_;
  FolderRemover remove_staging_;
  internal::OutputFile archive_;
  MultipartReader reader_;
};

Response ReceivedUpload::Take() {
  if (!archive_.Close()) throw IoError(archive_.error());
  if (!reader_.complete()) {
    return TextResponse("ERROR: the upload is not a complete multipart/form-data body" +
                            (reader_.error() ? ": " + *reader_.error() : std::string()),
                        "refused");
  }
  if (!reader_.found_part()) {
    return TextResponse("ERROR: the upload holds no part named \"myfile\"", "refused");
  }
  std::string note;
  fs::path kept = context_.kept.Keep(plan_.user, plan_.options_only, archive_.path());
  if (!kept.empty()) note = "kept as " + kept.filename().string() + "; ";
  note += "myfile \"" + internal::Printable(reader_.filename(), 120) + "\", " +
          internal::Printable(reader_.content_type(), 60) + ", " +
          std::to_string(fs::file_size(archive_.path())) + " bytes; ";
  if (context_.settings.reply) {
    return TextResponse(*context_.settings.reply, note + "--reply: nothing changed");
  }
  const char* kind = plan_.options_only ? "options-only upload" : "full upload";
  fs::path files_folder = staging_ / "files";
  fs::create_directory(files_folder);
  // The uploaded tables hold borrowers' data: the server's user alone reads them.
  fs::permissions(files_folder, fs::perms::owner_all);
  try {
    return Commit(ExtractUpload(archive_.path(), ArchiveName(reader_.filename()), plan_.password,
                                files_folder, context_.settings.limits),
                  note);
  } catch (const UploadRefused& refused) {
    return TextResponse(refused.what(), note + kind + " refused");
  }
}

// Unpacking ran without the store's lock, so that the other requests go on meanwhile; the account
// is read again before its files are replaced.
Response ReceivedUpload::Commit(std::vector<ExtractedFile> files, std::string note) {
  StoreLock lock(context_.store);
  std::optional<Account> account = context_.store.Find(plan_.user);
  if (!account) {
    return TextResponse("ERROR: the account \"" + internal::Printable(plan_.user) +
                            "\" was removed while the archive arrived",
                        note + "refused");
  }
  if (account->password != plan_.password) {
    return TextResponse(
        "ERROR: the data password changed while the archive arrived; nothing was changed",
        note + "refused");
  }
  fs::path files_folder = staging_ / "files";
  if (plan_.options_only) {
    std::vector<std::string> taken = context_.store.MergeSettingsFiles(plan_.user, files_folder);
    account->last_options_upload = std::time(nullptr);
    note += "options-only upload: " + std::to_string(taken.size()) + " settings files taken, " +
            std::to_string(files.size() - taken.size()) + " other entries ignored";
  } else {
    context_.store.ReplaceFiles(plan_.user, files_folder);
    account->last_upload = std::time(nullptr);
    note += "full upload: " + std::to_string(files.size()) + " files";
  }
  context_.store.Save(*account);
  if (context_.hooks.uploads != nullptr) {
    context_.hooks.uploads->UploadTaken(plan_.user, plan_.options_only);
  }
  return TextResponse("ok", note);
}

}  // namespace

http::UploadStart StartUpload(HandlerContext& context, const http::Request& head) {
  if (context.settings.status_code != 0) return StatusCodeResponse(context.settings.status_code);
  UploadPlan plan;
  plan.user = head.Param("user");
  // The manager sends "&opt=Y" or nothing. Another value is refused rather than taken as a full
  // upload, which would replace the data files with an archive that holds only settings.
  std::string opt = head.Param("opt");
  plan.options_only = opt == "Y" || opt == "y";
  std::optional<std::string> boundary = BoundaryOf(head.Header("Content-Type").value_or(""));

  StoreLock lock(context.store);
  std::optional<Account> account = context.store.Find(plan.user);
  bool allowed = account && MayUpload(*account, head.peer);
  if (allowed) {
    CountHit(*account, std::time(nullptr));
    context.store.Save(*account);
  }
  if (context.settings.reply && !(allowed && boundary)) {
    return TextResponse(*context.settings.reply, "--reply: nothing changed");
  }
  if (plan.user.empty()) return TextResponse("ERROR: no user given", "refused");
  if (!account) {
    return TextResponse("ERROR: unknown user \"" + internal::Printable(plan.user) + "\"",
                        "refused");
  }
  if (!allowed) {
    return TextResponse(
        "ERROR: \"" + internal::Printable(plan.user) + "\" takes no uploads from " + head.peer,
        "refused: not from the account's networks");
  }
  if (!boundary) {
    return TextResponse("ERROR: the upload is not a multipart/form-data body", "refused");
  }
  if (!plan.options_only && head.HasParam("opt")) {
    return TextResponse(
        "ERROR: opt=" + internal::Printable(opt) + " is not understood (opt=Y: options only)",
        "refused");
  }
  plan.password = account->password;
  plan.boundary = *boundary;
  fs::path staging = context.store.MakeStagingFolder(plan.user);
  return std::make_unique<ReceivedUpload>(context, std::move(plan), staging);
}

}  // namespace shelvex::host
