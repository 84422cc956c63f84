#include "engine/internal/http_request.h"

#include <curl/curl.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>

#include "engine/internal/multipart_body.h"
#include "engine/internal/stop_request.h"
#include "platform/code_page.h"

namespace shelvex::engine::internal {

namespace {

using Clock = std::chrono::steady_clock;

// Where the reply body goes, up to kMaxReplyBytes.
struct ReplySink {
  std::string bytes;
  bool too_large = false;
};

size_t TakeReply(char* data, size_t size, size_t count, void* user) {
  auto& sink = *static_cast<ReplySink*>(user);
  const size_t length = size * count;
  if (sink.bytes.size() + length > kMaxReplyBytes) {
    sink.too_large = true;
    return 0;  // libcurl ends the transfer with CURLE_WRITE_ERROR
  }
  sink.bytes.append(data, length);
  return length;
}

// Watches a transfer from libcurl's progress callback (called at least once a second): the stop
// request, and an upload's stall and answer deadlines, which libcurl's own low-speed limit cannot
// tell apart (it would count the server's silent work after the last byte as a stall).
struct TransferWatch {
  const Deadlines* deadlines = nullptr;
  const std::atomic<bool>* stop = nullptr;
  curl_off_t upload_size = 0;  // 0: not an upload
  Clock::time_point window_start;
  curl_off_t window_bytes = 0;
  std::optional<Clock::time_point> sent_at;
  std::function<void(std::uint64_t, std::uint64_t)> progress;
  curl_off_t reported = -1;
  std::string cause;  // why the watch ended the transfer

  void Start() {
    window_start = Clock::now();
    window_bytes = 0;
    sent_at.reset();
    reported = -1;
    cause.clear();
  }
  // False, with the cause, when the transfer must end.
  bool Check(curl_off_t sent) {
    if (stop != nullptr && stop->load()) {
      cause = StoppedError().what();
      return false;
    }
    if (upload_size == 0) return true;
    if (progress && sent != reported) {
      reported = sent;
      try {
        progress(static_cast<std::uint64_t>(sent), static_cast<std::uint64_t>(upload_size));
      } catch (const std::exception& error) {
        cause = error.what();
        return false;
      }
    }
    const Clock::time_point now = Clock::now();
    if (sent >= upload_size) {
      if (!sent_at) sent_at = now;
      if (deadlines->answer.count() > 0 && now - *sent_at >= deadlines->answer) {
        cause = "no answer within " + DurationText(deadlines->answer) + " after the upload";
        return false;
      }
      return true;
    }
    sent_at.reset();  // sent again from the start (a proxy that asked for credentials)
    const curl_off_t needed = deadlines->stall.count();  // one byte a second
    if (sent < window_bytes || sent - window_bytes >= needed) {
      window_start = now;
      window_bytes = sent;
    } else if (deadlines->stall.count() > 0 && now - window_start >= deadlines->stall) {
      cause = "the upload stalled: under one byte a second for " + DurationText(deadlines->stall);
      return false;
    }
    return true;
  }
};

int WatchProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t sent) {
  return static_cast<TransferWatch*>(user)->Check(sent) ? 0 : 1;
}

struct BodyReader {
  MultipartBody* body;
  std::string* error;
};

size_t ReadBody(char* buffer, size_t size, size_t count, void* user) {
  auto& reader = *static_cast<BodyReader*>(user);
  try {
    return reader.body->Read(buffer, size * count);
  } catch (const std::exception& error) {
    *reader.error = error.what();
    return CURL_READFUNC_ABORT;
  }
}

int SeekBody(void* user, curl_off_t offset, int origin) {
  auto& reader = *static_cast<BodyReader*>(user);
  if (origin != SEEK_SET || offset < 0) return CURL_SEEKFUNC_CANTSEEK;
  return reader.body->Seek(static_cast<std::uint64_t>(offset)) ? CURL_SEEKFUNC_OK
                                                               : CURL_SEEKFUNC_FAIL;
}

// The host and port of `url`, as "127.0.0.1 port 731".
std::string HostAndPort(const std::string& url) {
  std::string text = url;
  CURLU* parsed = curl_url();
  if (parsed != nullptr && curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
    char* host = nullptr;
    char* port = nullptr;
    if (curl_url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
      text = std::string(host) + " port " + port;
    }
    curl_free(host);
    curl_free(port);
  }
  curl_url_cleanup(parsed);
  return text;
}

// The first line of an error page, short enough for a status bar.
std::string FirstLine(const std::string& body) {
  std::string line = platform::AnsiToUtf8(body.substr(0, body.find_first_of("\r\n")));
  if (line.size() > 200) line = line.substr(0, 200) + "...";
  return line;
}

}  // namespace

