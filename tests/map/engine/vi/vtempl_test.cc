/*
 * Checks the growable array, the byte buffer and the allocation functions of the engine base
 * library against exact sizes and capacities. The array tests read m_iSize, m_iMaxSize and m_pData
 * directly, so a changed growth rule shows up even when the contents stay right. Tracked counts
 * live objects through one static counter shared by the tests, which has to be back at zero once
 * their arrays are gone.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "map/engine/dev/inc/vi/vos/VMem.h"
#include "map/engine/dev/inc/vi/vos/VString.h"
#include "map/engine/dev/inc/vi/vos/VTempl.h"
#include "map/engine/dev/inc/vi/vos/VTypes.h"

using namespace _kestu_vi;

namespace {

// Counts constructions and destructions to show that relocation neither
// copies nor destroys twice.
struct Tracked {
  static int alive;
  int value = 0;
  Tracked() { ++alive; }
  Tracked(const Tracked& o) : value(o.value) { ++alive; }
  // Assignment leaves the count alone, because it overwrites an object that is already counted.
  Tracked& operator=(const Tracked& o) = default;
  ~Tracked() { --alive; }
};
int Tracked::alive = 0;

}  // namespace

TEST(CVArray, GrowthRule) {
  struct Case {
    int size, growBy, newSize, wantMax;
  } cases[] = {
      {31, 0, 32, 35},       // step 4 below 32 elements
      {32, 0, 33, 36},       // 32 / 8 = 4
      {100, 0, 101, 112},    // 100 / 8 = 12
      {9000, 0, 9001, 10024},  // 9000 / 8 = 1125, capped at 1024
      {16384, 0, 16385, 17408},  // the rule holds (not 17409)
      {10, 10, 11, 20},      // explicit step
      {10, 0, 50, 50},       // a jump beyond the step takes the new size
  };
  for (const Case& c : cases) {
    CVArray<int> a;
    // Allocates exactly the asked size, so the array is full and the next call has to grow. That
    // call passes no step and keeps this one: 10 elements with step 10 go to 20.
    a.SetSize(c.size, c.growBy);
    EXPECT_EQ(a.m_iMaxSize, c.size);
    a.SetSize(c.newSize);
    EXPECT_EQ(a.m_iSize, c.newSize);
    EXPECT_EQ(a.m_iMaxSize, c.wantMax) << c.size;
  }
}

TEST(CVArray, SizeAndStep) {
  CVArray<int> a;
  for (int i = 0; i < 5; ++i) a.Add(i + 1);
  EXPECT_EQ(a.GetSize(), 5);
  a.SetSize(-5);
  EXPECT_EQ(a.m_pData, nullptr);
  EXPECT_EQ(a.m_iMaxSize, 0);

  // Three slots exactly; the fourth element then adds the stored step, 3 + 10 = 13.
  a.SetSize(3, 10);
  EXPECT_EQ(a.m_iGrowBy, 10);
  a.SetSize(4);
  EXPECT_EQ(a.m_iGrowBy, 10);
  EXPECT_EQ(a.m_iMaxSize, 13);
  EXPECT_EQ(a[3], 0);  // new slots are zeroed

  a.RemoveAt(0, a.GetSize());
  EXPECT_EQ(a.GetSize(), 0);
  EXPECT_NE(a.m_pData, nullptr);  // storage kept

  CVArray<int> b;
  b.SetAtGrow(4, 9);
  EXPECT_EQ(b.GetSize(), 5);
  EXPECT_EQ(b[4], 9);
  int more[] = {7, 8};
  EXPECT_EQ(b.Append(more, 2), 5);
  EXPECT_EQ(b[6], 8);
  // b is {0, 0, 0, 0, 9, 7, 8} here; dropping indexes 1 and 2 leaves {0, 0, 9, 7, 8}.
  b.RemoveAt(1, 2);
  EXPECT_EQ(b.GetSize(), 5);
  EXPECT_EQ(b[2], 9);
  // Two fives go in front, {5, 5, 0, 0, 9, 7, 8}, which moves the 9 from index 2 to 4.
  b.InsertAt(0, 5, 2);
  EXPECT_EQ(b.GetSize(), 7);
  EXPECT_EQ(b[0], 5);
  EXPECT_EQ(b[4], 9);
}

TEST(CVArray, ObjectsAreConstructedOnceAndDestroyedOnce) {
  {
    CVArray<Tracked, Tracked&> a;
    for (int i = 0; i < 100; ++i) {
      Tracked t;
      t.value = i;
      a.Add(t);
    }
    EXPECT_EQ(Tracked::alive, 100);
    EXPECT_EQ(a[99].value, 99);
    a.RemoveAt(10, 5);
    EXPECT_EQ(Tracked::alive, 95);
    EXPECT_EQ(a[10].value, 15);
    CVArray<Tracked, Tracked&> b;
    b.Copy(a);
    EXPECT_EQ(Tracked::alive, 190);
    // Destroys 92 of the 95 elements of a; 190 - 92 = 98 stay alive, 95 of them in b.
    a.SetSize(3);
    EXPECT_EQ(Tracked::alive, 98);
  }
  EXPECT_EQ(Tracked::alive, 0);
}

TEST(CVArray, StringsSurviveRelocation) {
  CVArray<CVString, CVString&> a;
  for (int i = 0; i < 200; ++i) {
    CVString s;
    s.Format("s%d", i);
    a.SetAtGrow(a.GetSize(), s);
  }
  EXPECT_EQ(a[150].Compare("s150"), 0);
  a.SetAtGrow(a.GetSize(), a[0]);  // the value lives in the array itself
  EXPECT_EQ(a[200].Compare("s0"), 0);
}

TEST(CVMemBuffer, ExpandAndAllocate) {
  CVMemBuffer b;
  EXPECT_EQ(b.Expand(0, 1024), nullptr);
  char* p = static_cast<char*>(b.Expand(100, 1024));
  EXPECT_EQ(p, b.GetData());
  EXPECT_EQ(b.GetCapacity(), 1124u);
  std::memset(p, 'a', 100);
  // Marks 100 bytes as in use, so the next Expand returns the address right behind them. 100 + 100
  // fits into 1124, hence no growth.
  b.SetSize(100);
  char* q = static_cast<char*>(b.Expand(100, 1024));
  EXPECT_EQ(q, static_cast<char*>(b.GetData()) + 100);
  EXPECT_EQ(b.GetCapacity(), 1124u);
  b.SetSize(1124);
  char* r = static_cast<char*>(b.Expand(10, 0));  // grows, keeping the bytes in use
  EXPECT_EQ(b.GetCapacity(), 1134u);
  EXPECT_EQ(static_cast<char*>(b.GetData())[99], 'a');
  EXPECT_EQ(r, static_cast<char*>(b.GetData()) + 1124);

  void* before = b.GetData();
  // Allocate reuses the block but drops the contents: the size in use goes back to 0.
  EXPECT_EQ(b.Allocate(10), before);  // below the capacity: same block
  EXPECT_EQ(b.GetSize(), 0u);
  EXPECT_EQ(b.Reserve(5000), 1);
  EXPECT_EQ(b.GetCapacity(), 5000u);
  b.Free();
  EXPECT_EQ(b.GetData(), nullptr);
  EXPECT_EQ(b.GetCapacity(), 0u);
}

TEST(VMem, EngineArrays) {
  Tracked::alive = 0;
  Tracked* t = VNewArray<Tracked>(3, __FILE__, __LINE__);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(VArrayCount(t), 3);
  EXPECT_EQ(Tracked::alive, 3);
  // The caller passes no count; all three objects are destroyed through the pointer alone.
  VDelete(t);
  EXPECT_EQ(Tracked::alive, 0);
  double* d = VNEW(double);
  EXPECT_EQ(*d, 0.0);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(d) % alignof(double), 0u);
  VDELETE(d);
  void* m = CVMem::Allocate(10, __FILE__, __LINE__);
  m = CVMem::Reallocate(m, 20);
  EXPECT_NE(m, nullptr);
  CVMem::Deallocate(m);
  CVMem::Deallocate(nullptr);
}

TEST(CVArray, PointRecords) {
  CVArray<_VPointF3> v;
  _VPointF3 pts[3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
  EXPECT_EQ(v.Append(pts, 3), 0);
  EXPECT_EQ(v.Append(pts, 2), 3);
  EXPECT_EQ(v.GetSize(), 5);
  EXPECT_EQ(v[4].y, 5.0f);
  // Index 7 lies beyond the size of 5, so slots 5 and 6 come into being as a gap.
  v.SetAtGrow(7, pts[2]);
  EXPECT_EQ(v[6].x, 0.0f);  // new slots are zeroed
  EXPECT_EQ(v[7].z, 9.0f);
  CVArray<CVArray<_VPoint>*> parts;
  parts.SetSize(3);
  EXPECT_EQ(parts[2], nullptr);
}
