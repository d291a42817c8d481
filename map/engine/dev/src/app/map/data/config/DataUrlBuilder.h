// Texts of the map data engine's requests: configuration files, units, city
// data, traffic, satellite and heat-map images. Hosts are the settings
// MAP_DATA_HOST ("/low/" for image quality 1, else "/high/"; styles always
// "/high/"), MAP_TRAFFIC_HOST ("/its.php"), MAP_SATELLITE_HOST ("/"),
// MAP_HEATMAP_HOST ("/heatmap/client?") and MAP_PROXY_HOST, read when a
// builder is made. Each request but the history traffic one ends with the
// common URL parameters when the common memory cache is registered.
// Satellite and heat-map requests are URL-encoded whole behind the proxy.
// Every operation answers 1, or 0 when a host or a required value is empty.
#pragma once

#include "map/engine/dev/inc/vi/vos/VString.h"

namespace _kestu_framework {

using _kestu_vi::CVString;

class IVCommonMemCacheInterface;

class CDataUrlBuilder {
 public:
  CDataUrlBuilder();
  ~CDataUrlBuilder();
  CDataUrlBuilder(const CDataUrlBuilder&) = delete;
  CDataUrlBuilder& operator=(const CDataUrlBuilder&) = delete;

  int GetVersionUrl(CVString& out, const CVString& c, const CVString& v);
  int GetCityIndexUrl(CVString& out, const CVString& v);
  int GetHotCityUrl(CVString& out, const CVString& v);
  int GetMapStyleUrl(CVString& out, const CVString& v);
  int GetResPackUrl(CVString& out, const CVString& v, const CVString& serv);
  int GetTrafficStyleUrl(CVString& out, const CVString& v);
  int GetSatelliteStyleUrl(CVString& out, const CVString& v);
  int GetUnitUrl(CVString& out, const CVString& c, const CVString& v);
  int GetCityUrl(CVString& out, const CVString& c, const CVString& v);
  int GetTrafficEventUrl(CVString& out, int city, const CVString& time);
  int GetTrafficUrl(CVString& out, const CVString& idv, const CVString& fv);
  // Appends to `out`.
  int GetGeoTrafficUrl(CVString& out, int city, int fv, int gv);
  int GetHistoryTrafficUrl(int week, int hour, CVString& out, const CVString& idv, const CVString& fv);
  int GetSatelliteUrl(CVString& out, int level, const CVString& c);
  int GetHeatmapUrl(CVString& out, int level, const CVString& c, int type);

 private:
  int Finish(CVString& out, const CVString& host, const CVString& request);
  int Wrap(CVString& out, const CVString& inner);
  CVString CommonParams();
  // "?qt=" qt "&c=" c "&v=" v "&fv=1000" on the data host; c and v required.
  int DataUrl(CVString& out, const char* qt, const CVString& c, const CVString& v);
  int FileUrl(CVString& out, const CVString& host, const char* what, const CVString& v, const CVString* serv, int fv);

  CVString m_strDataHost;
  CVString m_strTrafficHost;
  CVString m_strSatelliteHost;
  CVString m_strHeatmapHost;
  CVString m_strStyleHost;
  CVString m_strProxyHost;
  IVCommonMemCacheInterface* m_pCommon = nullptr;
};

}  // namespace _kestu_framework
