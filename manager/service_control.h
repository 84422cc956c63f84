#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace shelvex::manager {

// The state of a service, with the numbers that the manager keeps in ServiceStat (the numbers
// Windows gives these states). kUnknown: not installed, or the state cannot be read.
enum class ServiceState : std::uint32_t {
  kUnknown = 0,
  kStopped = 1,
  kStartPending = 2,
  kStopPending = 3,
  kRunning = 4,
};

// Control codes of SendMsgToService, with the numbers Windows gives them.
inline constexpr std::uint32_t kControlStop = 1;
inline constexpr std::uint32_t kControlPause = 2;
inline constexpr std::uint32_t kControlContinue = 3;
inline constexpr std::uint32_t kControlInterrogate = 4;
inline constexpr std::uint32_t kControlShutdown = 5;

// The seam between TServiceManager and the system's service manager: one connection and one opened
// service per object, both released by the destructor. Every call reports success or failure only.
// Not thread-safe; the manager uses it on the window's thread.
class ServiceControl {
 public:
  virtual ~ServiceControl() = default;

  // Connects to the service manager of `machine_name` (null or empty: this computer).
  // `database_name` and `access` are those TServiceManager::Connect is given; a back end may
  // ignore them.
  virtual bool Connect(const char* machine_name, const char* database_name,
                       std::uint32_t access) = 0;
  // Opens the named service on the connection; false when it is not installed.
  virtual bool Open(const std::string& service_name) = 0;
  virtual bool Start(const std::vector<std::string>& arguments) = 0;
  // Sends a control code (kControlStop, ...); `state` gets the state afterwards.
  virtual bool Control(std::uint32_t code, ServiceState& state) = 0;
  // The service's state; false, with `state` kUnknown, when it cannot be read.
  virtual bool Query(ServiceState& state) = 0;
};

using ServiceControlFactory = std::function<std::unique_ptr<ServiceControl>()>;

// The back end that CMake chose for this build: systemd over the system bus.
std::unique_ptr<ServiceControl> CreateSystemServiceControl();

// How systemd's view of a unit reads as a service state: ActiveState "active" and "reloading" are
// running, "activating" start pending, "deactivating" stop pending, "inactive" and "failed"
// stopped; anything else is unknown.
ServiceState ServiceStateFromActiveState(std::string_view active_state);
// Whether a unit with this LoadState is installed: every state but "not-found" (and the empty
// text, which no systemd gives).
bool UnitIsInstalled(std::string_view load_state);
// The unit name for a service name: "Bookferry" is "Bookferry.service"; a name that already ends in
// ".service" stays as it is.
std::string UnitNameForService(std::string_view service_name);

}  // namespace shelvex::manager
