// The kit's own models of the route, end-point choice and bus line answers,
// filled by KMSerail and turned into the public results by the services.
// Points are KMPoints in engine map units as the answers' point texts give
// them; a text the answer may leave out is an optional.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "map/engine/dev/src/app/map/geom/KMPoint.h"
#include "map/sdk/src/search/KMSearchModels.h"

using KMText = std::optional<std::string>;

// An end or way point of a route answer.
class KMBusRouteNode {
 public:
  KMText name;
  KMPoint pt;
  KMText uid;
  bool bBusStop = false;
};

// The taxi estimate of a route answer.
class KMTaxiInfo {
 public:
  KMText desc;
  int distance = 0;
  int duration = 0;
  float perKMPrice = 0;
  int totalPrice = 0;
};

// ---- transit ----

class KMBusItsInfo {
 public:
  int remindTime = 0, remindDis = 0, remindStop = 0;
};

// The vehicle of a ride.
class KMRouteStepInfo {
 public:
  int type = -1;  // 1 a subway line
  KMText lineName, uid, getOnUid, getOffUid, getOnStationName, getOffStationName;
  int stationNum = 0;
  KMText startTime, endTime;
  std::shared_ptr<KMBusItsInfo> busItsInfo;
  int totalPrice = 0, zonePrice = 0;
};

// One alternative of a transit step.
class KMBusRouteStep {
 public:
  int type = -1;  // 3 a ride, 5 walking
  KMText linePath;  // undecoded
  KMText startTip, endTip, stepFormatTip;
  std::shared_ptr<KMRouteStepInfo> stepInfo;
  int distance = 0, time = 0;
  KMPoint startPt, endPt;
};

// One scheme: its steps, each the list of its alternatives.
class KMBusOneRoute {
 public:
  std::optional<std::vector<std::vector<std::shared_ptr<KMBusRouteStep>>>> busRouteSteps;
  int distance = 0, time = 0;
  std::shared_ptr<KMBusRouteNode> st, en;  // the answer's own nodes
};

class KMBusRoute {
 public:
  KMText urlMd5;
  int planKind = 0;
  bool bHaveSubWay = false;
  std::vector<std::shared_ptr<KMBusOneRoute>> routeList;
  int total = 0, sy = 0, price = 0;
  std::shared_ptr<KMCityInfo> curCity;
  std::shared_ptr<KMBusRouteNode> st, en;
  std::shared_ptr<KMTaxiInfo> taxiInfo;
};

// ---- driving and walking ----

class KMCarRouteStep {
 public:
  int distance = 0, time = 0, type = 0, iInCity = 0, direction = 0, turn = 0;
  KMText linePath;  // undecoded
  KMText startTip, endTip, linkFormatTip;
  KMPoint startPoint, endPoint;
};

// The traffic segments of one traffic step.
class KMItsRouteStatus {
 public:
  std::vector<double> endArray;
  std::vector<double> statusArray;
};

class KMCarOneRoute {
 public:
  int distance = 0, time = 0;
  int price = 0;  // -1: no taxi price
  std::optional<std::vector<std::shared_ptr<KMCarRouteStep>>> stepList;
  std::shared_ptr<KMBusRouteNode> startPoint, endPoint;
  bool bHaveIts = false;
  KMText strDigest;
  std::optional<std::vector<std::shared_ptr<KMItsRouteStatus>>> linkItsStepList;
};

class KMCarRoute {
 public:
  int total = 0, sy = 0, planKind = 0;
  std::vector<std::shared_ptr<KMCarOneRoute>> carRoutes;  // one after a read
  std::shared_ptr<KMCityInfo> currentCity;
  std::shared_ptr<KMBusRouteNode> startPoint, endPoint;
  std::optional<std::vector<std::shared_ptr<KMBusRouteNode>>> wayPoints;
  std::shared_ptr<KMCityInfo> startCity, endCity;
  KMText urlMd5;
  bool isMutilCityCarRoute = false;
  bool avoid_jam = false;
  std::shared_ptr<KMTaxiInfo> taxiInfo;
};

// ---- end-point choices ----

class KMAddressResultInfo {
 public:
  int startTotal = 0, endTotal = 0, startCount = 0, endCount = 0;
  bool isStartCityList = false, isEndCityList = false, isEndPrio = false, isStartPrio = false;
  int startCityId = 0, endCityId = 0;
  bool isMutableCity = false;
  int routePlanKind = 3;
  KMText startCityName, endCityName, startKeyWord, endKeyWord;
};

class KMAddressInfoNode {
 public:
  KMText uid, name, address;
  KMPoint point;
  int nodeType = -1, nodeFlag = -1;
};

class KMCityInfoNode {
 public:
  KMText cityName;
  int cityId = -1;
  int resultNumber = -1;
};

template <class T>
using KMList = std::optional<std::vector<std::shared_ptr<T>>>;

class KMAddressList {
 public:
  std::shared_ptr<KMAddressResultInfo> resultInfo;
  KMList<KMAddressInfoNode> startAddressList, endAddressList;
  KMList<KMCityInfoNode> startCityList, endCityList;
  // One inner list per way point, in way-point order (empty where it has no
  // candidates of that kind).
  std::optional<std::vector<std::vector<std::shared_ptr<KMAddressInfoNode>>>> waypointsAddressList;
  std::optional<std::vector<std::vector<std::shared_ptr<KMCityInfoNode>>>> waypointsCityList;
  std::shared_ptr<KMCityInfo> currentCity;
};

// ---- bus lines ----

class KMBusStation {
 public:
  KMText name, uid;
  KMPoint point;
};

class KMBusLineDetail {
 public:
  std::string company, linePath, busLineName, startTime, endTime, busLineUid;
  std::vector<std::shared_ptr<KMBusStation>> busStations;
  bool isMonTicket = false;
  int maxPrice = -1;
};

class KMBusLine {
 public:
  std::shared_ptr<KMCityInfo> cityInfo = std::make_shared<KMCityInfo>();
  std::vector<std::shared_ptr<KMBusLineDetail>> content;
  int total = -1, count = -1;
};
