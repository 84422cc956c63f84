#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "server/endpoint/upload_archive.h"

namespace shelvex::host {

// How the endpoint behaves, chosen on the server's command line.
struct EndpointSettings {
  std::filesystem::path keep_requests;  // empty: received archives are not kept
  UploadLimits limits{512ull << 20, 10000};

  // Misbehaviour for tests of the client.
  std::optional<std::string>
      reply;            // answered instead of "ok" to upload, start, stop and pwd (nothing changes)
  int status_code = 0;  // not 0: every request is answered with this HTTP status
  bool not_archive = false;  // the reservations request gets an HTML error page
};

}  // namespace shelvex::host
