// The interfaces of the search control and its five sub-searches, their
// component names and instance names.
#pragma once

#include "map/engine/dev/inc/vi/vos/VBundle.h"
#include "map/engine/dev/inc/vi/vos/VCom.h"
#include "map/engine/dev/src/app/map/search/SearchCommon.h"

struct VJsonItem;

namespace _kestu_vi {
class CVHttpClient;
}

namespace _kestu_framework {

// Searcher uses both names: it registers the factory under the instance name, then asks the
// registry for that instance with the control name as the interface.
#define KESTU_SEARCH_CONTROL "kestu_map_search_control"
#define KESTU_SEARCH_INSTANCE "kestu_map_search_0"
#define KESTU_POISEARCH_CONTROL "kestu_map_poisearch_control"
#define KESTU_ROUTEPLANSEARCH_CONTROL "kestu_map_routeplansearch_control"
#define KESTU_DETAILSEARCH_CONTROL "kestu_map_detailsearch_control"
#define KESTU_SUGGESTIONSEARCH_CONTROL "kestu_map_suggestionsearch_control"
#define KESTU_COMMONTOOLSEARCH_CONTROL "kestu_map_commontoolsearch_control"

using _kestu_vi::CVHttpClient;

// A request call only starts work, and Searcher reports a nonzero return as true. The answer comes
// later as engine message 2000 carrying a result type, and the caller then fetches the data under
// that type, so a return value never holds a result.
class CSearchInterface : public IVInterface {
 public:
  // Null means there is nothing of that type. Searcher serializes the bundle at once and neither
  // frees it nor keeps the pointer.
  virtual CVBundle* GetResult(int type) = 0;
  virtual const char* GetResultText(int type) = 0;
  virtual int ClearResult(int type) = 0;
  virtual int Cancel() = 0;
  virtual int ClearCache() = 0;
  // Options travel under string keys that the compiler cannot check, so a changed key must change
  // on both sides. For City, Searcher stores "cityid" as a double when it has an id and as a
  // string when it has only a name.
  virtual int City(const CVBundle& request) = 0;
  virtual int Area(const CVBundle& request) = 0;
  virtual int MultiKey(const CVBundle& request) = 0;
  virtual int Bound(const CVBundle& request) = 0;
  virtual int Bus(const CVBundle& request) = 0;
  virtual int Car(const CVBundle& request) = 0;
  virtual int Walk(const CVBundle& request) = 0;
  virtual int PoiDetail(const CVString& uid) = 0;
  // extra may be null; Searcher passes no extra bundle.
  virtual int BusLineDetail(const CVString& city, const CVString& uid, const CVBundle* extra) = 0;
  virtual int Suggestion(const CVBundle& request) = 0;
  virtual int ReverseGeocode(int x, int y, const CVBundle& options) = 0;
  virtual int Geocode(const CVString& address, const CVString& city) = 0;
  virtual int RgcShareUrl(double x, double y, const CVString& name, const CVString& address) = 0;
  virtual int PoiDetailShareUrl(const CVString& uid) = 0;
};

// Works on a client handed to it by Init. Each request method also takes a RequestId pointer, and
// the control keeps one such id per client slot to match answers to requests.
class CPoiSearchInterface : public IVInterface {
 public:
  virtual int Init(CVHttpClient* client, void* owner) = 0;
  virtual int UnInit() = 0;
  virtual CVBundle* GetResult(int type) = 0;
  virtual int ClearResult(int type) = 0;
  virtual int Cancel() = 0;
  virtual int City(RequestId* id, const CVBundle& request) = 0;
  virtual int Area(RequestId* id, const CVBundle& request) = 0;
  virtual int MultiKey(RequestId* id, const CVBundle& request) = 0;
  virtual int Bound(RequestId* id, const CVBundle& request) = 0;
  virtual int OnSearchResult(int* type, const VJsonItem* root, void* flag) = 0;
  // The control keeps this URL together with the request id, and it becomes the cache key of the
  // answer.
  virtual int GetRequestUrl(CVString& out) = 0;
  virtual int SetResultCache(IVDataStorageInterface* cache) = 0;
};

class CRoutePlanSearchInterface : public IVInterface {
 public:
  virtual int Init(CVHttpClient* client, void* owner) = 0;
  virtual int UnInit() = 0;
  virtual CVBundle* GetResult(int type) = 0;
  virtual int ClearResult(int type) = 0;
  virtual int Cancel(int type) = 0;
  virtual int Bus(RequestId* id, const CVBundle& request) = 0;
  virtual int Car(RequestId* id, const CVBundle& request) = 0;
  virtual int Walk(RequestId* id, const CVBundle& request) = 0;
  virtual int OnSearchResult(int* type, const VJsonItem* root, void* flag) = 0;
  virtual int GetRequestUrl(CVString& out) = 0;
  virtual int SetResultCache(IVDataStorageInterface* cache) = 0;
};

class CDetailSearchInterface : public IVInterface {
 public:
  virtual int Init(CVHttpClient* client, void* owner) = 0;
  virtual int UnInit() = 0;
  virtual CVBundle* GetResult(int type) = 0;
  virtual const char* GetResultText(int type) = 0;
  virtual int Cancel() = 0;
  virtual int OnSearchResult(int* type, const VJsonItem* root, void* flag) = 0;
  virtual int PoiDetail(RequestId* id, const CVString& uid) = 0;
  virtual int BusLineDetail(RequestId* id, const CVString& city, const CVString& uid, const CVBundle* extra) = 0;
  // Takes raw bytes with their count instead of a parsed tree. It pairs with GetResultText, the
  // text form in which Searcher reads result type 46.
  virtual int OnPlaceResult(int* type, const char* bytes, int count) = 0;
  virtual int GetRequestUrl(CVString& out) = 0;
  virtual int SetResultCache(IVDataStorageInterface* cache) = 0;
};

class CSuggestionSearchInterface : public IVInterface {
 public:
  // The order is reverse, geocode, suggestion, while the control's Client enum puts kGeocode
  // before kReverse. All three have the same type, so swapped arguments still compile.
  virtual int Init(CVHttpClient* reverse, CVHttpClient* geocode, CVHttpClient* suggestion, void* owner) = 0;
  virtual int UnInit() = 0;
  virtual CVBundle* GetResult(int type) = 0;
  virtual int ClearResult(int type) = 0;
  virtual int Cancel(int type) = 0;
  virtual int OnSearchResult(int* type, const VJsonItem* root, void* flag) = 0;
  virtual int ReverseGeocode(RequestId* id, int x, int y, const CVBundle& options) = 0;
  virtual int Geocode(RequestId* id, const CVString& address, const CVString& city) = 0;
  virtual int Suggestion(RequestId* id, const CVBundle& request) = 0;
  // Needs the type because three clients can each have a request of their own, with its own URL.
  virtual int GetRequestUrl(int type, CVString& out) = 0;
  virtual int SetResultCaches(IVDataStorageInterface* first, IVDataStorageInterface* second,
                              IVDataStorageInterface* suggestion) = 0;
};

// Has no GetRequestUrl and no SetResultCache, unlike the other sub-searches, so share URL answers
// get no cache through this interface.
class CCommonToolSearchInterface : public IVInterface {
 public:
  virtual int Init(CVHttpClient* client, void* owner) = 0;
  virtual int UnInit() = 0;
  virtual CVBundle* GetResult(int type) = 0;
  virtual int Cancel() = 0;
  virtual int OnSearchResult(int* type, const VJsonItem* root, void* flag) = 0;
  virtual int RgcShareUrl(RequestId* id, double x, double y, const CVString& name, const CVString& address) = 0;
  virtual int PoiDetailShareUrl(RequestId* id, const CVString& uid) = 0;
};

// Factories of the components (registry form).
unsigned int CreateSearchControlInstance(const CVString& interfaceName, void** out);
unsigned int CreatePoiSearchInstance(const CVString& interfaceName, void** out);
unsigned int CreateRoutePlanSearchInstance(const CVString& interfaceName, void** out);
unsigned int CreateDetailSearchInstance(const CVString& interfaceName, void** out);
unsigned int CreateSuggestionSearchInstance(const CVString& interfaceName, void** out);
unsigned int CreateCommonToolSearchInstance(const CVString& interfaceName, void** out);

}  // namespace _kestu_framework
