/*
 * Plans transit, driving and walking routes. Each search method checks its option, turns the two
 * ends into engine nodes, stores the kind in searchType_ and sends the request. A route answer is
 * parsed into an engine model, converted by transitResult, drivingResult or walkingResult, and
 * handed to report. When the ends are ambiguous, onGetAddrList delivers candidate cities and
 * places through the same report. That path and the failure callback depend on searchType_, while
 * the route callbacks name their kind themselves.
 */
#include "map/sdk/src/KMKRouteSearch.h"

#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "map/engine/dev/src/app/map/geom/VProjection.h"
#include "map/sdk/src/search/KMPathPoints.h"
#include "map/sdk/src/search/KMRouteModels.h"
#include "map/sdk/src/search/KMSerail.h"
#include "platform/foundation/text.h"

namespace {

constexpr int kDriving = 2, kWalking = 3, kTransit = 4;
constexpr int kLevel = 12;

size_t Units(const std::string& s) { return platform::foundation::text::utf16Length(s); }
// A missing or empty text fails too, so passing means 1 to `most` UTF-16 units.
bool Within(const std::optional<std::string>& s, size_t most) { return s && !s->empty() && Units(*s) <= most; }

// Both values must be above zero, so an unset 0, 0 position reads as none and the node is then
// judged by its name.
bool HasPoint(const KMKPlanNode& n) { return n.pt.latitude > 0 && n.pt.longitude > 0; }

// Transit: a position or a name of 1 to 49 units; driving and walking also
// need a city name of 1 to 16 units for a name alone.
bool Usable(const KMKPlanNode& n, bool needsCity) {
  return HasPoint(n) || (Within(n.name, 49) && (!needsCity || Within(n.cityName, 16)));
}

KMPoint MapUnits(const KMKCoordinate& c) { return GeoToMercator(KMPoint{c.longitude, c.latitude}); }

// Builds a node of kind 2, found by name, and changes it to kind 1 when a position is there; the
// name is sent along in both cases. Transit leaves out the node's city because its request carries
// one city for the whole trip.
CRPNode EndNode(const KMKPlanNode& n, bool withCity) {
  CRPNode node;
  node.cNodeKind = 2;
  node.name = n.name;
  if (withCity) node.cityName = n.cityName;
  if (HasPoint(n)) {
    const KMPoint p = MapUnits(n.pt);
    node.pt = KMPointMake(p.x, p.y);
    node.cNodeKind = 1;
  }
  return node;
}

const KMRect kNoBound = KMRectMake(0, 0, 0, 0);

constexpr auto Coordinate = KMPathPoints::coordinate;
constexpr auto SetPath = KMPathPoints::set;

std::shared_ptr<KMKRouteNode> RouteNode(const KMPoint& p) {
  auto n = std::make_shared<KMKRouteNode>();
  n->location = Coordinate(p);
  return n;
}

// Never returns null: a missing estimate becomes a default object, so the converters can store the
// outcome without a test.
std::shared_ptr<KMKTaxiInfo> PublicTaxi(const std::shared_ptr<KMTaxiInfo>& t) {
  auto taxi = std::make_shared<KMKTaxiInfo>();
  if (!t) return taxi;
  taxi->desc = t->desc;
  taxi->distance = t->distance;
  taxi->duration = t->duration;
  taxi->perKMPrice = t->perKMPrice;
  taxi->totalPrice = t->totalPrice;
  return taxi;
}

// A missing end stands at the projected origin, so the public route still gets a node for it.
KMPoint PointOf(const std::shared_ptr<KMBusRouteNode>& n) { return n ? n->pt : KMPoint{0, 0}; }

// A route end with its name and uid.
std::shared_ptr<KMKRouteNode> NamedNode(const std::shared_ptr<KMBusRouteNode>& n) {
  auto node = RouteNode(PointOf(n));
  if (n) {
    node->title = n->name;
    node->uid = n->uid;
  }
  return node;
}

// Driving and walking answers share one engine model, so one template builds both kinds of line.
// The caller must make sure carRoutes isn't empty, since front() on an empty vector is undefined.
// Only the first route is converted; the others are ignored.
template <class Line, class Step>
std::shared_ptr<Line> CarLine(const KMCarRoute& m) {
  const KMCarOneRoute& r = *m.carRoutes.front();
  auto line = std::make_shared<Line>();
  line->starting = NamedNode(r.startPoint);
  line->terminal = NamedNode(r.endPoint);
  line->duration = KMKTime::fromSeconds(r.time);
  line->distance = r.distance;
  // The step list is optional, and without it the line keeps its ends, time and distance but has
  // no steps.
  if (r.stepList)
    for (const auto& s : *r.stepList) {
      auto step = std::make_shared<Step>();
      step->distance = s->distance;
      step->duration = s->time;
      step->direction = s->direction;
      // The branch is discarded at compile time for other step types, so they need no numTurns
      // member; a plain if would not compile for a type without one.
      if constexpr (std::is_same_v<Step, KMKDrivingStep>) step->numTurns = s->turn;
      step->entrace = RouteNode(s->startPoint);
      step->entraceInstruction = s->startTip;
      step->exit = RouteNode(s->endPoint);
      step->exitInstruction = s->endTip;
      step->instruction = s->linkFormatTip;
      // Path points can be stored once per step, so this has to be the only call for it.
      SetPath(*step, s->linePath);
      line->steps.push_back(std::move(step));
    }
  return line;
}

// Declared without a general body: each supported pair has its own specialisation below, and using
// another pair fails the build. Info can't be deduced from the argument, so callers name it.
template <class Info, class Node>
std::vector<std::shared_ptr<Info>> Converted(const std::vector<std::shared_ptr<Node>>& in);

template <>
std::vector<std::shared_ptr<KMKCityListInfo>> Converted(const std::vector<std::shared_ptr<KMCityInfoNode>>& in) {
  std::vector<std::shared_ptr<KMKCityListInfo>> out;
  for (const auto& c : in) {
    auto info = std::make_shared<KMKCityListInfo>();
    info->city = c->cityName.value_or(std::string());
    info->num = c->resultNumber;
    out.push_back(std::move(info));
  }
  return out;
}

template <>
std::vector<std::shared_ptr<KMKPoiInfo>> Converted(const std::vector<std::shared_ptr<KMAddressInfoNode>>& in) {
  std::vector<std::shared_ptr<KMKPoiInfo>> out;
  for (const auto& p : in) {
    auto info = std::make_shared<KMKPoiInfo>();
    info->uid = p->uid.value_or(std::string());
    info->name = p->name.value_or(std::string());
    info->address = p->address.value_or(std::string());
    // The candidate's point is in map units and goes back through the projection to become a
    // coordinate.
    info->pt = Coordinate(p->point);
    out.push_back(std::move(info));
  }
  return out;
}

// Keeps a missing list apart from an empty one: nullopt stays nullopt, and an empty list stays an
// empty list.
template <class Info, class Node>
std::optional<std::vector<std::shared_ptr<Info>>> ConvertedList(const KMList<Node>& in) {
  if (!in) return std::nullopt;
  return Converted<Info>(*in);
}

template <class Info, class Node>
std::optional<std::vector<std::vector<std::shared_ptr<Info>>>> ConvertedLists(
    const std::optional<std::vector<std::vector<std::shared_ptr<Node>>>>& in) {
  if (!in) return std::nullopt;
  std::vector<std::vector<std::shared_ptr<Info>>> out;
  // Empty inner lists are kept as well, so the index of an outer entry is the same before and
  // after conversion.
  for (const auto& inner : *in) out.push_back(Converted<Info>(inner));
  return out;
}

}  // namespace

