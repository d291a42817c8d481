// Short share links: of a place's detail page (by its uid) or of a position
// with a name and an address. Main thread; answers arrive on the main run
// loop through the operation of the last request's kind: 0 with the link, 5
// with an empty result when the answer carries none. Engine failures are not
// reported.
#pragma once

#include <memory>

#include "map/engine/dev/src/app/map/search/Searcher.h"
#include "map/sdk/src/KMKSearchTypes.h"
#include "map/sdk/src/search/KMSearchLink.h"

class KMKShareURLSearch;

// Both operations are optional: a delegate answers through responds() which
// of them it takes (all, unless it says otherwise).
class KMKShareURLSearchDelegate {
 public:
  enum class Operation { GetPoiDetailShareURLResult, GetLocationShareURLResult };
  virtual ~KMKShareURLSearchDelegate() = default;
  virtual bool responds(Operation) const { return true; }
  // errorCode 0 with the link; 5 with a null result.
  virtual void onGetPoiDetailShareURLResult_result_errorCode(KMKShareURLSearch& searcher,
                                                             const std::shared_ptr<KMKShareURLResult>& result,
                                                             int errorCode) {}
  virtual void onGetLocationShareURLResult_result_errorCode(KMKShareURLSearch& searcher,
                                                            const std::shared_ptr<KMKShareURLResult>& result,
                                                            int errorCode) {}
};

class KMKShareURLSearch : public SearcherDelegate, public std::enable_shared_from_this<KMKShareURLSearch> {
 public:
  KMKShareURLSearch() = default;
  // Retained; answers are delivered only while a delegate is set.
  void setDelegate(std::shared_ptr<KMKShareURLSearchDelegate> delegate);
  const std::shared_ptr<KMKShareURLSearchDelegate>& delegate() const { return delegate_.get(); }
  // NO for a null option or a missing uid (an empty one is sent).
  bool requestPoiDetailShareURL(const std::shared_ptr<KMKPoiDetailShareURLOption>& option);
  // NO for a null option, a missing name or a missing snippet.
  bool requestLocationShareURL(const std::shared_ptr<KMKLocationShareURLOption>& option);

  // The Searcher's calls.
  void onGetExceptionInfo(int64_t code) override;
  void onGetShortUrlResult(const std::optional<std::string>& url) override;

 private:
  // The delegate call for the last request kind: the URL, or none.
  void report(const std::optional<std::string>& url);
  KMSearchLink link_;
  KMSearchDelegateSlot<KMKShareURLSearchDelegate> delegate_;
  int searchType_ = 0;  // 9 a place's page, 10 a position
};
