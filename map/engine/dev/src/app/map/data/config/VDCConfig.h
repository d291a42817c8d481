// The data engine's configuration holder: one of each configuration record
// (version, city directory, hot cities, styles, heat-map cities, Wi-Fi
// list, downloaded cities, resource pack, offline traffic list), their
// folders and the configuration commands.
#pragma once

#include "map/engine/dev/inc/vi/vos/VString.h"
#include "map/engine/dev/src/app/map/data/ImageQuality.h"
#include "map/engine/dev/src/app/map/data/config/VDCDirectory.h"
#include "map/engine/dev/src/app/map/data/config/VDCHotMap.h"
#include "map/engine/dev/src/app/map/data/config/VDCStyle.h"
#include "map/engine/dev/src/app/map/data/config/VDCTraffic.h"
#include "map/engine/dev/src/app/map/data/config/VDCUserdat.h"
#include "map/engine/dev/src/app/map/data/config/VDCVersion.h"

namespace _kestu_framework {

// The argument of commands 111 and 115: the bytes (an engine buffer the
// holder takes over) and their length.
struct CKVDCImageArg {
  unsigned char* bytes;
  int32_t length;
};

class CKVDCConfig {
 public:
  CKVDCConfig() = default;
  ~CKVDCConfig();
  CKVDCConfig(const CKVDCConfig&) = delete;
  CKVDCConfig& operator=(const CKVDCConfig&) = delete;

  // Creates the four folders and loads every record; 0 only for an empty
  // folder.
  int Init(const CVString& configFolder, const CVString& styleFolder, const CVString& packageFolder,
           const CVString& tempFolder);
  // 103-107, 109-111, 115, 116; any other code 0.
  int Command(int code, void* in, void* out);
  void Clear();

  CKVDCVersion m_version;
  CKVDCDirectory m_directory;
  CKVDCHotcity m_hotcity;
  CKVDCMapStyle m_mapStyle;
  CKVDCTrafficStyle m_trafficStyle;
  CKVDCSatelliteStyle m_satelliteStyle;
  CKVDCHotMap m_hotMap;
  CKVDCWifilog m_wifilog;
  CKVDCUserdat m_userdat;
  CKVDCResPack m_resPack;
  CKVDCTraffic m_traffic;
};

}  // namespace _kestu_framework
