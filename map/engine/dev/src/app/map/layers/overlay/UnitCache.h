// A cache of built units, most recently used first, shared by the layers
// that build draw managers on the data thread: a unit taken in adds a use;
// unused units leave from the end while the cache is over its limit, and
// the trimming stops at the first unit still in use.
#pragma once

#include <cstdint>

#include "map/engine/dev/src/app/map/layers/basemap/GridData.h"

namespace _kestu_framework {

using UnitCache = _kestu_vi::CVArray<GridDrawLayerMan*>;

inline void CacheUnitAtFront(UnitCache& cache, GridDrawLayerMan* unit, uint32_t limit) {
  if (!unit) return;
  unit->AddUse();
  cache.InsertAt(0, unit);
  while (cache.GetSize() > static_cast<int>(limit)) {
    GridDrawLayerMan* last = cache[cache.GetSize() - 1];
    if (!last || last->m_nUseCount != 0) break;
    delete last;
    cache.RemoveAt(cache.GetSize() - 1);
  }
}

inline void DestroyUnits(UnitCache& cache) {
  for (int i = 0; i < cache.GetSize(); ++i) delete cache[i];
  cache.RemoveAll();
}

}  // namespace _kestu_framework
