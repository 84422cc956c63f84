// How systemd's unit states read in the service-state numbers of the manager.

#include <string>

#include "manager/service_control.h"

namespace shelvex::manager {

ServiceState ServiceStateFromActiveState(std::string_view active_state) {
  // A unit reloading its configuration keeps running.
  if (active_state == "active" || active_state == "reloading") return ServiceState::kRunning;
  if (active_state == "activating") return ServiceState::kStartPending;
  if (active_state == "deactivating") return ServiceState::kStopPending;
  if (active_state == "inactive" || active_state == "failed") return ServiceState::kStopped;
  return ServiceState::kUnknown;
}

bool UnitIsInstalled(std::string_view load_state) {
  return !load_state.empty() && load_state != "not-found";
}

std::string UnitNameForService(std::string_view service_name) {
  constexpr std::string_view kSuffix = ".service";
  if (service_name.ends_with(kSuffix)) return std::string(service_name);
  return std::string(service_name) + std::string(kSuffix);
}

}  // namespace shelvex::manager
