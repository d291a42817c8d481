/*
 * Sorts arrays in place with one quicksort that knows only element indices. Each public Sort
 * passes it a comparison and a swap, so the same algorithm serves raw bytes and CKVDBID objects.
 * Ranges still to be sorted wait on a small fixed stack instead of in recursive calls.
 */
#include "map/engine/dev/src/app/map/data/VDBSorter.h"

#include <utility>

namespace _kestu_framework {

namespace {

// The sort over element indices; cmp(i, j) compares, swap(i, j) exchanges.
template <class Cmp, class Swap>
void QuickSort(uint32_t count, Cmp cmp, Swap swap) {
  if (count < 2) return;
  struct Part {
    // Signed bounds let an empty part have size -1 or 0 in the comparisons below without wrapping.
    int64_t lo, hi;
  };
  // Going on with the smaller part at least halves the range for each entry held, so fewer than
  // 2^32 elements shrink to 8 or less within 29 entries.
  Part stack[30];
  int top = 0;
  int64_t lo = 0, hi = static_cast<int64_t>(count) - 1;
  // Moves the largest element to the end and shortens the range: 3, 1, 2 becomes 2, 1, 3 and then
  // 1, 2, 3.
  auto selection = [&](int64_t l, int64_t h) {
    while (h > l) {
      int64_t max = l;
      for (int64_t p = l + 1; p <= h; ++p)
        if (cmp(p, max) > 0) max = p;
      if (max != h) swap(max, h);
      --h;
    }
  };
  for (;;) {
    int64_t size = hi - lo + 1;
    bool more = false;
    if (size <= 8) {
      selection(lo, hi);
    } else {
      // The pivot waits at lo during partitioning. Taking it from the middle splits input that is
      // already sorted evenly.
      swap(lo + size / 2, lo);
      int64_t loguy = lo, higuy = hi + 1;
      for (;;) {
        // Both scans step over elements equal to the pivot. If all are equal, loguy ends at hi + 1
        // and higuy at lo, both parts are empty and the range is done.
        do ++loguy;
        while (loguy <= hi && cmp(loguy, lo) <= 0);
        do --higuy;
        while (higuy > lo && cmp(higuy, lo) >= 0);
        if (higuy < loguy) break;
        swap(loguy, higuy);
      }
      // Puts the pivot in its final place; elements between higuy and loguy equal it and need no
      // more sorting.
      swap(lo, higuy);
      // Left part [lo, higuy - 1], right part [loguy, hi]: push the larger,
      // continue with the smaller.
      auto push = [&](int64_t l, int64_t h) {
        if (top < 30) {
          stack[top++] = {l, h};
        } else {
          selection(l, h);  // not reached: the smaller part is always continued
        }
      };
      if (higuy - 1 - lo >= hi - loguy) {
        if (lo + 1 < higuy) push(lo, higuy - 1);
        if (loguy < hi) {
          lo = loguy;
          more = true;
        }
      } else {
        if (loguy < hi) push(loguy, hi);
        if (lo + 1 < higuy) {
          hi = higuy - 1;
          more = true;
        }
      }
    }
    if (more) continue;
    if (top == 0) return;
    --top;
    lo = stack[top].lo;
    hi = stack[top].hi;
  }
}

void SwapBytes(unsigned char* a, unsigned char* b, uint32_t width) {
  for (uint32_t i = 0; i < width; ++i) std::swap(a[i], b[i]);
}

}  // namespace

void CKVMTQSorter::Sort(void* array, uint32_t count, uint32_t width, void* context, Compare compare) {
  if (!array || width == 0 || !compare) return;
  auto* base = static_cast<unsigned char*>(array);
  auto at = [&](int64_t i) { return base + static_cast<size_t>(i) * width; };
  QuickSort(
      count, [&](int64_t i, int64_t j) { return compare(at(i), at(j), context); },
      [&](int64_t i, int64_t j) { SwapBytes(at(i), at(j), width); });
}

void CKVMTQSorter::Sort(CKVDBID* array, uint32_t count, void* context, CompareIds compare) {
  if (!array || !compare) return;
  QuickSort(
      count, [&](int64_t i, int64_t j) { return compare(&array[i], &array[j], context); },
      [&](int64_t i, int64_t j) {
        // Identities hold strings, so they are exchanged by assignment, not bytewise. The indices
        // may be equal, which the self-check in operator= covers.
        CKVDBID keep(array[i]);
        array[i] = array[j];
        array[j] = keep;
      });
}

void CKVBTQSorter::Sort(void* array, uint32_t count, uint32_t width, Compare compare) {
  if (!array || width == 0 || !compare) return;
  auto* base = static_cast<unsigned char*>(array);
  auto at = [&](int64_t i) { return base + static_cast<size_t>(i) * width; };
  QuickSort(
      count, [&](int64_t i, int64_t j) { return compare(at(i), at(j)); },
      [&](int64_t i, int64_t j) { SwapBytes(at(i), at(j), width); });
}

}  // namespace _kestu_framework
