/*
 * Parses a systemd unit file and an environment file, then expands a unit's command line with
 * those variables, as a caller does in that order. Both readers trim each line, skip comments and
 * lines without '=', and split at the first '='.
 */
#include "tests/packaging/host_service.h"

#include <sstream>

namespace shelvex::packaging {

namespace {

// Trims only spaces and tabs, so "  a b\t" gives "a b" and an all-blank line gives "".
std::string Trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

}  // namespace

UnitSettings ReadUnitSettings(const std::string& text) {
  UnitSettings settings;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    line = Trim(line);
    if (line.empty() || line[0] == '#' || line[0] == ';' || line[0] == '[') continue;
    const auto equals = line.find('=');
    if (equals == std::string::npos) continue;
    // A repeated key appends rather than replaces, and the split is at the first '=', so
    // "Environment=A=1" gives key "Environment" and value "A=1".
    settings[Trim(line.substr(0, equals))].push_back(Trim(line.substr(equals + 1)));
  }
  return settings;
}

std::map<std::string, std::string> ReadEnvironmentFile(const std::string& text) {
  std::map<std::string, std::string> variables;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    line = Trim(line);
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    const auto equals = line.find('=');
    if (equals == std::string::npos) continue;
    std::string value = Trim(line.substr(equals + 1));
    // Quotes are removed only when both ends match, so "'x\"" stays as it is and a lone quote is
    // kept.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
      value = value.substr(1, value.size() - 2);
    }
    variables[Trim(line.substr(0, equals))] = value;
  }
  return variables;
}

std::vector<std::string> ExpandCommandLine(const std::string& line,
                                           const std::map<std::string, std::string>& variables) {
  auto value_of = [&](const std::string& name) {
    const auto found = variables.find(name);
    return found == variables.end() ? std::string() : found->second;
  };
  std::vector<std::string> argv;
  for (const std::string& word : Words(line)) {
    // The size above 3 leaves at least one character of name: "${A}" has size 4 and looks up "A".
    if (word.size() > 3 && word.rfind("${", 0) == 0 && word.back() == '}') {
      argv.push_back(value_of(word.substr(2, word.size() - 3)));
    } else if (word.size() > 1 && word[0] == '$') {
      // With OPTIONS="--site-port 8733", "$OPTIONS" gives two words, and an unset or empty
      // variable gives none.
      for (const std::string& part : Words(value_of(word.substr(1)))) argv.push_back(part);
    } else {
      argv.push_back(word);
    }
  }
  return argv;
}

}  // namespace shelvex::packaging
