/*
 * Turns search calls into string-keyed bundles for a search control, and turns the control's
 * engine messages back into UTF-8 text for the registered delegates. A request method checks its
 * arguments, fills a bundle and returns whether the control took it. The answer arrives later as
 * message 2000, passes through onMsgProc to onAppDataOK, and is fetched from the control by result
 * type before delivery. init has to come first, as it creates the control and the subscriptions
 * that unInitSearch takes down. A process-wide count of live searchers decides when the shared
 * KMSearchEngine is destroyed.
 */
#include "map/engine/dev/src/app/map/search/Searcher.h"

#include <cmath>
#include <utility>

#include "map/engine/dev/inc/vi/vos/VCMMap.h"
#include "map/engine/dev/inc/vi/vos/VCom.h"
#include "map/engine/dev/inc/vi/vos/VTime.h"
#include "map/engine/dev/src/app/map/search/KMSearchEngine.h"
#include "map/engine/dev/src/app/map/search/SearchCommon.h"
#include "map/engine/dev/src/app/map/search/SearchEngineSeam.h"
#include "map/engine/dev/src/app/map/search/SearchInterfaces.h"

using _kestu_framework::CSearchInterface;
using _kestu_vi::CVBundle;
using _kestu_vi::CVString;

namespace {

// A plain int without a lock, so init and unInitSearch must run on one thread.
int g_liveSearchers = 0;

CVString K(const char* k) { return CVString(k); }
CVString U(const std::string& s) { return _kestu_framework::SearchUnicode(s); }
// A missing value becomes an empty string, so past this point the control cannot tell the two
// apart.
CVString U(const std::optional<std::string>& s) { return s ? U(*s) : CVString(); }

// The lower-left corner takes left and bottom, the upper-right one right and top. Car and foot
// routes pass a scale of 100 and the other requests 1, so a left of 1234 goes out as 123400 or
// 1234.
CVBundle Corners(const KMRect& r, double scale) {
  CVBundle b;
  b.SetDouble(K("ll_x"), static_cast<double>(r.left) * scale);
  b.SetDouble(K("ll_y"), static_cast<double>(r.bottom) * scale);
  b.SetDouble(K("ru_x"), static_cast<double>(r.right) * scale);
  b.SetDouble(K("ru_y"), static_cast<double>(r.top) * scale);
  return b;
}

CVBundle Params(const std::vector<std::pair<std::string, std::string>>& dict) {
  CVBundle b;
  for (auto& [k, v] : dict) b.SetString(U(k), U(v));
  return b;
}

// The caller's own center_rank wins; the default of "2" goes in only when the key is absent, even
// if there is no dictionary at all.
CVBundle AroundParams(const std::vector<std::pair<std::string, std::string>>* dict) {
  CVBundle b;
  if (dict) b = Params(*dict);
  if (!b.ContainsKey(K("center_rank"))) b.SetString(K("center_rank"), K("2"));
  return b;
}

// Way points are built without the uid key, which makes BuildRouteNodeJson leave that field out of
// their text.
CVBundle Node(const CRPNode& n, bool withUid) {
  CVBundle b;
  b.SetInt(K("type"), n.cNodeKind);
  b.SetString(K("keyword"), U(n.name));
  if (withUid) b.SetString(K("uid"), U(n.uid));
  b.SetDouble(K("x"), n.pt.x);
  b.SetDouble(K("y"), n.pt.y);
  return b;
}

CVString Decimal(long long n) {
  CVString s;
  s.Format("%lld", n);
  return s;
}

// The name wins over the id whenever it is present; the id goes out as decimal text only without a
// name.
CVString NodeCity(const CRPNode& n) { return n.cityName ? U(n.cityName) : Decimal(n.cityId); }

constexpr auto Utf8 = _kestu_framework::SearchUtf8;
constexpr auto Trunc32 = _kestu_framework::SearchTrunc32;

}  // namespace

