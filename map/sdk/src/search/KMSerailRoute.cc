// Readers of the route answers (transit 14, driving and walking 20 and 31),
// the end-point choices (23) and the bus line details (18).
#include <string>
#include <utility>

#include "map/sdk/src/search/KMRouteModels.h"
#include "map/sdk/src/search/KMSerail.h"
#include "map/sdk/src/search/KMSerailRead.h"
#include "platform/foundation/text.h"

using namespace kmread;
namespace text = platform::foundation::text;

namespace {

using Bundles = KMBundleArray;

// A null bundle gives a null array, so lookups can be chained, as in Array(Object(traffic,
// "legs"), "steps"), with one null test at the end.
const Bundles* Array(const CVBundle* b, const char* key) { return b ? b->GetBundleArray(K(key)) : nullptr; }

// The city of a route answer: its name only when the answer gives one.
std::shared_ptr<KMCityInfo> RouteCity(const CVBundle* c) {
  auto city = std::make_shared<KMCityInfo>();
  KMSerail::parsingCurrentCityBundle_Result(c, city.get());
  // Runs after the shared parser so that it has the last word: without a "name" key the field
  // becomes empty, whatever the parser put there.
  city->cityName = TextIf(c, "name");
  return city;
}

// The price per kilometre comes from the first entry of "detail" alone, and as text: LeadingNumber
// turns "2.3/km" into 2.3 and a text without a number into 0. With no entry or no "km_price" the
// field keeps its initial value, while the other fields are written in any case.
std::shared_ptr<KMTaxiInfo> Taxi(const CVBundle* t) {
  auto taxi = std::make_shared<KMTaxiInfo>();
  taxi->distance = Int(t, "distance");
  taxi->duration = Int(t, "duration");
  taxi->totalPrice = Int(t, "total_price");
  taxi->desc = TextIf(t, "remark");
  const Bundles* detail = Array(t, "detail");
  if (detail && detail->GetSize() > 0)
    if (auto km = TextIf(&(*detail)[0], "km_price")) taxi->perKMPrice = static_cast<float>(LeadingNumber(*km));
  return taxi;
}

// Serves the start, the end and the waypoints of the route answers. A missing "geo" gives the
// point (0, 0), so having a node does not prove that it has a position.
std::shared_ptr<KMBusRouteNode> Node(const CVBundle* n) {
  auto node = std::make_shared<KMBusRouteNode>();
  node->bBusStop = Bool(n, "bus_stop");
  node->pt = MapPointOf(n, "geo");
  node->uid = TextIf(n, "uid");
  node->name = TextIf(n, "name");
  return node;
}

// ---- display texts of transit alternatives ----

// Every occurrence of `what` taken out of `s`.
void RemoveAll(std::u16string& s, const std::u16string& what) {
  // find matches an empty pattern at every position and erasing it removes nothing, so the loop
  // below would never end.
  if (what.empty()) return;
  // The search goes on from the place of the cut, not from the start, so a match that the cut
  // itself forms with earlier units stays: taking "ab" out of "aabb" leaves "ab".
  for (size_t at = s.find(what); at != std::u16string::npos; at = s.find(what, at)) s.erase(at, what.size());
}

// The opening colour tag of the first colour found (the 14 or 15 characters
// of its start and the 8 that follow, ending at the text's end at the
// latest), every occurrence of it and every closing tag removed.
std::string WithoutFontTags(const std::string& utf8) {
  std::u16string s = text::utf8ToUtf16(utf8);
  const std::u16string hash = u"<font color=\"#", hex = u"<font color=\"0x";
  // The # form is looked for first and wins even when a 0x tag stands earlier in the text; one
  // call removes opening tags of one form only.
  size_t at = s.find(hash);
  if (at != std::u16string::npos) {
    // In a tag for #ff0000 the 8 units after the start are the six digits, the quote and the
    // bracket, so the whole 22-unit tag goes. substr hands over a copy, which the erasing in s
    // cannot change. Tags of another colour do not match and stay.
    RemoveAll(s, s.substr(at, hash.size() + 8));
  } else if ((at = s.find(hex)) != std::u16string::npos) {
    RemoveAll(s, s.substr(at, hex.size() + 8));
  }
  RemoveAll(s, u"</font>");
  return text::utf16ToUtf8(s);
}

// Builds one way of covering a step. `alighting` goes in and out: a vehicle with an end station
// overwrites it, and a later type 5 step reads it for its tip. The calls must therefore follow the
// order of the answer.
std::shared_ptr<KMBusRouteStep> Alternative(const CVBundle& e, KMText& alighting) {
  auto step = std::make_shared<KMBusRouteStep>();
  step->linePath = TextIf(&e, "path_geo");
  step->type = Int(&e, "type");
  step->stepFormatTip = TextIf(&e, "instructions");
  step->startPt = MapPointOf(&e, "start_location");
  step->endPt = MapPointOf(&e, "end_location");
  step->distance = Int(&e, "distance");
  step->time = Int(&e, "duration");
  // Read before the tips are composed, because they quote its station names and `alighting`.
  // Without this object stepInfo is not set, which the tip code below has to allow for.
  if (const CVBundle* v = Object(&e, "vehicle")) {
    auto info = std::make_shared<KMRouteStepInfo>();
    info->lineName = TextIf(v, "name");
    info->uid = TextIf(v, "uid");
    info->startTime = TextIf(v, "start_time");
    info->endTime = TextIf(v, "end_time");
    info->getOnStationName = TextIf(v, "start_name");
    info->getOnUid = TextIf(v, "start_uid");
    info->getOffStationName = TextIf(v, "end_name");
    info->getOffUid = TextIf(v, "end_uid");
    // Replaced only by a name that is present, so a vehicle without "end_name" leaves the station
    // of an earlier one in force.
    if (info->getOffStationName) alighting = info->getOffStationName;
    info->type = Int(v, "type");
    info->stationNum = Int(v, "stop_num");
    info->totalPrice = Int(v, "total_price");
    info->zonePrice = Int(v, "zone_price");
    auto its = std::make_shared<KMBusItsInfo>();
    its->remindTime = Int(v, "remain_time");
    its->remindDis = Int(v, "remain_dis");
    its->remindStop = Int(v, "remain_stops");
    info->busItsInfo = its;
    step->stepInfo = info;
  }
  // With alighting station A and the instruction "walk" in font tags, all three tips become
  // "在A下车,walk". Before any vehicle has named a station they are the cleaned instruction alone, or
  // empty when there is none. Other types keep stepFormatTip as received, tags included.
  if (step->type == 5) {
    KMText cleaned;
    if (step->stepFormatTip) cleaned = WithoutFontTags(*step->stepFormatTip);
    if (alighting) step->stepFormatTip = "在" + *alighting + "下车," + cleaned.value_or(std::string());
    else step->stepFormatTip = cleaned;
    step->startTip = step->endTip = step->stepFormatTip;
  } else {
    // Null when the answer gave no vehicle; the tips are then still composed, with empty names and
    // a stop count of 0.
    const KMRouteStepInfo* v = step->stepInfo.get();
    auto name = [](const KMText& t) { return t.value_or(std::string()); };
    step->startTip = "在" + (v ? name(v->getOnStationName) : std::string()) + "上车，乘坐" +
                     (v ? name(v->lineName) : std::string()) + "经过" + std::to_string(v ? v->stationNum : 0) + "站";
    step->endTip = "在" + (v ? name(v->getOffStationName) : std::string()) + "下车";
  }
  return step;
}

// Copies the end points from the route, so the caller must have read "start_point" and "end_point"
// into it first.
std::shared_ptr<KMBusOneRoute> Scheme(const CVBundle& legs, const KMBusRoute& route) {
  auto one = std::make_shared<KMBusOneRoute>();
  one->distance = Int(&legs, "distance");
  one->time = Int(&legs, "time");
  one->st = route.st;
  one->en = route.en;
  if (const Bundles* steps = Array(&legs, "steps")) {
    std::vector<std::vector<std::shared_ptr<KMBusRouteStep>>> list;
    KMText alighting;  // the scheme's last alighting station
    for (int i = 0; i < steps->GetSize(); ++i) {
      const Bundles* lines = Array(&(*steps)[i], "busline");
      // Steps without "busline" are dropped, so an index into the result can be lower than the
      // step's index in the answer.
      if (!lines) continue;
      std::vector<std::shared_ptr<KMBusRouteStep>> alternatives;
      // The alternatives of one step share `alighting` too: if they end at A and then at B, the
      // next type 5 step names B.
      for (int k = 0; k < lines->GetSize(); ++k) alternatives.push_back(Alternative((*lines)[k], alighting));
      list.push_back(std::move(alternatives));
    }
    one->busRouteSteps = std::move(list);
  }
  return one;
}

// ---- end-point choices ----

std::vector<std::shared_ptr<KMCityInfoNode>> CityCandidates(const Bundles& a) {
  std::vector<std::shared_ptr<KMCityInfoNode>> out;
  for (int i = 0; i < a.GetSize(); ++i) {
    auto c = std::make_shared<KMCityInfoNode>();
    c->cityId = Int(&a[i], "code");
    c->resultNumber = Int(&a[i], "num");
    c->cityName = TextIf(&a[i], "name");
    out.push_back(std::move(c));
  }
  return out;
}

std::vector<std::shared_ptr<KMAddressInfoNode>> PlaceCandidates(const Bundles& a) {
  std::vector<std::shared_ptr<KMAddressInfoNode>> out;
  for (int i = 0; i < a.GetSize(); ++i) {
    auto p = std::make_shared<KMAddressInfoNode>();
    p->uid = TextIf(&a[i], "uid");
    p->name = TextIf(&a[i], "name");
    p->address = TextIf(&a[i], "addr");
    p->point = MapPointOf(&a[i], "geo");
    out.push_back(std::move(p));
  }
  return out;
}

}  // namespace

