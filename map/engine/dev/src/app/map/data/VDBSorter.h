// In-place iterative quicksorts: ranges of up to 8 elements by selection,
// larger ones partitioned around their middle element moved to the front.
// Not stable; allocate nothing. Comparators answer < 0, 0 or > 0 as a sorts
// before, with or after b. Thread-safe (no state).
#pragma once

#include <cstdint>

#include "map/engine/dev/src/app/map/data/VDBID.h"

namespace _kestu_framework {

// Sorts with a comparator that gets a context (unit identities by their
// distance to the view centre).
class CKVMTQSorter {
 public:
  using Compare = int (*)(const void* a, const void* b, void* context);
  using CompareIds = int (*)(const CKVDBID* a, const CKVDBID* b, void* context);

  CKVMTQSorter() = default;
  virtual ~CKVMTQSorter() = default;

  // Elements of `width` bytes, moved by swapping their bytes: only for
  // trivially copyable elements. Fewer than 2 elements or width 0: nothing.
  void Sort(void* array, uint32_t count, uint32_t width, void* context, Compare compare);
  // Identities, swapped as objects, in the same order of comparisons and
  // swaps.
  void Sort(CKVDBID* array, uint32_t count, void* context, CompareIds compare);
};

// Sorts with a plain two-argument comparator (point labels by rank).
class CKVBTQSorter {
 public:
  using Compare = int (*)(const void* a, const void* b);

  CKVBTQSorter() = default;
  virtual ~CKVBTQSorter() = default;

  void Sort(void* array, uint32_t count, uint32_t width, Compare compare);
};

}  // namespace _kestu_framework