std::shared_ptr<Searcher> Searcher::init() {
  std::shared_ptr<Searcher> s(new Searcher);
  s->m_hasList = true;
  const auto& center = KMKNotificationCenter::sharedInstance().defaultCenter();
  center->addObserver(s, &Searcher::onEngineMessage, kKMKNotificationSearchEngine);
  // The callback holds a weak pointer because a strong one would keep the searcher alive, and its
  // destructor, which removes the subscription, would never run. The raw pointer given as observer
  // is what removeObserver(this) later matches.
  std::weak_ptr<Searcher> weak = s;
  center->addObserver(
      s.get(), [weak](const platform::foundation::Notification&) {
        if (auto t = weak.lock()) t->onUpdateCityInfoMessage();
      },
      kKMKCurrectCityChanged);
  // The registration has to precede CreateInstance, which looks the factory up by this instance
  // name. It runs again for each new searcher.
  _kestu_vi::CVComRegistry::RegisterComponent(CVString(KESTU_SEARCH_INSTANCE),
                                              _kestu_framework::CreateSearchControlInstance);
  // If creation fails, m_search stays null and the searcher is still returned; its request methods
  // then return false. The void pointer is cast straight to CSearchInterface, so the factory has
  // to store the address of exactly that base.
  void* p = nullptr;
  if (_kestu_vi::CVComRegistry::CreateInstance(CVString(KESTU_SEARCH_INSTANCE), CVString(KESTU_SEARCH_CONTROL), &p) ==
          0 &&
      p)
    s->m_search = static_cast<CSearchInterface*>(p);
  // Counted even when no control was made, because unInitSearch subtracts one in either case.
  ++g_liveSearchers;
  if (s->m_search) {
    KMSearchEngine::Attach(KMSearchEngine::GetInstance());
    s->m_attachedEngine = true;
  }
  return s;
}

Searcher::~Searcher() { unInitSearch(); }

void Searcher::unInitSearch() {
  m_observers.clear();
  m_hasList = false;
  if (m_search) {
    m_search->Release();
    // Cleared so that onEngineMessage, ResultText and the request methods see that the control is
    // gone and do not touch the released pointer.
    m_search = nullptr;
  }
  KMKNotificationCenter::sharedInstance().defaultCenter()->removeObserver(this);
  // The engine is shared, so it goes only with the last searcher: with two alive, the first
  // teardown leaves the count at 1 and the engine in place.
  if (--g_liveSearchers == 0) KMSearchEngine::DestroyInstance();
}

int Searcher::LiveCount() { return g_liveSearchers; }

// Refused once unInitSearch has cleared m_hasList. Duplicates are not filtered, so an observer
// added twice gets each message twice.
bool Searcher::addObserver(std::shared_ptr<SearcherDelegate> observer) {
  if (!m_hasList) return false;
  m_observers.push_back(std::move(observer));
  return true;
}

bool Searcher::removeObserver(const std::shared_ptr<SearcherDelegate>& observer) {
  if (!m_hasList) return false;
  // Removes every entry equal to the observer, so one call undoes repeated adds. The result is
  // true even if nothing matched.
  std::erase(m_observers, observer);
  return true;
}

void Searcher::cancelSearch() {
  if (m_search) m_search->Cancel();
}

// The copied shared pointers also keep an observer alive while the loop runs, so one removed
// during delivery still gets the current message. Null entries are skipped.
template <class F>
void Searcher::Deliver(F f) {
  // Over a copy: observers may add or remove observers meanwhile.
  std::vector<std::shared_ptr<SearcherDelegate>> list = m_observers;
  for (auto& o : list)
    if (o) f(*o);
}

