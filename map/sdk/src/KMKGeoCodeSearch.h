// Geocoding (an address in a city to its position) and reverse geocoding (a
// position to its address, its parts and the places around it). Main thread;
// answers arrive on the main run loop, each request answered by one delegate
// call: 0 with the result, 5 with an empty one.
#pragma once

#include <memory>

#include "map/engine/dev/src/app/map/search/Searcher.h"
#include "map/sdk/src/KMKSearchTypes.h"
#include "map/sdk/src/search/KMSearchLink.h"

class KMKGeoCodeSearch;

// Both operations are optional: a delegate answers through responds() which
// of them it takes (all, unless it says otherwise).
class KMKGeoCodeSearchDelegate {
 public:
  enum class Operation { GetGeoCodeResult, GetReverseGeoCodeResult };
  virtual ~KMKGeoCodeSearchDelegate() = default;
  virtual bool responds(Operation) const { return true; }
  // errorCode 0 with the result; any other code: the result is null.
  virtual void onGetGeoCodeResult_result_errorCode(KMKGeoCodeSearch& searcher,
                                                   const std::shared_ptr<KMKGeoCodeResult>& result, int errorCode) {}
  virtual void onGetReverseGeoCodeResult_result_errorCode(KMKGeoCodeSearch& searcher,
                                                         const std::shared_ptr<KMKReverseGeoCodeResult>& result,
                                                         int errorCode) {}
};

class KMKGeoCodeSearch : public SearcherDelegate, public std::enable_shared_from_this<KMKGeoCodeSearch> {
 public:
  KMKGeoCodeSearch() = default;
  // Retained. While it has a delegate, a sent search keeps the service alive
  // until its answer has been delivered, so the caller may drop it at once.
  void setDelegate(std::shared_ptr<KMKGeoCodeSearchDelegate> delegate);
  const std::shared_ptr<KMKGeoCodeSearchDelegate>& delegate() const { return delegate_.get(); }
  // NO for a null option, a missing address or a missing city; else whether
  // the request was sent.
  bool geoCode(const std::shared_ptr<KMKGeoCodeSearchOption>& option);
  // NO for a null option; else whether the request was sent (every point,
  // (0, 0) included, is sent).
  bool reverseGeoCode(const std::shared_ptr<KMKReverseGeoCodeOption>& option);

  // The Searcher's calls: an engine failure goes to the operation of the
  // last request's kind.
  void onGetExceptionInfo(int64_t code) override;
  void onGeocodeSearchResult(const std::string& text) override;
  void onReverseGEOSearchResult(const std::string& text) override;

 private:
  void reportGeo(const std::shared_ptr<KMKGeoCodeResult>& result, int code);
  void reportReverse(const std::shared_ptr<KMKReverseGeoCodeResult>& result, int code);

  KMSearchLink link_;
  KMSearchDelegateSlot<KMKGeoCodeSearchDelegate> delegate_;
  int searchType_ = 0;  // 7 geocoding, 8 reverse geocoding
};
