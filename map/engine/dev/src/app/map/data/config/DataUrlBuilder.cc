/*
 * Builds the request URLs for map data, styles, traffic, satellite and heat-map images. The
 * constructor reads the host settings once, joins each to its fixed path and fetches the component
 * that supplies the common parameters. The getters answer 0 and leave the output alone when a host
 * they need is empty, otherwise 1. Most requests are a host, a query and the common parameters,
 * put together by Finish; satellite and heat-map URLs are instead passed through Wrap, which makes
 * them a parameter of the proxy URL.
 */
#include "map/engine/dev/src/app/map/data/config/DataUrlBuilder.h"

#include <string>

#include "map/engine/dev/inc/vi/vos/VCMMap.h"
#include "map/engine/dev/inc/vi/vos/VCom.h"
#include "map/engine/dev/src/app/map/data/ImageQuality.h"
#include "map/engine/dev/src/app/map/data/storage/VCommonMemCache.h"
#include "platform/foundation/settings.h"

namespace _kestu_framework {

namespace {

// The setting's URL (scheme kept) without a trailing "/", then the path;
// empty when the setting is.
CVString HostSetting(const char* key, const char* path) {
  std::string host = platform::foundation::Settings::stringForKey(key);
  while (!host.empty() && host.back() == '/') host.pop_back();
  // Without this return an unset host would yield the bare path, and the IsEmpty checks in the
  // getters would no longer catch it.
  if (host.empty()) return CVString();
  return _kestu_vi::CVCMMap::Utf8ToUnicode(host.data(), static_cast<int>(host.size())) + path;
}

CVString Num(int n) {
  CVString s;
  s.Format("%d", n);
  return s;
}

// Leaves out the whole parameter when the value is empty, so no bare "&v=" is sent. The name has
// to bring its own "&" and "=".
void Opt(CVString& s, const char* name, const CVString& value) {
  if (!value.IsEmpty()) s += CVString(name) + value;
}

}  // namespace

CDataUrlBuilder::CDataUrlBuilder() {
  // The image quality is read here once for the data host, so a later change does not move an
  // existing builder between "/low/" and "/high/". The style host uses the same setting but always
  // takes "/high/".
  m_strDataHost = HostSetting("MAP_DATA_HOST", GetImageQuality() == 1 ? "/low/" : "/high/");
  m_strTrafficHost = HostSetting("MAP_TRAFFIC_HOST", "/its.php");
  m_strSatelliteHost = HostSetting("MAP_SATELLITE_HOST", "/");
  m_strHeatmapHost = HostSetting("MAP_HEATMAP_HOST", "/heatmap/client?");
  m_strStyleHost = HostSetting("MAP_DATA_HOST", "/high/");
  m_strProxyHost = HostSetting("MAP_PROXY_HOST", "/?qt=rg&mmproxyver=1&url=");
  void* p = nullptr;
  if (_kestu_vi::CVComRegistry::CreateInstance(CVString(KESTU_COMMONMEMCACHE_INSTANCE), CVString(KESTU_COMMONMEMCACHE_INTERFACE),
                                               &p) == 0)
    m_pCommon = static_cast<IVCommonMemCacheInterface*>(p);
}

CDataUrlBuilder::~CDataUrlBuilder() {
  // Gives back the reference that CreateInstance handed out in the constructor.
  if (m_pCommon) m_pCommon->Release();
}

// Without the component the result is empty and URLs go out without common parameters; that is not
// treated as a failure.
CVString CDataUrlBuilder::CommonParams() {
  CVString params;
  if (m_pCommon) m_pCommon->GetURLParams(params, 1, 0);
  return params;
}

int CDataUrlBuilder::Finish(CVString& out, const CVString& host, const CVString& request) {
  out = host + request + CommonParams();
  return 1;
}

// The inner URL must be complete, common parameters included, before it is encoded. Unencoded, its
// "&" would end the proxy's url parameter and the rest would be read as parameters of the proxy.
int CDataUrlBuilder::Wrap(CVString& out, const CVString& inner) {
  out = m_strProxyHost + _kestu_vi::CVCMMap::UrlEncode(inner);
  return 1;
}

// Shared by the style, city list and resource getters, which differ in host, name and fv. An empty
// version is left out and the request still goes ahead; a null serv means the request has no such
// parameter.
int CDataUrlBuilder::FileUrl(CVString& out, const CVString& host, const char* what, const CVString& v, const CVString* serv,
                             int fv) {
  if (host.IsEmpty()) return 0;
  CVString r = CVString("?qt=vFile&c=") + what;
  Opt(r, "&v=", v);
  if (serv) Opt(r, "&serv=", *serv);
  r += CVString("&fv=") + Num(fv);
  return Finish(out, host, r);
}

int CDataUrlBuilder::GetVersionUrl(CVString& out, const CVString& c, const CVString& v) {
  if (m_strDataHost.IsEmpty()) return 0;
  CVString r("?qt=vVer");
  Opt(r, "&c=", c);
  Opt(r, "&v=", v);
  r += "&p=map";
  return Finish(out, m_strDataHost, r);
}

int CDataUrlBuilder::GetCityIndexUrl(CVString& out, const CVString& v) { return FileUrl(out, m_strDataHost, "cityidx", v, nullptr, 1); }
int CDataUrlBuilder::GetHotCityUrl(CVString& out, const CVString& v) { return FileUrl(out, m_strDataHost, "hotcity", v, nullptr, 1); }
int CDataUrlBuilder::GetMapStyleUrl(CVString& out, const CVString& v) { return FileUrl(out, m_strStyleHost, "mstyle", v, nullptr, 102); }
int CDataUrlBuilder::GetResPackUrl(CVString& out, const CVString& v, const CVString& serv) {
  return FileUrl(out, m_strStyleHost, "rsc", v, &serv, 1);
}
int CDataUrlBuilder::GetTrafficStyleUrl(CVString& out, const CVString& v) {
  return FileUrl(out, m_strStyleHost, "istyle", v, nullptr, 103);
}
int CDataUrlBuilder::GetSatelliteStyleUrl(CVString& out, const CVString& v) {
  return FileUrl(out, m_strStyleHost, "sstyle", v, nullptr, 102);
}

// Here both c and v are required, unlike the optional version in FileUrl. For "vUnit" with c "a"
// and v "b" the query is "?qt=vUnit&c=a&v=b&fv=1000", before the common parameters.
int CDataUrlBuilder::DataUrl(CVString& out, const char* qt, const CVString& c, const CVString& v) {
  if (m_strDataHost.IsEmpty() || c.IsEmpty() || v.IsEmpty()) return 0;
  return Finish(out, m_strDataHost, CVString("?qt=") + qt + "&c=" + c + "&v=" + v + "&fv=" + Num(1000));
}

int CDataUrlBuilder::GetUnitUrl(CVString& out, const CVString& c, const CVString& v) { return DataUrl(out, "vUnit", c, v); }

int CDataUrlBuilder::GetCityUrl(CVString& out, const CVString& c, const CVString& v) { return DataUrl(out, "vCity", c, v); }

int CDataUrlBuilder::GetTrafficEventUrl(CVString& out, int city, const CVString& time) {
  // Only -1 counts as no city; 0 and other negative numbers are sent as they are.
  if (m_strTrafficHost.IsEmpty() || city == -1) return 0;
  CVString r = CVString("?qt=etra&c=") + Num(city);
  Opt(r, "&time=", time);
  return Finish(out, m_strTrafficHost, r);
}

int CDataUrlBuilder::GetTrafficUrl(CVString& out, const CVString& idv, const CVString& fv) {
  if (m_strTrafficHost.IsEmpty()) return 0;
  CVString r("?qt=vtra");
  Opt(r, "&idv=", idv);
  Opt(r, "&fv=", fv);
  r += "&stv=4";
  return Finish(out, m_strTrafficHost, r);
}

int CDataUrlBuilder::GetGeoTrafficUrl(CVString& out, int city, int fv, int gv) {
  if (m_strTrafficHost.IsEmpty()) return 0;
  out += m_strTrafficHost + "?qt=geovtra&city=" + Num(city) + "&fv=" + Num(fv) + "&gv=" + Num(gv) + "&stv=4" + CommonParams();
  return 1;
}

// Puts the URL together without Finish, so the common parameters are not part of it. Week and hour
// are sent unchecked.
int CDataUrlBuilder::GetHistoryTrafficUrl(int week, int hour, CVString& out, const CVString& idv, const CVString& fv) {
  if (m_strTrafficHost.IsEmpty()) return 0;
  CVString r("?qt=hisvtra");
  Opt(r, "&fv=", fv);
  CVString wh;
  wh.Format("&week=%d&hour=%d", week, hour);
  r += wh;
  Opt(r, "&idv=", idv);
  r += "&stv=4";
  out = m_strTrafficHost + r;
  return 1;
}

int CDataUrlBuilder::GetSatelliteUrl(CVString& out, int level, const CVString& c) {
  if (m_strSatelliteHost.IsEmpty() || m_strProxyHost.IsEmpty()) return 0;
  // Unlike the data host, the quality is read on every call, so a change takes effect with the
  // next satellite URL.
  CVString r(GetImageQuality() == 1 ? "?type=rawsate" : "?type=rawsateH");
  // Levels above 19 ask for level 19, the finest row of the satellite unit table; level 21 gives
  // "&l=19".
  r += CVString("&l=") + Num(level < 19 ? level : 19);
  Opt(r, "&c=", c);
  return Wrap(out, m_strSatelliteHost + r + CommonParams());
}

int CDataUrlBuilder::GetHeatmapUrl(CVString& out, int level, const CVString& c, int type) {
  if (m_strHeatmapHost.IsEmpty() || m_strProxyHost.IsEmpty()) return 0;
  CVString r;
  // No leading "?" here, because the heat-map host path already ends with one. Levels above 17 ask
  // for 17, the data level that view levels 17 to 20 share in the heat-map unit table.
  r.Format("qt=heatmap&l=%d&type=%d", level < 17 ? level : 17, type);
  Opt(r, "&c=", c);
  return Wrap(out, m_strHeatmapHost + r + CommonParams());
}

}  // namespace _kestu_framework
