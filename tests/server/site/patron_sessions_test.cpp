// What keeps patrons' sessions safe, on a clock the test moves: random tokens, idle expiry, the
// limits on failed sign-ins.

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>

#include "server/patrons/random_token.h"
#include "server/patrons/session_table.h"
#include "server/patrons/sign_in_limits.h"

namespace shelvex::host::patrons {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Holds a fixed time point that only Advance moves, so every expiry below depends on the test's
// steps alone. The starting value matters only as a base, since the tests look at differences from
// it.
class FakeClock {
 public:
  // The lambda captures this and reads now_ on each call, so the table or limits built from it see
  // every Advance. The FakeClock must outlive them; each test declares it first, so it is
  // destroyed last.
  SteadyClock Function() {
    return [this] { return now_; };
  }
  void Advance(Clock::duration by) { now_ += by; }

 private:
  Clock::time_point now_ = Clock::time_point(1000h);
};

// 43 characters of this 64-symbol alphabet carry 258 bits, which is room for 32 bytes without
// padding. Across 200 draws, set::insert returning false would mean a repeated token.
TEST(RandomToken, IsLongUrlSafeAndNeverTheSame) {
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    const std::string token = RandomToken();
    ASSERT_EQ(token.size(), 43u);
    EXPECT_EQ(
        token.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
        std::string::npos)
        << token;
    EXPECT_TRUE(seen.insert(token).second) << "a token came twice: " << token;
  }
  // SameToken must be false when only the last character differs, when only the length differs,
  // and when one side is empty.
  EXPECT_TRUE(SameToken("abc", "abc"));
  EXPECT_FALSE(SameToken("abc", "abd"));
  EXPECT_FALSE(SameToken("abc", "abcd"));
  EXPECT_FALSE(SameToken("", "a"));
}

// The idle limit is 20 minutes and the capacity 100. Ann is found at minutes 15 and 30, so she
// survives. Bo, untouched since minute 0, is gone at 30.
TEST(SessionTable, EndsSessionsLeftIdleAndOnSignOut) {
  FakeClock clock;
  SessionTable sessions(20min, 100, clock.Function());
  const PatronSession ann = sessions.Start("lib1", "3");
  const PatronSession bo = sessions.Start("lib1", "4");
  EXPECT_NE(ann.token, ann.form_token);
  EXPECT_NE(ann.token, bo.token);

  // Each use starts the idle time again.
  clock.Advance(15min);
  ASSERT_TRUE(sessions.Find(ann.token));
  clock.Advance(15min);
  std::optional<PatronSession> found = sessions.Find(ann.token);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->card, "3");
  EXPECT_EQ(found->form_token, ann.form_token);
  EXPECT_FALSE(sessions.Find(bo.token)) << "idle for 30 minutes";
  // Ann was last used at minute 30, so this makes minute 50: idle exactly 20 minutes, which
  // already ends the session.
  clock.Advance(20min);
  EXPECT_FALSE(sessions.Find(ann.token)) << "idle for exactly the limit";

  // End removes a session at once, without waiting for the idle limit. An empty token never
  // matches any session.
  const PatronSession cy = sessions.Start("lib1", "5");
  sessions.End(cy.token);
  EXPECT_FALSE(sessions.Find(cy.token));
  EXPECT_FALSE(sessions.Find("")) << "no cookie";
}

// A notice is consumed by the Find that returns it, so a second Find sees an empty one. With
// capacity 3, the last uses are: first at minute 3, second at 1, third at 2. Starting a fourth
// session therefore evicts the second.
TEST(SessionTable, ANoticeIsShownOnceAndAFullTableEndsTheSessionIdleLongest) {
  FakeClock clock;
  SessionTable sessions(20min, 3, clock.Function());
  const PatronSession first = sessions.Start("lib1", "1");
  sessions.SetNotice(first.token, "Withdrawn.");
  EXPECT_EQ(sessions.Find(first.token)->notice, "Withdrawn.");
  EXPECT_EQ(sessions.Find(first.token)->notice, "");

  clock.Advance(1min);
  const PatronSession second = sessions.Start("lib1", "2");
  clock.Advance(1min);
  const PatronSession third = sessions.Start("lib2", "3");
  clock.Advance(1min);
  ASSERT_TRUE(sessions.Find(first.token));  // now the second is idle longest
  const PatronSession fourth = sessions.Start("lib2", "4");
  EXPECT_TRUE(sessions.Find(first.token));
  EXPECT_FALSE(sessions.Find(second.token));
  EXPECT_TRUE(sessions.Find(third.token));
  EXPECT_TRUE(sessions.Find(fourth.token));
}

// Three failures for card 17 block that card from every address. Address .1 then has 3 of its 5,
// and two more with other cards block it for any card. After exactly 15 minutes the old failures
// no longer count. Card 21 has 2 failures, is cleared by a success, then gets 2 more: 2 is under
// 3, so it is allowed.
TEST(SignInLimits, RefusesACardOrAnAddressAfterTooManyFailuresForAWhile) {
  FakeClock clock;
  SignInLimits limits({.per_card = 3, .per_address = 5, .window = 15min}, clock.Function());
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(limits.Allows("17", "10.0.0.1"));
    limits.Failed(" 17 ", "10.0.0.1");  // blanks around a card number do not make another card
  }
  EXPECT_FALSE(limits.Allows("17", "10.0.0.2")) << "the card, from any address";
  EXPECT_TRUE(limits.Allows("18", "10.0.0.2"));
  EXPECT_TRUE(limits.Allows("18", "10.0.0.1")) << "3 failures of 5 from this address";
  limits.Failed("18", "10.0.0.1");
  limits.Failed("19", "10.0.0.1");
  EXPECT_FALSE(limits.Allows("20", "10.0.0.1")) << "the address, with any card";
  EXPECT_TRUE(limits.Allows("20", "10.0.0.3"));

  clock.Advance(15min);
  EXPECT_TRUE(limits.Allows("17", "10.0.0.1")) << "the window has passed";

  limits.Failed("21", "10.0.0.4");
  limits.Failed("21", "10.0.0.4");
  limits.Succeeded("21");
  limits.Failed("21", "10.0.0.4");
  limits.Failed("21", "10.0.0.4");
  EXPECT_TRUE(limits.Allows("21", "10.0.0.5")) << "a success clears the card's failures";
}

// IPv6 failures count against the /64 network. The first two addresses share 2001:db8:1:2::/64, so
// with per_address 2 a third address in it is refused, while the next /64 is not. An IPv4 address
// keys on itself.
TEST(SignInLimits, CountsAnIpv6ClientByItsNetwork) {
  FakeClock clock;
  SignInLimits limits({.per_card = 100, .per_address = 2, .window = 15min}, clock.Function());
  limits.Failed("1", "2001:db8:1:2::10");
  limits.Failed("2", "2001:db8:1:2:ffff::1");
  EXPECT_FALSE(limits.Allows("3", "2001:db8:1:2::99"));
  EXPECT_TRUE(limits.Allows("3", "2001:db8:1:3::10"));
  EXPECT_EQ(AddressKey("2001:db8:1:2:aaaa::1"), "2001:db8:1:2::/64");
  EXPECT_EQ(AddressKey("192.0.2.7"), "192.0.2.7");
}

}  // namespace
}  // namespace shelvex::host::patrons
