/*
 * Compares the packed point, the rectangle and the block-allocated list with literal results. A
 * point can travel as one integer holding both x and y, so many expectations build the wanted
 * value with VPackPoint and compare it straight with a CVPoint. The rectangle cases turn on the
 * direction of y: on screen top is the smaller value, on the map it is the larger. The tests build
 * their own objects and share no state.
 */
#include <gtest/gtest.h>

#include <climits>

#include "map/engine/dev/src/app/map/geom/VList.h"
#include "map/engine/dev/src/app/map/geom/VPointRect.h"

using _kestu_vi::CVList;
using _kestu_vi::CVPoint;
using _kestu_vi::CVRect;
using _kestu_vi::VPackPoint;

TEST(CVPointTest, PackedFormAndTouchParameter) {
  CVPoint p;
  EXPECT_EQ(p.x, 0);
  p = VPackPoint(-7, 123456);
  EXPECT_EQ(p.x, -7);
  EXPECT_EQ(p.y, 123456);
  EXPECT_TRUE(p.IsEqual(VPackPoint(-7, 123456)));
  EXPECT_FALSE(p == VPackPoint(-7, 123455));

  // The low 16 bits are x and the high 16 bits are y, both sign-extended: 0xFFFF0005 gives x =
  // 0x0005 = 5 and y = 0xFFFF = -1.
  struct Case {
    uint32_t lparam;
    int x, y;
  } cases[] = {{0xFFFF0005u, 5, -1}, {0x0001FFFFu, -1, 1}, {0x80008000u, -32768, -32768}, {0x7FFF7FFFu, 32767, 32767}};
  for (const auto& c : cases) {
    p.SetFromLParam(static_cast<int32_t>(c.lparam));
    EXPECT_EQ(p.x, c.x) << std::hex << c.lparam;
    EXPECT_EQ(p.y, c.y) << std::hex << c.lparam;
  }

  CVPoint a(INT_MIN, 10);
  int64_t d = a.Subtract(VPackPoint(1, 20));
  EXPECT_EQ(_kestu_vi::VPackedX(d), INT_MAX);  // wraps at 32 bits
  // The halves must stay independent: 10 - 20 is exactly -10 even though x wrapped, so no borrow
  // passes from one to the other.
  EXPECT_EQ(_kestu_vi::VPackedY(d), -10);
}

TEST(CVRectTest, MeasuresAndTests) {
  CVRect r(10, 40, 2, 5);  // right < left, bottom < top
  EXPECT_EQ(r.Width(), 8);
  EXPECT_EQ(r.Height(), 35);
  CVRect c(-3, -3, 0, 0);
  // The half of -3 is cut towards zero, giving -1; a shift or a floor would give -2.
  EXPECT_EQ(c.CenterPoint(), VPackPoint(-1, -1));
  CVRect huge(INT_MAX, INT_MAX, INT_MAX, INT_MAX);
  EXPECT_EQ(huge.CenterPoint(), VPackPoint(INT_MAX, INT_MAX));  // no overflow in the sums
  EXPECT_TRUE(CVRect(1, 2, 1, 9).IsEmpty());
  EXPECT_FALSE(CVRect(1, 2, 3, 9).IsEmpty());

  CVRect screen(0, 0, 10, 10);
  // Left and top belong to the rectangle, right and bottom do not, so rectangles that share an
  // edge never both claim a point.
  EXPECT_TRUE(screen.PtInRectXY(0, 0));
  EXPECT_FALSE(screen.PtInRectXY(10, 5));
  EXPECT_FALSE(screen.PtInRectXY(5, 10));
  EXPECT_TRUE(screen.PtInRect(VPackPoint(9, 9)));
  CVRect map(0, 10, 10, 0);  // y grows upwards: never inside
  EXPECT_FALSE(map.PtInRectXY(5, 5));

  CVRect s;
  s.SetPoints(VPackPoint(1, 2), VPackPoint(3, 4));
  EXPECT_EQ(s, CVRect(1, 2, 3, 4));
  EXPECT_EQ(s.TopLeft(), VPackPoint(1, 2));
  EXPECT_EQ(s.BottomRight(), VPackPoint(3, 4));
  s.InflateRect(1, 2);
  EXPECT_EQ(s, CVRect(0, 0, 4, 6));
  EXPECT_NE(s, CVRect(0, 0, 4, 7));
}

