/*
 * Checks the monthly hit count. AddHits adds hits to an account's count for its month. HitCounter
 * keeps page views in memory until Flush writes them to the account files of an AccountStore, and
 * AddPending adds views not yet written to an account being shown.
 */
#include "server/accounts/hit_counter.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "server/accounts/account_store.h"
#include "tests/support/temp_folder.h"

namespace shelvex::host {
namespace {

// Taking noon, with tm_isdst -1 so that mktime settles daylight saving itself, keeps the result on
// the asked day whatever the local offset.
std::time_t LocalTime(int year, int month, int day) {
  std::tm date{};
  date.tm_year = year - 1900;
  date.tm_mon = month - 1;
  date.tm_mday = day;
  date.tm_hour = 12;
  date.tm_isdst = -1;
  return std::mktime(&date);
}

// By the cases, 7 saved hits of 2024-03 plus 5 of 2024-03 give 12, and 5 of 2024-04 start April at
// 5. 5 of 2024-02 are dropped, leaving 7, and with no saved month the new month starts at 5.
TEST(HitCounter, HitsOfAMonthAddUpAndALaterMonthStartsAgain) {
  struct Case {
    std::string saved_month;
    std::string month;
    std::int64_t hits;  // after adding 5 hits of `month` to 7 of `saved_month`
    std::string month_after;
  };
  const Case cases[] = {
      {"2024-03", "2024-03", 12, "2024-03"},
      {"2024-03", "2024-04", 5, "2024-04"},
      {"2024-03", "2024-02", 7, "2024-03"},  // late hits of a month already closed are dropped
      {"", "2024-03", 5, "2024-03"},
  };
  for (const Case& c : cases) {
    Account account{.user = "lib1", .hits = 7, .hits_month = c.saved_month};
    AddHits(account, c.month, 5);
    EXPECT_EQ(account.hits, c.hits) << c.saved_month << " + " << c.month;
    EXPECT_EQ(account.hits_month, c.month_after);
  }
}

// lib1 gets four March hits and then one April hit, so March's 3 + 4 = 7 are dropped once April
// begins, and 1 remains.
TEST(HitCounter, PageViewsReachTheAccountFileInOneWriteAndCountBeforeIt) {
  test_support::TempFolder temp;
  AccountStore store(temp.path());
  store.Save(Account{.user = "lib1", .hits = 3, .hits_month = "2024-03"});
  store.Save(Account{.user = "lib2"});
  HitCounter counter;
  for (int i = 0; i < 4; ++i) counter.Count("lib1", LocalTime(2024, 3, 10));
  counter.Count("lib1", LocalTime(2024, 4, 1));
  counter.Count("lib2", LocalTime(2024, 4, 2));
  counter.Count("gone", LocalTime(2024, 4, 2));  // an account removed meanwhile

  Account shown = *store.Find("lib1");
  counter.AddPending(shown);
  EXPECT_EQ(shown.hits, 1);  // April's one hit: March ended
  EXPECT_EQ(shown.hits_month, "2024-04");
  EXPECT_EQ(store.Find("lib1")->hits, 3);  // nothing written yet

  // Flush returns an empty string here, and the hit for "gone", which has no account file, creates
  // none.
  EXPECT_EQ(counter.Flush(store), "");
  EXPECT_EQ(store.Find("lib1")->hits, 1);
  EXPECT_EQ(store.Find("lib1")->hits_month, "2024-04");
  EXPECT_EQ(store.Find("lib2")->hits, 1);
  EXPECT_FALSE(store.Find("gone"));
  shown = *store.Find("lib1");
  counter.AddPending(shown);
  EXPECT_EQ(shown.hits, 1);  // nothing counted twice
}

}  // namespace
}  // namespace shelvex::host
