// The systemd back end against a stand-in for systemd's manager object on a private message bus:
// systemd does not run in CI, but dbus-daemon does, and the back end finds the "system" bus through
// DBUS_SYSTEM_BUS_ADDRESS.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>

#include <QPlainTextEdit>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "manager/service_control.h"
#include "manager/service_manager.h"
#include "tests/manager/manager_fixture.h"
#include "tests/support/temp_folder.h"

// The process environment, passed to posix_spawnp so dbus-daemon inherits it.
extern char** environ;

namespace shelvex::manager {
namespace {

// Object path prefix for unit objects; unit names are encoded beneath it with sd_bus_path_encode.
constexpr char kUnitPrefix[] = "/org/freedesktop/systemd1/unit";

// What the stand-in knows: the units that exist, with their ActiveState, and the calls it got.
struct FakeSystemd {
  // Guards both members: the handlers run on the server thread while the test thread sets states
  // and reads calls.
  std::mutex mutex;
  // A unit missing from the map reports LoadState "not-found" and ActiveState "inactive".
  std::map<std::string, std::string> active_states;  // unit name -> ActiveState
  std::vector<std::string> calls;

  void Record(std::string call) {
    std::lock_guard lock(mutex);
    calls.push_back(std::move(call));
  }
  // Returns a copy taken under the lock, so the caller never reads the vector while the server
  // thread appends.
  std::vector<std::string> Calls() {
    std::lock_guard lock(mutex);
    return calls;
  }
  void SetState(const std::string& unit, const std::string& state) {
    std::lock_guard lock(mutex);
    active_states[unit] = state;
  }
};

// Decodes a unit object path back to the unit name. Returns an empty string when the path is not
// under the prefix or decoding fails, and an empty name matches no unit. The decoded string is
// malloc'ed by sd-bus, hence the free.
std::string UnitOfPath(const char* path) {
  char* name = nullptr;
  if (sd_bus_path_decode(path, kUnitPrefix, &name) <= 0) return {};
  std::string unit = name;
  std::free(name);
  return unit;
}

// Replies with the unit's encoded object path, or fails with -ENOMEM when encoding fails.
int ReplyWithUnitPath(sd_bus_message* call, const char* unit) {
  char* path = nullptr;
  if (sd_bus_path_encode(kUnitPrefix, unit, &path) < 0) return -ENOMEM;
  const int rc = sd_bus_reply_method_return(call, "o", path);
  std::free(path);
  return rc;
}

// Answers for any name, known or not, with the unit's path. Whether the unit exists shows only
// through its LoadState property.
int LoadUnit(sd_bus_message* call, void* data, sd_bus_error*) {
  const char* unit = nullptr;
  if (sd_bus_message_read(call, "s", &unit) < 0) return -EINVAL;
  static_cast<FakeSystemd*>(data)->Record(std::string("LoadUnit ") + unit);
  return ReplyWithUnitPath(call, unit);
}

// Records the unit and mode and moves the unit to "activating", which the client reads as start
// pending.
int StartUnit(sd_bus_message* call, void* data, sd_bus_error*) {
  const char* unit = nullptr;
  const char* mode = nullptr;
  if (sd_bus_message_read(call, "ss", &unit, &mode) < 0) return -EINVAL;
  auto* systemd = static_cast<FakeSystemd*>(data);
  systemd->Record(std::string("StartUnit ") + unit + " " + mode);
  systemd->SetState(unit, "activating");
  return ReplyWithUnitPath(call, unit);
}

// "loaded" for a unit in the map, otherwise "not-found"; opening an unknown unit fails on this.
int GetLoadState(sd_bus*, const char* path, const char*, const char*, sd_bus_message* reply,
                 void* data, sd_bus_error*) {
  auto* systemd = static_cast<FakeSystemd*>(data);
  std::lock_guard lock(systemd->mutex);
  const bool known = systemd->active_states.count(UnitOfPath(path)) != 0;
  return sd_bus_message_append(reply, "s", known ? "loaded" : "not-found");
}

int GetActiveState(sd_bus*, const char* path, const char*, const char*, sd_bus_message* reply,
                   void* data, sd_bus_error*) {
  auto* systemd = static_cast<FakeSystemd*>(data);
  std::lock_guard lock(systemd->mutex);
  const auto unit = systemd->active_states.find(UnitOfPath(path));
  return sd_bus_message_append(
      reply, "s", unit == systemd->active_states.end() ? "inactive" : unit->second.c_str());
}

// Methods of the manager object at /org/freedesktop/systemd1, marked unprivileged so any bus
// client may call them.
const sd_bus_vtable kManagerVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("LoadUnit", "s", "o", LoadUnit, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("StartUnit", "ss", "o", StartUnit, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END,
};
// Unit properties, served by a fallback vtable for every path under the prefix, so no per-unit
// object needs registering.
const sd_bus_vtable kUnitVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("LoadState", "s", GetLoadState, 0, 0),
    SD_BUS_PROPERTY("ActiveState", "s", GetActiveState, 0, 0),
    SD_BUS_VTABLE_END,
};

// A private dbus-daemon and the stand-in serving org.freedesktop.systemd1 on it, for one test.
class SystemdOnPrivateBus : public ManagerTest {
 protected:
  // Starts dbus-daemon with the session configuration on a socket in a temporary folder. It waits
  // up to 2 s (200 × 10 ms) for the socket and points the system bus variable at it. It then
  // starts the server thread and waits up to 5 s (500 × 10 ms) for it to serve. Failures only
  // leave daemon_ at -1 or serving_ false, and SetUp reports them.
  SystemdOnPrivateBus() {
    address_ = "unix:path=" + (bus_folder_ / "bus").string();
    std::vector<std::string> words{"dbus-daemon", "--session", "--nofork", "--nopidfile",
                                   "--address=" + address_};
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&daemon_, "dbus-daemon", nullptr, nullptr, argv.data(), environ) != 0) {
      daemon_ = -1;
      return;
    }
    for (int i = 0; i < 200 && !std::filesystem::exists(bus_folder_ / "bus"); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", address_.c_str(), 1);
    server_ = std::thread([this] { Serve(); });
    for (int i = 0; i < 500 && !serving_; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  // Stops the server thread first, so its bus closes while the daemon is alive. It then ends and
  // reaps the daemon, and unsets the variable so later tests do not see this bus.
  ~SystemdOnPrivateBus() override {
    stop_ = true;
    if (server_.joinable()) server_.join();
    if (daemon_ > 0) {
      ::kill(daemon_, SIGTERM);
      ::waitpid(daemon_, nullptr, 0);
    }
    ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
  }

  void SetUp() override {
    ASSERT_GT(daemon_, 0) << "dbus-daemon did not start";
    ASSERT_TRUE(serving_) << "the stand-in for systemd did not come up";
  }

  // Connects as a bus client to the private address, registers the manager object and the unit
  // fallback, and claims the systemd name. Only when all of that succeeds does it mark itself
  // serving. It handles messages until none are pending, then waits up to 50000 µs, so stop_ is
  // noticed within 50 ms.
  void Serve() {
    sd_bus* bus = nullptr;
    if (sd_bus_new(&bus) < 0) return;
    sd_bus_set_address(bus, address_.c_str());
    sd_bus_set_bus_client(bus, 1);
    sd_bus_slot* manager_slot = nullptr;
    sd_bus_slot* unit_slot = nullptr;
    if (sd_bus_start(bus) >= 0 &&
        sd_bus_add_object_vtable(bus, &manager_slot, "/org/freedesktop/systemd1",
                                 "org.freedesktop.systemd1.Manager", kManagerVtable,
                                 &systemd_) >= 0 &&
        sd_bus_add_fallback_vtable(bus, &unit_slot, kUnitPrefix, "org.freedesktop.systemd1.Unit",
                                   kUnitVtable, nullptr, &systemd_) >= 0 &&
        sd_bus_request_name(bus, "org.freedesktop.systemd1", 0) >= 0) {
      serving_ = true;
      while (!stop_) {
        if (sd_bus_process(bus, nullptr) > 0) continue;
        sd_bus_wait(bus, 50000);
      }
    }
    sd_bus_slot_unref(unit_slot);
    sd_bus_slot_unref(manager_slot);
    sd_bus_flush_close_unref(bus);
  }

  shelvex::test_support::TempFolder bus_folder_;
  std::string address_;
  pid_t daemon_ = -1;
  FakeSystemd systemd_;
  std::thread server_;
  std::atomic<bool> serving_{false};
  std::atomic<bool> stop_{false};
};

TEST_F(SystemdOnPrivateBus, ReadsTheUnitsActiveStateAndStartsIt) {
  systemd_.SetState("Bookferry.service", "inactive");
  TServiceManager manager(CreateSystemServiceControl());
  // Connect's arguments are passed as they stand and not interpreted here.
  ASSERT_TRUE(manager.Connect(nullptr, nullptr, 983103));
  ASSERT_TRUE(manager.OpenServiceConnection("Bookferry"));
  EXPECT_EQ(manager.GetStatus(), ServiceState::kStopped);
  systemd_.SetState("Bookferry.service", "active");
  EXPECT_EQ(manager.GetStatus(), ServiceState::kRunning);
  systemd_.SetState("Bookferry.service", "inactive");
  EXPECT_TRUE(manager.StartService());
  EXPECT_EQ(manager.GetStatus(), ServiceState::kStartPending);
  // One LoadUnit, with ".service" added to the name, and StartUnit in "replace" mode.
  EXPECT_THAT(systemd_.Calls(), testing::ElementsAre("LoadUnit Bookferry.service",
                                                     "StartUnit Bookferry.service replace"));
}

TEST_F(SystemdOnPrivateBus, AUnitThatIsNotFoundCannotBeOpened) {
  TServiceManager manager(CreateSystemServiceControl());
  ASSERT_TRUE(manager.Connect(nullptr, nullptr, 983103));
  // The unit is absent from the map, so LoadState is "not-found" and opening fails.
  EXPECT_FALSE(manager.OpenServiceConnection("Bookferry"));
  EXPECT_EQ(manager.GetStatus(), ServiceState::kUnknown);
  EXPECT_FALSE(manager.StartService());
}

TEST_F(SystemdOnPrivateBus, TheWindowShowsTheStateSystemdReports) {
  systemd_.SetState("Bookferry.service", "active");
  // The window is given the systemd control factory, so its timer reads the fake's state.
  form_ = std::make_unique<TForm1>(module_, home_.Dir(), prompter_, &CreateSystemServiceControl);
  ASSERT_TRUE(form_->FormShow());
  // One timer tick polls the service once.
  form_->Timer1Timer();
  EXPECT_EQ(form_->Memo1->toPlainText(), "Service Running.");
  EXPECT_EQ(form_->ServiceStat, 4);
}

TEST(SystemdServiceControl, FailsToConnectWithoutASystemBus) {
  shelvex::test_support::TempFolder nowhere;
  // A socket path in an empty folder, so no bus answers there and Connect fails without any
  // daemon.
  const std::string address = "unix:path=" + (nowhere / "no-bus").string();
  ::setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);
  TServiceManager manager(CreateSystemServiceControl());
  EXPECT_FALSE(manager.Connect(nullptr, nullptr, 983103));
  EXPECT_FALSE(manager.OpenServiceConnection("Bookferry"));
  EXPECT_EQ(manager.GetStatus(), ServiceState::kUnknown);
  ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
}

}  // namespace
}  // namespace shelvex::manager
