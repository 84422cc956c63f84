/*
 * Writes one line per request, per dropped connection or per event, either to a file opened for
 * appending or to stderr. Every line starts with the local time. Write and WriteDropped share the
 * prefix that Shown builds: there HideSecrets masks the listed query parameters, and Printable
 * bounds the length of the method and target. Write sums up the response body by its content type.
 * WriteLine serialises writers with a mutex and flushes each line.
 */
#include "server/http/request_log.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform/error.h"
#include "server/http/request.h"
#include "server/internal/text_escape.h"

namespace shelvex::host::http {

namespace {

// localtime_r fills a caller-owned tm, so concurrent calls do not share a buffer; "YYYY-MM-DD
// HH:MM:SS" needs 20 of the 32 bytes.
std::string Now() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

// The target with the value of every parameter in `secrets` replaced by "***". Names are compared
// decoded, so that "p%30=" hides as well as "p0=".
std::string HideSecrets(std::string_view target, const std::vector<std::string>& secrets) {
  std::size_t question = target.find('?');
  // Without a query or without secrets, the target is returned unchanged.
  if (question == std::string_view::npos || secrets.empty()) return std::string(target);
  std::string shown(target.substr(0, question));
  std::string_view query = target.substr(question + 1);
  char separator = '?';
  for (;;) {
    std::size_t amp = query.find('&');
    std::string_view item = query.substr(0, amp);
    std::size_t equals = item.find('=');
    // Names are decoded before they are compared, while the name as it arrived is what gets
    // copied. With secrets {"p0"}, "/x?p%30=abc&q=1" becomes "/x?p%30=***&q=1". Items without '='
    // are never hidden.
    bool secret = equals != std::string_view::npos &&
                  std::find(secrets.begin(), secrets.end(),
                            PercentDecode(item.substr(0, equals), true)) != secrets.end();
    shown += separator;
    shown += secret ? std::string(item.substr(0, equals + 1)) + "***" : std::string(item);
    separator = '&';
    // Every item is copied, empty ones included, so "a&&b" keeps both separators; the loop ends
    // after the last item.
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return shown;
}

}  // namespace

RequestLog::RequestLog(const std::filesystem::path& path,
                       std::vector<std::string> secret_parameters)
    : secret_parameters_(std::move(secret_parameters)) {
  // An empty path logs to stderr, which is not owned and so is never closed by the destructor.
  if (path.empty()) {
    file_ = stderr;
    return;
  }
  // "a" appends; "e" is the glibc flag that opens the file close-on-exec.
  file_ = std::fopen(path.c_str(), "ae");
  if (file_ == nullptr)
    throw IoError(path.string() + ": cannot open the log: " + std::strerror(errno));
  owns_file_ = true;
}

RequestLog::~RequestLog() {
  if (owns_file_) std::fclose(file_);
}

void RequestLog::Write(std::string_view remote, std::string_view method, std::string_view target,
                       int status, std::string_view content_type, std::string_view body,
                       std::string_view note) {
  std::string line = Shown(remote, method, target) + " -> " + std::to_string(status) + " ";
  // Bodies of these types are logged by size alone: "text/html; charset=utf-8" with 1200 bytes
  // gives "<text/html, 1200 bytes>".
  if (content_type.starts_with("application/zip")) {
    line += "<zip archive, " + std::to_string(body.size()) + " bytes>";
  } else if (content_type.starts_with("text/html") || content_type.starts_with("image/") ||
             content_type.starts_with("text/css")) {
    // Pages and files of the site: their size says enough.
    line += "<" + std::string(content_type.substr(0, content_type.find(';'))) + ", " +
            std::to_string(body.size()) + " bytes>";
  } else {
    // Any other body is quoted after Printable, with a limit of 160.
    line += "\"" + host::internal::Printable(body, 160) + "\"";
  }
  if (!note.empty()) line += " [" + std::string(note) + "]";
  WriteLine(line);
}

void RequestLog::WriteDropped(std::string_view remote, std::string_view method,
                              std::string_view target, std::string_view reason) {
  // A dropped connection has "closed" where a status would stand.
  WriteLine(Shown(remote, method, target) + " -> closed [" + std::string(reason) + "]");
}

std::string RequestLog::Shown(std::string_view remote, std::string_view method,
                              std::string_view target) const {
  return Now() + " " + std::string(remote) + " " + host::internal::Printable(method, 20) + " " +
         host::internal::Printable(HideSecrets(target, secret_parameters_), 400);
}

void RequestLog::WriteEvent(std::string_view text) { WriteLine(Now() + " " + std::string(text)); }

void RequestLog::WriteLine(const std::string& line) {
  std::lock_guard<std::mutex> lock(mutex_);
  // One fputs per line under the lock keeps lines from several threads apart, and the flush puts
  // each line in the file at once.
  std::fputs((line + "\n").c_str(), file_);
  std::fflush(file_);
}

}  // namespace shelvex::host::http