// Splits by successive remainders. For 93784: one day leaves 7384, two hours leave 184, three
// minutes leave 4 seconds. Division truncates toward zero, so a negative input gives zero or
// negative parts: -61 becomes -1 minute and -1 second.
std::shared_ptr<KMKTime> KMKTime::fromSeconds(int s) {
  auto t = std::make_shared<KMKTime>();
  t->dates = s / 86400;
  t->hours = s % 86400 / 3600;
  t->minutes = s % 86400 % 3600 / 60;
  t->seconds = s % 60;
  return t;
}

// The first call wins, even one that brings a null array. Ownership passes in by value, so a
// refused array is freed when the call ends, and any raw pointer the caller kept to it is dead.
bool KMKRouteStep::setPoints(std::unique_ptr<KMKMapPoint[]> points, int count) {
  if (pointsSet_) return false;
  points_ = std::move(points);
  // Keeps the count honest for readers of the array: without an array it is 0, whatever was
  // passed.
  pointsCount_ = points_ ? count : 0;
  pointsSet_ = true;
  return true;
}

void KMKRouteSearch::setDelegate(std::shared_ptr<KMKRouteSearchDelegate> delegate) {
  delegate_.set(std::move(delegate), link_, weak_from_this());
}

void KMKRouteSearch::setTransitPolicy(int policy) {
  if (policy >= 3 && policy <= 6) transitPolicy_ = policy;
}

