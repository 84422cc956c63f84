/*
 * Runs the server: reads the serve options into settings, opens the account store and catalogues,
 * and listens with an endpoint router and a site router on separate addresses. Uploads reach the
 * endpoint, which hands catalogue builds to a CatalogueUpdates queue; page views go into a
 * HitCounter that a watcher thread writes to the account files. The watcher also waits for SIGTERM
 * or SIGINT and stops the server; after Run returns, builds are stopped and the hits are written
 * one last time.
 */
#include <malloc.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/error.h"
#include "server/accounts/account_store.h"
#include "server/accounts/hit_counter.h"
#include "server/catalogue/catalogue_store.h"
#include "server/cli/command_line.h"
#include "server/cli/commands.h"
#include "server/endpoint/endpoint.h"
#include "server/http/request_log.h"
#include "server/http/server.h"
#include "server/ingest/account_catalogue.h"
#include "server/ingest/catalogue_updates.h"
#include "server/site/site.h"

namespace shelvex::host {

namespace {

constexpr OptionSpec kServeOptions[] = {
    {"root", true},
    {"listen", true},
    {"port", true},
    {"site-listen", true},
    {"site-port", true},
    {"log", true},
    {"keep-requests", true},
    {"max-upload-mb", true},
    {"header-timeout", true},
    {"min-rate", true},
    {"reply", true},
    {"status-code", true},
    {"not-archive", false},
    {"hang", true},
    {"cover-dir", true},
    {"cover-url", true},
    {"site-https", false},
    {"trusted-proxy", true},
    {"patron-idle-minutes", true},
};

// Catalogues are built one at a time: each build keeps both cores busy already.
constexpr int kIngestThreads = 1;
// Page views are added to the account files this often (in watcher ticks of 100 ms).
constexpr int kHitFlushTicks = 20;

// Room for the multipart framing around the archive itself.
constexpr std::uint64_t kMultipartOverhead = 64 * 1024;

// Defaults for every serve option; ReadSettings overwrites only what the command line or
// environment gives.
struct ServeSettings {
  std::filesystem::path root;
  std::string listen = "127.0.0.1";  // the endpoint: loopback unless the libraries are elsewhere
  int port = 731;
  std::string site_listen = "0.0.0.0";  // the public site
  int site_port = 733;
  std::filesystem::path log_file;  // empty: standard error
  EndpointSettings endpoint;
  http::ListenerSettings endpoint_listener;
  http::ListenerSettings site_listener;
  site::CoverSources covers;
  site::SiteSecurity security;
};

std::chrono::milliseconds Milliseconds(double seconds) {
  // Rounds to the nearest millisecond: 2.5006 seconds gives 2500.6 + 0.5, truncated to 2501 ms.
  return std::chrono::milliseconds(static_cast<long long>(seconds * 1000 + 0.5));
}

ServeSettings ReadSettings(const std::vector<std::string>& args) {
  ParsedOptions options = ParsedOptions::Parse(args, kServeOptions);
  ServeSettings settings;
  settings.root = options.Required("root");
  if (auto listen = options.Last("listen")) settings.listen = *listen;
  // SHELVEX_SERVER_PORT replaces the default port and --port replaces both; an empty variable is
  // ignored.
  if (const char* env = std::getenv("SHELVEX_SERVER_PORT"); env != nullptr && *env != '\0') {
    settings.port = ParsePort(env, "SHELVEX_SERVER_PORT");
  }
  if (auto port = options.Last("port")) settings.port = ParsePort(*port, "--port");
  if (auto listen = options.Last("site-listen")) settings.site_listen = *listen;
  if (auto port = options.Last("site-port")) settings.site_port = ParsePort(*port, "--site-port");
  if (auto log = options.Last("log")) settings.log_file = *log;

  EndpointSettings& endpoint = settings.endpoint;
  if (auto keep = options.Last("keep-requests")) endpoint.keep_requests = *keep;
  if (auto megabytes = options.Last("max-upload-mb")) {
    // Megabytes shift left by 20 into bytes; the limit of 16384 keeps the result at 16 GiB, and 0
    // is refused after the shift.
    std::uint64_t bytes = ParseWholeNumber(*megabytes, "--max-upload-mb", 16384) << 20;
    if (bytes == 0) throw UsageError("--max-upload-mb: must be at least 1");
    endpoint.limits.max_total_bytes = bytes;
  }
  endpoint.reply = options.Last("reply");
  if (auto status = options.Last("status-code"))
    endpoint.status_code = ParseHttpStatus(*status, "--status-code");
  endpoint.not_archive = options.Has("not-archive");

  // Both listeners get the same header timeout and minimum body rate; --min-rate is read in units
  // of 1024 bytes, up to 1u << 20 of them.
  for (http::ListenerSettings* listener : {&settings.endpoint_listener, &settings.site_listener}) {
    if (auto timeout = options.Last("header-timeout")) {
      double seconds = ParseSeconds(*timeout, "--header-timeout");
      if (seconds <= 0) throw UsageError("--header-timeout: must be more than 0");
      listener->header_timeout = Milliseconds(seconds);
    }
    if (auto rate = options.Last("min-rate")) {
      listener->min_body_rate = ParseWholeNumber(*rate, "--min-rate", 1u << 20) * 1024;
    }
  }
  // The archive limit plus kMultipartOverhead, so a body at the archive limit still fits with its
  // framing.
  settings.endpoint_listener.max_upload_bytes =
      endpoint.limits.max_total_bytes + kMultipartOverhead;
  // --hang applies to the endpoint listener only.
  if (auto hang = options.Last("hang")) {
    settings.endpoint_listener.hold = Milliseconds(ParseSeconds(*hang, "--hang"));
  }
  settings.site_listener.keep_alive = true;
  settings.security.https = options.Has("site-https");
  if (auto proxies = options.Last("trusted-proxy")) {
    try {
      settings.security.trusted_proxies = NetworkList::Parse(*proxies, "--trusted-proxy");
    } catch (const Error& bad) {
      throw UsageError(bad.what());
    }
  }
  if (auto minutes = options.Last("patron-idle-minutes")) {
    const std::uint64_t idle = ParseWholeNumber(*minutes, "--patron-idle-minutes", 24 * 60);
    if (idle == 0) throw UsageError("--patron-idle-minutes: must be at least 1");
    settings.security.idle = std::chrono::minutes(idle);
  }
  if (auto folder = options.Last("cover-dir")) {
    std::error_code error;
    if (!std::filesystem::is_directory(*folder, error)) {
      throw UsageError("--cover-dir: \"" + *folder + "\" is not a folder");
    }
    settings.covers.folder = *folder;
  }
  if (auto url = options.Last("cover-url")) settings.covers.url_template = *url;
  return settings;
}

std::string Shown(const std::string& address, int port) {
  // Addresses holding ":" are bracketed: "::1" on port 731 shows as "[::1]:731".
  return (address.find(':') == std::string::npos ? address : "[" + address + "]") + ":" +
         std::to_string(port);
}

void FlushHits(HitCounter& hits, const AccountStore& store, http::RequestLog& log) {
  // An empty string means the flush went through; only a failure is logged.
  std::string failure = hits.Flush(store);
  if (!failure.empty()) log.WriteEvent(failure);
}

}  // namespace

int RunServe(const std::vector<std::string>& args) {
  ServeSettings settings = ReadSettings(args);

  // SIGTERM and SIGINT go to one watcher thread only: block them before any thread starts.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  // Ignoring SIGPIPE makes a write to a closed connection fail with an error instead of ending the
  // process.
  signal(SIGPIPE, SIG_IGN);

  AccountStore store(settings.root);
  // Creates the root and its lock file now, so that an unusable root stops the start instead of
  // every request.
  { StoreLock check_root(store); }
  KeptRequests kept(settings.endpoint.keep_requests);
  http::RequestLog log(settings.log_file, Endpoint::SecretParameters());
  std::unique_ptr<catalogue::CatalogueStore> catalogues = OpenCatalogues(store);
  // The callback runs on the queue's worker thread and logs the message of each build it carries
  // out.
  CatalogueUpdates updates(
      [&](const std::string& user, UpdateKind kind) {
        log.WriteEvent(UpdateAccountCatalogue(store, *catalogues, user, kind).message);
        // A build's caches are freed now; give the memory back rather than keep it until the
        // next build.
        ::malloc_trim(0);
      },
      kIngestThreads);
  HitCounter hits;
  Endpoint endpoint(settings.endpoint, store, kept,
                    EndpointHooks{.uploads = &updates, .site_hits = &hits});
  site::Site site(store, *catalogues, hits, settings.covers, settings.security);

  http::Server server(log);
  // The port Listen returns is the one printed and logged.
  int port =
      server.Listen(settings.listen, settings.port, endpoint.router(), settings.endpoint_listener);
  int site_port = server.Listen(settings.site_listen, settings.site_port, site.router(),
                                settings.site_listener);
  std::string endpoint_address = Shown(settings.listen, port);
  std::string site_address = Shown(settings.site_listen, site_port);
  log.WriteEvent("shelvexhost listening on " + endpoint_address + ", the site on " + site_address);
  std::printf("listening on %s\nsite listening on %s\n", endpoint_address.c_str(),
              site_address.c_str());
  std::fflush(stdout);

  // Catalogues that an earlier run did not finish, or that were never built.
  for (const std::string& user : AccountsBehindTheirUploads(store)) {
    updates.Schedule(user, UpdateKind::kFull);
  }

  std::atomic<bool> finished{false};
  std::thread watcher([&] {
    // Each pass waits at most 100 ms for a stop signal, so with kHitFlushTicks 20 the hits are
    // flushed about every 2 seconds, signal or not.
    timespec tick{0, 100 * 1000 * 1000};
    int ticks = 0;
    while (!finished) {
      int signal_number = sigtimedwait(&stop_signals, nullptr, &tick);
      if (++ticks % kHitFlushTicks == 0) FlushHits(hits, store, log);
      // A timeout returns -1, so anything at or under 0 means no signal came.
      if (signal_number <= 0) continue;
      log.WriteEvent(std::string("shelvexhost stopping on ") +
                     (signal_number == SIGINT ? "SIGINT" : "SIGTERM"));
      // finished stays false after Stop, so the watcher keeps flushing until Run returns on the
      // main thread and sets it.
      server.Stop();
    }
  });
  server.Run();
  finished = true;
  watcher.join();
  // Builds stop after the watcher has ended, and the final flush comes after that, so page views
  // counted during shutdown are still written.
  updates.Stop();
  FlushHits(hits, store, log);
  log.WriteEvent("shelvexhost stopped");
  return 0;
}

}  // namespace shelvex::host
