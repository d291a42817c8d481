// A data engine over units held in memory, for the base map layer tests.
#pragma once

#include <algorithm>
#include <vector>

#include "map/engine/dev/src/app/map/data/engine/VDEQuery.h"
#include "tests/map/engine/app/map/layers/basemap/basemap_fakes.h"

namespace fqtest {

using namespace _kestu_framework;

// A data engine over units held in memory: a unit is at hand when `local`;
// a query with the fetch flag makes every unit of the view arrive, as the
// map server would answer it. Records the fetch flags it was asked with.
class FakeEngine : public IVMapDataengineInterface {
 public:
  struct Held {
    CKVDBEntiy* entity;
    bool local;
    bool substitute;
  };
  ~FakeEngine() override {
    set.GetData()->RemoveAll();
    for (Held& h : units) delete h.entity;
  }
  unsigned int QueryInterface(const CVString&, void**) override { return 0x80004001; }
  int Release() override { return 0; }
  int AddRef() override { return 0; }
  int Init(const CVString&, const CVString&, const CVString&, const CVString&, const CVString&, const CVString&,
           tagVDEViewSize, int, int, int, int, int) override {
    return 1;
  }
  int Query(int, int, const _kestu_vi::_VPoint* quad, _kestu_vi::CVArray<CKVDBID>& out, int fetch, int, uint32_t,
            _kestu_vi::CVRect*) override {
    if (out.GetSize() != 0) return 0;
    fetches.push_back(fetch);
    for (Held& h : units) {
      if (h.substitute || !InView(h, quad)) continue;
      if (fetch) h.local = true;
      out.Add(*h.entity->GetID());
    }
    return 1;
  }
  int HasUnits(int, _kestu_vi::CVArray<CKVDBID>& ids) override {
    for (int i = 0; i < ids.GetSize(); ++i) {
      Held* h = Find(ids[i]);
      if (!h || !h->local) return 0;
    }
    return 1;
  }
  int QueryAndLoad(int, int, const _kestu_vi::_VPoint*, _kestu_vi::CVArray<CKVDBID>&, int) override { return 0; }
  int QueryUnitIDs(int, int, const _kestu_vi::_VPoint*, const _kestu_vi::CVArray<CKVDBID>&,
                   _kestu_vi::CVArray<CKVDBID>& out) override {
    for (Held& h : units)
      if (h.substitute && h.local) out.Add(*h.entity->GetID());
    return 1;
  }
  CKVDBEntiySet* QueryByIDs(int, const CKVDBID* ids, int count, int) override {
    set.GetData()->RemoveAll();  // the last answer ends here
    if (count != 1) return nullptr;
    Held* h = Find(ids[0]);
    if (!h || !h->local) return nullptr;
    set.GetData()->Add(h->entity);
    ++loads;
    return &set;
  }
  CKVDBEntiySet* QueryLabels(int, int, const _kestu_vi::_VPoint*, int) override { return nullptr; }
  int Command(int, void*, void*) override { return 0; }
  int CloseStores() override { return 1; }
  int ReopenStores() override { return 0; }
  void Uninit() override {}
  VectorQueryFront* GetVectorFront() override { return nullptr; }

  // Units whose columns meet the x range of the view.
  static bool InView(const Held& h, const _kestu_vi::_VPoint* quad) {
    int lo = quad[0].x, hi = quad[0].x;
    for (int i = 1; i < 4; ++i) {
      lo = std::min(lo, quad[i].x);
      hi = std::max(hi, quad[i].x);
    }
    const _kestu_vi::CVRect& b = h.entity->GetID()->m_rcBound;
    return b.right > lo && b.left < hi;
  }
  Held* Find(const CKVDBID& id) {
    for (Held& h : units)
      if (*h.entity->GetID() == id) return &h;
    return nullptr;
  }
  // A unit of `types` at (col, 0) of 1024 world units, data level 18.
  void Add(const std::vector<int>& types, int col, int level, bool local, bool substitute = false) {
    CKVDBEntiy* e = Unit(types, level);
    e->m_id.m_cDataLevel = 18;
    e->m_id.m_nBlock[0] = col;
    e->m_id.m_rcBound.Set(col * 1024, 1024, col * 1024 + 1024, 0);
    units.push_back({e, local, substitute});
  }

  std::vector<Held> units;
  std::vector<int> fetches;
  int loads = 0;
  CKVDBEntiySet set;
};

}  // namespace fqtest
