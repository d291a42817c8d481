// The map kit as the program starts it, and answers of the peer's search
// module for the task screens: reverse geocoding and nearby places, in the
// service's own answer form.
#pragma once

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "map/engine/dev/inc/vi/vos/VCMMap.h"
#include "map/engine/dev/src/app/map/geom/VProjection.h"
#include "map/engine/dev/src/app/map/core/KMAppTools.h"
#include "map/sdk/src/KMKMapManager.h"
#include "tools/peer/peer.h"
#include "tools/peer/search_module.h"

namespace mapsearchtest {

// Makes and starts the kit once for the test program, as the application
// delegate does.
inline void startMapKit() {
  static auto* kit = [] {
    auto* k = new std::shared_ptr<KMKMapManager>(std::make_shared<KMKMapManager>());
    (*k)->start_generalDelegate("fq-test-map-key", {});
    return k;
  }();
  (void)kit;
}

inline std::shared_ptr<fqpeer::SearchModule> searchModule(fqpeer::Peer& peer) {
  return peer.module<fqpeer::SearchModule>("search");
}

// The address of every position the device asks about.
inline std::string reverseAnswer(const std::string& address, const std::string& province, const std::string& city,
                                 const std::string& district, const std::string& street = "") {
  nlohmann::json j = {
      {"result", {{"type", 44}, {"error", 0}}},
      {"content",
       {{"address", address},
        {"address_detail",
         {{"province", province}, {"city", city}, {"district", district}, {"street", street}, {"street_number", ""}}},
        {"point", {{"x", "0"}, {"y", "0"}}},
        {"surround_poi", nlohmann::json::array()}}}};
  return j.dump();
}

// The engine's point text of a position.
inline std::string geoText(double lng, double lat) {
  _kestu_vi::CVString s;
  KMAppTools::TransPointToGeo_outputGeo(GeoToMercator(KMPoint{lng, lat}), &s);
  return _kestu_vi::CVCMMap::UnicodeToUtf8String(s);
}

// n places of a keyword around a point: "<keyword><i>" at "<keyword>路<i>号",
// each 0.0001 degrees further north-east.
inline std::string placesAnswer(const std::string& keyword, double lng, double lat, int n) {
  nlohmann::json content = nlohmann::json::array();
  for (int i = 0; i < n; ++i)
    content.push_back({{"name", keyword + std::to_string(i)},
                       {"uid", keyword + "-" + std::to_string(i)},
                       {"addr", keyword + "路" + std::to_string(i) + "号"},
                       {"geo", geoText(lng + i * 0.0001, lat + i * 0.0001)}});
  nlohmann::json j = {{"result", {{"type", 21}, {"total", n}}}, {"content", content}};
  return j.dump();
}

}  // namespace mapsearchtest
