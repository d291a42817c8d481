// Options and results of the map kit's searches.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/location/location.h"

using KMKCoordinate = platform::location::Coordinate2D;

class KMKAddressComponent {
 public:
  std::string streetNumber, streetName, district, city, province;
};

class KMKReverseGeoCodeOption {
 public:
  KMKCoordinate reverseGeoPoint;
  void setReverseGeoPoint(KMKCoordinate point) { reverseGeoPoint = point; }
};

class KMKReverseGeoCodeResult {
 public:
  KMKAddressComponent addressDetail;
  std::string address;
  KMKCoordinate location;
};

class KMKBasePoiSearchOption {
 public:
  virtual ~KMKBasePoiSearchOption() = default;
  std::optional<std::string> keyword;  // nothing: refused
  int pageIndex = 0;
  int pageCapacity = 10;
  void setPageCapacity(int capacity) { pageCapacity = capacity; }
};

class KMKNearbySearchOption : public KMKBasePoiSearchOption {
 public:
  KMKCoordinate location;
  int radius = 0;
  void setLocation(KMKCoordinate point) { location = point; }
  void setRadius(int metres) { radius = metres; }
};

class KMKPoiInfo {
 public:
  std::string name;
  std::string address;
  KMKCoordinate pt;
};

class KMKPoiResult {
 public:
  std::vector<std::shared_ptr<KMKPoiInfo>> poiInfoList;
};
