// The compact row sets a keyword search is worked out from, checked against the standard
// library's set algorithms.

#include "server/catalogue/internal/row_set.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "server/catalogue/internal/row_set_cache.h"

namespace shelvex::host::catalogue::internal {
namespace {

using Ids = std::vector<std::int64_t>;

// Adds the ids in the order given, so out-of-order input reaches the Builder as it stands.
RowSet Build(const Ids& ids) {
  RowSet::Builder builder;
  for (std::int64_t id : ids) builder.Add(id);
  return builder.Finish();
}

// Walks one cursor from the first row until done and collects every id.
Ids ReadAll(const RowSet& rows) {
  Ids ids;
  for (RowSet::Cursor cursor(rows); !cursor.done(); cursor.Next()) ids.push_back(cursor.row());
  return ids;
}

// `count` distinct ids from 1 to `top`, ascending.
Ids RandomIds(std::mt19937& random, std::size_t count, std::int64_t top) {
  std::uniform_int_distribution<std::int64_t> pick(1, top);
  Ids ids;
  while (ids.size() < count) ids.push_back(pick(random));
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

Ids Intersection(const Ids& a, const Ids& b) {
  Ids out;
  std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
  return out;
}

Ids Union(const Ids& a, const Ids& b) {
  Ids out;
  std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
  return out;
}

TEST(RowSet, ReadsBackAndSeeksAcrossSkipBlocks) {
  std::mt19937 random(7);
  const Ids cases[] = {
      {},
      {1},
      {5, 6, 7, 1'000'000'000'000},  // a distance of several varint bytes
      RandomIds(random, 64, 1000),   // exactly one skip block
      RandomIds(random, 65, 1000),
      RandomIds(random, 5000, 20'000),  // dense
      RandomIds(random, 3000, 5'000'000),
  };
  for (const Ids& ids : cases) {
    const RowSet rows = Build(ids);
    ASSERT_EQ(rows.size(), ids.size());
    EXPECT_EQ(ReadAll(rows), ids);
    // Seeks to ids held, between them, before the first and past the last, each from a cursor
    // that has already moved.
    RowSet::Cursor cursor(rows);
    // The step is 1 + last / 37, so about 38 targets run from 0 to one past the last id. For {1}
    // the step is 1 and the targets are 0, 1 and 2: before the first id, on it, and past it.
    for (std::int64_t target = 0; !ids.empty() && target <= ids.back() + 1;
         target += 1 + ids.back() / 37) {
      // The targets only increase and the same cursor is reused, so each seek starts where the one
      // before it stopped. The cursor must land on the first id not below the target, as
      // std::lower_bound finds it.
      cursor.SeekTo(target);
      const auto expected = std::lower_bound(ids.begin(), ids.end(), target);
      ASSERT_EQ(cursor.done(), expected == ids.end()) << target;
      if (!cursor.done()) {
        ASSERT_EQ(cursor.row(), *expected) << target;
      }
    }
  }
  // Only ids larger than the last one kept are added: the second 3 and the 2 after it are dropped.
  EXPECT_EQ(ReadAll(Build({3, 3, 2, 9})), (Ids{3, 9}));  // out of order: ignored
}

TEST(MatchingRows, FindsTheIdsInEveryGroup) {
  std::mt19937 random(11);
  const std::int64_t window = MatchingRows::kWindow;
  const Ids common = RandomIds(random, 40'000, 200'000);
  const Ids common2 = RandomIds(random, 30'000, 200'000);
  const Ids rare = RandomIds(random, 40, 200'000);
  // Ids on both sides of multiples of kWindow, so a match has to survive crossing from one window
  // into the next.
  const Ids edges = {1, window - 1, window, window + 1, 2 * window, 5 * window - 1};
  const Ids everything = [] {
    Ids all(10 * MatchingRows::kWindow);
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<std::int64_t>(i) + 1;
    return all;
  }();
  const struct {
    const char* what;
    // Within a group the sets are joined and across groups they are intersected, as the expected
    // results show.
    std::vector<std::vector<Ids>> groups;
    Ids expected;
  } cases[] = {
      {"two common words", {{common}, {common2}}, Intersection(common, common2)},
      {"a rare and a common word", {{rare}, {common}}, Intersection(rare, common)},
      {"a word that is one of two terms",
       {{common, rare}, {common2}},
       Intersection(Union(common, rare), common2)},
      {"ids at the edges of windows", {{edges}, {everything}}, edges},
      {"one group", {{rare}}, rare},
      {"a group that holds nothing", {{common}, {Ids{}}}, {}},
      {"a group without sets", {{common}, {}}, {}},
      {"no group", {}, {}},
  };
  for (const auto& c : cases) {
    // The RowSets live on the heap so the pointers stored in groups stay valid while `sets` grows.
    std::vector<std::unique_ptr<RowSet>> sets;
    std::vector<std::vector<const RowSet*>> groups;
    for (const std::vector<Ids>& group : c.groups) {
      groups.emplace_back();
      for (const Ids& ids : group) {
        sets.push_back(std::make_unique<RowSet>(Build(ids)));
        groups.back().push_back(sets.back().get());
      }
    }
    MatchingRows matching(groups);
    Ids found;
    // Next writes the id and returns false once nothing more matches; another call after that must
    // still return false.
    for (std::int64_t id = 0; matching.Next(id);) found.push_back(id);
    EXPECT_EQ(found, c.expected) << c.what;
    std::int64_t id = 0;
    EXPECT_FALSE(matching.Next(id)) << c.what;
  }
}

TEST(RowSetCache, KeepsTheRecentlyUsedSetsWithinItsBudget) {
  auto set = [](std::int64_t count) {
    Ids ids(static_cast<std::size_t>(count));
    for (std::int64_t i = 0; i < count; ++i) ids[static_cast<std::size_t>(i)] = 1 + i * 1000;
    return std::make_shared<const RowSet>(Build(ids));
  };
  const auto a = set(2000), b = set(2000), c = set(2000);
  // Three sets of the same size are made, so a budget of two of them plus 100 bytes fits two and
  // never three.
  const std::size_t budget = a->bytes() * 2 + 100;  // room for two sets, not three
  RowSetCache cache(budget);
  cache.Add("a", a);
  cache.Add("b", b);
  // Find marks a set as used, so the later Add drops "b", not "a".
  EXPECT_EQ(cache.Find("a"), a);  // now "b" is the least recently used
  cache.Add("c", c);
  EXPECT_EQ(cache.Find("a"), a);
  EXPECT_EQ(cache.Find("b"), nullptr);
  EXPECT_EQ(cache.Find("c"), c);
  EXPECT_LE(cache.bytes(), budget);
  // A set larger than the whole budget is not stored, and the sets already held stay.
  cache.Add("huge", set(10'000));  // larger than the whole budget: not kept, nothing dropped
  EXPECT_EQ(cache.Find("huge"), nullptr);
  EXPECT_EQ(cache.Find("a"), a);
  EXPECT_EQ(cache.Find("c"), c);
}

}  // namespace
}  // namespace shelvex::host::catalogue::internal
