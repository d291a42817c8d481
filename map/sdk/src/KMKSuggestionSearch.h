// Keyword suggestions: completions of the beginning of a keyword, with the
// city and district of each. Main thread; answers arrive on the main run
// loop: 0 with the result, 5 with an empty one.
#pragma once

#include <memory>

#include "map/engine/dev/src/app/map/search/Searcher.h"
#include "map/sdk/src/KMKSearchTypes.h"
#include "map/sdk/src/search/KMSearchLink.h"

class KMKSuggestionSearch;

class KMKSuggestionSearchDelegate {
 public:
  enum class Operation { GetSuggestionResult };
  virtual ~KMKSuggestionSearchDelegate() = default;
  // Whether it takes the operation (yes, unless it says otherwise).
  virtual bool responds(Operation) const { return true; }
  // errorCode 0 with the result; 5 with a null one.
  virtual void onGetSuggestionResult_result_errorCode(KMKSuggestionSearch& searcher,
                                                      const std::shared_ptr<KMKSuggestionResult>& result,
                                                      int errorCode) {}
};

class KMKSuggestionSearch : public SearcherDelegate, public std::enable_shared_from_this<KMKSuggestionSearch> {
 public:
  KMKSuggestionSearch() = default;
  // Retained; answers are delivered only while a delegate is set.
  void setDelegate(std::shared_ptr<KMKSuggestionSearchDelegate> delegate);
  const std::shared_ptr<KMKSuggestionSearchDelegate>& delegate() const { return delegate_.get(); }
  // NO for a null option, a missing keyword or one of 0 or over 99 units;
  // else the Searcher's answer (which refuses a keyword of spaces only).
  bool suggestionSearch(const std::shared_ptr<KMKSuggestionSearchOption>& option);

  // The Searcher's calls.
  void onGetExceptionInfo(int64_t code) override;
  void onGetSuggestionSearchResult(const std::optional<std::string>& text) override;

 private:
  void report(const std::shared_ptr<KMKSuggestionResult>& result, int code);

  KMSearchLink link_;
  KMSearchDelegateSlot<KMKSuggestionSearchDelegate> delegate_;
  int searchType_ = 0;  // 5 once a request passed the checks
};
