/*
 * Tests that systemd unit states map onto service states, and that TServiceManager hands each
 * request to its ServiceControl back end in order. RecordingControl logs every call into a vector
 * the test owns. That log outlives the manager, so it also catches the "close" from the back end's
 * destructor. One test shows that a failed connect leaves every later request unasked and reported
 * as a failure. The other traces a full connect, open, query, start, stop and interrogate
 * sequence.
 */
#include "manager/service_manager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "manager/service_control.h"

namespace shelvex::manager {
namespace {

// Matching is exact and case-sensitive: "Active" and unlisted words such as "maintenance" give
// kUnknown, while both "active" and "reloading" count as running.
TEST(ServiceState, SystemdActiveStatesReadAsServiceStates) {
  const struct {
    const char* active_state;
    ServiceState state;
  } cases[] = {{"active", ServiceState::kRunning},
               {"reloading", ServiceState::kRunning},
               {"activating", ServiceState::kStartPending},
               {"deactivating", ServiceState::kStopPending},
               {"inactive", ServiceState::kStopped},
               {"failed", ServiceState::kStopped},
               {"", ServiceState::kUnknown},
               {"maintenance", ServiceState::kUnknown},
               {"Active", ServiceState::kUnknown}};
  for (const auto& [active_state, state] : cases) {
    EXPECT_EQ(ServiceStateFromActiveState(active_state), state) << active_state;
  }
  // The load states "loaded" and "masked" count as installed; "not-found" and an empty state do
  // not.
  EXPECT_TRUE(UnitIsInstalled("loaded"));
  EXPECT_TRUE(UnitIsInstalled("masked"));
  EXPECT_FALSE(UnitIsInstalled("not-found"));
  EXPECT_FALSE(UnitIsInstalled(""));
  // The ".service" suffix is added to a bare name and is not doubled when already there.
  EXPECT_EQ(UnitNameForService("Bookferry"), "Bookferry.service");
  EXPECT_EQ(UnitNameForService("Bookferry.service"), "Bookferry.service");
}

// Records what TServiceManager asks of its back end.
class RecordingControl final : public ServiceControl {
 public:
  // The log is held by reference, so the vector must outlive the control; connects and opens fix
  // what Connect and Open report.
  RecordingControl(std::vector<std::string>& calls, bool connects, bool opens)
      : calls_(calls), connects_(connects), opens_(opens) {}
  // Logging "close" here lets a test check that the manager destroys its back end when it goes
  // away.
  ~RecordingControl() override { calls_.push_back("close"); }
  bool Connect(const char* machine, const char*, std::uint32_t access) override {
    // A null machine is logged as "local", and the access value is logged unchanged, so a test can
    // check that it passes through.
    calls_.push_back("connect " + std::string(machine ? machine : "local") + " " +
                     std::to_string(access));
    return connects_;
  }
  bool Open(const std::string& name) override {
    calls_.push_back("open " + name);
    return opens_;
  }
  bool Start(const std::vector<std::string>& arguments) override {
    calls_.push_back("start " + std::to_string(arguments.size()));
    return true;
  }
  bool Control(std::uint32_t code, ServiceState& state) override {
    calls_.push_back("control " + std::to_string(code));
    // Control reports kStopPending while Query reports kRunning, so the interrogate check can tell
    // which call produced the state it got.
    state = ServiceState::kStopPending;
    return true;
  }
  bool Query(ServiceState& state) override {
    calls_.push_back("query");
    state = ServiceState::kRunning;
    return true;
  }

 private:
  std::vector<std::string>& calls_;
  bool connects_;
  bool opens_;
};

// Connect fails here while Open would succeed, so the log shows that nothing after a failed
// connect reaches the back end, and that GetStatus falls back to kUnknown.
TEST(ServiceManager, AsksNothingOfAServiceItCouldNotOpen) {
  std::vector<std::string> calls;
  {
    TServiceManager manager(std::make_unique<RecordingControl>(calls, false, true));
    EXPECT_FALSE(manager.Connect(nullptr, nullptr, 983103));
    EXPECT_FALSE(manager.OpenServiceConnection("Bookferry"));
    EXPECT_EQ(manager.GetStatus(), ServiceState::kUnknown);
    EXPECT_FALSE(manager.StartService());
    EXPECT_FALSE(manager.StopService());
  }
  // The inner scope ends the manager before this check, which is why "close" is the last entry.
  EXPECT_THAT(calls, testing::ElementsAre("connect local 983103", "close"));
}

TEST(ServiceManager, PassesEachOperationOnInOrder) {
  std::vector<std::string> calls;
  {
    TServiceManager manager(std::make_unique<RecordingControl>(calls, true, true));
    ASSERT_TRUE(manager.Connect(nullptr, nullptr, 983103));
    ASSERT_TRUE(manager.OpenServiceConnection("Bookferry"));
    // GetStatus, ServiceRunning and ServiceStopped each make their own query, giving the three
    // "query" entries in the log.
    EXPECT_EQ(manager.GetStatus(), ServiceState::kRunning);
    EXPECT_TRUE(manager.ServiceRunning());
    EXPECT_FALSE(manager.ServiceStopped());
    // Without arguments StartService passes an empty list, logged as "start 0"; the two-argument
    // call is logged as "start 2".
    EXPECT_TRUE(manager.StartService());
    const char* arguments[] = {"-a", "-b"};
    EXPECT_TRUE(manager.StartService(2, arguments));
    // StopService is logged as control code 1 and kControlInterrogate as code 4; the status
    // returned is the one Control set, not a fresh query.
    EXPECT_TRUE(manager.StopService());
    ServiceState status = ServiceState::kUnknown;
    EXPECT_TRUE(manager.SendMsgToService(kControlInterrogate, status));
    EXPECT_EQ(status, ServiceState::kStopPending);
  }
  EXPECT_THAT(calls, testing::ElementsAre("connect local 983103", "open Bookferry", "query",
                                          "query", "query", "start 0", "start 2", "control 1",
                                          "control 4", "close"));
}

}  // namespace
}  // namespace shelvex::manager