struct HttpRequest::Handles {
  Handles() : easy(curl_easy_init()) {}
  ~Handles() {
    curl_slist_free_all(headers);
    curl_easy_cleanup(easy);
  }
  Handles(const Handles&) = delete;
  Handles& operator=(const Handles&) = delete;

  CURL* easy;
  curl_slist* headers = nullptr;
  char error_text[CURL_ERROR_SIZE] = {};
  ReplySink reply;
  TransferWatch watch;
  std::string body_error;  // why the body could not be read, when it could not
};

HttpRequest::HttpRequest(std::string url, const Deadlines& deadlines, const std::atomic<bool>* stop)
    : url_(std::move(url)), deadlines_(deadlines), stop_(stop) {
  static std::once_flag global_init;
  std::call_once(global_init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  handles_ = std::make_unique<Handles>();
  CURL* easy = handles_->easy;
  if (easy == nullptr) throw Error("cannot make an HTTP client");
  curl_easy_setopt(easy, CURLOPT_URL, url_.c_str());
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, handles_->error_text);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, TakeReply);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &handles_->reply);
  // Direct unless UseProxy says otherwise: an http_proxy in the environment must not reroute it.
  curl_easy_setopt(easy, CURLOPT_PROXY, "");
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                   static_cast<long>(deadlines_.connect.count() * 1000));
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(deadlines_.total.count() * 1000));
  handles_->watch.deadlines = &deadlines_;
  handles_->watch.stop = stop_;
  curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, WatchProgress);
  curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &handles_->watch);
}

HttpRequest::~HttpRequest() = default;

void HttpRequest::UseProxy(const ProxySettings& proxy) {
  CURL* easy = handles_->easy;
  proxy_host_ = proxy.host;
  if (proxy.port) proxy_port_ = *proxy.port;
  curl_easy_setopt(easy, CURLOPT_PROXY, proxy.host.c_str());
  // no_proxy=127.0.0.1 in the environment would otherwise bypass the proxy that was asked for.
  curl_easy_setopt(easy, CURLOPT_NOPROXY, "");
  if (proxy.port) curl_easy_setopt(easy, CURLOPT_PROXYPORT, *proxy.port);
  if (!proxy.user_name.empty() || !proxy.password.empty()) {
    curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, proxy.user_name.c_str());
    curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD, proxy.password.c_str());
    // First without credentials; they go out only when the proxy asks (407), in the method it
    // names. The streamed body is then sent again from the start, through the seek callback.
    curl_easy_setopt(easy, CURLOPT_PROXYAUTH, static_cast<unsigned long>(CURLAUTH_ANY));
    proxy_has_credentials_ = true;
  }
}

void HttpRequest::SetBody(MultipartBody& body) {
  body_ = &body;
  // Without "Expect:" libcurl waits for a "100 Continue" before bodies over 1 MiB, which costs a
  // second with servers that never send one.
  SetBodyHeaders(false);
  CURL* easy = handles_->easy;
  curl_easy_setopt(easy, CURLOPT_POST, 1L);
  curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  handles_->watch.upload_size = static_cast<curl_off_t>(body.size());
}

void HttpRequest::SetBodyHeaders(bool expect_continue) {
  curl_slist_free_all(handles_->headers);
  handles_->headers = nullptr;
  handles_->headers =
      curl_slist_append(handles_->headers, ("Content-Type: " + body_->ContentType()).c_str());
  handles_->headers =
      curl_slist_append(handles_->headers, expect_continue ? "Expect: 100-continue" : "Expect:");
  curl_easy_setopt(handles_->easy, CURLOPT_HTTPHEADER, handles_->headers);
}

