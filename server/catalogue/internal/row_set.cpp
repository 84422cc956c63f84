/*
 * Encodes ascending row ids as 7-bit varints, each an absolute id at the start of every kSkipSpan
 * block and a delta from the previous id otherwise. A skip entry records each block's first id and
 * its byte offset. Cursor decodes in order and can jump forward through the skip entries.
 * MatchingRows intersects groups of cursors one window at a time: it agrees on a window, ORs each
 * group's ids into a bitmap, ANDs the bitmaps, and then hands out the set bits in order.
 */
#include "server/catalogue/internal/row_set.h"

#include <algorithm>
#include <bit>

namespace shelvex::host::catalogue::internal {

namespace {

void PutVarint(std::string& out, std::uint64_t value) {
  // Low 7 bits first, with the high bit marking that more bytes follow; for example 300 becomes
  // 0xAC 0x02.
  while (value >= 0x80) {
    out += static_cast<char>((value & 0x7F) | 0x80);
    value >>= 7;
  }
  out += static_cast<char>(value);
}

std::uint64_t GetVarint(const std::string& in, std::size_t& at) {
  std::uint64_t value = 0;
  for (int shift = 0;; shift += 7) {
    const auto byte = static_cast<unsigned char>(in[at++]);
    value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
    if ((byte & 0x80) == 0) return value;
  }
}

}  // namespace

void RowSet::Builder::Add(std::int64_t row) {
  // Keeps the set strictly ascending; an id equal to or below the last one is dropped.
  if (size_ > 0 && row <= last_) return;
  // Positions 0, 64, 128 and so on are stored whole, with a skip entry, so that a cursor can start
  // decoding there. For example, ids 10, 12 and 15 are stored as 10, 2 and 3.
  if (size_ % kSkipSpan == 0) {
    skips_.emplace_back(row, bytes_.size());
    PutVarint(bytes_, static_cast<std::uint64_t>(row));
  } else {
    PutVarint(bytes_, static_cast<std::uint64_t>(row - last_));
  }
  last_ = row;
  ++size_;
}

RowSet RowSet::Builder::Finish() {
  RowSet rows;
  bytes_.shrink_to_fit();
  skips_.shrink_to_fit();
  rows.bytes_ = std::move(bytes_);
  rows.skips_ = std::move(skips_);
  rows.size_ = size_;
  *this = Builder();
  return rows;
}

RowSet::Cursor::Cursor(const RowSet& rows) : rows_(&rows) {
  done_ = rows.size_ == 0;
  if (!done_) row_ = static_cast<std::int64_t>(GetVarint(rows.bytes_, at_));
}

void RowSet::Cursor::Next() {
  if (done_) return;
  if (++index_ == rows_->size_) {
    done_ = true;
    return;
  }
  const auto value = static_cast<std::int64_t>(GetVarint(rows_->bytes_, at_));
  // Mirrors Add: a position that is a multiple of kSkipSpan holds the absolute id, and any other
  // holds a delta.
  row_ = index_ % kSkipSpan == 0 ? value : row_ + value;
}

void RowSet::Cursor::SeekTo(std::int64_t target) {
  if (done_ || row_ >= target) return;
  // Most moves are short: only a target past the next block's first id is worth a jump, to the
  // last block that begins at or below it.
  const auto& skips = rows_->skips_;
  // For example, index_ 70 lies in block 1, so the first block worth jumping to is block 2.
  const std::size_t next_block = index_ / kSkipSpan + 1;
  if (next_block < skips.size() && skips[next_block].first <= target) {
    const auto after = std::upper_bound(
        skips.begin() + static_cast<std::ptrdiff_t>(next_block), skips.end(), target,
        [](std::int64_t value, const std::pair<std::int64_t, std::size_t>& skip) {
          return value < skip.first;
        });
    // upper_bound finds the first block starting above the target, and the one before it is the
    // last block starting at or below it; it is at least next_block, because that block passed the
    // test.
    const std::size_t block = static_cast<std::size_t>(after - skips.begin()) - 1;
    index_ = block * kSkipSpan;
    row_ = skips[block].first;
    at_ = skips[block].second;
    // Steps at_ past the block's first varint, which is already in row_, so that Next reads the
    // second id of the block.
    GetVarint(rows_->bytes_, at_);
  }
  while (!done_ && row_ < target) Next();
}

MatchingRows::MatchingRows(const std::vector<std::vector<const RowSet*>>& groups)
    : matched_(kWindow / 64), marked_(kWindow / 64) {
  for (const std::vector<const RowSet*>& sets : groups) {
    Group group;
    for (const RowSet* rows : sets) group.emplace_back(*rows);
    groups_.push_back(std::move(group));
  }
  // With no groups nothing matches; word_ at the end of matched_ makes the first Next call
  // FillWindow.
  finished_ = groups_.empty();
  word_ = matched_.size();
}

std::int64_t MatchingRows::SeekGroup(Group& group, std::int64_t target) {
  std::int64_t lowest = 0;
  for (RowSet::Cursor& cursor : group) {
    cursor.SeekTo(target);
    // 0 means "none" because ids are positive.
    if (!cursor.done() && (lowest == 0 || cursor.row() < lowest)) lowest = cursor.row();
  }
  return lowest;
}

bool MatchingRows::FillWindow() {
  while (!finished_) {
    // The first window where every group holds an id: each group in turn moves up to the
    // candidate, and one whose next id lies in a later window makes that id the candidate.
    std::int64_t candidate = next_window_;
    for (bool agreed = false; !agreed;) {
      agreed = true;
      for (Group& group : groups_) {
        const std::int64_t lowest = SeekGroup(group, candidate);
        if (lowest == 0) {
          finished_ = true;
          return false;
        }
        // For example, with a candidate of 1, a group whose lowest id is 20000 sits in window 1
        // rather than 0. That id becomes the candidate, and the loop repeats until every group's
        // lowest id falls in the candidate's window.
        if (lowest / kWindow != candidate / kWindow) agreed = false;
        candidate = std::max(candidate, lowest);
      }
    }
    // With a candidate of 20000, base_ is 16384 and the next window starts at 32768.
    base_ = candidate / kWindow * kWindow;
    next_window_ = base_ + kWindow;
    bool any = false;
    for (std::size_t g = 0; g < groups_.size(); ++g) {
      std::fill(marked_.begin(), marked_.end(), 0);
      for (RowSet::Cursor& cursor : groups_[g]) {
        for (; !cursor.done() && cursor.row() < next_window_; cursor.Next()) {
          const auto bit = static_cast<std::size_t>(cursor.row() - base_);
          marked_[bit / 64] |= std::uint64_t{1} << (bit % 64);
        }
      }
      any = false;
      for (std::size_t w = 0; w < matched_.size(); ++w) {
        // The first group's bitmap starts the result, and each later group narrows it with AND.
        matched_[w] = g == 0 ? marked_[w] : matched_[w] & marked_[w];
        any = any || matched_[w] != 0;
      }
      // When the intersection is already empty, the remaining groups are not read for this window.
      // Their cursors are later moved by seeking past it.
      if (!any) break;
    }
    if (any) {
      word_ = 0;
      return true;
    }
  }
  return false;
}

bool MatchingRows::Next(std::int64_t& row) {
  for (;;) {
    while (word_ < matched_.size() && matched_[word_] == 0) ++word_;
    if (word_ < matched_.size()) break;
    if (!FillWindow()) return false;
  }
  std::uint64_t& bits = matched_[word_];
  // The lowest set bit is taken, then cleared by bits & (bits - 1). For example, 0b1010 gives bit
  // 1 and leaves 0b1000, so ids come out in ascending order.
  const int bit = std::countr_zero(bits);
  bits &= bits - 1;
  // For example, base_ 16384, word 2 and bit 5 give row 16517.
  row = base_ + static_cast<std::int64_t>(word_ * 64) + bit;
  return true;
}

}  // namespace shelvex::host::catalogue::internal