bool Searcher::forceSearchWithKey(const std::optional<std::string>& key, int64_t cityId,
                                  const std::optional<std::string>& cityName, int pageNumber, int pageItemCount,
                                  const KMRect* bound, double level,
                                  const std::vector<std::pair<std::string, std::string>>* placeParameter) {
  if (!key || key->empty() || !m_search) return false;
  CVBundle b;
  b.SetString(K("keyword"), U(*key));
  // Zero counts as an id here: 0 goes out as 0.0, -1 with a name sends the name, and -1 without
  // one leaves the key out.
  if (cityId >= 0) b.SetDouble(K("cityid"), static_cast<double>(cityId));
  else if (cityName) b.SetString(K("cityid"), U(*cityName));
  b.SetInt(K("count"), pageItemCount);
  // Without a bound, mapbound still goes out, holding only the level.
  CVBundle mb = bound ? Corners(*bound, 1) : CVBundle();
  mb.SetInt(K("level"), Trunc32(level));
  b.SetBundle(K("mapbound"), mb);
  b.SetInt(K("pagenum"), pageNumber);
  if (placeParameter) b.SetBundle(K("extparams"), Params(*placeParameter));
  return m_search->City(b) != 0;
}

namespace {

// The request of an area or bound search.
CVBundle AroundRequest(const std::string& key, int64_t cityId, int pageItemCount, int pageIndex, const KMRect& bound,
                       int level, const std::vector<std::pair<std::string, std::string>>* placeParameter) {
  CVBundle b;
  b.SetString(K("keyword"), U(key));
  b.SetDouble(K("cityid"), static_cast<double>(cityId));
  b.SetInt(K("pagenum"), pageIndex);
  b.SetInt(K("count"), pageItemCount);
  // The same rectangle goes out twice: mbr has the corners alone, mapbound has them with the map
  // level.
  b.SetBundle(K("mbr"), Corners(bound, 1));
  CVBundle mb = Corners(bound, 1);
  mb.SetInt(K("level"), level);
  b.SetBundle(K("mapbound"), mb);
  b.SetBundle(K("extparams"), AroundParams(placeParameter));
  return b;
}

}  // namespace

bool Searcher::areaSearchWithKey(const std::optional<std::string>& key, int64_t cityId, int pageItemCount,
                                 int pageIndex, const KMRect& bound,
                                 const std::vector<std::pair<std::string, std::string>>* placeParameter) {
  if (!key || key->empty() || !m_search) return false;
  // This search has no level argument, so mapbound gets a fixed 12.
  return m_search->Area(AroundRequest(*key, cityId, pageItemCount, pageIndex, bound, 12, placeParameter)) != 0;
}

bool Searcher::mapBoundSearchWithKey(const std::optional<std::string>& key, int64_t cityId, int pageItemCount,
                                     double level, int pageIndex, const KMRect& bound,
                                     const std::vector<std::pair<std::string, std::string>>* placeParameter) {
  if (!key || key->empty() || !m_search) return false;
  return m_search->Bound(AroundRequest(*key, cityId, pageItemCount, pageIndex, bound, Trunc32(level), placeParameter)) !=
         0;
}

bool Searcher::poiDetailSearch(const std::optional<std::string>& uid) {
  if (!uid || uid->empty() || !m_search) return false;
  return m_search->PoiDetail(U(*uid)) != 0;
}

bool Searcher::geocode(const std::optional<std::string>& address, const std::optional<std::string>& city) {
  // Address and city are not checked here; missing ones reach the control as empty strings.
  return m_search && m_search->Geocode(U(address), U(city)) != 0;
}

bool Searcher::reverseGEOCodingSearch(const KMPoint& point) {
  // The control takes whole numbers here, while poiRGCShareUrlSearch passes its point on as
  // doubles.
  return m_search && m_search->ReverseGeocode(Trunc32(point.x), Trunc32(point.y), CVBundle()) != 0;
}