void HttpRequest::SetUploadProgress(
    std::function<void(std::uint64_t sent, std::uint64_t total)> progress) {
  handles_->watch.progress = std::move(progress);
}

std::string HttpRequest::Perform() {
  // Nothing goes out after a stop.
  if (stop_ != nullptr) ThrowIfStopped(*stop_);
  CURL* easy = handles_->easy;
  BodyReader reader{body_, &handles_->body_error};
  if (body_ != nullptr) {
    curl_easy_setopt(easy, CURLOPT_READFUNCTION, ReadBody);
    curl_easy_setopt(easy, CURLOPT_READDATA, &reader);
    curl_easy_setopt(easy, CURLOPT_SEEKFUNCTION, SeekBody);
    curl_easy_setopt(easy, CURLOPT_SEEKDATA, &reader);
  }
  handles_->reply = ReplySink();
  handles_->watch.Start();
  CURLcode result = curl_easy_perform(easy);
  if (result == CURLE_SEND_ERROR && body_ != nullptr && proxy_has_credentials_ && body_->Seek(0)) {
    // A proxy that wants credentials may answer 407 and close the connection while the body is
    // still going out, so the client never reads the answer. Once more, waiting for the proxy's
    // answer to the head before sending the body.
    if (stop_ != nullptr) ThrowIfStopped(*stop_);
    SetBodyHeaders(true);
    handles_->reply = ReplySink();
    handles_->body_error.clear();
    handles_->watch.Start();
    result = curl_easy_perform(easy);
  }
  if (result != CURLE_OK) {
    // A broken transfer leaves part of the reply behind; none of it may count as an answer.
    handles_->reply.bytes.clear();
    throw TransferError(FailureCause(result));
  }
  long status = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  if (status < 200 || status > 299) {
    const std::string line = FirstLine(handles_->reply.bytes);
    handles_->reply.bytes.clear();
    throw TransferError("HTTP " + std::to_string(status) + (line.empty() ? "" : ": " + line));
  }
  return std::move(handles_->reply.bytes);
}

std::string HttpRequest::FailureCause(int result) const {
  if (!handles_->watch.cause.empty()) return handles_->watch.cause;
  if (handles_->reply.too_large) {
    return "the reply is larger than " + std::to_string(kMaxReplyBytes >> 20) + " MiB";
  }
  if (!handles_->body_error.empty()) return handles_->body_error;
  CURL* easy = handles_->easy;
  const bool proxied = !proxy_host_.empty();
  const std::string where =
      proxied ? "the proxy " + proxy_host_ + " port " + std::to_string(proxy_port_)
              : HostAndPort(url_);
  long os_error = 0;
  curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &os_error);
  curl_off_t connected = 0;
  curl_easy_getinfo(easy, CURLINFO_CONNECT_TIME_T, &connected);
  switch (result) {
    case CURLE_COULDNT_RESOLVE_HOST:
      return "the server name in " + HostAndPort(url_) + " cannot be found";
    case CURLE_COULDNT_RESOLVE_PROXY:
      return "the proxy name " + proxy_host_ + " cannot be found";
    case CURLE_COULDNT_CONNECT:
      if (os_error == ECONNREFUSED) return "connection refused by " + where;
      return "cannot connect to " + where +
             (os_error != 0 ? " (" + std::string(std::strerror(static_cast<int>(os_error))) + ")"
                            : "");
    case CURLE_OPERATION_TIMEDOUT:
      if (connected == 0) {
        return "no connection to " + where + " within " + DurationText(deadlines_.connect);
      }
      return "no answer within " + DurationText(deadlines_.total);
    default: {
      const std::string detail = handles_->error_text;
      return std::string(curl_easy_strerror(static_cast<CURLcode>(result))) +
             (detail.empty() ? "" : " (" + detail + ")");
    }
  }
}

}  // namespace shelvex::engine::internal
