/*
 * Checks NetworkList. A comma-separated list of IPv4 and IPv6 addresses and networks is parsed,
 * peer addresses are matched against it, and it is printed back in short form. Bad items are
 * refused with an Error that begins with the label given to Parse. Also checks IsLoopback, the
 * MayCommand and MayUpload rules that weigh an account's password, its networks and the peer, and
 * that FormatAccount and ParseAccount keep the list in allow_from.
 */
#include "server/accounts/network_list.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/error.h"
#include "server/accounts/account.h"

namespace shelvex::host {
namespace {

TEST(NetworkList, MatchesAddressesInsideItsNetworksOnly) {
  NetworkList list = NetworkList::Parse(" 192.168.1.0/24,10.0.0.7, 2001:db8::/32 ", "test");
  struct Case {
    const char* address;
    bool inside;
  } cases[] = {
      {"192.168.1.200", true},      {"192.168.2.1", false},
      {"10.0.0.7", true},           {"10.0.0.8", false},
      {"::ffff:192.168.1.5", true}, {"2001:db8:1::5", true},
      {"2001:db9::1", false},       {"::1", false},
      {"not an address", false},
  };
  for (const Case& c : cases) EXPECT_EQ(list.Contains(c.address), c.inside) << c.address;

  // A /0 network holds every IPv4 address but no IPv6 one.
  NetworkList everything_v4 = NetworkList::Parse("0.0.0.0/0", "test");
  EXPECT_TRUE(everything_v4.Contains("8.8.8.8"));
  EXPECT_FALSE(everything_v4.Contains("2001:db8::1"));
}

TEST(NetworkList, WritesEachNetworkInItsShortestForm) {
  EXPECT_EQ(NetworkList::Parse("10.1.2.3/8, FE80:0:0::1,192.168.1.77/32", "test").ToString(),
            "10.0.0.0/8,fe80::1/128,192.168.1.77/32");
  EXPECT_EQ(NetworkList::Parse("", "test").ToString(), "");
  EXPECT_TRUE(NetworkList::Parse("  ", "test").empty());
}

// The texts hold, in turn, a prefix too long, a short address, an empty item, a prefix too long
// for IPv6, an empty prefix, a prefix followed by letters, and a host name. The label passed to
// Parse starts the message, followed by the quoted item.
TEST(NetworkList, RefusesItemsThatAreNoNetworkNamingThem) {
  for (const char* text : {"10.0.0.0/33", "10.0.0/8", "10.0.0.1,,10.0.0.2", "::1/129", "10.0.0.0/",
                           "10.0.0.0/8x", "host.example"}) {
    try {
      NetworkList::Parse(text, "--allow-from");
      ADD_FAILURE() << text << " was taken";
    } catch (const Error& error) {
      EXPECT_TRUE(std::string(error.what()).starts_with("--allow-from: \"")) << error.what();
    }
  }
}

TEST(NetworkList, LoopbackIsThisComputersOwnAddressOnly) {
  for (const char* address : {"127.0.0.1", "::1", "::ffff:127.0.0.1"}) {
    EXPECT_TRUE(IsLoopback(address)) << address;
  }
  for (const char* address : {"127.0.0.2", "10.0.0.1", "::", "0.0.0.0"}) {
    EXPECT_FALSE(IsLoopback(address)) << address;
  }
}

// Who may command an account and upload to it, by its password and networks.
TEST(NetworkList, DecidesWhoMayCommandAndUpload) {
  // As the cases show, with no networks anyone may command, but uploading from a peer other than
  // loopback needs a password. With networks, a peer inside them may do both without a password,
  // and a peer outside may do neither, password or not. Loopback passes either way.
  struct Case {
    const char* password;
    const char* networks;
    const char* peer;
    bool may_command;
    bool may_upload;
  } cases[] = {
      {"", "", "127.0.0.1", true, true},
      {"", "", "203.0.113.9", true, false},
      {"pw", "", "203.0.113.9", true, true},
      {"", "10.0.0.0/8", "10.1.1.1", true, true},
      {"", "10.0.0.0/8", "203.0.113.9", false, false},
      {"pw", "10.0.0.0/8", "203.0.113.9", false, false},
      {"pw", "10.0.0.0/8", "::1", true, true},
  };
  for (const Case& c : cases) {
    Account account;
    account.user = "lib1";
    account.password = c.password;
    account.allow_from = NetworkList::Parse(c.networks, "test");
    std::string label = std::string("\"") + c.password + "\" " + c.networks + " " + c.peer;
    EXPECT_EQ(MayCommand(account, c.peer), c.may_command) << label;
    EXPECT_EQ(MayUpload(account, c.peer), c.may_upload) << label;
  }
}

// allow_from is written as one allow_from= line in short form and reads back equal. A value that
// fails to parse makes ParseAccount throw Error.
TEST(NetworkList, TheAccountFileKeepsThem) {
  Account account;
  account.user = "lib1";
  account.allow_from = NetworkList::Parse("10.0.0.0/8,2001:db8::/48", "test");
  std::string text = FormatAccount(account);
  EXPECT_NE(text.find("\nallow_from=10.0.0.0/8,2001:db8::/48\n"), std::string::npos) << text;
  EXPECT_EQ(ParseAccount(text, "account.ini").allow_from, account.allow_from);
  // Files written before accounts had networks take requests from anywhere.
  EXPECT_TRUE(ParseAccount("user=lib1\n", "account.ini").allow_from.empty());
  EXPECT_THROW(ParseAccount("user=lib1\nallow_from=10.0.0.0/99\n", "account.ini"), Error);
}

}  // namespace
}  // namespace shelvex::host
