#pragma once

#include <string_view>

namespace shelvex::host {

class HitCounter;

// Told of every upload the endpoint has taken and stored, once its answer is "ok". Called on a
// worker thread while the store is locked: it must only note the work, not do it.
class UploadObserver {
 public:
  virtual ~UploadObserver() = default;
  virtual void UploadTaken(std::string_view user, bool options_only) = 0;
};

// What the endpoint shares with the rest of the server; both may be null.
struct EndpointHooks {
  UploadObserver* uploads = nullptr;
  // The sites' page views not yet saved, which the status reply counts.
  const HitCounter* site_hits = nullptr;
};

}  // namespace shelvex::host