// 60 is stored as -1. Values other than that and 0 to 2 leave the stored policy as it was, without
// any signal to the caller.
void KMKRouteSearch::setDrivingPolicy(int policy) {
  if (policy >= 0 && policy <= 2) drivingPolicy_ = policy;
  else if (policy == 60) drivingPolicy_ = -1;
}

bool KMKRouteSearch::transitSearch(const std::shared_ptr<KMKTransitRoutePlanOption>& option) {
  if (!option || !option->city || !option->from || !option->to) return false;
  // Transit needs its own city of 1 to 16 units, which is why the ends may be given by name alone.
  if (!Within(option->city, 16) || !Usable(*option->from, false) || !Usable(*option->to, false)) return false;
  // Both nodes are locals handed over by address, so the pointers are good only until this method
  // returns.
  const CRPNode start = EndNode(*option->from, false), end = EndNode(*option->to, false);
  // Set after the checks, so a refused option doesn't change how the answer to an earlier search
  // is reported.
  searchType_ = kTransit;
  Searcher* s = link_.searcher();
  return link_.sent(s && s->routePlanByBus(0, option->city, &start, &end, option->transitPolicy, kLevel, kNoBound,
                                           nullptr));
}

bool KMKRouteSearch::drivingSearch(const std::shared_ptr<KMKDrivingRoutePlanOption>& option) {
  if (!option || !option->from || !option->to) return false;
  // The limit counts the entries as given, before unusable ones are left out below: 11 way points
  // are refused even if some are null.
  if (!Usable(*option->from, true) || !Usable(*option->to, true) || option->wayPointsArray.size() > 10) return false;
  const CRPNode start = EndNode(*option->from, true), end = EndNode(*option->to, true);
  searchType_ = kDriving;
  std::vector<CRPNode> wayPoints;
  for (const auto& w : option->wayPointsArray) {
    // Null entries and those with neither position nor name are skipped, so the list sent can be
    // shorter than the option's. The remaining way points keep their order.
    if (!w || (w->pt.latitude == 0 && w->pt.longitude == 0 && !w->name)) continue;
    CRPNode node;
    node.name = w->name;
    node.cityName = w->cityName;
    node.cNodeKind = 2;
    // Here a position needs two non-zero values; otherwise the node stays kind 2 and is looked up
    // by name.
    if (w->pt.latitude != 0 && w->pt.longitude != 0) {
      const KMPoint p = MapUnits(w->pt);
      node.pt = KMPointMake(p.x, p.y);
      node.cNodeKind = 1;
    }
    wayPoints.push_back(std::move(node));
  }
  Searcher* s = link_.searcher();
  // An empty way point list is still passed as a list, not as a null pointer.
  return link_.sent(s && s->routePlanByCar(0, &start, &end, &wayPoints, option->drivingPolicy, kLevel, kNoBound,
                                           nullptr, nullptr));
}

bool KMKRouteSearch::walkingSearch(const std::shared_ptr<KMKWalkingRoutePlanOption>& option) {
  if (!option || !option->from || !option->to) return false;
  if (!Usable(*option->from, true) || !Usable(*option->to, true)) return false;
  const CRPNode start = EndNode(*option->from, true), end = EndNode(*option->to, true);
  searchType_ = kWalking;
  Searcher* s = link_.searcher();
  return link_.sent(s && s->routePlanByFoot(0, &start, &end, kLevel, kNoBound, nullptr));
}

// Maps the engine's type to the public step type: 1 stays 1, 5 becomes 2, and everything else
// becomes 0.
int KMKRouteSearch::getStepType(int type) {
  if (type == 1) return 1;
  if (type == 5) return 2;
  return 0;
}

