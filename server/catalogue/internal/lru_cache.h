#pragma once

#include <cstddef>
#include <list>
#include <string>
#include <unordered_map>
#include <utility>

namespace shelvex::host::catalogue::internal {

// Values by key within a budget: each value costs what Add was told, and the least recently used
// go first when the costs pass `budget`. A value costing more than the whole budget is not kept.
// Not synchronised.
template <typename Value>
class LruCache final {
 public:
  explicit LruCache(std::size_t budget) : budget_(budget) {}

  // The value kept under `key`, now the most recently used; null when there is none.
  const Value* Find(const std::string& key) {
    const auto found = by_key_.find(key);
    if (found == by_key_.end()) return nullptr;
    recent_.splice(recent_.begin(), recent_, found->second);
    return &found->second->value;
  }

  // Keeps `value` under `key` unless the key is already there; what falls out of the budget is
  // moved into `dropped`, so that a caller may free it later (outside a lock).
  void Add(const std::string& key, Value value, std::size_t cost, std::list<Value>& dropped) {
    if (cost > budget_ || by_key_.contains(key)) return;
    recent_.push_front({key, std::move(value), cost});
    by_key_.emplace(key, recent_.begin());
    spent_ += cost;
    while (spent_ > budget_) {
      Entry& oldest = recent_.back();
      spent_ -= oldest.cost;
      by_key_.erase(oldest.key);
      dropped.push_back(std::move(oldest.value));
      recent_.pop_back();
    }
  }

  std::size_t spent() const { return spent_; }

 private:
  struct Entry {
    std::string key;
    Value value;
    std::size_t cost;
  };
  const std::size_t budget_;
  std::list<Entry> recent_;  // most recently used first
  std::unordered_map<std::string, typename std::list<Entry>::iterator> by_key_;
  std::size_t spent_ = 0;
};

}  // namespace shelvex::host::catalogue::internal
