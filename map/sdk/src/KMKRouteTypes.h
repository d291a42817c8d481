// Options and results of the route searches (transit, driving, walking) and
// the bus line search. Value classes only: nothing here checks its values.
// Positions are coordinates (latitude, longitude in degrees); a text that may
// be missing is an optional; object properties are shared.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "map/sdk/src/KMKSearchTypes.h"
#include "map/sdk/src/geometry/KMKGeometry.h"

// An end point or way point. It counts as a position only when latitude and
// longitude are both above 0 (way points: both non-zero).
class KMKPlanNode {
 public:
  std::optional<std::string> cityName;
  std::optional<std::string> name;
  KMKCoordinate pt;
};

class BaseRoutePlanOption {
 public:
  virtual ~BaseRoutePlanOption() = default;
  std::shared_ptr<KMKPlanNode> from;
  std::shared_ptr<KMKPlanNode> to;
};

class KMKWalkingRoutePlanOption : public BaseRoutePlanOption {};

class KMKDrivingRoutePlanOption : public BaseRoutePlanOption {
 public:
  std::vector<std::shared_ptr<KMKPlanNode>> wayPointsArray;  // in order; at most 10 are accepted
  int drivingPolicy = 0;                                    // sent unchanged
};

class KMKTransitRoutePlanOption : public BaseRoutePlanOption {
 public:
  std::optional<std::string> city = std::string();  // 1 to 16 units
  int transitPolicy = 3;                            // sent unchanged
};

// Taxi facts of a whole trip.
class KMKTaxiInfo {
 public:
  std::optional<std::string> desc;
  int distance = 0;
  int duration = 0;
  float perKMPrice = 0;
  int totalPrice = 0;
};

// The line that a transit step rides.
class KMKVehicleInfo {
 public:
  std::optional<std::string> uid;
  std::optional<std::string> title;
  int passStationNum = 0;
  int totalPrice = 0;
  int zonePrice = 0;
};

// A duration split into days, hours, minutes and seconds.
class KMKTime {
 public:
  int dates = 0, hours = 0, minutes = 0, seconds = 0;
  // From a whole number of seconds, by integer division.
  static std::shared_ptr<KMKTime> fromSeconds(int s);
};

// A named point of a route.
class KMKRouteNode {
 public:
  virtual ~KMKRouteNode() = default;
  std::optional<std::string> uid;
  std::optional<std::string> title;
  KMKCoordinate location;
};

// A station of a bus line.
class KMKBusStation : public KMKRouteNode {};

// One stretch of a route. The step owns its path: an array of exactly
// `pointsCount()` map points, set once by the code that made the step.
class KMKRouteStep {
 public:
  virtual ~KMKRouteStep() = default;
  int distance = 0;
  int duration = 0;  // seconds
  // Null until set.
  const KMKMapPoint* points() const { return points_.get(); }
  int pointsCount() const { return pointsCount_; }
  // Takes the array of `count` points; false (the array then freed) when the
  // step already has its points.
  bool setPoints(std::unique_ptr<KMKMapPoint[]> points, int count);

 private:
  std::unique_ptr<KMKMapPoint[]> points_;
  int pointsCount_ = 0;
  bool pointsSet_ = false;
};

// A stretch of a bus line.
class KMKBusStep : public KMKRouteStep {};

class KMKTransitStep : public KMKRouteStep {
 public:
  std::shared_ptr<KMKRouteNode> entrace;
  std::shared_ptr<KMKRouteNode> exit;
  std::optional<std::string> instruction;
  int stepType = 0;                            // 0 a bus line, 1 a subway line, 2 walking
  std::shared_ptr<KMKVehicleInfo> vehicleInfo;  // none for a stretch that rides no line
};

class KMKDrivingStep : public KMKRouteStep {
 public:
  int direction = 0;
  std::shared_ptr<KMKRouteNode> entrace;
  std::optional<std::string> entraceInstruction;
  std::shared_ptr<KMKRouteNode> exit;
  std::optional<std::string> exitInstruction;
  std::optional<std::string> instruction;
  int numTurns = 0;
};

// The driving step's properties without the turn; no kind of the other.
class KMKWalkingStep : public KMKRouteStep {
 public:
  int direction = 0;
  std::shared_ptr<KMKRouteNode> entrace;
  std::optional<std::string> entraceInstruction;
  std::shared_ptr<KMKRouteNode> exit;
  std::optional<std::string> exitInstruction;
  std::optional<std::string> instruction;
};

// One route; its steps are KMKTransitStep, KMKDrivingStep or KMKWalkingStep
// by route kind.
class KMKRouteLine {
 public:
  virtual ~KMKRouteLine() = default;
  int distance = 0;
  std::shared_ptr<KMKTime> duration;
  std::shared_ptr<KMKRouteNode> starting;
  std::shared_ptr<KMKRouteNode> terminal;
  std::optional<std::string> title;
  std::vector<std::shared_ptr<KMKRouteStep>> steps;
};

class KMKTransitRouteLine : public KMKRouteLine {};
class KMKWalkingRouteLine : public KMKRouteLine {};

class KMKDrivingRouteLine : public KMKRouteLine {
 public:
  bool isSupportTraffic = false;
  std::vector<std::shared_ptr<KMKPlanNode>> wayPoints;  // each with its name and position
};

// The candidates offered when a route's start, end or way points name no
// single place; a list the answer did not give is missing.
class KMKSuggestAddrInfo {
 public:
  std::optional<std::vector<std::shared_ptr<KMKPoiInfo>>> startPoiList;
  std::optional<std::vector<std::shared_ptr<KMKCityListInfo>>> startCityList;
  std::optional<std::vector<std::shared_ptr<KMKPoiInfo>>> endPoiList;
  std::optional<std::vector<std::shared_ptr<KMKCityListInfo>>> endCityList;
  // One inner list per way point, in way-point order.
  std::optional<std::vector<std::vector<std::shared_ptr<KMKPoiInfo>>>> wayPointPoiList;
  std::optional<std::vector<std::vector<std::shared_ptr<KMKCityListInfo>>>> wayPointCityList;
};

// What the three route results share; `routes` holds lines of the result's
// kind.
class KMKRouteResult {
 public:
  virtual ~KMKRouteResult() = default;
  std::shared_ptr<KMKTaxiInfo> taxiInfo;
  std::shared_ptr<KMKSuggestAddrInfo> suggestAddrResult;  // only when end points were ambiguous
  std::vector<std::shared_ptr<KMKRouteLine>> routes;
};

class KMKTransitRouteResult : public KMKRouteResult {};
class KMKDrivingRouteResult : public KMKRouteResult {};
class KMKWalkingRouteResult : public KMKRouteResult {};