// The result's class must belong to the kind, because the dynamic cast turns a mismatch into null.
// A null result casts to null as well, so failures take the same road as answers. An unknown kind
// reports nothing.
void KMKRouteSearch::report(int kind, const std::shared_ptr<KMKRouteResult>& result, int code) {
  const auto& d = delegate_.get();
  if (!d) return;
  using Op = KMKRouteSearchDelegate::Operation;
  if (kind == kTransit && d->responds(Op::GetTransitRouteResult))
    d->onGetTransitRouteResult_result_errorCode(*this, std::dynamic_pointer_cast<KMKTransitRouteResult>(result),
                                                code);
  else if (kind == kDriving && d->responds(Op::GetDrivingRouteResult))
    d->onGetDrivingRouteResult_result_errorCode(*this, std::dynamic_pointer_cast<KMKDrivingRouteResult>(result),
                                                code);
  else if (kind == kWalking && d->responds(Op::GetWalkingRouteResult))
    d->onGetWalkingRouteResult_result_errorCode(*this, std::dynamic_pointer_cast<KMKWalkingRouteResult>(result),
                                                code);
}

void KMKRouteSearch::onGetExceptionInfo(int64_t code) {
  // Code 14 is the one exception kept apart, as a failure of the route's addresses; the rest
  // become "not found".
  report(searchType_, nullptr, code == 14 ? KMK_SEARCH_ROUTE_ADDR_FAILED : KMK_SEARCH_RESULT_NOT_FOUND);
}

std::shared_ptr<KMKTransitRouteResult> KMKRouteSearch::transitResult(const KMBusRoute& route) {
  auto result = std::make_shared<KMKTransitRouteResult>();
  // The estimate belongs to the whole answer, so it sits on the result and not on the single
  // lines.
  result->taxiInfo = PublicTaxi(route.taxiInfo);
  for (size_t i = 0; i < route.routeList.size(); ++i) {
    const KMBusOneRoute& scheme = *route.routeList[i];
    auto line = std::make_shared<KMKTransitRouteLine>();
    // The ends are stored once per answer, so each line gets nodes of its own with the same two
    // locations. Unlike the ends of car lines, they carry no title or uid.
    line->starting = RouteNode(PointOf(route.st));
    line->terminal = RouteNode(PointOf(route.en));
    line->duration = KMKTime::fromSeconds(scheme.time);
    line->distance = scheme.distance;
    if (scheme.busRouteSteps)
      for (const auto& alternatives : *scheme.busRouteSteps) {
        if (alternatives.empty()) continue;  // a step without alternatives shows nothing
        // Of several alternatives for a step, only the first is shown.
        const KMBusRouteStep& a = *alternatives.front();
        auto step = std::make_shared<KMKTransitStep>();
        step->distance = a.distance;
        step->duration = a.time;
        step->entrace = RouteNode(a.startPt);
        step->exit = RouteNode(a.endPt);
        step->instruction = a.startTip;
        // A step of type 3 gets a vehicle object even when its details are missing; the fields
        // then keep their defaults and the step type isn't set.
        if (a.type == 3) {
          auto v = std::make_shared<KMKVehicleInfo>();
          if (const KMRouteStepInfo* info = a.stepInfo.get()) {
            v->uid = info->uid;
            v->title = info->lineName;
            v->passStationNum = info->stationNum;
            v->totalPrice = info->totalPrice;
            v->zonePrice = info->zonePrice;
            // The type comes from the details, not from the step: details of type 1 give 1,
            // although the step itself is type 3.
            step->stepType = getStepType(info->type);
          }
          step->vehicleInfo = v;
        } else if (a.type == 5) {
          step->stepType = getStepType(5);
        }
        SetPath(*step, a.linePath);
        line->steps.push_back(std::move(step));
      }
    result->routes.push_back(std::move(line));
  }
  return result;
}

void KMKRouteSearch::onGetBusRouteResult(const std::string& text) {
  KMBusRoute route;
  // A readable answer that counts no routes is reported like an unreadable one.
  if (!KMSerail::readBusRoute(text, &route) || route.total < 1) {
    report(kTransit, nullptr, KMK_SEARCH_RESULT_NOT_FOUND);
    return;
  }
  report(kTransit, transitResult(route), KMK_SEARCH_NO_ERROR);
}