bool Searcher::routePlanByBus(int cityId, const std::optional<std::string>& cityName, const CRPNode* start,
                              const CRPNode* end, int routeKind, int mapLevel, const KMRect& bound,
                              const std::vector<std::pair<std::string, std::string>>* exParameter) {
  if (!start || !end || (cityId < 0 && !cityName) || mapLevel < 3 || mapLevel > 19 || !m_search) return false;
  CVBundle b;
  if (cityId != 0) b.SetString(K("cityid"), Decimal(cityId));
  else if (cityName) b.SetString(K("cityid"), U(*cityName));
  b.SetInt(K("strategy"), routeKind);
  b.SetBundle(K("start"), Node(*start, true));
  b.SetBundle(K("end"), Node(*end, true));
  CVBundle mb = Corners(bound, 1);
  mb.SetInt(K("level"), mapLevel);
  b.SetBundle(K("mapbound"), mb);
  if (exParameter) b.SetBundle(K("extparams"), Params(*exParameter));
  return m_search->Bus(b) != 0;
}

bool Searcher::routePlanByCar(int cityId, const CRPNode* start, const CRPNode* end,
                              const std::vector<CRPNode>* wayPoints, int carPlanKind, int mapLevel,
                              const KMRect& bound, const KMItsRouteInfo* itsRoute,
                              const std::vector<std::pair<std::string, std::string>>* exParameter) {
  // Limits differ by route kind: car accepts levels 0 to 20 and a strategy from -1 up, while bus
  // and foot accept levels 3 to 19. Both end nodes also need a city id that is not negative, even
  // when they carry a city name.
  if (cityId < 0 || !start || !end || start->cityId < 0 || end->cityId < 0 || carPlanKind < -1 || mapLevel < 0 ||
      mapLevel > 20 || !m_search)
    return false;
  CVBundle b;
  b.SetInt(K("strategy"), carPlanKind);
  b.SetBundle(K("start"), Node(*start, true));
  b.SetBundle(K("end"), Node(*end, true));
  CVBundle mb = Corners(bound, 100);
  mb.SetInt(K("level"), mapLevel);
  b.SetBundle(K("mapbound"), mb);
  b.SetString(K("cityid"), Decimal(cityId));
  b.SetString(K("st_cityid"), NodeCity(*start));
  b.SetString(K("en_cityid"), NodeCity(*end));
  if (itsRoute) {
    CVBundle its;
    its.SetInt(K("traffic"), itsRoute->trafficeType);
    its.SetInt(K("tick"), static_cast<int>(VTime_GetTickCount()));
    b.SetBundle(K("itsroute"), its);
  }
  CVBundle ext;
  // extparams is sent if the caller gave a dictionary, even an empty one, or if there are way
  // points.
  bool hasExt = exParameter != nullptr;
  if (exParameter) ext = Params(*exParameter);
  if (wayPoints && !wayPoints->empty()) {
    std::string wp;
    CVString wpc;
    // wp and wpc are parallel lists joined by "|", matched by position. The separator is added
    // before the node text is known, so a node without valid text leaves an empty place: three
    // points with a bad middle one give "{..}||{..}" beside "A|B|C".
    for (size_t i = 0; i < wayPoints->size(); ++i) {
      if (i) {
        wp += "|";
        wpc += "|";
      }
      if (auto text = BuildRouteNodeJson(Node((*wayPoints)[i], false))) wp += *text;
      wpc += U((*wayPoints)[i].cityName);
    }
    ext.SetString(K("wp"), U(wp));
    ext.SetString(K("wpc"), wpc);
    hasExt = true;
  }
  if (hasExt) b.SetBundle(K("extparams"), ext);
  return m_search->Car(b) != 0;
}

bool Searcher::routePlanByFoot(int cityId, const CRPNode* start, const CRPNode* end, int mapLevel,
                               const KMRect& bound,
                               const std::vector<std::pair<std::string, std::string>>* exParameter) {
  if (cityId < 0 || !start || !end || start->cityId < 0 || end->cityId < 0 || mapLevel < 3 || mapLevel > 19 ||
      !m_search)
    return false;
  CVBundle b;
  b.SetBundle(K("start"), Node(*start, true));
  b.SetBundle(K("end"), Node(*end, true));
  CVBundle mb = Corners(bound, 100);
  mb.SetInt(K("level"), mapLevel);
  b.SetBundle(K("mapbound"), mb);
  b.SetString(K("cityid"), Decimal(cityId));
  b.SetString(K("st_cityid"), NodeCity(*start));
  b.SetString(K("en_cityid"), NodeCity(*end));
  if (exParameter) b.SetBundle(K("extparams"), Params(*exParameter));
  return m_search->Walk(b) != 0;
}

