// The operations particular layers add to the layer base that the map
// control calls when it switches satellite images, traffic history, marks
// and ground images, or clears user heat-map tiles. A layer class derives
// the ones it answers; the control asks a layer for them by type, so it
// needs no layer class of its own.
#pragma once

#include <cstdint>

#include "map/engine/dev/inc/vi/vos/VBundle.h"

namespace _kestu_framework {

// The base map layer.
class IVSatelliteSwitch {
 public:
  virtual ~IVSatelliteSwitch() = default;
  virtual void SetSatellite(int on, int64_t parameter) = 0;
};

// The POI mark layer.
class IVMarkSwitch {
 public:
  virtual ~IVMarkSwitch() = default;
  virtual void SetMarkFlag(int on) = 0;
};

// The traffic layer: week and hour of historical traffic, 0 and 0 live;
// 1 when the data engine's traffic front took them, else 0.
class IVTrafficHistory {
 public:
  virtual ~IVTrafficHistory() = default;
  virtual int SetHistoryTime(int week, int hour) = 0;
};

// The user heat-map layer.
class IVTileClearing {
 public:
  virtual ~IVTileClearing() = default;
  virtual void ClearTiles() = 0;
};

// The ground image layer: records of a bundle (its "groundaddr" handle
// names the layer).
class IVGroundData {
 public:
  virtual ~IVGroundData() = default;
  virtual int AddGroundData(_kestu_vi::CVBundle& bundle) = 0;
  virtual int UpdateGroundData(_kestu_vi::CVBundle& bundle) = 0;
  virtual int RemoveGroundData(_kestu_vi::CVBundle& bundle) = 0;
};

}  // namespace _kestu_framework
