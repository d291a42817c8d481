// The data query engine: the one entry to map data for the layers and the
// map control. It owns the shared work buffer, the configuration holder
// and the query fronts (vector, satellite, heat map, traffic), answers
// queries by data kind (257: satellite ids, then vector ids) and routes the
// numbered commands; another kind, or a front not made (before Init or
// after a failed one), answers 0, null or -1. The store limits of Init:
// vector ("maptmpmax"), satellite and heat map ("domtmpmax"), traffic
// ("itstmpmax"); the last one ("ssgtmpmax") is taken and not used.
// One process-wide instance, component "kestu_map_vmapdata_0" /
// "kestu_map_vmapdata_engine". Queries on the data thread, commands on the
// main thread; Init and Uninit while no query runs.
#pragma once

#include <atomic>
#include <memory>

#include "map/engine/dev/inc/vi/vos/VCom.h"
#include "map/engine/dev/inc/vi/vos/VTempl.h"
#include "map/engine/dev/src/app/map/data/config/VDCConfig.h"
#include "map/engine/dev/src/app/map/data/heatmap/VDHHeatmap.h"
#include "map/engine/dev/src/app/map/data/satellite/VDDSatellite.h"
#include "map/engine/dev/src/app/map/data/traffic/VIDDataset.h"
#include "map/engine/dev/src/app/map/data/vector/VMDQueryFront.h"

namespace _kestu_framework {

#define KESTU_MAPDATA_INSTANCE "kestu_map_vmapdata_0"
#define KESTU_MAPDATA_ENGINE "kestu_map_vmapdata_engine"

struct tagVDEViewSize {
  int width;
  int height;
};

class IVMapDataengineInterface : public IVInterface {
 public:
  virtual int Init(const CVString& cfgRoot, const CVString& styleResPath, const CVString& vmpRoot,
                   const CVString& tmpRoot, const CVString& tmpPast, const CVString& importRoot,
                   tagVDEViewSize viewSize, int quality, int vectorTmpMax, int imageTmpMax, int trafficTmpMax,
                   int heatmapTmpMax) = 0;
  virtual int Query(int kind, int level, const _kestu_vi::_VPoint* quad, _kestu_vi::CVArray<CKVDBID>& outIDs,
                    int request, int reserved, uint32_t margins, _kestu_vi::CVRect* outRect) = 0;
  virtual int HasUnits(int kind, _kestu_vi::CVArray<CKVDBID>& ids) = 0;
  virtual int QueryAndLoad(int kind, int level, const _kestu_vi::_VPoint* quad, _kestu_vi::CVArray<CKVDBID>& outIDs,
                           int reserved) = 0;
  virtual int QueryUnitIDs(int kind, int level, const _kestu_vi::_VPoint* quad,
                           const _kestu_vi::CVArray<CKVDBID>& wanted, _kestu_vi::CVArray<CKVDBID>& outIDs) = 0;
  virtual CKVDBEntiySet* QueryByIDs(int kind, const CKVDBID* ids, int count, int reserved) = 0;
  virtual CKVDBEntiySet* QueryLabels(int kind, int level, const _kestu_vi::_VPoint* quad, int subKind) = 0;
  virtual int Command(int number, void* in, void* out) = 0;
  // The temporary unit stores of the traffic, vector and satellite fronts
  // closed, in this order; 1.
  virtual int CloseStores() = 0;
  // The same stores opened again (traffic, satellite, vector): the OR of
  // their answers.
  virtual int ReopenStores() = 0;
  virtual void Uninit() = 0;
  virtual VectorQueryFront* GetVectorFront() = 0;
};

class CKVDEQuery : public IVMapDataengineInterface {
 public:
  // The one instance, made on first use (count 0 until QueryInterface).
  static CKVDEQuery* GetInstance();

  unsigned int QueryInterface(const CVString& name, void** out) override;
  int Release() override;
  int AddRef() override;
  int Init(const CVString& cfgRoot, const CVString& styleResPath, const CVString& vmpRoot, const CVString& tmpRoot,
           const CVString& tmpPast, const CVString& importRoot, tagVDEViewSize viewSize, int quality,
           int vectorTmpMax, int imageTmpMax, int trafficTmpMax, int heatmapTmpMax) override;
  int Query(int kind, int level, const _kestu_vi::_VPoint* quad, _kestu_vi::CVArray<CKVDBID>& outIDs, int request,
            int reserved, uint32_t margins, _kestu_vi::CVRect* outRect) override;
  int HasUnits(int kind, _kestu_vi::CVArray<CKVDBID>& ids) override;
  int QueryAndLoad(int kind, int level, const _kestu_vi::_VPoint* quad, _kestu_vi::CVArray<CKVDBID>& outIDs,
                   int reserved) override;
  int QueryUnitIDs(int kind, int level, const _kestu_vi::_VPoint* quad, const _kestu_vi::CVArray<CKVDBID>& wanted,
                   _kestu_vi::CVArray<CKVDBID>& outIDs) override;
  CKVDBEntiySet* QueryByIDs(int kind, const CKVDBID* ids, int count, int reserved) override;
  CKVDBEntiySet* QueryLabels(int kind, int level, const _kestu_vi::_VPoint* quad, int subKind) override;
  int Command(int number, void* in, void* out) override;
  int CloseStores() override;
  int ReopenStores() override;
  void Uninit() override;
  VectorQueryFront* GetVectorFront() override { return m_pVector.get(); }
  TrafficQueryFront* GetTrafficFront() { return m_pTraffic.get(); }
  SatelliteQueryFront* GetSatelliteFront() { return m_pSatellite.get(); }
  HeatmapQueryFront* GetHeatmapFront() { return m_pHeatmap.get(); }
  // The unit-cache side n of a view: max((w >> 8) * 2 + 4, (h >> 8) * 2 + 4).
  static int CacheSide(tagVDEViewSize viewSize);

 private:
  CKVDEQuery() = default;
  ~CKVDEQuery() override { Uninit(); }

  std::unique_ptr<_kestu_vi::CVMemBuffer> m_pBuffer;
  std::unique_ptr<CKVDCConfig> m_pConfig;
  std::unique_ptr<VectorQueryFront> m_pVector;
  std::unique_ptr<SatelliteQueryFront> m_pSatellite;
  std::unique_ptr<HeatmapQueryFront> m_pHeatmap;
  std::unique_ptr<TrafficQueryFront> m_pTraffic;
  CVComRefCount m_ref;
};

// Factory of the engine component.
unsigned int CreateMapDataEngineInstance(const CVString& name, void** out);

}  // namespace _kestu_framework
