// Route search: transit, driving and walking routes between places or
// positions. Main thread; answers arrive on the main run loop, each through
// the delegate operation of the kind of the last request sent: 0 with
// routes, 2 with candidate end points (suggestAddrResult), 5 with none, 6
// when the engine failed with code 14.
#pragma once

#include <memory>

#include "map/engine/dev/src/app/map/search/Searcher.h"
#include "map/sdk/src/KMKRouteTypes.h"
#include "map/sdk/src/search/KMSearchLink.h"

class KMKRouteSearch;
class KMBusRoute;
class KMCarRoute;
class KMAddressList;

// Every operation is optional: a delegate answers through responds() which
// of them it takes (all, unless it says otherwise). The result is null with
// the codes 5 and 6.
class KMKRouteSearchDelegate {
 public:
  enum class Operation { GetTransitRouteResult, GetDrivingRouteResult, GetWalkingRouteResult };
  virtual ~KMKRouteSearchDelegate() = default;
  virtual bool responds(Operation) const { return true; }
  virtual void onGetTransitRouteResult_result_errorCode(KMKRouteSearch& searcher,
                                                        const std::shared_ptr<KMKTransitRouteResult>& result,
                                                        int errorCode) {}
  virtual void onGetDrivingRouteResult_result_errorCode(KMKRouteSearch& searcher,
                                                        const std::shared_ptr<KMKDrivingRouteResult>& result,
                                                        int errorCode) {}
  virtual void onGetWalkingRouteResult_result_errorCode(KMKRouteSearch& searcher,
                                                        const std::shared_ptr<KMKWalkingRouteResult>& result,
                                                        int errorCode) {}
};

class KMKRouteSearch : public SearcherDelegate, public std::enable_shared_from_this<KMKRouteSearch> {
 public:
  KMKRouteSearch() = default;
  // Retained; answers are delivered only while a delegate is set.
  void setDelegate(std::shared_ptr<KMKRouteSearchDelegate> delegate);
  const std::shared_ptr<KMKRouteSearchDelegate>& delegate() const { return delegate_.get(); }

  // Kept and read back only; the requests take their options' policies.
  // Transit keeps 3 to 6; driving keeps 0, 1, 2 and 60 (as -1).
  int transitPolicy() const { return transitPolicy_; }
  void setTransitPolicy(int policy);
  int drivingPolicy() const { return drivingPolicy_; }
  void setDrivingPolicy(int policy);

  // NO, with nothing sent or remembered, for a null option or end point, an
  // end point with neither a position nor a name of 1 to 49 units (driving
  // and walking: and a city name of 1 to 16), a transit city other than 1
  // to 16 units or more than 10 way points. Else the Searcher's answer (the
  // kind of request then remembered either way).
  bool transitSearch(const std::shared_ptr<KMKTransitRoutePlanOption>& option);
  bool drivingSearch(const std::shared_ptr<KMKDrivingRoutePlanOption>& option);
  bool walkingSearch(const std::shared_ptr<KMKWalkingRoutePlanOption>& option);

  // A vehicle type as a transit step type: 1 gives 1, 5 gives 2, any other 0.
  static int getStepType(int type);
  // The results of read answers (the routes of a transit answer with a
  // total of 1 or more; the one route of a driving or walking answer).
  static std::shared_ptr<KMKTransitRouteResult> transitResult(const KMBusRoute& route);
  static std::shared_ptr<KMKDrivingRouteResult> drivingResult(const KMCarRoute& route);
  static std::shared_ptr<KMKWalkingRouteResult> walkingResult(const KMCarRoute& route);
  // The choices of a read answer for a kind (2 driving with its way points,
  // 3 walking, 4 transit); null for another kind.
  static std::shared_ptr<KMKRouteResult> choicesResult(const KMAddressList& list, int searchType);

  // The Searcher's calls.
  void onGetExceptionInfo(int64_t code) override;
  void onGetBusRouteResult(const std::string& text) override;
  void onGetCarRouteResult(const std::string& text) override;
  void onGetFootRouteResult(const std::string& text) override;
  void onGetAddrList(const std::optional<std::string>& text) override;

 private:
  // Calls the delegate operation of `kind` (2, 3, 4) with the result.
  void report(int kind, const std::shared_ptr<KMKRouteResult>& result, int code);

  KMSearchLink link_;
  KMSearchDelegateSlot<KMKRouteSearchDelegate> delegate_;
  int transitPolicy_ = 3;
  int drivingPolicy_ = 0;
  int searchType_ = 0;  // 0 none yet, 2 driving, 3 walking, 4 transit
};