// Guards the dereference: a missing text fails here, an empty one in readBusRoute.
bool KMSerail::parseBusRouteResult_outPutResult(const KMSearchText& answer, KMBusRoute* route) {
  return answer && readBusRoute(*answer, route);
}

// Fails only on an empty text or a null route. A text that is not JSON reads as a bundle without
// keys, so the result is still true, with zero numbers. Numbers and flags are overwritten on each
// call, but objects and lists only when their key is present, so a reused route keeps its earlier
// ones.
bool KMSerail::readBusRoute(const std::string& answer, KMBusRoute* route) {
  if (answer.empty() || !route) return false;
  CVBundle b;
  Read(answer, b);
  route->total = Int(&b, "total");
  route->sy = Int(&b, "strategy");
  route->planKind = Int(&b, "plankind");
  route->bHaveSubWay = Bool(&b, "have_subway");
  if (const CVBundle* c = Object(&b, "current_city")) route->curCity = RouteCity(c);
  const CVBundle* taxi = Object(&b, "taxi");
  if (taxi) route->taxiInfo = Taxi(taxi);
  if (const CVBundle* n = Object(&b, "start_point")) route->st = Node(n);
  if (const CVBundle* n = Object(&b, "end_point")) route->en = Node(n);
  // The route's price is the taxi total, the same value as in taxiInfo, and stays untouched when
  // the answer has no "taxi".
  if (taxi) route->price = Int(taxi, "total_price");
  // Must come after the end points are read, since Scheme takes them from the route. An entry
  // without "legs" is skipped.
  if (const Bundles* routes = Array(&b, "routes")) {
    std::vector<std::shared_ptr<KMBusOneRoute>> list;
    for (int i = 0; i < routes->GetSize(); ++i)
      if (const CVBundle* legs = Object(&(*routes)[i], "legs")) list.push_back(Scheme(*legs, *route));
    route->routeList = std::move(list);
  }
  return true;
}

