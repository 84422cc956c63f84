/*
 * Keeps each accepted upload's archive as a numbered file in the folder set on the command line.
 * The constructor creates the folder and sets next_ past the highest leading number of the files
 * already there. Keep then takes the mutex, picks the first unused number from next_, and
 * hard-links the staged archive there or copies it.
 */
#include "server/endpoint/kept_requests.h"

#include <unistd.h>

#include <cstdio>
#include <system_error>

#include "platform/error.h"
#include "server/internal/text_escape.h"

namespace shelvex::host {

KeptRequests::KeptRequests(std::filesystem::path folder) : folder_(std::move(folder)) {
  // An empty folder turns keeping off; Keep then returns an empty path.
  if (folder_.empty()) return;
  std::error_code error;
  std::filesystem::create_directories(folder_, error);
  if (error) throw IoError(folder_.string() + ": cannot create the folder: " + error.message());
  // Continue after the highest number there, so that the files of several runs keep their order.
  for (std::filesystem::directory_iterator it(folder_, error), end; !error && it != end;
       it.increment(error)) {
    std::string name = it->path().filename().string();
    int number = 0;
    std::size_t digits = 0;
    // Reads at most nine leading digits, which always fit in an int. "0012-lib1.zip" gives 12 and
    // so next_ 13; a name with no leading digit is ignored.
    while (digits < name.size() && digits < 9 && name[digits] >= '0' && name[digits] <= '9') {
      number = number * 10 + (name[digits++] - '0');
    }
    if (digits > 0 && number >= next_) next_ = number + 1;
  }
}

std::filesystem::path KeptRequests::Keep(std::string_view user, bool options_only,
                                         const std::filesystem::path& archive) {
  if (folder_.empty()) return {};
  std::lock_guard<std::mutex> lock(mutex_);
  std::string suffix = "-" + internal::FolderNameFor(user) + (options_only ? "-opt" : "") + ".zip";
  std::filesystem::path path;
  std::error_code error;
  // Numbers whose file already exists are skipped. If exists() reports an error, it returns false
  // and that path is used.
  do {
    char number[16];
    // Padded to four digits: 7 gives "0007", and numbers from 10000 on just grow wider.
    std::snprintf(number, sizeof number, "%04d", next_++);
    path = folder_ / (number + suffix);
  } while (std::filesystem::exists(path, error));
  // The staged archive is removed after the upload; a link keeps its bytes without a copy.
  if (::link(archive.c_str(), path.c_str()) == 0) return path;
  // Reached when linking fails, for instance across file systems. copy_file also fails if the path
  // already exists.
  std::filesystem::copy_file(archive, path, error);
  if (error) throw IoError(path.string() + ": cannot keep the upload: " + error.message());
  return path;
}

}  // namespace shelvex::host
