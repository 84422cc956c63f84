#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace shelvex::host::catalogue::internal {

// A set of row ids in ascending order, kept compact: each id as a varint of its distance from the
// one before, about a byte an id for a common word of a catalogue, so that the rows of a
// catalogue's common words can be kept in memory. Every kSkipSpan ids a skip entry lets a cursor
// jump ahead without reading what lies between. Immutable once built; any thread may read it.
class RowSet final {
 public:
  static constexpr std::size_t kSkipSpan = 64;

  // Takes ids in ascending order; an id not above the one before is ignored.
  class Builder final {
   public:
    void Add(std::int64_t row);
    RowSet Finish();

   private:
    std::string bytes_;
    std::vector<std::pair<std::int64_t, std::size_t>> skips_;
    std::int64_t last_ = 0;
    std::size_t size_ = 0;
  };

  // Reads a set in ascending order.
  class Cursor final {
   public:
    explicit Cursor(const RowSet& rows);
    bool done() const { return done_; }
    std::int64_t row() const { return row_; }  // while !done()
    void Next();
    // Moves to the first id at or above `target` (never back).
    void SeekTo(std::int64_t target);

   private:
    const RowSet* rows_;
    std::size_t at_ = 0;     // where the next id's varint begins
    std::size_t index_ = 0;  // the position of row_ in the set
    std::int64_t row_ = 0;
    bool done_ = false;
  };

  std::size_t size() const { return size_; }
  // The memory the set holds, for a cache's budget.
  std::size_t bytes() const {
    return sizeof(RowSet) + bytes_.capacity() + skips_.capacity() * sizeof(skips_[0]);
  }

 private:
  std::string bytes_;
  // For every kSkipSpan-th id: the id and where its varint begins (it counts from 0 there).
  std::vector<std::pair<std::int64_t, std::size_t>> skips_;
  std::size_t size_ = 0;
};

// The ids that are in at least one set of every group, in ascending order, read one at a time:
// the rows that hold a word of each group when each set holds the rows of one of its words. A group
// without sets matches nothing. The sets must outlive the reader. Ids must be positive.
//
// It works through the ids a window of kWindow at a time: each group marks its ids of the window
// in a bitmap, and the bitmaps are joined a machine word at a time. A window that some group has
// no id in is passed over without reading the other groups' ids there (the skip entries jump).
class MatchingRows final {
 public:
  static constexpr std::int64_t kWindow = 16384;

  explicit MatchingRows(const std::vector<std::vector<const RowSet*>>& groups);
  // The next matching id; false when there is none.
  bool Next(std::int64_t& row);

 private:
  using Group = std::vector<RowSet::Cursor>;
  // Marks the matches of the next window that holds any; false when none is left.
  bool FillWindow();
  // Moves the group's cursors to `target`; the lowest id they hold from there, or 0 for none.
  static std::int64_t SeekGroup(Group& group, std::int64_t target);

  std::vector<Group> groups_;
  std::vector<std::uint64_t> matched_;  // the window's matches, one bit an id
  std::vector<std::uint64_t> marked_;   // one group's ids in the window
  std::int64_t base_ = 0;               // the window's first id
  std::size_t word_ = 0;                // the word of matched_ being read
  std::int64_t next_window_ = 1;        // the lowest id the next window may hold
  bool finished_ = false;
};

}  // namespace shelvex::host::catalogue::internal