bool KMSerail::parseCarOrFootRouteResult_outPutResult(const KMSearchText& answer, KMCarRoute* route) {
  return answer && readCarOrFootRoute(*answer, route);
}

// Unlike readBusRoute this does not refuse an empty text: with a route given, the result is true
// for every text, and carRoutes then holds exactly one route, possibly a blank one.
bool KMSerail::readCarOrFootRoute(const std::string& answer, KMCarRoute* route) {
  if (!route) return false;
  CVBundle b;
  Read(answer, b);
  route->total = Int(&b, "total");
  route->avoid_jam = Int(&b, "avoid_jam") != 0;
  route->sy = Int(&b, "strategy");
  route->planKind = Int(&b, "plankind");
  if (const CVBundle* c = Object(&b, "current_city")) route->currentCity = RouteCity(c);
  const CVBundle* taxi = Object(&b, "taxi");
  if (taxi) route->taxiInfo = Taxi(taxi);
  if (const CVBundle* n = Object(&b, "start_point")) route->startPoint = Node(n);
  if (const CVBundle* n = Object(&b, "end_point")) route->endPoint = Node(n);
  // An empty array counts as no array here: wayPoints is then left as it was instead of being set
  // to an empty list.
  if (const Bundles* wps = Array(&b, "waypoints"); wps && wps->GetSize() > 0) {
    std::vector<std::shared_ptr<KMBusRouteNode>> nodes;
    for (int i = 0; i < wps->GetSize(); ++i) nodes.push_back(Node(&(*wps)[i]));
    route->wayPoints = std::move(nodes);
  }
  // Takes just the code and the name, without the shared city parser that RouteCity runs for
  // "current_city".
  auto city = [](const CVBundle* c) {
    auto info = std::make_shared<KMCityInfo>();
    info->iCityID = Int(c, "code");
    info->cityName = TextIf(c, "name");
    return info;
  };
  if (const CVBundle* c = Object(&b, "start_city")) route->startCity = city(c);
  if (const CVBundle* c = Object(&b, "end_city")) route->endCity = city(c);
  // Equal names make the route multi-city only when both codes are non-zero and differ: codes 1
  // and 2 give true, 1 and 0 give false. Different names, or a missing one, give true whatever the
  // codes. With either city unset the flag is not touched. The price below depends on this result.
  if (route->startCity && route->endCity) {
    const KMCityInfo &s = *route->startCity, &e = *route->endCity;
    if (s.cityName && e.cityName && *s.cityName == *e.cityName)
      route->isMutilCityCarRoute = s.iCityID != 0 && e.iCityID != 0 && s.iCityID != e.iCityID;
    else
      route->isMutilCityCarRoute = true;
  }
  auto one = std::make_shared<KMCarOneRoute>();
  // "routes" is an object here, not an array as in the transit answer, which is why there is a
  // single route. A missing "routes" passes through as null.
  const CVBundle* legs = Object(Object(&b, "routes"), "legs");
  if (legs) {
    one->distance = Int(legs, "distance");
    one->time = Int(legs, "duration");
    if (taxi) one->price = Int(taxi, "total_price");
    one->startPoint = route->startPoint;
    one->endPoint = route->endPoint;
    // Both checks follow the assignment of the taxi total so that -1 replaces it. A distance of
    // 300000 keeps the price, 300001 loses it. Only this route's price changes; taxiInfo keeps its
    // total.
    if (route->isMutilCityCarRoute) one->price = -1;
    if (one->distance > 300000) one->price = -1;
    if (const Bundles* steps = Array(legs, "steps")) {
      std::vector<std::shared_ptr<KMCarRouteStep>> list;
      for (int i = 0; i < steps->GetSize(); ++i) {
        const CVBundle* e = &(*steps)[i];
        auto s = std::make_shared<KMCarRouteStep>();
        s->distance = Int(e, "distance");
        s->time = Int(e, "duration");
        s->type = Int(e, "type");
        s->direction = Int(e, "direction");
        s->turn = Int(e, "turn");
        s->iInCity = Int(e, "area");
        s->startPoint = MapPointOf(e, "start_loc");
        s->endPoint = MapPointOf(e, "end_loc");
        s->linePath = TextIf(e, "path");
        s->startTip = TextIf(e, "start_desc");
        s->endTip = TextIf(e, "end_desc");
        s->linkFormatTip = TextIf(e, "description");
        list.push_back(std::move(s));
      }
      one->stepList = std::move(list);
    }
  }
  // Read outside the "legs" block, so digest and traffic steps reach the route even when it has no
  // legs.
  if (const CVBundle* traffic = Object(&b, "traffic")) {
    one->strDigest = TextIf(traffic, "digest");
    one->bHaveIts = Bool(traffic, "haveits");
    if (const Bundles* steps = Array(Object(traffic, "legs"), "steps")) {
      std::vector<std::shared_ptr<KMItsRouteStatus>> list;
      // Appends the numbers of one array; a missing key adds nothing. The bundle must not be null,
      // which holds for the array elements passed below.
      auto numbers = [](const CVBundle* e, const char* key, std::vector<double>& out) {
        if (auto* a = e->GetDoubleArray(K(key)))
          for (int i = 0; i < a->GetSize(); ++i) out.push_back((*a)[i]);
      };
      for (int i = 0; i < steps->GetSize(); ++i) {
        auto s = std::make_shared<KMItsRouteStatus>();
        numbers(&(*steps)[i], "end", s->endArray);
        numbers(&(*steps)[i], "status", s->statusArray);
        // Pushed even when both arrays are empty, so that positions match those of the traffic
        // steps in the answer.
        list.push_back(std::move(s));
      }
      one->linkItsStepList = std::move(list);
    }
  }
  route->carRoutes = {one};
  return true;
}

