#include "platform/error.h"

#include <system_error>

namespace shelvex {

// The system category's text is strerror's, without strerror's shared buffer: several threads
// (the archive step's) may fail at once.
OsError::OsError(std::string_view context, std::string_view what, int code)
    : IoError(std::string(context) + ": " + std::string(what) + " (" +
              std::system_category().message(code) + ")"),
      code_(code) {}

}  // namespace shelvex
