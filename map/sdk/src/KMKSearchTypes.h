// Options and results of the map kit's searches. Positions are coordinates
// (latitude, longitude in degrees); texts are UTF-8, their lengths counted in
// UTF-16 units. A text that may be missing is an optional: nothing stands for
// a missing text, the empty text for an empty one.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/location/location.h"

using KMKCoordinate = platform::location::Coordinate2D;

// The error code of every search delegate call.
enum KMKSearchErrorCode : int {
  KMK_SEARCH_NO_ERROR = 0,              // the result is complete
  KMK_SEARCH_AMBIGUOUS_ROUTE_ADDR = 2,  // route ends ambiguous (route search)
  KMK_SEARCH_RESULT_NOT_FOUND = 5,      // no result: the result is empty
  KMK_SEARCH_ROUTE_ADDR_FAILED = 6,     // route search failed with engine code 14
};

// ---- points of interest ----

class KMKBasePoiSearchOption {
 public:
  virtual ~KMKBasePoiSearchOption() = default;
  std::optional<std::string> keyword = std::string();  // nothing: refused
  int pageIndex = 0;                                   // from 0
  int pageCapacity = 10;                               // places per page
  void setPageCapacity(int capacity) { pageCapacity = capacity; }
};

class KMKCitySearchOption : public KMKBasePoiSearchOption {
 public:
  std::optional<std::string> city = std::string();  // nothing or empty: no city
};

class KMKNearbySearchOption : public KMKBasePoiSearchOption {
 public:
  KMKCoordinate location;
  int radius = 1000;  // metres, taken as map units
  void setLocation(KMKCoordinate point) { location = point; }
  void setRadius(int metres) { radius = metres; }
};

class KMKBoundSearchOption : public KMKBasePoiSearchOption {
 public:
  KMKCoordinate leftBottom, rightTop;
};

class KMKPoiDetailSearchOption {
 public:
  std::optional<std::string> poiUid = std::string();
};

// A place. The list searches set every text but city, phone and postcode,
// which stay missing when the answer does not give them.
class KMKPoiInfo {
 public:
  std::string name;
  std::string uid;
  std::string address;
  std::optional<std::string> city;
  std::optional<std::string> phone;     // the first of the place's numbers
  std::optional<std::string> postcode;
  int epoitype = 0;                     // the place's kind code
  KMKCoordinate pt;
};

// A city with matches for the keyword.
class KMKCityListInfo {
 public:
  std::string city;
  int num = 0;
};

// One page of places (poiInfoList), or the cities with matches (cityList).
class KMKPoiResult {
 public:
  int totalPoiNum = 0;
  int currPoiNum = 0;
  int pageNum = 0;    // pages of 10 places
  int pageIndex = 0;  // the page index of the last list request
  std::vector<std::shared_ptr<KMKPoiInfo>> poiInfoList;
  std::vector<std::shared_ptr<KMKCityListInfo>> cityList;
};

// One subway line serving a station.
class KMSubwayLineInfo {
 public:
  std::string color;      // "clr"
  std::string number;     // "abb": short name or number
  std::string UID;        // "uid"
  std::string firstTime;  // "firsttime"
  std::string lastTime;   // "lasttime"
  std::string name;       // "name"
  std::string terminal;   // "terminal": the direction
};

// The details of one place; numbers that the answer lacks are 0, texts empty.
class KMKPoiDetailResult {
 public:
  std::string name, address, phone, uid, tag, detailUrl, type;
  KMKCoordinate pt;  // as the answer gives it, not converted
  double price = 0;
  double overallRating = 0, tasteRating = 0, serviceRating = 0, environmentRating = 0, facilityRating = 0,
         hygieneRating = 0, technologyRating = 0;
  int32_t imageNum = 0, grouponNum = 0, commentNum = 0, favoriteNum = 0, checkInNum = 0;
  std::string shopHours;
};

// ---- geocoding ----

class KMKGeoCodeSearchOption {
 public:
  std::optional<std::string> address = std::string();  // nothing: refused
  std::optional<std::string> city = std::string();     // nothing: refused
};

class KMKReverseGeoCodeOption {
 public:
  KMKCoordinate reverseGeoPoint;
  void setReverseGeoPoint(KMKCoordinate point) { reverseGeoPoint = point; }
};

class KMKGeoCodeResult {
 public:
  KMKCoordinate location;
  std::string address;
};

// The parts of an address; an answer without them leaves all five empty.
class KMKAddressComponent {
 public:
  std::string streetNumber, streetName, district, city, province;
};

class KMKReverseGeoCodeResult {
 public:
  KMKAddressComponent addressDetail;
  std::string address;
  KMKCoordinate location;
  // The places around the position, in the answer's order; each carries the
  // answer's city (missing when the answer names none).
  std::vector<std::shared_ptr<KMKPoiInfo>> poiList;
};

// ---- keyword suggestions ----

class KMKSuggestionSearchOption {
 public:
  std::optional<std::string> keyword = std::string();   // 1 to 99 units
  std::optional<std::string> cityname = std::string();  // nothing: "1" is sent
};

// Entry i of the three lists describes one suggestion.
class KMKSuggestionResult {
 public:
  std::vector<std::string> keyList, cityList, districtList;
};

// ---- share links ----

class KMKPoiDetailShareURLOption {
 public:
  std::optional<std::string> uid = std::string();
};

class KMKLocationShareURLOption {
 public:
  std::optional<std::string> name = std::string();     // sent as the place name
  std::optional<std::string> snippet = std::string();  // sent as its address
  KMKCoordinate location;
};

class KMKShareURLResult {
 public:
  std::string url;  // as the answer gives it
};