bool KMSerail::parseRouteAddrResult_outPutResult(const KMSearchText& answer, KMAddressList* list) {
  if (!list || !answer || answer->empty()) return false;
  CVBundle b;
  // Stricter than the route readers, which accept such a text: here the caller gets false and the
  // list stays untouched.
  if (!Read(*answer, b)) return false;  // not JSON: no choices at all
  if (const CVBundle* c = Object(&b, "current_city")) list->currentCity = RouteCity(c);
  if (const CVBundle* a = Object(&b, "address_info")) {
    auto info = std::make_shared<KMAddressResultInfo>();
    info->isStartCityList = Bool(a, "have_stcitylist");
    info->isEndCityList = Bool(a, "have_encitylist");
    info->isStartPrio = Bool(a, "have_stprio");
    info->isEndPrio = Bool(a, "have_enprio");
    info->startKeyWord = TextIf(a, "st_keyword");
    info->endKeyWord = TextIf(a, "en_keyword");
    info->isMutableCity = Bool(a, "is_incity");
    info->startCityName = TextIf(a, "st_cityname");
    info->endCityName = TextIf(a, "en_cityname");
    info->startCityId = Int(a, "st_citycode");
    info->endCityId = Int(a, "en_citycode");
    info->startCount = Int(a, "st_count");
    info->endCount = Int(a, "en_count");
    list->resultInfo = info;
  }
  // Each of the four lists is replaced only when its key is present; an empty array in the answer
  // gives an empty list, a missing one leaves the field alone.
  if (const Bundles* a = Array(&b, "startcitys")) list->startCityList = CityCandidates(*a);
  if (const Bundles* a = Array(&b, "endcitys")) list->endCityList = CityCandidates(*a);
  if (const Bundles* a = Array(&b, "startpoints")) list->startAddressList = PlaceCandidates(*a);
  if (const Bundles* a = Array(&b, "endpoints")) list->endAddressList = PlaceCandidates(*a);
  if (const Bundles* wps = Array(&b, "waypoints_result")) {
    std::vector<std::vector<std::shared_ptr<KMAddressInfoNode>>> places;
    std::vector<std::vector<std::shared_ptr<KMCityInfoNode>>> cities;
    for (int i = 0; i < wps->GetSize(); ++i) {
      const Bundles* p = Array(&(*wps)[i], "waypoints");
      const Bundles* c = Array(&(*wps)[i], "waypointcitys");
      // Both lists get an entry for each waypoint, empty if need be, so that index i means the
      // same waypoint in both. If the first has only cities and the second only places, places is
      // [[], [...]] and cities is [[...], []].
      places.push_back(p ? PlaceCandidates(*p) : std::vector<std::shared_ptr<KMAddressInfoNode>>());
      cities.push_back(c ? CityCandidates(*c) : std::vector<std::shared_ptr<KMCityInfoNode>>());
    }
    list->waypointsAddressList = std::move(places);
    list->waypointsCityList = std::move(cities);
  }
  return true;
}

