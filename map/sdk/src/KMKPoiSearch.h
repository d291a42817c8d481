// Point-of-interest search: places of a keyword in a city, inside a
// rectangle or around a position, and the details of one place. Main thread;
// answers arrive on the main run loop, each request answered by one delegate
// call: 0 with the result, 5 with an empty one.
#pragma once

#include <memory>

#include "map/engine/dev/src/app/map/search/Searcher.h"
#include "map/sdk/src/KMKSearchTypes.h"
#include "map/sdk/src/search/KMSearchLink.h"

class KMKPoiSearch;

// Both operations are optional: a delegate answers through responds() which
// of them it takes (all, unless it says otherwise).
class KMKPoiSearchDelegate {
 public:
  enum class Operation { GetPoiResult, GetPoiDetailResult };
  virtual ~KMKPoiSearchDelegate() = default;
  virtual bool responds(Operation) const { return true; }
  // errorCode 0 with the places; 5 when the search failed or its answer is
  // empty or unreadable (the result then null).
  virtual void onGetPoiResult_result_errorCode(KMKPoiSearch& searcher, const std::shared_ptr<KMKPoiResult>& result,
                                               int errorCode) {}
  // errorCode 0 with the details; 5 when the answer is missing, unreadable or
  // failed, or the engine reported a failure (the result then null).
  virtual void onGetPoiDetailResult_result_errorCode(KMKPoiSearch& searcher,
                                                     const std::shared_ptr<KMKPoiDetailResult>& result, int errorCode) {}
};

class KMKPoiSearch : public SearcherDelegate, public std::enable_shared_from_this<KMKPoiSearch> {
 public:
  static constexpr int kSearchFailed = KMK_SEARCH_RESULT_NOT_FOUND;
  KMKPoiSearch() = default;
  // Retained; answers are delivered only while a delegate is set. While it
  // has a delegate, a sent search keeps the service alive until its answer
  // has been delivered, so the caller may drop it at once.
  void setDelegate(std::shared_ptr<KMKPoiSearchDelegate> delegate);
  const std::shared_ptr<KMKPoiSearchDelegate>& delegate() const { return delegate_.get(); }

  // NO (nothing sent, nothing remembered) for a null option, a missing
  // keyword, a page index below 0 or a keyword over 99 units; in a city also
  // a city over 16 units, nearby also a radius below 1. Else the Searcher's
  // answer.
  bool poiSearchInCity(const std::shared_ptr<KMKCitySearchOption>& option);
  bool poiSearchInbounds(const std::shared_ptr<KMKBoundSearchOption>& option);
  bool poiSearchNearBy(const std::shared_ptr<KMKNearbySearchOption>& option);
  // NO for a null option or a missing or empty uid.
  bool poiDetailSearch(const std::shared_ptr<KMKPoiDetailSearchOption>& option);

  // Pages of `count` places for `total` places.
  static int getPageNum_withCount(int total, int count);

  // The Searcher's calls.
  void onGetExceptionInfo(int64_t code) override;
  void onPOIListSearchResult(const std::string& text) override;
  void onAreaSearchResult(const std::string& text) override;
  void onCityListSearchResult(const std::string& text) override;
  void onPoiDetailPlaceSearchResult(const std::string& text) override;

 private:
  // Common checks of the list searches; remembers the page on success.
  bool accept(const KMKBasePoiSearchOption* option, int radius, const std::optional<std::string>* city);
  void deliverList(const std::string& text);
  void reportList(const std::shared_ptr<KMKPoiResult>& result, int code);
  void reportDetail(const std::shared_ptr<KMKPoiDetailResult>& result, int code);

  KMSearchLink link_;
  KMSearchDelegateSlot<KMKPoiSearchDelegate> delegate_;
  int currentPageIndex_ = 0;
  int searchType_ = 0;  // 1 after a list request, 11 after a detail request
};
