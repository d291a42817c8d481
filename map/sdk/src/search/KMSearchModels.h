// The kit's own models of the search answers, filled by KMSerail and copied
// into the public results by the services. Positions are KMPoints, each
// field saying whether in map units or geographic (x longitude, y
// latitude). A text that stays missing unless the answer sets it is an
// optional.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "map/engine/dev/src/app/map/geom/KMPoint.h"
#include "platform/foundation/value.h"

// A city as the engine describes it.
class KMCityInfo {
 public:
  int32_t iType = -1;  // "type"
  int32_t iCityID = 0;  // "code"
  KMPoint pt;          // map units, "geo"
  int32_t level = -1;  // "level"
  bool bSupBus = false, bSupSubway = false, bSupLuKuang = false;
  std::optional<std::string> uid;
  std::optional<std::string> cityName;  // "name"
};

// The address the answer resolved the keyword to.
class KMAddressInfo {
 public:
  std::string address, name;
  int64_t precise = 0;
  KMPoint GEO;  // map units
};

class KMPlaceParameterInfo {
 public:
  std::string type, sortKey;
  int64_t sortRule = 0;
};

// One place of an answer.
class KMPOIInfo {
 public:
  KMPoint GEO;  // geographic
  std::string name;
  int64_t type = 0;
  std::string UID;
  std::string address;
  std::vector<std::string> tel;
  std::optional<std::string> zip;
  bool isContainDeepDetail = false;
  bool accFlag = false;
  int64_t distance = 0;
  // Text keys to texts, and "flag" to an array of flag numbers.
  platform::foundation::Value placeInfo = platform::foundation::Value::dictionary();
  std::string rpdes;
};

// One page of a place list answer.
class KMPOIList {
 public:
  int64_t resultType = 0, totalCount = 0, currentCount = 0;
  bool opgel = false;
  std::string keyword, QID;
  std::shared_ptr<KMPlaceParameterInfo> placeParameterInfo = std::make_shared<KMPlaceParameterInfo>();
  std::shared_ptr<KMCityInfo> currentCityInfo = std::make_shared<KMCityInfo>();
  std::shared_ptr<KMAddressInfo> addressInfo = std::make_shared<KMAddressInfo>();
  bool opAddress = false;
  bool jumpToMapOrList = false;
  std::vector<std::shared_ptr<KMPOIInfo>> POIs;
  int64_t pyCorrectCount = 0;
  std::vector<std::string> pyCorrectResult;
  int64_t suggestQueryCount = 0;
  std::vector<std::string> suggestQueryResult;
  int64_t rpstrategy = 0;
};

// One city with matches.
class KMCityElement {
 public:
  int64_t count = 0;  // "num"
  int64_t code = 0;
  std::string name;
};

class KMCityList {
 public:
  int64_t resultType = 0, cityCount = 0;
  bool currentNull = false;
  std::shared_ptr<KMCityInfo> currentCityInfo = std::make_shared<KMCityInfo>();
  std::vector<std::shared_ptr<KMCityElement>> cities;
};

class KMSubwayLineInfo;

// A place's detail answer as the kit reads it: the lines that serve a
// station, in the answer's order.
class KMPOIDetail {
 public:
  std::vector<std::shared_ptr<KMSubwayLineInfo>> detailLines;
};

// A geocoding answer.
class KMGEOResult {
 public:
  int64_t resultType = 0;
  std::optional<std::string> address;
  KMPoint point;  // geographic
  std::optional<std::string> cityName;
  int64_t error = 0;
};

// A reverse geocoding answer.
class KMReverseGEOResult {
 public:
  int64_t resultType = 0;
  std::optional<std::string> address;
  KMPoint point;  // geographic
  std::vector<std::shared_ptr<KMPOIInfo>> surroundPOIList;
  int64_t cityId = 0;
  std::optional<std::string> cityName, province, district, streetName, streetNumber;
};
