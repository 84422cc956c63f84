/*
 * Keeps patron sessions in one map from token to session plus last-use time, all under one mutex.
 * Expiry is lazy: Find drops an expired entry it meets, and MakeRoom sweeps expired entries only
 * when the map is full, before Start inserts a new one.
 */
#include "server/patrons/session_table.h"

#include <algorithm>

#include "server/patrons/random_token.h"

namespace shelvex::host::patrons {

SessionTable::SessionTable(std::chrono::seconds idle, std::size_t capacity, SteadyClock clock)
    : idle_(idle), capacity_(std::max<std::size_t>(capacity, 1)), clock_(std::move(clock)) {}

PatronSession SessionTable::Start(std::string user, std::string card) {
  // Tokens are made before the lock is taken. If RandomToken throws, nothing is stored.
  PatronSession session{RandomToken(), RandomToken(), std::move(user), std::move(card), {}};
  std::lock_guard<std::mutex> lock(mutex_);
  const auto now = clock_();
  MakeRoom(now);
  sessions_[session.token] = Entry{session, now};
  return session;
}

void SessionTable::MakeRoom(std::chrono::steady_clock::time_point now) {
  if (sessions_.size() < capacity_) return;
  std::erase_if(sessions_, [&](const auto& item) { return Expired(item.second, now); });
  // Still full after the sweep: the session used longest ago is removed, found by a linear scan.
  if (sessions_.size() < capacity_) return;
  auto oldest = std::min_element(
      sessions_.begin(), sessions_.end(),
      [](const auto& a, const auto& b) { return a.second.last_used < b.second.last_used; });
  sessions_.erase(oldest);
}

std::optional<PatronSession> SessionTable::Find(std::string_view token) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = sessions_.find(std::string(token));
  if (found == sessions_.end()) return std::nullopt;
  const auto now = clock_();
  if (Expired(found->second, now)) {
    sessions_.erase(found);
    return std::nullopt;
  }
  found->second.last_used = now;
  // The returned copy carries the notice. Clearing it in the table makes the notice show on one
  // page only.
  PatronSession session = found->second.session;
  found->second.session.notice.clear();
  return session;
}

void SessionTable::SetNotice(std::string_view token, std::string notice) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = sessions_.find(std::string(token));
  // An unknown token is ignored. The session's idle time does not restart here.
  if (found != sessions_.end()) found->second.session.notice = std::move(notice);
}

void SessionTable::End(std::string_view token) {
  std::lock_guard<std::mutex> lock(mutex_);
  sessions_.erase(std::string(token));
}

}  // namespace shelvex::host::patrons
