#pragma once

#include <cstdint>
#include <ctime>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "server/accounts/account.h"

namespace shelvex::host {

class AccountStore;

// Counts the page views of the libraries' sites in memory and adds them to the account files in
// batches. Writing an account file costs a synchronous write and the store's lock, which a page
// view should not wait for; the endpoint's own requests still count their hits directly. Any
// thread may call any method.
class HitCounter final {
 public:
  // One hit of `user`'s site at `now`.
  void Count(std::string_view user, std::time_t now);

  // The account as its status should show it: the saved hits plus those not saved yet. Call it
  // holding the store's lock (StoreLock), as Flush saves under it.
  void AddPending(Account& account) const;

  // Adds the waiting hits to the account files, under the store's lock. Hits of an account that no
  // longer exists are dropped; those that could not be saved wait for the next call. Throws
  // nothing; gives a message for the log when a save failed, else an empty text.
  std::string Flush(const AccountStore& store);

 private:
  using Key = std::pair<std::string, std::string>;  // user, month ("YYYY-MM")

  mutable std::mutex mutex_;
  std::map<Key, std::int64_t> pending_;
};

}  // namespace shelvex::host
