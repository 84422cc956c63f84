#pragma once

#include <map>
#include <string>
#include <vector>

namespace shelvex::packaging {

// Where the hosting server's package puts things: the names the README gives administrators.
inline constexpr char kHostPackage[] = "lantern-host";
inline constexpr char kHostUser[] = "lantern-host";
inline constexpr char kHostProgram[] = "/usr/sbin/shelvexhost";
inline constexpr char kHostUnit[] = "/lib/systemd/system/lantern-host.service";
inline constexpr char kHostSettings[] = "/etc/default/lantern-host";
inline constexpr char kHostStore[] = "/var/lib/lantern-host";

// The settings of a systemd unit file by key, each with every value given to it in order
// ("Key=value" lines; comments, blank lines and section headers left out).
using UnitSettings = std::map<std::string, std::vector<std::string>>;
UnitSettings ReadUnitSettings(const std::string& text);

// The variables of an environment file as systemd reads the simple forms: KEY=value,
// KEY="value" or KEY='value'; comments and blank lines left out.
std::map<std::string, std::string> ReadEnvironmentFile(const std::string& text);

// The words of a command line of a unit (ExecStart=) after systemd's expansion: "${NAME}" becomes
// the variable's value as one word, "$NAME" its value split at white space (no words when
// empty or unset). The command line must hold no quotes.
std::vector<std::string> ExpandCommandLine(const std::string& line,
                                           const std::map<std::string, std::string>& variables);

}  // namespace shelvex::packaging
