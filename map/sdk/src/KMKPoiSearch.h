// Point-of-interest search around a position. Main thread; answers arrive on
// the main run loop.
#pragma once

#include <memory>

#include "map/sdk/src/KMKSearchTypes.h"

class KMKPoiSearch;

class KMKPoiSearchDelegate {
 public:
  virtual ~KMKPoiSearchDelegate() = default;
  // errorCode 0 with the places; 5 when the search failed or its answer is
  // empty or unreadable.
  virtual void onGetPoiResult_result_errorCode(KMKPoiSearch& searcher, const KMKPoiResult& result,
                                               int errorCode) = 0;
};

class KMKPoiSearch : public std::enable_shared_from_this<KMKPoiSearch> {
 public:
  static constexpr int kSearchFailed = 5;
  KMKPoiSearch() = default;
  // Retained; answers are delivered only while a delegate is set.
  void setDelegate(std::shared_ptr<KMKPoiSearchDelegate> delegate) { delegate_ = std::move(delegate); }
  // NO (and no answer) for a null option, a keyword absent or over 99
  // characters, a radius below 1 or a page index below 0.
  bool poiSearchNearBy(const std::shared_ptr<KMKNearbySearchOption>& option);

 private:
  std::shared_ptr<KMKPoiSearchDelegate> delegate_;
};