bool Searcher::busLineDetailSearch(const std::optional<std::string>& city, const std::optional<std::string>& busLine) {
  // Only a missing value is refused; an empty city or line name goes on to the control.
  if (!city || !busLine || !m_search) return false;
  return m_search->BusLineDetail(U(*city), U(*busLine), nullptr) != 0;
}

bool Searcher::suggestionSearch(const std::optional<std::string>& keyword, int searchType,
                                const std::optional<std::string>& currentCity, const KMRect* bound, int mapLevel,
                                const KMPoint* loc) {
  if (!keyword || searchType < 0 || mapLevel < 3 || mapLevel > 20 || !m_search) return false;
  // Refuses an empty keyword as well as one made of spaces, since both give npos. Tabs count as
  // content.
  if (keyword->find_first_not_of(' ') == std::string::npos) return false;
  CVBundle b;
  b.SetString(K("keyword"), U(*keyword));
  b.SetInt(K("type"), searchType);
  b.SetString(K("cityid"), U(currentCity));
  // The level is checked above in any case but reaches the request only together with a bound.
  if (bound) {
    CVBundle mb = Corners(*bound, 1);
    mb.SetInt(K("level"), mapLevel);
    b.SetBundle(K("mapbound"), mb);
  }
  if (loc) {
    CVBundle ext;
    CVString l;
    // The casts cut toward zero, so a location of 12.9 and -3.7 becomes "(12,-3)".
    l.Format("(%lld,%lld)", static_cast<long long>(loc->x), static_cast<long long>(loc->y));
    ext.SetString(K("loc"), l);
    b.SetBundle(K("extparams"), ext);
  }
  return m_search->Suggestion(b) != 0;
}

bool Searcher::poiRGCShareUrlSearch(const KMPoint& point, const std::optional<std::string>& name,
                                    const std::optional<std::string>& address) {
  return m_search && m_search->RgcShareUrl(point.x, point.y, U(name), U(address)) != 0;
}

bool Searcher::poiDetailShareUrlSearch(const std::optional<std::string>& uid) {
  return m_search && m_search->PoiDetailShareUrl(U(uid)) != 0;
}

// Builds the text by hand in a fixed field order and skips empty fields. Only type 1 carries
// coordinates: uid "u7" at 100, 200 without a keyword gives {"type":1,"uid":"u7","xy":"100,200"}.
// A type outside 0 to 2 gives no text, which routePlanByCar turns into an empty place in its list.
std::optional<std::string> Searcher::BuildRouteNodeJson(const CVBundle& node) {
  int type = node.GetInt(K("type"));
  if (type < 0 || type > 2) return std::nullopt;
  std::string s = "{\"type\":" + std::to_string(type);
  CVString* uid = node.GetString(K("uid"));
  if (uid && !uid->IsEmpty()) s += ",\"uid\":\"" + Utf8(*uid) + "\"";
  CVString* kw = node.GetString(K("keyword"));
  if (kw && !kw->IsEmpty()) s += ",\"keyword\":\"" + Utf8(_kestu_framework::SearchEncode(*kw)) + "\"";
  if (type == 1)
    s += ",\"xy\":\"" + std::to_string(Trunc32(node.GetDouble(K("x")))) + "," +
         std::to_string(Trunc32(node.GetDouble(K("y")))) + "\"";
  return s + "}";
}

void Searcher::onEngineMessage(const platform::foundation::Notification& n) {
  auto param = n.objectAs<_MsgParam_t>();
  // All searchers listen to the same notification name, so the sender picks out the messages of
  // this one's control. Raw addresses are compared: CSearchControl has two bases, and its Sender()
  // yields the CSearchInterface address, the same type as m_search.
  if (!param || !m_search || param->sender != static_cast<void*>(m_search)) return;
  onMsgProc(param->msg, param->wParam, static_cast<unsigned int>(param->lParam));
}