TEST(CVRectTest, IntersectionNeedsOverlap) {
  CVRect a(0, 0, 10, 10), b(5, 5, 20, 20), touching(10, 0, 20, 10);
  CVRect out(1, 1, 1, 1);
  // The two share only the edge x = 10, which is no overlap. On failure the output keeps its
  // earlier content, so callers must look at the result first.
  EXPECT_FALSE(out.IntersectRect(&a, &touching));
  EXPECT_EQ(out, CVRect(1, 1, 1, 1));
  EXPECT_FALSE(out.IntersectRect(&a, nullptr));
  EXPECT_FALSE(CVRect::IsOverlapped(nullptr, &a));
  EXPECT_TRUE(out.IntersectRect(&a, &b));
  EXPECT_EQ(out, CVRect(5, 5, 10, 10));
}

TEST(CVRectTest, GeoQuadBoundTakesTheExtremes) {
  struct Case {
    _kestu_vi::_VPoint quad[4];
    CVRect bound;
  } cases[] = {
      // A quadrangle turned by 45 degrees: top is the largest y.
      {{{0, 10}, {10, 0}, {0, -10}, {-10, 0}}, CVRect(-10, 10, 10, -10)},
      {{{5, 7}, {5, 7}, {5, 7}, {5, 7}}, CVRect(5, 7, 5, 7)},
      {{{INT_MIN, INT_MAX}, {INT_MAX, INT_MIN}, {0, 0}, {1, 1}}, CVRect(INT_MIN, INT_MAX, INT_MAX, INT_MIN)},
  };
  for (const auto& c : cases) EXPECT_EQ(_kestu_vi::GeoQuadBound(c.quad), c.bound);
}

TEST(CVListTest, OrderAndNodeBlocks) {
  CVList<int> list;
  for (int i = 0; i < 10; ++i) list.AddTail(i);
  EXPECT_EQ(list.GetBlockCount(), 1);
  list.AddTail(10);  // the eleventh element takes a second block
  EXPECT_EQ(list.GetBlockCount(), 2);
  list.InsertBefore(list.GetHead(), -1);
  // The head is now -1, so -2 lands between -1 and 0.
  list.InsertAfter(list.GetHead(), -2);
  list.InsertBefore(nullptr, -3);  // prepends
  list.InsertAfter(nullptr, 11);   // appends
  std::vector<int> seen;
  for (auto* n = list.GetHead(); n; n = n->pNext) seen.push_back(n->data);
  EXPECT_EQ(seen, (std::vector<int>{-3, -1, -2, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
  std::vector<int> back;
  for (auto* n = list.GetTail(); n; n = n->pPrev) back.push_back(n->data);
  // The walk over pPrev must meet as many nodes as the walk over pNext; an insert that set only
  // one of the links would show here.
  EXPECT_EQ(back.size(), seen.size());
  EXPECT_EQ(back.front(), 11);

  // Removing reuses nodes; removing every element frees both blocks.
  list.RemoveAt(list.GetHead()->pNext);
  EXPECT_EQ(list.GetHead()->pNext->data, -2);
  list.AddTail(12);
  EXPECT_EQ(list.GetBlockCount(), 2);
  while (list.GetHead()) list.RemoveAt(list.GetTail());
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_EQ(list.GetBlockCount(), 0);
  // With the blocks gone, the list must start afresh, the single node being both head and tail.
  auto* n = list.AddTail(7);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(list.GetHead(), list.GetTail());
}
