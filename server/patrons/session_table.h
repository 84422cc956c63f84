#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace shelvex::host::patrons {

using SteadyClock = std::function<std::chrono::steady_clock::time_point()>;

// A patron signed in to one library.
struct PatronSession {
  std::string token;       // the session cookie's value
  std::string form_token;  // what every form that changes something must carry
  std::string user;        // the library's account
  std::string card;        // the card number, as the borrowers table writes it
  std::string notice;      // what the next page says once ("Your reservation ... withdrawn.")
};

// The sessions of the patrons signed in, kept in memory only: a restart signs everybody out. A
// session ends on sign-out or when it has been idle for `idle`; when `capacity` sessions are open,
// a new one ends the one idle longest. Any thread.
class SessionTable final {
 public:
  SessionTable(std::chrono::seconds idle, std::size_t capacity,
               SteadyClock clock = std::chrono::steady_clock::now);

  // A new session with fresh random tokens.
  PatronSession Start(std::string user, std::string card);
  // The session whose token is `token`, unless it has ended; its idle time starts again. Its
  // notice is handed out once: the session keeps none afterwards.
  std::optional<PatronSession> Find(std::string_view token);
  void SetNotice(std::string_view token, std::string notice);
  void End(std::string_view token);

 private:
  struct Entry {
    PatronSession session;
    std::chrono::steady_clock::time_point last_used;
  };
  bool Expired(const Entry& entry, std::chrono::steady_clock::time_point now) const {
    return now - entry.last_used >= idle_;
  }
  void MakeRoom(std::chrono::steady_clock::time_point now);

  std::chrono::seconds idle_;
  std::size_t capacity_;
  SteadyClock clock_;
  std::mutex mutex_;
  std::unordered_map<std::string, Entry> sessions_;  // by token
};

}  // namespace shelvex::host::patrons
