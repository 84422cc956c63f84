/*
 * Buffers page views in a map keyed by user and month, guarded by a mutex. Count adds to it,
 * AddPending shows buffered counts on an account without saving them, and Flush writes them into
 * account files. Flush swaps the map out so that new hits keep counting while it saves.
 */
#include "server/accounts/hit_counter.h"

#include <exception>

#include "server/accounts/account_store.h"

namespace shelvex::host {

void HitCounter::Count(std::string_view user, std::time_t now) {
  // The month is worked out before taking the mutex, which keeps the locked section short.
  std::string month = HitMonthOf(now);
  std::lock_guard<std::mutex> lock(mutex_);
  ++pending_[Key(std::string(user), std::move(month))];
}

void HitCounter::AddPending(Account& account) const {
  std::lock_guard<std::mutex> lock(mutex_);
  // Keys sort by user, then month, so the months of one user come in their order.
  for (auto it = pending_.lower_bound(Key(account.user, ""));
       it != pending_.end() && it->first.first == account.user; ++it) {
    AddHits(account, it->first.second, it->second);
  }
}

std::string HitCounter::Flush(const AccountStore& store) {
  std::map<Key, std::int64_t> taken;
  std::string failure;
  try {
    // The lock is taken before the swap, so if locking fails `taken` is still empty and every hit
    // stays pending.
    StoreLock lock(store);
    {
      std::lock_guard<std::mutex> guard(mutex_);
      taken.swap(pending_);
    }
    while (!taken.empty()) {
      const std::string user = taken.begin()->first.first;
      std::optional<Account> account = store.Find(user);
      auto end = taken.begin();
      while (end != taken.end() && end->first.first == user) ++end;
      if (account) {
        for (auto it = taken.begin(); it != end; ++it) {
          AddHits(*account, it->first.second, it->second);
        }
        store.Save(*account);
      }
      // A user whose Save succeeded is erased here, so the catch below puts back only unsaved hits
      // and never counts one twice.
      taken.erase(taken.begin(), end);
    }
  } catch (const std::exception& error) {
    failure = std::string("hits not saved yet: ") + error.what();
    std::lock_guard<std::mutex> guard(mutex_);
    for (const auto& [key, count] : taken) pending_[key] += count;
  }
  return failure;
}

}  // namespace shelvex::host
