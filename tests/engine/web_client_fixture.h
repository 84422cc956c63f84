#pragma once

// The web client's tests share this: a program folder whose options name the account lib1 on
// 127.0.0.1, a way to point the engine at a port, and environment settings that last one test.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "engine/data_module.h"
#include "tests/support/data_module_access.h"
#include "tests/support/host_process.h"
#include "tests/support/raw_http_server.h"
#include "tests/support/temp_folder.h"

namespace shelvex::engine {

namespace fs = std::filesystem;

// Sets an environment variable for the length of a test.
class ScopedEnvironment final {
 public:
  ScopedEnvironment(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnvironment() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

class WebClient : public ::testing::Test {
 protected:
  WebClient() {
    module_.Init(home_.Dir());
    module_.IPAdd = "127.0.0.1";
    module_.User = "lib1";
  }

  // Points the engine at `port` for the rest of the test.
  void UsePort(int port) { port_.emplace("SHELVEX_SERVER_PORT", std::to_string(port)); }

  fs::path WriteArchive(const std::string& bytes) {
    fs::create_directories(home_ / "xml");
    test_support::WriteAll(home_ / "xml" / "xml.zip", bytes);
    return home_ / "xml" / "xml.zip";
  }

  // PostArchive as the conversion run calls it: the error count reset before.
  int Post(bool options_only, std::string& reply) {
    TDataModule2TestAccess::ErrorCnt(module_) = 0;
    TDataModule2TestAccess::LastFailure(module_).clear();
    TDataModule2TestAccess::PostArchive(module_, options_only, reply);
    return module_.ErrorCount();
  }

  void UseProxy(int port, const std::string& user, const std::string& password) {
    module_.UseProxy = true;
    module_.ProxyAddr = "127.0.0.1";
    module_.ProxyPort = std::to_string(port);
    module_.ProxyUserName = user;
    module_.ProxyPwd = password;
  }

  test_support::TempFolder home_;
  TDataModule2 module_;
  std::optional<ScopedEnvironment> port_;
};

}  // namespace shelvex::engine
