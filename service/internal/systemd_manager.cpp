/*
 * Makes calls to systemd's manager over the system bus with sd-bus and turns each outcome into a
 * BusResult. Each public request hands CallManager a lambda with its method name and arguments.
 * CallManager opens a fresh connection, runs the lambda, and releases the reply and the connection
 * through the unique_ptr deleters. A negative status is mapped to an error number and, when the
 * bus error carries one, its message.
 */
#include "service/internal/systemd_manager.h"

#include <systemd/sd-bus.h>

#include <cerrno>
#include <functional>
#include <memory>

namespace shelvex::service::internal {

namespace {

constexpr char kDestination[] = "org.freedesktop.systemd1";
constexpr char kObjectPath[] = "/org/freedesktop/systemd1";
constexpr char kInterface[] = "org.freedesktop.systemd1.Manager";

struct BusCloser {
  void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
struct MessageReleaser {
  void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};
using BusHandle = std::unique_ptr<sd_bus, BusCloser>;
using MessageHandle = std::unique_ptr<sd_bus_message, MessageReleaser>;

class BusError final {
 public:
  BusError() = default;
  ~BusError() { sd_bus_error_free(&error_); }
  BusError(const BusError&) = delete;
  BusError& operator=(const BusError&) = delete;
  sd_bus_error* get() { return &error_; }

  BusResult Result(int status) const {
    BusResult result;
    // sd-bus returns negative errno values, so a status of -13 gives code 13 when no bus error is
    // set; a bus error that is set takes precedence with its own errno.
    result.code = sd_bus_error_is_set(&error_) ? sd_bus_error_get_errno(&error_) : -status;
    // A failed call thus never reports code 0, which ok() would take for success.
    if (result.code == 0) result.code = EIO;
    if (sd_bus_error_is_set(&error_) && error_.message != nullptr) result.message = error_.message;
    return result;
  }

 private:
  sd_bus_error error_ = SD_BUS_ERROR_NULL;
};

// Opens the system bus and makes one call with `call`, which gets the bus and the error to fill.
BusResult CallManager(const std::function<int(sd_bus*, sd_bus_error*, sd_bus_message**)>& call) {
  sd_bus* raw_bus = nullptr;
  const int opened = sd_bus_open_system(&raw_bus);
  // A failure to open carries no bus error, only the negative status, so the message stays empty.
  if (opened < 0) return BusResult{-opened, {}};
  const BusHandle bus(raw_bus);
  BusError error;
  sd_bus_message* raw_reply = nullptr;
  const int status = call(bus.get(), error.get(), &raw_reply);
  // Adopted at once, so the reply is released on every return path; its content is never read.
  const MessageHandle reply(raw_reply);
  if (status < 0) return error.Result(status);
  return {};
}

}  // namespace

BusResult ReloadSystemd() {
  return CallManager([](sd_bus* bus, sd_bus_error* error, sd_bus_message** reply) {
    return sd_bus_call_method(bus, kDestination, kObjectPath, kInterface, "Reload", error, reply,
                              nullptr);
  });
}

BusResult EnableUnitFile(const std::string& unit_name) {
  return CallManager([&](sd_bus* bus, sd_bus_error* error, sd_bus_message** reply) {
    // Files, runtime only (no), replace existing links (no).
    return sd_bus_call_method(bus, kDestination, kObjectPath, kInterface, "EnableUnitFiles", error,
                              reply, "asbb", 1, unit_name.c_str(), 0, 0);
  });
}

BusResult DisableUnitFile(const std::string& unit_name) {
  return CallManager([&](sd_bus* bus, sd_bus_error* error, sd_bus_message** reply) {
    return sd_bus_call_method(bus, kDestination, kObjectPath, kInterface, "DisableUnitFiles", error,
                              reply, "asb", 1, unit_name.c_str(), 0);
  });
}

}  // namespace shelvex::service::internal