// An empty text fails, but one that is not JSON gives true with total and count 0, so callers
// cannot take true as proof of a line.
bool KMSerail::parseBusLineDetailResult_outPutResult(const KMSearchText& answer, KMBusLine* line) {
  if (!line || !answer || answer->empty()) return false;
  CVBundle b;
  Read(*answer, b);
  if (const CVBundle* c = Object(&b, "current_city")) {
    auto city = std::make_shared<KMCityInfo>();
    // Calls the shared parser directly instead of RouteCity, so cityName stays as the parser
    // leaves it.
    parsingCurrentCityBundle_Result(c, city.get());
    line->cityInfo = city;
  }
  line->total = Int(&b, "total");
  line->count = Int(&b, "count");
  if (const Bundles* details = Array(&b, "details")) {
    std::vector<std::shared_ptr<KMBusLineDetail>> content;
    for (int i = 0; i < details->GetSize(); ++i) {
      const CVBundle* e = &(*details)[i];
      auto d = std::make_shared<KMBusLineDetail>();
      // These fields are plain strings with no state for "missing", so an absent key leaves the
      // initial value in place.
      auto copy = [&](std::string& field, const char* key) {
        if (auto t = TextIf(e, key)) field = *t;
      };
      copy(d->linePath, "geo");
      copy(d->busLineName, "name");
      copy(d->startTime, "starttime");
      copy(d->endTime, "endtime");
      copy(d->busLineUid, "uid");
      d->isMonTicket = Bool(e, "ismonticket");
      d->maxPrice = Int(e, "maxprice");
      if (const Bundles* stations = Array(e, "stations")) {
        std::vector<std::shared_ptr<KMBusStation>> list;
        for (int k = 0; k < stations->GetSize(); ++k) {
          auto s = std::make_shared<KMBusStation>();
          s->name = TextIf(&(*stations)[k], "name");
          s->uid = TextIf(&(*stations)[k], "uid");
          s->point = MapPointOf(&(*stations)[k], "geo");
          list.push_back(std::move(s));
        }
        d->busStations = std::move(list);
      }
      content.push_back(std::move(d));
    }
    line->content = std::move(content);
  }
  return true;
}
