/*
 * Starts a program with posix_spawn for a test and looks after it until it ends. The constructor
 * builds the child's environment from this process's own plus the given additions. It sends
 * standard input from /dev/null, writes standard output and error to files in the output folder,
 * and resets signal handling. WaitForExit polls until the child ends and stores the exit status.
 * The destructor checks that status and kills and reaps a child not yet seen to end. Errors()
 * reads back whatever the child wrote to standard error.
 */
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// The current process's environment, walked entry by entry to copy it into the child's.
extern char** environ;

namespace shelvex::test_support {

// A program started for a test with its own environment additions, its standard output and error
// in files, and a pid to signal. The destructor kills it when it is still running.
class ChildProcess final {
 public:
  ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env,
               const std::filesystem::path& output_folder)
      : errors_file_(output_folder / "stderr.txt") {
    // The additions come first, and any inherited entry with the same name is dropped, so an
    // addition replaces the old value instead of sitting beside it.
    std::vector<std::string> env_strings = extra_env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const std::string_view text(*entry);
      // An entry without '=' makes find return npos, and then the whole entry is taken as its
      // name.
      const std::string_view key = text.substr(0, text.find('='));
      bool overridden = key == "JOURNAL_STREAM";  // the child's stderr is a file, not the journal
      for (const std::string& extra : extra_env) {
        overridden = overridden || std::string_view(extra).substr(0, extra.find('=')) == key;
      }
      if (!overridden) env_strings.emplace_back(text);
    }
    std::vector<char*> env;
    // These pointers point into env_strings, which has to stay alive until posix_spawn returns.
    for (std::string& entry : env_strings) env.push_back(entry.data());
    env.push_back(nullptr);
    std::vector<char*> args;
    // argv outlives the spawn call, so its c_str pointers stay valid through it.
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // With standard input on /dev/null, a child that reads it gets end of file at once instead of
    // waiting.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, (output_folder / "stdout.txt").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errors_file_.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The test runner may block or ignore signals; the child starts with the defaults.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int signal_number : {SIGTERM, SIGINT, SIGUSR1, SIGPIPE})
      sigaddset(&defaults, signal_number);
    // An empty mask leaves no signal blocked in the child, and the four listed signals get their
    // default actions, so a SIGTERM sent through Signal() ends it even when the runner ignores
    // that signal.
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    // args[0] is used as the path, and posix_spawn does no PATH search, so argv[0] must name the
    // program file itself.
    const int error = posix_spawn(&pid_, args[0], &actions, &attributes, args.data(), env.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns its error number instead of setting errno.
    if (error != 0) throw std::runtime_error(argv[0] + ": cannot start: " + std::strerror(error));
  }
  ~ChildProcess() {
    // Only WaitForExit sets exit_code_. A child whose end was never collected is killed here and
    // then reaped, waiting up to ten seconds.
    if (!exit_code_) {
      ::kill(pid_, SIGKILL);
      WaitForExit(std::chrono::seconds(10));
    }
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  void Signal(int signal_number) { ::kill(pid_, signal_number); }

  // The exit status (-1 when a signal ended it) once the program has ended within `timeout`.
  std::optional<int> WaitForExit(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!exit_code_) {
      int status = 0;
      // With WNOHANG, waitpid returns 0 at once while the child still runs; the loop then sleeps 5
      // ms between checks until the deadline.
      const pid_t done = ::waitpid(pid_, &status, WNOHANG);
      if (done == pid_) {
        // A death by signal gives -1, so it cannot be mistaken for an exit status, which is always
        // 0 to 255.
        exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      } else if (std::chrono::steady_clock::now() >= deadline) {
        break;
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    }
    // Empty when the deadline passed first. Once set, later calls return the value at once without
    // polling.
    return exit_code_;
  }

  std::string Errors() const {
    std::string text;
    // A missing file gives empty text. Reading goes on until end of file or a read error.
    const int fd = ::open(errors_file_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    char buffer[4096];
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) {
      text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return text;
  }

 private:
  std::filesystem::path errors_file_;
  pid_t pid_ = -1;
  std::optional<int> exit_code_;
};

}  // namespace shelvex::test_support
