#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "server/accounts/network_list.h"

namespace shelvex::host {

// One library's account on the hosting server. Texts are 8-bit bytes as the manager sends and reads
// them.
struct Account {
  std::string user;
  std::string password;  // the data upload password; empty: the account takes unencrypted archives
  bool online = true;    // the library's public site is on line
  std::int64_t hits = 0;
  std::string hits_month;                // "YYYY-MM" (local time) that `hits` counts
  std::int64_t last_upload = 0;          // Unix time of the last full upload; 0: never
  std::int64_t last_options_upload = 0;  // Unix time of the last options-only upload; 0: never
  std::string message;                   // shown by the manager's status dialog; CR LF line ends
  NetworkList allow_from;                // the library's own networks; empty: see MayCommand
  // The code page of the library's 8-bit text (its manager's ANSI code page), an ICU converter
  // name; empty: windows-1252.
  std::string code_page;
  // The library table's column holding the ISBN that names a cover image; empty: a column named
  // ISBN (ignoring case).
  std::string isbn_field;
  // The columns the library chose for the parts the role tables play on the patron pages, by role
  // ("check", "loan.due", ...: see server/catalogue/patron_columns.h); roles not named follow the
  // rule.
  std::map<std::string, std::string, std::less<>> patron_columns;
};

inline constexpr char kDefaultCodePage[] = "windows-1252";
// The account's code page, or the default when it names none.
inline std::string CodePageOf(const Account& account) {
  return account.code_page.empty() ? kDefaultCodePage : account.code_page;
}

// Who may use an account's endpoint. Loopback is always allowed: whoever runs programs on the
// server's own machine can change the store directly anyway.
// Commands that change the account or hand out its data (start, stop, pwd, reservations): from
// the account's networks, or from anywhere when it names none.
bool MayCommand(const Account& account, std::string_view peer);
// Uploads: as commands, except that an account without a data password takes them only from the
// networks it names (from loopback alone when it names none), since nothing else vouches for them.
bool MayUpload(const Account& account, std::string_view peer);

// The account file: one "key=value" line per field, values escaped so that any byte fits on the
// line. Unknown keys are ignored. ParseAccount throws Error "`path`: line N: ..." on a malformed
// file.
std::string FormatAccount(const Account& account);
Account ParseAccount(std::string_view text, const std::filesystem::path& path);

// Counts one request: hits start again from 0 when the month of `now` differs from the one counted
// so far.
void CountHit(Account& account, std::time_t now);
// Adds `count` hits of `month` ("YYYY-MM"): to the hits when the account counts that month, in
// place of them when it is a later month; hits of an earlier month are dropped.
void AddHits(Account& account, const std::string& month, std::int64_t count);
// The month ("YYYY-MM", local time) that a hit at `now` counts for.
std::string HitMonthOf(std::time_t now);

// A time as the manager's locale shows it, "3/14/2024 2:05:09 PM" (local time), or "Never" for 0.
std::string FormatUploadTime(std::int64_t unix_time);

// True for the files an options-only upload replaces: *.ini, *.txt and *.lab, whatever the case.
bool IsSettingsFile(std::string_view name);
// True for the XML data packets: *.xml, whatever the case.
bool IsDataFile(std::string_view name);

// The reply to the status command:
// "USER~Yes;HITS;DATA_FILES;SETTINGS_FILES;LAST_UPLOAD;LAST_OPTIONS;MESSAGE". Field 0 is "Yes" or
// "No"; field 1 the hits of this month; fields 2 and 3 how many XML data files and settings files
// the account holds; fields 4 and 5 the times of the last full and options-only uploads; field 6
// the account's message (empty when it has none).
std::string FormatStatusReply(const Account& account, int data_files, int settings_files);

}  // namespace shelvex::host
