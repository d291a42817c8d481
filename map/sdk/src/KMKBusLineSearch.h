// Bus line search: the times, stations and shape of one bus line, by city
// and line uid. Main thread; each answer reaches the delegate as 0 with the
// line, or 5 with none (no line in the answer, or the engine failed).
#pragma once

#include <memory>

#include "map/engine/dev/src/app/map/search/Searcher.h"
#include "map/sdk/src/KMKRouteTypes.h"
#include "map/sdk/src/search/KMSearchLink.h"

class KMKBusLineSearch;
class KMBusLine;

class KMKBusLineSearchOption {
 public:
  std::optional<std::string> city = std::string();        // 1 to 16 units
  std::optional<std::string> busLineUid = std::string();  // 1 to 99 units
};

class KMKBusLineResult {
 public:
  std::optional<std::string> busCompany;  // the empty text: no answer names it
  std::optional<std::string> busLineName;
  std::optional<std::string> uid;
  std::optional<std::string> startTime, endTime;  // as the answer gives them
  int isMonTicket = 0;
  std::vector<std::shared_ptr<KMKBusStation>> busStations;  // in answer order
  std::vector<std::shared_ptr<KMKBusStep>> busSteps;        // one step: the line's shape
};

class KMKBusLineSearchDelegate {
 public:
  enum class Operation { GetBusDetailResult };
  virtual ~KMKBusLineSearchDelegate() = default;
  // Whether it takes the operation (yes, unless it says otherwise).
  virtual bool responds(Operation) const { return true; }
  virtual void onGetBusDetailResult_result_errorCode(KMKBusLineSearch& searcher,
                                                     const std::shared_ptr<KMKBusLineResult>& result, int errorCode) {}
};

class KMKBusLineSearch : public SearcherDelegate, public std::enable_shared_from_this<KMKBusLineSearch> {
 public:
  KMKBusLineSearch() = default;
  // Retained; answers are delivered only while a delegate is set.
  void setDelegate(std::shared_ptr<KMKBusLineSearchDelegate> delegate);
  const std::shared_ptr<KMKBusLineSearchDelegate>& delegate() const { return delegate_.get(); }

  // NO for a null option, a missing or empty city or uid, a city over 16 or
  // a uid over 99 units; else the Searcher's answer.
  bool busLineSearch(const std::shared_ptr<KMKBusLineSearchOption>& option);

  // The result of the first line of a read answer; null when it holds none.
  static std::shared_ptr<KMKBusLineResult> lineResult(const KMBusLine& line);

  void onGetExceptionInfo(int64_t code) override;
  void onGetBusLineDetail(const std::optional<std::string>& text) override;

 private:
  void report(const std::shared_ptr<KMKBusLineResult>& result, int code);

  KMSearchLink link_;
  KMSearchDelegateSlot<KMKBusLineSearchDelegate> delegate_;
  int searchType_ = 0;  // 6 after a request
};