std::shared_ptr<KMKDrivingRouteResult> KMKRouteSearch::drivingResult(const KMCarRoute& m) {
  auto result = std::make_shared<KMKDrivingRouteResult>();
  result->taxiInfo = PublicTaxi(m.taxiInfo);
  // An answer without car routes still gives a result, with taxi info but no lines. Leaving here
  // also keeps CarLine from reading an empty vector.
  if (m.carRoutes.empty()) return result;
  auto line = CarLine<KMKDrivingRouteLine, KMKDrivingStep>(m);
  if (m.wayPoints)
    for (const auto& w : *m.wayPoints) {
      auto node = std::make_shared<KMKPlanNode>();
      node->name = w->name;
      node->pt = Coordinate(w->pt);
      line->wayPoints.push_back(std::move(node));
    }
  line->isSupportTraffic = m.avoid_jam;
  result->routes.push_back(std::move(line));
  return result;
}

std::shared_ptr<KMKWalkingRouteResult> KMKRouteSearch::walkingResult(const KMCarRoute& m) {
  auto result = std::make_shared<KMKWalkingRouteResult>();
  result->taxiInfo = PublicTaxi(m.taxiInfo);
  // The test upholds CarLine's precondition; without routes the result carries just the taxi info.
  if (!m.carRoutes.empty()) result->routes.push_back(CarLine<KMKWalkingRouteLine, KMKWalkingStep>(m));
  return result;
}

void KMKRouteSearch::onGetCarRouteResult(const std::string& text) {
  KMCarRoute route;
  if (!KMSerail::readCarOrFootRoute(text, &route) || route.total < 1) {
    report(kDriving, nullptr, KMK_SEARCH_RESULT_NOT_FOUND);
    return;
  }
  // The kind is fixed by the callback, not read from searchType_, so a driving answer reaches the
  // driving method even if another search has started since.
  report(kDriving, drivingResult(route), KMK_SEARCH_NO_ERROR);
}

void KMKRouteSearch::onGetFootRouteResult(const std::string& text) {
  KMCarRoute route;
  // Foot answers use the same reader and model as car answers; only the conversion and the
  // reported kind differ.
  if (!KMSerail::readCarOrFootRoute(text, &route) || route.total < 1) {
    report(kWalking, nullptr, KMK_SEARCH_RESULT_NOT_FOUND);
    return;
  }
  report(kWalking, walkingResult(route), KMK_SEARCH_NO_ERROR);
}

// Builds a result without routes that holds the candidates for unclear ends. The object has to be
// of the kind's own class, or the cast in report would turn it into null.
std::shared_ptr<KMKRouteResult> KMKRouteSearch::choicesResult(const KMAddressList& list, int searchType) {
  std::shared_ptr<KMKRouteResult> result;
  if (searchType == kTransit) result = std::make_shared<KMKTransitRouteResult>();
  else if (searchType == kDriving) result = std::make_shared<KMKDrivingRouteResult>();
  else if (searchType == kWalking) result = std::make_shared<KMKWalkingRouteResult>();
  else return nullptr;
  auto s = std::make_shared<KMKSuggestAddrInfo>();
  s->startCityList = ConvertedList<KMKCityListInfo>(list.startCityList);
  s->endCityList = ConvertedList<KMKCityListInfo>(list.endCityList);
  // Driving is the one search that sends way points, so only its result gets candidates for them.
  if (searchType == kDriving) {
    s->wayPointCityList = ConvertedLists<KMKCityListInfo>(list.waypointsCityList);
    s->wayPointPoiList = ConvertedLists<KMKPoiInfo>(list.waypointsAddressList);
  }
  s->startPoiList = ConvertedList<KMKPoiInfo>(list.startAddressList);
  s->endPoiList = ConvertedList<KMKPoiInfo>(list.endAddressList);
  result->suggestAddrResult = s;
  return result;
}

void KMKRouteSearch::onGetAddrList(const std::optional<std::string>& text) {
  KMAddressList list;
  if (!KMSerail::parseRouteAddrResult_outPutResult(text, &list)) {
    report(searchType_, nullptr, KMK_SEARCH_RESULT_NOT_FOUND);
    return;
  }
  // A null result means the kind is unknown, and then the delegate isn't called. Otherwise it gets
  // a non-null result together with an error code, so it must look at suggestAddrResult and not
  // expect routes.
  if (auto result = choicesResult(list, searchType_)) report(searchType_, result, KMK_SEARCH_AMBIGUOUS_ROUTE_ADDR);
}
