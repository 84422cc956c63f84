/*
 * Returns the 1, 5 and 15 minute load averages read from /proc/loadavg.
 */
#include "bench/machine.h"

#include <fstream>

namespace shelvex::bench {

std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  // An unreadable /proc/loadavg leaves all three empty, so just two spaces come back.
  return one + " " + five + " " + fifteen;
}

}  // namespace shelvex::bench
