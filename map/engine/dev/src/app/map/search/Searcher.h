// The search front end: one per public search service. Requests become
// request bundles for its own search control; engine message 2000 of that
// control (through "KMKNotificationSearchEngine") becomes the result as
// JSON text, or an error code, for every observer in the order they were
// added. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "map/engine/dev/inc/vi/vos/VBundle.h"
#include "map/engine/dev/src/app/map/geom/KMPoint.h"
#include "platform/foundation/notification_center.h"

namespace _kestu_framework {
class CSearchInterface;
}


// A route end or way point handed over by the public route search.
struct CRPNode {
  // 1 by point, 2 by keyword, 0 by uid and keyword; -1 not set (refused by
  // the engine).
  int cNodeKind = -1;
  KMPoint pt;  // map units; sent for kind 1 only
  std::optional<std::string> name, uid;
  int cityId = 0;  // a negative one is refused
  std::optional<std::string> cityName;
};

// The traffic option of a driving request.
struct KMItsRouteInfo {
  int trafficeType = 0;  // non-zero asks for the traffic-aware route
  int tickTime = 0;
};

// Observer of a searcher. Only onGetExceptionInfo is required; the result
// operations do nothing unless overridden.
class SearcherDelegate {
 public:
  virtual ~SearcherDelegate() = default;
  virtual void onGetExceptionInfo(int64_t code) = 0;
  virtual void onPOIListSearchResult(const std::string&) {}
  virtual void onAreaSearchResult(const std::string&) {}
  virtual void onPOIDetailSearchResult(const std::string&) {}
  virtual void onPoiDetailPlaceSearchResult(const std::string&) {}
  virtual void onCityListSearchResult(const std::string&) {}
  virtual void onCityQuerySearchResult(const std::string&) {}
  virtual void onEspecialQuerySearchResult(const std::string&) {}
  virtual void onGetUpdateCurrentCityResult(const std::string&) {}
  virtual void onGetPoiBkgDataSearchResult(const std::optional<std::string>&) {}
  virtual void onGeocodeSearchResult(const std::string&) {}
  virtual void onReverseGEOSearchResult(const std::string&) {}
  virtual void onGetBusRouteResult(const std::string&) {}
  virtual void onGetCarRouteResult(const std::string&) {}
  virtual void onGetFootRouteResult(const std::string&) {}
  virtual void onGetAddrList(const std::optional<std::string>&) {}
  virtual void onGetBusLineDetail(const std::optional<std::string>&) {}
  virtual void onGetShortUrlResult(const std::optional<std::string>&) {}
  virtual void onGetSuggestionSearchResult(const std::optional<std::string>&) {}
};

class Searcher : public std::enable_shared_from_this<Searcher> {
 public:
  // A searcher with its own search control (nullptr only when memory runs out).
  static std::shared_ptr<Searcher> init();
  ~Searcher();  // unInitSearch

  bool addObserver(std::shared_ptr<SearcherDelegate> observer);
  // Removes every listing of the observer.
  bool removeObserver(const std::shared_ptr<SearcherDelegate>& observer);
  void cancelSearch();
  _kestu_framework::CSearchInterface* search() const { return m_search; }
  int curReqPriority = 0;
  std::weak_ptr<SearcherDelegate> delegate;

  bool forceSearchWithKey(const std::optional<std::string>& key, int64_t cityId,
                          const std::optional<std::string>& cityName, int pageNumber, int pageItemCount,
                          const KMRect* bound, double level,
                          const std::vector<std::pair<std::string, std::string>>* placeParameter);
  bool areaSearchWithKey(const std::optional<std::string>& key, int64_t cityId, int pageItemCount, int pageIndex,
                         const KMRect& bound, const std::vector<std::pair<std::string, std::string>>* placeParameter);
  bool mapBoundSearchWithKey(const std::optional<std::string>& key, int64_t cityId, int pageItemCount, double level,
                             int pageIndex, const KMRect& bound,
                             const std::vector<std::pair<std::string, std::string>>* placeParameter);
  bool poiDetailSearch(const std::optional<std::string>& uid);
  bool geocode(const std::optional<std::string>& address, const std::optional<std::string>& city);
  bool reverseGEOCodingSearch(const KMPoint& point);
  bool routePlanByBus(int cityId, const std::optional<std::string>& cityName, const CRPNode* start, const CRPNode* end,
                      int routeKind, int mapLevel, const KMRect& bound,
                      const std::vector<std::pair<std::string, std::string>>* exParameter);
  bool routePlanByCar(int cityId, const CRPNode* start, const CRPNode* end, const std::vector<CRPNode>* wayPoints,
                      int carPlanKind, int mapLevel, const KMRect& bound, const KMItsRouteInfo* itsRoute,
                      const std::vector<std::pair<std::string, std::string>>* exParameter);
  bool routePlanByFoot(int cityId, const CRPNode* start, const CRPNode* end, int mapLevel, const KMRect& bound,
                       const std::vector<std::pair<std::string, std::string>>* exParameter);
  bool busLineDetailSearch(const std::optional<std::string>& city, const std::optional<std::string>& busLine);
  bool suggestionSearch(const std::optional<std::string>& keyword, int searchType,
                        const std::optional<std::string>& currentCity, const KMRect* bound, int mapLevel,
                        const KMPoint* loc);
  bool poiRGCShareUrlSearch(const KMPoint& point, const std::optional<std::string>& name,
                            const std::optional<std::string>& address);
  bool poiDetailShareUrlSearch(const std::optional<std::string>& uid);

  // Result path (the notification handlers call these).
  void onEngineMessage(const platform::foundation::Notification& notification);
  int onMsgProc(unsigned int msgId, unsigned int resultType, unsigned int errorType);
  int onAppDataOK(unsigned int resultType, unsigned int errorType);
  void onHandleExceptionMsg(int64_t code);
  void onUpdateCityInfoMessage();
  // "result_type" of a JSON text; -1 for none or an empty text.
  static int checkJson(const std::optional<std::string>& text);
  // Tile keys "%d_%d" (column, row) covering the bound at the level.
  static std::vector<std::string> calculatePOIBkgURLArray(const KMRect& bound, int mapLevel);
  // A node bundle as JSON text without spaces; none for a kind other than 0, 1, 2.
  static std::optional<std::string> BuildRouteNodeJson(const _kestu_vi::CVBundle& node);

  // Live searchers (tests).
  static int LiveCount();

 private:
  Searcher() = default;
  void unInitSearch();
  std::optional<std::string> ResultText(int type);
  template <class F>
  void Deliver(F f);

  std::vector<std::shared_ptr<SearcherDelegate>> m_observers;
  bool m_hasList = false;
  _kestu_framework::CSearchInterface* m_search = nullptr;
  bool m_attachedEngine = false;
};
