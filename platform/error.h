#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace shelvex {

// The project's one error type for unexpected failures. The message reads "context: cause" and
// names the file concerned, e.g. "BOOKS.DBT: memo block 812 lies past the end of the file".
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A file that cannot be created, opened, read or written. Callers that must tell an input/output
// failure apart (the activity log ends an operation with it) catch this one.
class IoError : public Error {
 public:
  using Error::Error;
};

// A system call on a file that failed, told one way everywhere: "context: what (cause)", e.g.
// "/home/lib/db_upl.ini: cannot write (No space left on device)". `context` names the file, `what`
// the step, and the cause is the system's text for the error number, which code() keeps for
// callers that answer with a number of their own.
class OsError final : public IoError {
 public:
  OsError(std::string_view context, std::string_view what, int code);
  int code() const { return code_; }

 private:
  int code_;
};

}  // namespace shelvex
