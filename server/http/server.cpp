#include "server/http/server.h"

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/io_context.hpp>
#include <list>
#include <optional>
#include <thread>
#include <vector>

#include "server/http/internal/listener.h"
#include "server/http/internal/worker_pool.h"

namespace shelvex::host::http {

namespace {

constexpr int kIoThreads = 2;
constexpr int kQuickWorkers = 4;  // commands and pages: milliseconds each
constexpr int kHeavyWorkers = 2;  // unpacking and taking in uploads: seconds each
// Descriptors kept back from connections for the server's own files and archives.
constexpr int kReservedDescriptors = 256;

// Connections cost a descriptor each: take all the process may have, and leave some over.
int MaxConnections() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
    ::getrlimit(RLIMIT_NOFILE, &limit);
  }
  auto available = static_cast<long long>(limit.rlim_cur) - kReservedDescriptors;
  return static_cast<int>(std::clamp<long long>(available, 16, 1'000'000));
}

}  // namespace

struct Server::State {
  explicit State(RequestLog& log) : log(log) {}

  RequestLog& log;
  std::atomic<int> open{0};
  int max_connections = MaxConnections();
  std::list<ListenerSettings> settings;  // a list: connections point at its elements
  internal::WorkerPool quick{kQuickWorkers};
  internal::WorkerPool heavy{kHeavyWorkers};
  // Connections still waiting in the io_context go with it; everything they use is above.
  std::optional<boost::asio::io_context> io{std::in_place, kIoThreads};
  std::vector<std::shared_ptr<internal::Listener>> listeners;
};

Server::Server(RequestLog& log) : state_(std::make_unique<State>(log)) {}

Server::~Server() {
  Stop();
  // The pools first: their dropped jobs may own connections, whose sockets need the io_context.
  state_->quick.Stop();
  state_->heavy.Stop();
  state_->listeners.clear();
  state_->io.reset();
}

int Server::Listen(const std::string& address, int port, const Router& router,
                   const ListenerSettings& settings) {
  state_->settings.push_back(settings);
  internal::ConnectionContext context{&router,        &state_->settings.back(), &state_->log,
                                      &state_->quick, &state_->heavy,           &state_->open};
  auto listener = std::make_shared<internal::Listener>(*state_->io, address, port, context,
                                                       state_->max_connections);
  state_->listeners.push_back(listener);
  return listener->port();
}

void Server::Run() {
  for (const auto& listener : state_->listeners) listener->Start();
  std::vector<std::thread> threads;
  for (int i = 1; i < kIoThreads; ++i) threads.emplace_back([this] { state_->io->run(); });
  state_->io->run();
  for (std::thread& thread : threads) thread.join();
  state_->quick.Stop();
  state_->heavy.Stop();
}

void Server::Stop() { state_->io->stop(); }

}  // namespace shelvex::host::http
