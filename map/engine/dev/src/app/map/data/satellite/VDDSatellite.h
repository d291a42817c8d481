// Satellite images (data kind 256): the unit store "DMTempdat" (the JPEG
// bytes of every unit received under "level_col_row", or the empty
// satellite image for a unit the server has no image for), the data set
// with its memory cache of decoded units, and the query front. Where the
// city directory knows no imagery the empty satellite image stands in.
// 65289 (31, 0) tells of new units.
#pragma once

#include <memory>

#include "map/engine/dev/src/app/map/data/satellite/VDImageFront.h"
#include "map/engine/dev/src/app/map/data/satellite/VDImageTMP.h"
#include "map/engine/dev/src/app/map/data/vector/VMDCache.h"

namespace _kestu_framework {

class CKVDDDataTMP : public CKVDImageDataTMP {
 public:
  CKVDDDataTMP() : CKVDImageDataTMP("DMTemp", 15, 8, 11) {}
  ~CKVDDDataTMP() override { DetachClient(); }

  // The decoded unit, or null; a stored image that no longer decodes is removed.
  std::shared_ptr<CKVDBEntiy> LoadUnit(const CKVDBID& id);
  int IsStoredUnit(const CKVDBID& id);
  // 500 store size, 501 clear, 502 commit; others 0.
  int Command(int code);

 protected:
  int BuildUrl(int level, const CVString& keys, CVString& url) override;
  void OnAnswer(bool complete) override;

 private:
  void StoreUnits();
};

class CKVDDDataset : public CKVDImageDataset<CKVDDDataTMP> {
 public:
  std::shared_ptr<CKVDBEntiy> GetUnit(const CKVDBID* id);
  int Command(int code) { return m_tmp.Command(code); }
};

class SatelliteQueryFront : public CKVDImageFront {
 public:
  int Init(const CVString& cfgRoot, const CVString& vmpRoot, const CVString& tmpRoot, const CVString& tmpPast,
           CKVDCConfig* holder, _kestu_vi::CVMemBuffer* buffer, int reserved, int capacity, int storeEntries,
           int storeLimit, int storeMax) {
    return InitFront(m_dataset, cfgRoot, vmpRoot, tmpRoot, tmpPast, holder, buffer, reserved, capacity, storeEntries,
                     storeLimit, storeMax);
  }
  int Command(int number, void*, void*) { return number >= 500 && number <= 502 ? m_dataset.Command(number) : 0; }
  CKVDDDataset& Dataset() { return m_dataset; }

 protected:
  int Enum(int level, const _kestu_vi::CVRect* rect, _kestu_vi::CVArray<CKVDBID>& out, int rowOffset) override;
  bool Covered(int level, const _kestu_vi::CVRect& rect) override;
  bool IsAvailable(CKVDBID* id) override { return m_dataset.IsAvailable(id) != 0; }
  std::shared_ptr<CKVDBEntiy> Load(CKVDBID* id) override { return m_dataset.GetUnit(id); }
  void RequestMissing(_kestu_vi::CVArray<CKVDBID>& ids) override;

 private:
  CKVDDDataset m_dataset;
};

// Collects, from the last to the first, at most 500 units that `held`
// rejects and hands their pointers to `request`.
template <class Held, class Ask>
void VDRequestMissing(_kestu_vi::CVArray<CKVDBID>& ids, Held held, Ask request) {
  std::vector<CKVDBID*> missing;
  for (int i = ids.GetSize() - 1; i >= 0 && missing.size() < CKVDImageFront::kMaxUnits; --i)
    if (!held(&ids[i])) missing.push_back(&ids[i]);
  if (!missing.empty()) request(missing.data(), static_cast<int>(missing.size()));
}

}  // namespace _kestu_framework
