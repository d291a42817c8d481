// Reverse geocoding: a point to its address. Main thread; answers arrive on
// the main run loop, once per sent request.
#pragma once

#include <memory>

#include "map/sdk/src/KMKSearchTypes.h"

class KMKGeoCodeSearch;

class KMKGeoCodeSearchDelegate {
 public:
  virtual ~KMKGeoCodeSearchDelegate() = default;
  // errorCode 0: the result is valid; any other code: no result.
  virtual void onGetReverseGeoCodeResult_result_errorCode(KMKGeoCodeSearch& searcher,
                                                         const KMKReverseGeoCodeResult& result,
                                                         int errorCode) = 0;
};

class KMKGeoCodeSearch : public std::enable_shared_from_this<KMKGeoCodeSearch> {
 public:
  KMKGeoCodeSearch() = default;
  // Retained. While it has a delegate, a sent search keeps the service alive
  // until its answer has been delivered, so the caller may drop it at once.
  void setDelegate(std::shared_ptr<KMKGeoCodeSearchDelegate> delegate) { delegate_ = std::move(delegate); }
  const std::shared_ptr<KMKGeoCodeSearchDelegate>& delegate() const { return delegate_; }
  // NO for a null option; else whether the request was sent.
  bool reverseGeoCode(const std::shared_ptr<KMKReverseGeoCodeOption>& option);

 private:
  std::shared_ptr<KMKGeoCodeSearchDelegate> delegate_;
};
