// Overlay element values: assignment keeps the destination's second text and
// changes nothing on itself; level entries start as (-1, -1, 0, -1, -1);
// element lists copy, shrink and clear.
#include "map/engine/dev/src/app/map/layers/overlay/GeoElement.h"

#include <gtest/gtest.h>

namespace fqtest {
namespace {

using namespace _kestu_framework;

TEST(GeoElements, AssignmentCopiesAllButTheSecondText) {
  Attribute a;
  EXPECT_TRUE(a.m_strUid.IsEmpty());
  EXPECT_EQ(-1, a.m_nDirection);
  a.m_strUid = CVString("u1");
  a.m_nType = 22;
  a.m_strText = CVString("title");
  a.m_strText2 = CVString("second");
  a.m_ptPosition.Set(5, 6);
  a.m_extras.SetInt(CVString("k"), 9);
  // Only entry 1 is written below. Entry 0 stays as SetSize made it, so the copy in b can show
  // both a changed value and the starting ones.
  a.m_arrLevels.SetSize(2, -1);
  a.m_arrLevels[1].m_nValue2 = 4;
  // Going through a reference makes the next assignment a real self-assignment without the literal
  // self = self that compilers may warn about.
  Attribute self = a;
  Attribute& alias = self;
  self = alias;  // no change
  EXPECT_TRUE(self.m_strText == CVString("title"));
  Attribute b;
  // Set before the assignment and different from the "second" in a, so the check below can tell a
  // kept text from a copied or emptied one.
  b.m_strText2 = CVString("kept");
  b = a;
  EXPECT_TRUE(b.m_strUid == CVString("u1"));
  EXPECT_EQ(22, b.m_nType);
  EXPECT_TRUE(b.m_strText == CVString("title"));
  EXPECT_TRUE(b.m_strText2 == CVString("kept"));
  EXPECT_EQ(5, b.m_ptPosition.x);
  EXPECT_EQ(9, b.m_extras.GetInt(CVString("k")));
  ASSERT_EQ(2, b.m_arrLevels.GetSize());
  EXPECT_EQ(4, b.m_arrLevels[1].m_nValue2);
  const tag_DiffLevel& fresh = b.m_arrLevels[0];
  EXPECT_EQ(-1, fresh.m_nValue0);
  EXPECT_EQ(-1, fresh.m_nValue1);
  EXPECT_EQ(0, fresh.m_nValue2);
  EXPECT_EQ(-1, fresh.m_nValue3);
  EXPECT_EQ(-1, fresh.m_nValue4);
}

TEST(GeoElements, ListsOfElementsGrowShrinkAndClear) {
  _kestu_vi::CVArray<CGeoElement3D, CGeoElement3D&> list;
  CGeoElement3D e;
  e.m_strName = CVString("jam");
  _kestu_vi::CVArray<_kestu_vi::_VPoint3> pts;
  pts.Add(_kestu_vi::_VPoint3{1, 2, 3});
  e.m_points.AddPart(&pts);
  list.Add(e);
  // The same element goes in twice; the checks read index 1, so they cover an entry added to a
  // list that already holds one.
  list.Add(e);
  ASSERT_EQ(2, list.GetSize());
  EXPECT_TRUE(list[1].m_strName == CVString("jam"));
  EXPECT_EQ(1, list[1].m_points.GetPartSize());
  // Shrinking from 2 to 1 drops one element and leaves one for the clear to remove.
  list.SetSize(1, -1);
  ClearGeoElements3D(list);
  EXPECT_EQ(0, list.GetSize());
  CGeoElement g;
  EXPECT_EQ(0, g.m_points.GetPartSize());
}

}  // namespace
}  // namespace fqtest