int Searcher::onMsgProc(unsigned int msgId, unsigned int resultType, unsigned int errorType) {
  if (msgId != 2000) return 1;
  // On failure the result type is dropped, so delegates learn the code but not which kind of
  // request failed.
  if (errorType != 0) {
    onHandleExceptionMsg(static_cast<int>(errorType));
    return 1;
  }
  return onAppDataOK(resultType, 0);
}

void Searcher::onHandleExceptionMsg(int64_t code) {
  Deliver([&](SearcherDelegate& o) { o.onGetExceptionInfo(code); });
}

// Gives no value when the control is gone or holds nothing of this type; onAppDataOK treats that
// differently per result type.
std::optional<std::string> Searcher::ResultText(int type) {
  if (!m_search) return std::nullopt;
  CVBundle* b = m_search->GetResult(type);
  if (!b) return std::nullopt;
  CVString json;
  b->SerializeToString(json);
  return Utf8(json);
}

// Returns -1 for missing or empty text and 0 for text that does not parse. Neither equals a route
// type (14, 20 or 31), so both end as a failed match in onAppDataOK.
int Searcher::checkJson(const std::optional<std::string>& text) {
  if (!text || text->empty()) return -1;
  CVBundle b;
  if (!b.InitWithString(U(*text))) return 0;
  return b.GetInt(K("result_type"));
}

// Reached by result type 4 and also by the city-changed notification, which brings no engine
// message. If no type 4 result exists, delegates hear nothing.
void Searcher::onUpdateCityInfoMessage() {
  if (auto t = ResultText(4)) Deliver([&](SearcherDelegate& o) { o.onGetUpdateCurrentCityResult(*t); });
}

int Searcher::onAppDataOK(unsigned int resultType, unsigned int) {
  using Plain = void (SearcherDelegate::*)(const std::string&);
  // A missing result is dropped without a call to the delegates.
  auto plain = [&](int type, Plain op) {
    if (auto t = ResultText(type)) Deliver([&](SearcherDelegate& o) { (o.*op)(*t); });
  };
  using Optional = void (SearcherDelegate::*)(const std::optional<std::string>&);
  // Delegates are called even without a result and get an empty optional, so they learn that the
  // request ended.
  auto optional = [&](int type, Optional op) {
    auto t = ResultText(type);
    Deliver([&](SearcherDelegate& o) { (o.*op)(t); });
  };
  // The text must name the expected result_type itself; otherwise delegates get exception code
  // 1024 instead of a route.
  auto route = [&](int fetch, int expect, Plain op) {
    auto t = ResultText(fetch);
    if (checkJson(t) == expect) Deliver([&](SearcherDelegate& o) { (o.*op)(*t); });
    else onHandleExceptionMsg(1024);
  };
  switch (resultType) {
    case 2: plain(2, &SearcherDelegate::onCityQuerySearchResult); break;
    case 4: onUpdateCityInfoMessage(); break;
    case 6: plain(6, &SearcherDelegate::onPOIDetailSearchResult); break;
    case 7: plain(7, &SearcherDelegate::onCityListSearchResult); break;
    case 11: plain(11, &SearcherDelegate::onPOIListSearchResult); break;
    case 21: plain(21, &SearcherDelegate::onAreaSearchResult); break;
    case 26: plain(26, &SearcherDelegate::onEspecialQuerySearchResult); break;
    case 35: plain(35, &SearcherDelegate::onGeocodeSearchResult); break;
    case 44: plain(44, &SearcherDelegate::onReverseGEOSearchResult); break;
    case 14: route(14, 14, &SearcherDelegate::onGetBusRouteResult); break;
    case 20: route(20, 20, &SearcherDelegate::onGetCarRouteResult); break;
    // Foot routes are read from slot 20, the same one as car routes, and told apart by the
    // result_type inside. If slot 20 holds a car route, the check sees 20 instead of 31 and
    // reports 1024.
    case 31: route(20, 31, &SearcherDelegate::onGetFootRouteResult); break;
    case 18: optional(18, &SearcherDelegate::onGetBusLineDetail); break;
    case 23: optional(23, &SearcherDelegate::onGetAddrList); break;
    case 46: {
      const char* text = m_search ? m_search->GetResultText(46) : nullptr;
      if (text) {
        // Copied before delivery, so a delegate that starts another search cannot change the text
        // for those called after it.
        std::string s = text;
        Deliver([&](SearcherDelegate& o) { o.onPoiDetailPlaceSearchResult(s); });
      }
      break;
    }
    case 500: {
      std::optional<std::string> url;
      // Only the url field is passed on, not the whole bundle. Without a result or a url,
      // delegates still get a call with an empty optional.
      if (CVBundle* b = m_search ? m_search->GetResult(500) : nullptr)
        if (CVString* u = b->GetString(K("url"))) url = Utf8(*u);
      Deliver([&](SearcherDelegate& o) { o.onGetShortUrlResult(url); });
      break;
    }
    case 506: optional(506, &SearcherDelegate::onGetSuggestionSearchResult); break;
    case 510: optional(510, &SearcherDelegate::onGetPoiBkgDataSearchResult); break;
    default: break;
  }
  return 1;
}

