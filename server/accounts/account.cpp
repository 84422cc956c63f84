/*
 * Converts an Account to and from its key=value file, keeps a monthly hit count, and formats times
 * and the status reply. FormatAccount passes every value through EscapeValue and ParseAccount
 * reads it back through UnescapeValue, so an account survives the round trip. CountHit and AddHits
 * share the rule that a later month replaces the count and an earlier one is dropped. MayCommand
 * and MayUpload decide from the peer address, the account's networks and whether it has a data
 * password.
 */
#include "server/accounts/account.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <optional>

#include "platform/error.h"
#include "server/internal/text_escape.h"

namespace shelvex::host {

namespace {

using internal::EscapeValue;
using internal::UnescapeValue;

// Each patron column choice is a line "column.ROLE=NAME".
constexpr char kPatronColumnKey[] = "column.";

std::optional<std::int64_t> ParseInteger(std::string_view text) {
  // At most 18 digits keeps `value * 10` within int64 (whose limit has 19 digits); signs are
  // rejected, so a negative number fails.
  if (text.empty() || text.size() > 18) return std::nullopt;
  std::int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

std::string LowerExtension(std::string_view name) {
  // The last dot counts, so "a.tar.XML" gives "xml"; a name without a dot gives "", which matches
  // no extension.
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return {};
  std::string extension(name.substr(dot + 1));
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension;
}

}  // namespace

std::string FormatAccount(const Account& account) {
  std::string text;
  auto line = [&text](std::string_view key, const std::string& value) {
    text.append(key).append("=").append(EscapeValue(value)).append("\n");
  };
  line("user", account.user);
  line("password", account.password);
  line("online", account.online ? "yes" : "no");
  line("hits", std::to_string(account.hits));
  line("hits_month", account.hits_month);
  line("last_upload", std::to_string(account.last_upload));
  line("last_options_upload", std::to_string(account.last_options_upload));
  line("message", account.message);
  line("allow_from", account.allow_from.ToString());
  // Empty optional fields are left out; parsing leaves them empty by default, so the round trip
  // still holds.
  if (!account.code_page.empty()) line("code_page", account.code_page);
  if (!account.isbn_field.empty()) line("isbn_field", account.isbn_field);
  // The map iterates in role order, so the same account always gives the same text.
  for (const auto& [role, column] : account.patron_columns) {
    line(std::string(kPatronColumnKey) + role, column);
  }
  return text;
}

Account ParseAccount(std::string_view text, const std::filesystem::path& path) {
  Account account;
  bool has_user = false;
  int line_number = 0;
  while (!text.empty()) {
    ++line_number;
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // Blank lines are skipped but still counted, so reported line numbers match the file.
    if (line.empty()) continue;
    auto fail = [&](const std::string& cause) {
      throw Error(path.string() + ": line " + std::to_string(line_number) + ": " + cause);
    };
    std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) fail("no \"=\" between key and value");
    std::string_view key = line.substr(0, equals);
    // Values are unescaped before the key is examined, so a bad escape fails even on a key that is
    // ignored.
    std::optional<std::string> value = UnescapeValue(line.substr(equals + 1));
    if (!value) fail("a \"%\" not followed by two hex digits");
    auto number = [&]() {
      std::optional<std::int64_t> parsed = ParseInteger(*value);
      if (!parsed) fail("\"" + std::string(key) + "\" is not a whole number");
      return *parsed;
    };
    if (key == "user") {
      account.user = *value;
      has_user = true;
    } else if (key == "password") {
      account.password = *value;
    } else if (key == "online") {
      if (*value != "yes" && *value != "no") fail("\"online\" is neither yes nor no");
      account.online = *value == "yes";
    } else if (key == "hits") {
      account.hits = number();
    } else if (key == "hits_month") {
      account.hits_month = *value;
    } else if (key == "last_upload") {
      account.last_upload = number();
    } else if (key == "last_options_upload") {
      account.last_options_upload = number();
    } else if (key == "message") {
      account.message = *value;
    } else if (key == "allow_from") {
      // The list's own message becomes the cause, prefixed with the file and line like every other
      // failure.
      try {
        account.allow_from = NetworkList::Parse(*value, "allow_from");
      } catch (const Error& bad) {
        fail(bad.what());
      }
    } else if (key == "code_page") {
      account.code_page = *value;
    } else if (key == "isbn_field") {
      account.isbn_field = *value;
    } else if (key.starts_with(kPatronColumnKey) && !value->empty()) {
      account.patron_columns[std::string(key.substr(std::strlen(kPatronColumnKey)))] = *value;
    }
  }
  // "user=" fails like a missing key.
  if (!has_user || account.user.empty()) throw Error(path.string() + ": no user name");
  return account;
}

std::string HitMonthOf(std::time_t now) {
  std::tm local{};
  // localtime_r fills the local struct instead of localtime's shared one.
  localtime_r(&now, &local);
  char text[32];
  // tm_year counts from 1900 and tm_mon from 0, so March 2024 gives "2024-03".
  std::snprintf(text, sizeof text, "%04d-%02d", local.tm_year + 1900, local.tm_mon + 1);
  return text;
}

void CountHit(Account& account, std::time_t now) { AddHits(account, HitMonthOf(now), 1); }

void AddHits(Account& account, const std::string& month, std::int64_t count) {
  // "YYYY-MM" texts sort as their months do.
  if (month < account.hits_month) return;
  if (month != account.hits_month) {
    account.hits_month = month;
    account.hits = 0;
  }
  account.hits += count;
}

std::string FormatUploadTime(std::int64_t unix_time) {
  if (unix_time == 0) return "Never";
  auto time = static_cast<std::time_t>(unix_time);
  std::tm local{};
  localtime_r(&time, &local);
  // Hour 0 shows as 12 AM, 12 as 12 PM and 13 as 1 PM.
  int hour = local.tm_hour % 12 == 0 ? 12 : local.tm_hour % 12;
  char text[48];
  std::snprintf(text, sizeof text, "%d/%d/%04d %d:%02d:%02d %s", local.tm_mon + 1, local.tm_mday,
                local.tm_year + 1900, hour, local.tm_min, local.tm_sec,
                local.tm_hour < 12 ? "AM" : "PM");
  return text;
}

bool MayCommand(const Account& account, std::string_view peer) {
  // An account that names no networks takes commands from any peer.
  return IsLoopback(peer) || account.allow_from.empty() || account.allow_from.Contains(peer);
}

bool MayUpload(const Account& account, std::string_view peer) {
  if (IsLoopback(peer) || account.allow_from.Contains(peer)) return true;
  // When no networks are named, only an account with a data password takes uploads from outside
  // loopback.
  return account.allow_from.empty() && !account.password.empty();
}

bool IsSettingsFile(std::string_view name) {
  std::string extension = LowerExtension(name);
  return extension == "ini" || extension == "txt" || extension == "lab";
}

bool IsDataFile(std::string_view name) { return LowerExtension(name) == "xml"; }

std::string FormatStatusReply(const Account& account, int data_files, int settings_files) {
  // The message is appended unescaped as the last field.
  return account.user + "~" + (account.online ? "Yes" : "No") + ";" + std::to_string(account.hits) +
         ";" + std::to_string(data_files) + ";" + std::to_string(settings_files) + ";" +
         FormatUploadTime(account.last_upload) + ";" +
         FormatUploadTime(account.last_options_upload) + ";" + account.message;
}

}  // namespace shelvex::host
