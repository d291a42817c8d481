#include "map/engine/dev/src/app/map/search/RouteParsers.h"

#include <cstdlib>
#include <cstring>

#include "map/engine/dev/inc/vi/vos/VCMMap.h"
#include "map/engine/dev/inc/vi/vos/VJson.h"
#include "map/engine/dev/src/app/map/search/JsonUtil.h"

namespace _kestu_framework {

using _kestu_vi::CVArray;
using _kestu_vi::CVBundle;
using _kestu_vi::CVString;
using Bundles = CVArray<CVBundle, CVBundle&>;

namespace {

constexpr auto Obj = JsonUtil_Object;
constexpr auto Arr = JsonUtil_Array;
CVString K(const char* k) { return CVString(k); }
bool IsObj(const VJsonItem* i) { return i && i->type == VJson_Object; }

constexpr auto Strings = JsonUtil_CopyStrings;
constexpr auto Ints = JsonUtil_CopyInts;

CVBundle EndPoint(const VJsonItem* item) {
  CVBundle p;
  if (!IsObj(item)) return p;
  if (const VJsonItem* bs = JsonUtil_Member(item, "bus_stop", VJson_Number)) p.SetBool(K("bus_stop"), bs->valueint == 1);
  JsonUtil_CopyString(item, "uid", "uid", p);
  JsonUtil_CopyString(item, "wd", "name", p);
  JsonUtil_CopyString(item, "pt", "geo", p);
  return p;
}

void Strategy(const VJsonItem* result, CVBundle& b, int kind, int absent) {
  int sy = 0;
  bool has = JsonUtil_GetInt(result, "sy", &sy);
  if (has) b.SetInt(K("strategy"), sy);
  b.SetInt(K("plankind"), has ? JsonUtil_PlanKindFromAnswer(kind, sy) : absent);
}

void CurrentCity(const VJsonItem* root, CVBundle& b) {
  CVBundle city;
  if (JsonUtil_CopyCurrentCity(Obj(root, "current_city"), city)) b.SetBundle(K("current_city"), city);
}

void ParseBusLine(const VJsonItem* line, CVBundle& b, bool* subway) {
  if (!IsObj(line)) return;
  Ints(line, b, {"distance", "duration", "type"});
  Strings(line, b, {"start_location", "end_location"});
  JsonUtil_CopyString(line, "path", "path_geo", b);
  JsonUtil_CopyString(line, "instructions", "instructions", b);
  if (const VJsonItem* v = Obj(line, "vehicle")) {
    CVBundle vb;
    JsonUtil_CopyString(v, "name", "name", vb);
    int type = 0;
    if (JsonUtil_GetInt(v, "type", &type)) {
      vb.SetInt(K("type"), type);
      if (type == 1) *subway = true;
    }
    Strings(v, vb, {"uid", "start_time", "end_time", "start_uid", "end_uid", "start_name", "end_name"});
    Ints(v, vb, {"stop_num", "total_price", "zone_price"});
    if (const VJsonItem* nb = Obj(v, "next_bus_info")) Ints(nb, vb, {"remain_time", "remain_dis", "remain_stops"});
    b.SetBundle(K("vehicle"), vb);
  }
}

int ParseBusRoute(const VJsonItem* route, CVBundle& b, bool* subway) {
  const VJsonItem* legs = Arr(route, "legs");
  const VJsonItem* leg = legs ? VJsonGetArrayItem(legs, 0) : nullptr;
  if (!IsObj(leg)) return 0;
  const VJsonItem* steps = Arr(leg, "steps");
  if (!steps) return 0;
  CVBundle lb;
  JsonUtil_CopyString(leg, "start_location", "start_geo", lb);
  JsonUtil_CopyString(leg, "end_location", "end_geo", lb);
  JsonUtil_CopyInt(leg, "distance", "distance", lb);
  JsonUtil_CopyInt(leg, "duration", "time", lb);
  Bundles stepList;
  for (const VJsonItem* s = steps->child; s; s = s->next) {
    if (s->type != VJson_Array) continue;
    Bundles lines;
    for (const VJsonItem* l = s->child; l; l = l->next) {
      CVBundle one;
      ParseBusLine(l, one, subway);
      lines.Add(one);
    }
    if (lines.GetSize()) {
      CVBundle step;
      step.SetBundleArray(K("busline"), lines);
      stepList.Add(step);
    }
  }
  if (stepList.GetSize()) lb.SetBundleArray(K("steps"), stepList);
  b.SetBundle(K("legs"), lb);
  return 1;
}

int ParseStepPois(const VJsonItem* item, Bundles& out) {
  if (!item || item->type != VJson_Array) return 0;
  int added = 0;
  for (const VJsonItem* e = item->child; e; e = e->next) {
    if (!IsObj(e)) continue;
    CVBundle p;
    JsonUtil_CopyString(e, "location", "location", p);
    JsonUtil_CopyInt(e, "type", "type", p);
    JsonUtil_CopyString(e, "name", "name", p);
    if (const VJsonItem* d = VJsonGetObjectItem(e, "detail")) {
      CVBundle db;
      JsonUtil_CopyString(d, "instructions", "instructions", db);
      JsonUtil_CopyInt(d, "position", "position", db);
      JsonUtil_CopyString(d, "speed", "speed", db);
      p.SetBundle(K("detail"), db);
    }
    out.Add(p);
    ++added;
  }
  return added > 0;
}

const VJsonItem* NonEmptyArray(const VJsonItem* o, const char* n) {
  const VJsonItem* a = Arr(o, n);
  return a && a->child ? a : nullptr;
}

}  // namespace

int ParseRouteCity(const VJsonItem* item, CVBundle& b) {
  if (!IsObj(item)) return 0;
  JsonUtil_CopyInt(item, "code", "code", b);
  JsonUtil_CopyString(item, "cname", "name", b);
  return 1;
}

int ParseCarRoutes(const VJsonItem* content, CVBundle& out) {
  const VJsonItem* routes = NonEmptyArray(content, "routes");
  if (!routes || !IsObj(routes->child)) return 0;
  const VJsonItem* legs = NonEmptyArray(routes->child, "legs");
  if (!legs) return 0;
  Bundles steps, counts;
  int distance = 0, duration = 0;
  for (const VJsonItem* leg = legs->child; leg; leg = leg->next) {
    if (!IsObj(leg)) return 0;
    const VJsonItem* ls = NonEmptyArray(leg, "steps");
    if (!ls) return 0;
    int d = 0, t = 0, n = 0;
    JsonUtil_GetInt(leg, "distance", &d);
    JsonUtil_GetInt(leg, "duration", &t);
    distance += d;
    duration += t;
    for (const VJsonItem* s = ls->child; s; s = s->next) {
      if (!IsObj(s)) return 0;
      CVBundle sb;
      Ints(s, sb, {"distance", "duration", "type", "area", "direction", "turn"});
      JsonUtil_CopyString(s, "start_location", "start_loc", sb);
      JsonUtil_CopyString(s, "end_location", "end_loc", sb);
      JsonUtil_CopyString(s, "path", "path", sb);
      JsonUtil_CopyString(s, "instructions", "description", sb);
      JsonUtil_CopyString(s, "start_instructions", "start_desc", sb);
      JsonUtil_CopyString(s, "end_instructions", "end_desc", sb);
      Bundles pois;
      if (ParseStepPois(VJsonGetObjectItem(s, "pois"), pois)) sb.SetBundleArray(K("pois"), pois);
      steps.Add(sb);
      ++n;
    }
    CVBundle c;
    c.SetInt(K("stepcnt"), n);
    counts.Add(c);
  }
  CVBundle lb;
  lb.SetBundleArray(K("steps"), steps);
  lb.SetBundleArray(K("stepcnts"), counts);
  lb.SetInt(K("distance"), distance);
  lb.SetInt(K("duration"), duration);
  out.SetBundle(K("legs"), lb);
  return 1;
}

int ParseRouteTraffic(const VJsonItem* content, CVBundle& out) {
  const VJsonItem* traffic = Obj(content, "traffic");
  if (!traffic) return 1;
  const VJsonItem* routes = NonEmptyArray(traffic, "routes");
  if (!routes || !IsObj(routes->child)) return 0;
  JsonUtil_CopyString(routes->child, "digest", "digest", out);
  const VJsonItem* legs = NonEmptyArray(routes->child, "legs");
  if (!legs) return 0;
  Bundles steps;
  bool have = false;
  for (const VJsonItem* leg = legs->child; leg; leg = leg->next) {
    const VJsonItem* ls = IsObj(leg) ? NonEmptyArray(leg, "steps") : nullptr;
    if (!ls) return 0;
    for (const VJsonItem* s = ls->child; s; s = s->next) {
      if (!IsObj(s)) return 0;
      const VJsonItem* end = VJsonGetObjectItem(s, "end");
      const VJsonItem* status = VJsonGetObjectItem(s, "status");
      if (!end && !status) continue;
      CVArray<double, double&> ends, states;
      if (end && end->type == VJson_Array) {
        if (!status || status->type != VJson_Array) return 0;
        int n = VJsonGetArraySize(end);
        if (n == 0 || n != VJsonGetArraySize(status)) return 0;
        for (int i = 0; i < n; ++i) {
          const VJsonItem* e = VJsonGetArrayItem(end, i);
          const VJsonItem* st = VJsonGetArrayItem(status, i);
          double ev = e && e->type == VJson_Number ? e->valueint : 0;
          double sv = st && st->type == VJson_Number ? st->valueint : 0;
          if (sv != 0) have = true;
          ends.Add(ev);
          states.Add(sv);
        }
      } else if (end && status && end->type == VJson_Number && status->type == VJson_Number) {
        double zero = 0;
        ends.Add(zero);
        states.Add(zero);
      } else {
        return 0;
      }
      CVBundle sb;
      sb.SetDoubleArray(K("end"), ends);
      sb.SetDoubleArray(K("status"), states);
      steps.Add(sb);
    }
  }
  if (!steps.GetSize()) return 0;
  CVBundle lb;
  lb.SetBundleArray(K("steps"), steps);
  out.SetBundle(K("legs"), lb);
  out.SetBool(K("haveits"), have);
  return 1;
}

int ParseRouteTaxi(const VJsonItem* content, CVBundle& out) {
  if (!IsObj(content)) return 0;
  const VJsonItem* taxi = Obj(content, "taxi");
  if (!taxi) return 1;
  int total = 0;
  if (const VJsonItem* detail = Arr(taxi, "detail")) {
    for (const VJsonItem* e = detail->child; e; e = e->next) {
      const VJsonItem* desc = JsonUtil_Member(e, "desc", VJson_String);
      if (!desc || !desc->valuestring) continue;
      CVString d(desc->valuestring);
      static const CVString allDay = _kestu_vi::CVCMMap::Utf8ToUnicode("全天", 6);
      static const CVString daytime = _kestu_vi::CVCMMap::Utf8ToUnicode("白天", 6);
      if (d.Find(allDay.GetBuffer()) < 0 && d.Find(daytime.GetBuffer()) < 0) continue;
      const VJsonItem* tp = JsonUtil_Member(e, "total_price", VJson_String);
      total = tp && tp->valuestring ? std::atoi(tp->valuestring) : 0;
      CVBundle one;
      Strings(e, one, {"desc", "start_price", "km_price", "total_price"});
      Bundles list;
      list.Add(one);
      out.SetBundleArray(K("detail"), list);
      break;
    }
  }
  JsonUtil_CopyString(taxi, "remark", "remark", out);
  Ints(taxi, out, {"distance", "duration"});
  out.SetInt(K("total_price"), total);
  return 1;
}

int ParseBusRouteResult(const VJsonItem* root, CVBundle& b) {
  const VJsonItem* result = root ? VJsonGetObjectItem(root, "result") : nullptr;
  if (!result) return 0;
  JsonUtil_CopyInt(result, "total", "total", b);
  Strategy(result, b, 1, 3);
  CurrentCity(root, b);
  if (VJsonGetObjectItem(result, "start")) b.SetBundle(K("start_point"), EndPoint(Obj(result, "start")));
  if (VJsonGetObjectItem(result, "end")) b.SetBundle(K("end_point"), EndPoint(Obj(result, "end")));
  const VJsonItem* content = Obj(root, "content");
  const VJsonItem* routes = Arr(content, "routes");
  if (!routes) return 0;
  bool subway = false;
  Bundles list;
  for (const VJsonItem* r = routes->child; r; r = r->next) {
    CVBundle rb;
    if (ParseBusRoute(r, rb, &subway)) list.Add(rb);
  }
  if (list.GetSize()) b.SetBundleArray(K("routes"), list);
  b.SetBool(K("have_subway"), subway);
  CVBundle taxi;
  if (ParseRouteTaxi(content, taxi)) b.SetBundle(K("taxi"), taxi);
  return 1;
}

int ParseCarRouteResult(const VJsonItem* root, CVBundle& b) {
  const VJsonItem* result = Obj(root, "result");
  if (!result) return 0;
  JsonUtil_CopyInt(result, "total", "total", b);
  JsonUtil_CopyInt(result, "avoid_jam", "avoid_jam", b);
  CVBundle sc;
  if (ParseRouteCity(VJsonGetObjectItem(result, "start_city"), sc)) b.SetBundle(K("start_city"), sc);
  if (const VJsonItem* ec = Arr(result, "end_city")) {
    int n = VJsonGetArraySize(ec);
    Bundles wps;
    for (int i = 0; i < n; ++i) {
      CVBundle c;
      if (!ParseRouteCity(VJsonGetArrayItem(ec, i), c)) continue;
      if (i == n - 1) b.SetBundle(K("end_city"), c);
      else wps.Add(c);
    }
    if (wps.GetSize()) b.SetBundleArray(K("waypoint_citys"), wps);
  }
  Strategy(result, b, 0, 0);
  CurrentCity(root, b);
  if (VJsonGetObjectItem(result, "start")) b.SetBundle(K("start_point"), EndPoint(Obj(result, "start")));
  if (const VJsonItem* ends = Arr(result, "end")) {
    int n = VJsonGetArraySize(ends);
    Bundles wps;
    for (int i = 0; i < n; ++i) {
      const VJsonItem* e = VJsonGetArrayItem(ends, i);
      if (!IsObj(e)) continue;
      if (i == n - 1) b.SetBundle(K("end_point"), EndPoint(e));
      else {
        CVBundle p = EndPoint(e);
        wps.Add(p);
      }
    }
    if (wps.GetSize()) b.SetBundleArray(K("waypoints"), wps);
  }
  const VJsonItem* content = Obj(root, "content");
  if (!content) return 0;
  CVBundle routes, traffic, taxi;
  if (ParseCarRoutes(content, routes)) b.SetBundle(K("routes"), routes);
  if (ParseRouteTraffic(content, traffic)) b.SetBundle(K("traffic"), traffic);
  if (ParseRouteTaxi(content, taxi)) b.SetBundle(K("taxi"), taxi);
  return 1;
}

}  // namespace _kestu_framework