// Lists the tiles that cover a bound as "column_row" names. At level 18, a bound with left 0,
// right 600, bottom 0 and top 300 has tiles of 256 units, columns 0 to 2 and rows 0 to 1, giving
// 0_0, 0_1, 1_0, 1_1, 2_0, 2_1.
std::vector<std::string> Searcher::calculatePOIBkgURLArray(const KMRect& bound, int mapLevel) {
  std::vector<std::string> out;
  // A tile spans 256 units at level 18 and doubles with each level below: 512 at 17, 1024 at 16.
  // Level 26 still gives 1, but level 27 gives 0.5 and an empty list.
  float scale = std::pow(2.0f, static_cast<float>(18 - mapLevel));
  float tileF = scale * 256.0f;
  if (!(tileF >= 1.0f) || tileF > 2147483647.0f) return out;
  int tile = static_cast<int>(tileF);
  if (tile == 0) return out;
  int64_t left = static_cast<int32_t>(bound.left), top = static_cast<int32_t>(bound.top);
  int64_t right = static_cast<int32_t>(bound.right), bottom = static_cast<int32_t>(bound.bottom);
  // Half sizes come from absolute differences, so a bound with swapped edges covers the same
  // tiles.
  int64_t w = std::llabs(right - left) / 2, h = std::llabs(bottom - top) / 2;
  int64_t cx = bound.left / 2 + bound.right / 2, cy = bound.top / 2 + bound.bottom / 2;
  // Integer division cuts toward zero, so negative values are moved one tile down: 300 gives 1,
  // while -300 gives -1 and then -2. Without this, tiles on both sides of the origin would share
  // index 0.
  auto q = [&](int64_t v) {
    int64_t n = static_cast<int32_t>(v);
    int64_t r = n / tile;
    return n < 0 ? r - 1 : r;
  };
  // Does the same shift in floating point: -300 becomes about -1.17, then -2.17, and is cut to -2.
  auto r = [&](int64_t v) {
    double d = static_cast<double>(v) / tile;
    if (v < 0) d -= 1;
    return static_cast<int64_t>(d);
  };
  int64_t c0 = q(cx - w), c1 = r(cx + w), r0 = r(cy - h), r1 = q(cy + h);
  // The limit applies to each axis separately and is checked before the loops, so an oversized
  // bound returns an empty list, not a shortened one.
  if (c1 - c0 > 4096 || r1 - r0 > 4096) return out;  // a bound no map view shows
  for (int64_t c = c0; c <= c1; ++c)
    for (int64_t row = r0; row <= r1; ++row) out.push_back(std::to_string(c) + "_" + std::to_string(row));
  return out;
}
