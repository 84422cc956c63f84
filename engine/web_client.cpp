// The client side of the hosting server's endpoint dar2ar.dll: the archive upload and the commands.
// Each request uses a client of its own, so nothing carries over from one request to the next.

#include <charconv>
#include <cstdlib>
#include <optional>

#include "engine/data_module.h"
#include "engine/internal/http_request.h"
#include "engine/internal/multipart_body.h"
#include "engine/internal/query_value.h"
#include "engine/internal/server_host.h"
#include "platform/code_page.h"
#include "platform/media_type.h"

namespace shelvex::engine {

namespace {

constexpr char kServerPort[] = "731";
constexpr char kSuccessReply[] = "ok";

// The proxy port as a decimal number; nullopt (libcurl's default) for anything else.
std::optional<long> ProxyPortNumber(const std::string& text) {
  long port = 0;
  const char* begin = text.data();
  const char* end = begin + text.size();
  if (begin != end && *begin == '+') ++begin;
  const auto [stop, error] = std::from_chars(begin, end, port);
  if (text.empty() || error != std::errc() || stop != end || port < 0 || port > 65535) {
    return std::nullopt;
  }
  return port;
}

// The cause of a failure for an answer other than "ok": the server's own text.
std::string AnswerCause(const std::string& answer) {
  return answer.empty() ? "the server answered with an empty text instead of \"ok\"" : answer;
}

// "user=" + the account in the ANSI code page, encoded for the query.
std::string UserQuery(const std::string& user) {
  return "user=" + internal::QueryValue(platform::Utf8ToAnsi(user));
}

}  // namespace

std::string TDataModule2::ServerAddress(const std::string& rest) const {
  const internal::ServerHost server = internal::ParseServerHost(IPAdd);
  // A port written after the name wins; the environment's only replaces the fixed one.
  const char* port = std::getenv("SHELVEX_SERVER_PORT");
  const std::string chosen =
      server.port ? *server.port : (port != nullptr && *port != '\0' ? port : kServerPort);
  return "http://" + server.host + ":" + chosen + "/dar2ar.dll" + rest;
}

std::string TDataModule2::XmlFolder() const { return HomeDir + kXmlFolderName; }

std::string TDataModule2::CommandPath(const std::string& command) const {
  return "/cmd?" + UserQuery(User) + "&cmd=" + command;
}

void TDataModule2::SetProxy(internal::HttpRequest& Http1) const {
  if (!UseProxy) return;
  internal::ProxySettings proxy;
  proxy.host = ProxyAddr;
  proxy.port = ProxyPortNumber(ProxyPort);
  proxy.user_name = ProxyUserName;
  proxy.password = ProxyPwd;
  Http1.UseProxy(proxy);
}

std::optional<std::string> TDataModule2::Send(const std::string& rest,
                                              const internal::Deadlines& deadlines, bool proxied,
                                              internal::MultipartBody* body, std::string& failure) {
  try {
    internal::HttpRequest request(ServerAddress(rest), deadlines, &stop_requested_);
    if (proxied) SetProxy(request);
    if (body != nullptr) {
      request.SetBody(*body);
      if (UpdateProgressProc) {
        request.SetUploadProgress([this](std::uint64_t sent, std::uint64_t total) {
          UpdateProgressProc(ProgressStep::kUpload, "xml.zip", sent, total);
        });
      }
    }
    return request.Perform();
  } catch (const Error& error) {
    failure = error.what();
    return std::nullopt;
  }
}

std::string TDataModule2::TakeOkAnswer(const std::optional<std::string>& answer,
                                       const std::string& failure) {
  if (!answer) {
    ++ErrorCnt;
    NoteFailure(failure);
    return {};
  }
  if (*answer == kSuccessReply) return {};
  ++ErrorCnt;
  std::string text = platform::AnsiToUtf8(*answer);
  NoteFailure(AnswerCause(text));
  return text;
}

void TDataModule2::PostArchive(bool opt, std::string& reply) {
  // Opening the archive is not guarded: a missing archive ends the caller's operation.
  internal::MultipartBody body(internal::MakeBoundary(Now()), XmlFolder() + "/xml.zip",
                               platform::MediaTypeForExtension(".zip"));
  std::string failure;
  reply = TakeOkAnswer(Send("/?" + UserQuery(User) + (opt ? "&opt=Y" : ""),
                            internal::Deadlines::ForUpload(), true, &body, failure),
                       failure);
}

std::string TDataModule2::StartStop(bool isStart) {
  ErrorCnt = 0;
  last_failure_.clear();
  std::string failure;
  // Start and stop go directly, whatever the proxy options say.
  return TakeOkAnswer(Send(CommandPath(isStart ? "start" : "stop"),
                           internal::Deadlines::ForCommand(), false, nullptr, failure),
                      failure);
}

std::string TDataModule2::ServerStatus() {
  ErrorCnt = 0;
  last_failure_.clear();
  std::string failure;
  const std::optional<std::string> answer =
      Send(CommandPath("status"), internal::Deadlines::ForCommand(), true, nullptr, failure);
  if (answer) return platform::AnsiToUtf8(*answer);
  ++ErrorCnt;
  NoteFailure(failure);
  return {};
}

bool TDataModule2::UploadPwd(const std::string& pwd0, const std::string& pwd1) {
  ErrorCnt = 0;
  last_failure_.clear();
  std::string failure;
  const std::optional<std::string> answer =
      Send(CommandPath("pwd") + "&p0=" + internal::QueryValue(pwd0) +
               "&p1=" + internal::QueryValue(pwd1),
           internal::Deadlines::ForCommand(), false, nullptr, failure);
  if (answer && *answer == kSuccessReply) return true;
  // The count stays 0: the caller tells success from the result alone.
  NoteFailure(answer ? AnswerCause(platform::AnsiToUtf8(*answer)) : failure);
  return false;
}

void TDataModule2::SplitStatusReply(const std::string& text, std::vector<std::string>& list,
                                    std::string& user) {
  user.clear();
  if (text.empty()) return;
  const std::size_t tilde = text.find('~');
  std::string_view rest = text;
  if (tilde != std::string::npos) {
    user = text.substr(0, tilde);
    rest.remove_prefix(tilde + 1);
  }
  std::string field;
  for (const char c : rest) {
    if (c == ';') {
      list.push_back(std::move(field));
      field.clear();
    } else {
      field += c;
    }
  }
  if (!field.empty()) list.push_back(std::move(field));
}

}  // namespace shelvex::engine
