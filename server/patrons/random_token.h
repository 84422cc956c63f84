#pragma once

#include <string>
#include <string_view>

namespace shelvex::host::patrons {

// 256 random bits from the kernel, as 43 characters of URL-safe Base64: unguessable, and fit for a
// cookie or a form field as they are. Throws IoError when the kernel gives no random bytes.
std::string RandomToken();

// Whether `a` and `b` are the same, in a time that tells nothing of where they differ.
bool SameToken(std::string_view a, std::string_view b);

}  // namespace shelvex::host::patrons
