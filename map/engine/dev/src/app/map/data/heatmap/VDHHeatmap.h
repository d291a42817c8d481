// Heat maps (data kind 0x1000001): the unit store "HMTempdat" under
// "col_row_level_type", each value {u32 data version, u32 expiry (seconds
// since 1970), u32 tag 0x02223344, u32 placeholder flag, the PNG bytes or
// the placeholder bytes}, the data set with its memory cache and the query
// front. A new data version in an answer empties the store and the cache
// (65289 (32, 1)); new units post 65289 (32, 0). Units past their expiry
// are asked for again. A heat-map message may bring a new heat-map city
// list, inline or from a URL (unit requests wait up to 10 s for it).
#pragma once

#include <atomic>
#include <memory>

#include "map/engine/dev/src/app/map/data/satellite/VDImageFront.h"
#include "map/engine/dev/src/app/map/data/satellite/VDImageTMP.h"
#include "map/engine/dev/src/app/map/data/vector/VMDCache.h"

namespace _kestu_framework {

constexpr uint32_t kVDHeatmapTag = 0x02223344;

class CKVDHDataTMP : public CKVDImageDataTMP {
 public:
  CKVDHDataTMP() : CKVDImageDataTMP("HMTemp", 16, 16, 26) {}
  ~CKVDHDataTMP() override { DetachClient(); }

  // Fills the identity's version (m_nVersion), expiry (m_nAux1) and kind
  // (-1 for a placeholder) from the store; with decode, the entity (no
  // layers for the "kestu" placeholder). A value that no longer decodes is
  // removed.
  std::shared_ptr<CKVDBEntiy> LoadUnit(CKVDBID* id, int* found, int* stale, int decode);
  int IsStoredUnit(const CKVDBID& id);
  // 800 store size, 801 clear, 802 commit, 803 heat-map type (*in, int)
  // and user id (out, CVString*); others 0.
  int Command(int code, void* in, void* out);
  // 1 for a heat-map message ({"type": "heatmap", "content": {"ver",
  // "data" | "url"}}), with *handled 1 when it was looked at.
  int OnHeatmapMessage(const CVString& json, int* handled);

  uint32_t StoreVersion();
  int MultiSocket() const { return m_bMultiSocket; }

 protected:
  int BuildUrl(int level, const CVString& keys, CVString& url) override;
  bool MaySend() override;
  void OnAnswer(bool complete) override;
  void OnNoRanges(_kestu_vi::CVHttpClient* client, const VDAnswerEvent& e) override;
  void PrepareClient(_kestu_vi::CVHttpClient* client) override;
  void BeforeSend(_kestu_vi::CVHttpClient* client) override;

 private:
  void StoreUnits();

  std::atomic<int32_t> m_nType{0};
  CVString m_strUid;  // under m_mutexData
  std::vector<unsigned char> m_bufValue;
  uint32_t m_nCityListStart = 0;  // under m_mutexData
  uint32_t m_nStoreVersion = 0;   // under m_mutexStore
  std::atomic<int> m_bMultiSocket{1};
};

class CKVDHDataset : public CKVDImageDataset<CKVDHDataTMP> {
 public:
  std::shared_ptr<CKVDBEntiy> GetUnit(CKVDBID* id, int* found, int* stale, int decode);
  int Command(int code, void* in, void* out) { return m_tmp.Command(code, in, out); }
};

class HeatmapQueryFront : public CKVDImageFront {
 public:
  int Init(const CVString& cfgRoot, const CVString& vmpRoot, const CVString& tmpRoot, const CVString& tmpPast,
           CKVDCConfig* holder, _kestu_vi::CVMemBuffer* buffer, int reserved, int capacity, int storeEntries,
           int storeLimit, int storeMax) {
    return InitFront(m_dataset, cfgRoot, vmpRoot, tmpRoot, tmpPast, holder, buffer, reserved, capacity, storeEntries,
                     storeLimit, storeMax);
  }
  int Command(int number, void* in, void* out) {
    return number >= 800 && number <= 803 ? m_dataset.Command(number, in, out) : 0;
  }
  CKVDHDataset& Dataset() { return m_dataset; }

 protected:
  int Enum(int level, const _kestu_vi::CVRect* rect, _kestu_vi::CVArray<CKVDBID>& out, int rowOffset) override;
  bool IsAvailable(CKVDBID* id) override { return m_dataset.IsAvailable(id) != 0; }
  std::shared_ptr<CKVDBEntiy> Load(CKVDBID* id) override;
  void RequestMissing(_kestu_vi::CVArray<CKVDBID>& ids) override;

 private:
  CKVDHDataset m_dataset;
};

}  // namespace _kestu_framework
