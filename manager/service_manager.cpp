/*
 * TServiceManager passes each call to a ServiceControl back end and records in two flags whether
 * Connect and OpenServiceConnection succeeded. A call made before its step succeeded returns false
 * or kUnknown without reaching the back end. ServiceHandle can only become true while
 * ServiceControlManager is true, so later calls never dereference a null control_. Pause, continue
 * and shutdown drop their results, and any failed status read reads as kUnknown.
 */
#include "manager/service_manager.h"

#include <utility>
#include <vector>

namespace shelvex::manager {

TServiceManager::TServiceManager(std::unique_ptr<ServiceControl> control)
    : control_(std::move(control)) {}

// The control object closes its service before its connection.
TServiceManager::~TServiceManager() = default;

bool TServiceManager::Connect(const char* MachineName, const char* DatabaseName,
                              std::uint32_t Access) {
  // A null control_ gives false without any call, so OpenServiceConnection and every later call
  // stop at their flag checks.
  ServiceControlManager =
      control_ != nullptr && control_->Connect(MachineName, DatabaseName, Access);
  return ServiceControlManager;
}

bool TServiceManager::OpenServiceConnection(const std::string& ServiceName) {
  // The && skips Open when there is no connection. This keeps Open away from a null control_,
  // because the flag is false in that case.
  ServiceHandle = ServiceControlManager && control_->Open(ServiceName);
  return ServiceHandle;
}

bool TServiceManager::StartService() { return StartService(0, nullptr); }

bool TServiceManager::StartService(int NumberOfArgument, const char* const* ServiceArgVectors) {
  if (!ServiceHandle) return false;
  std::vector<std::string> arguments;
  // A null array gives no arguments. A null entry becomes an empty string, so {"a", nullptr} gives
  // {"a", ""}. The systemd back end refuses any non-empty list.
  for (int i = 0; i < NumberOfArgument && ServiceArgVectors != nullptr; ++i) {
    arguments.emplace_back(ServiceArgVectors[i] != nullptr ? ServiceArgVectors[i] : "");
  }
  return control_->Start(arguments);
}

bool TServiceManager::StopService() {
  // The state read after the control lands in status and is then dropped. Only whether the stop
  // was sent is returned.
  ServiceState status = ServiceState::kUnknown;
  return SendMsgToService(kControlStop, status);
}

void TServiceManager::PauseService() {
  ServiceState status = ServiceState::kUnknown;
  SendMsgToService(kControlPause, status);
}

void TServiceManager::ContinueService() {
  ServiceState status = ServiceState::kUnknown;
  SendMsgToService(kControlContinue, status);
}

void TServiceManager::ShutdownService() {
  ServiceState status = ServiceState::kUnknown;
  SendMsgToService(kControlShutdown, status);
}

ServiceState TServiceManager::GetStatus() {
  ServiceState state = ServiceState::kUnknown;
  // Either failure returns kUnknown explicitly instead of relying on Query to have reset state.
  if (!ServiceHandle || !control_->Query(state)) return ServiceState::kUnknown;
  return state;
}

bool TServiceManager::ServiceRunning() { return GetStatus() == ServiceState::kRunning; }

bool TServiceManager::ServiceStopped() { return GetStatus() == ServiceState::kStopped; }

bool TServiceManager::SendMsgToService(std::uint32_t msg, ServiceState& srvStat) {
  return ServiceHandle && control_->Control(msg, srvStat);
}

}  // namespace shelvex::manager
