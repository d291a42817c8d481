#include <gtest/gtest.h>

#include <string>

#include "map/engine/dev/src/app/map/geom/VGeoCodec.h"
#include "map/engine/dev/src/vi/com/util/ComplexPt.h"

using _kestu_vi::CComplexPt;
using _kestu_vi::CComplexPt3D;
using _kestu_vi::CVArray;
using _kestu_vi::CVString;
using _kestu_vi::_VPoint;
using _kestu_vi::_VPoint3;

namespace {

std::string Ascii(const CVString& s) {
  std::string out;
  for (int i = 0; i < s.GetLength(); ++i) out += static_cast<char>(s[i]);
  return out;
}

}  // namespace

TEST(CComplexPtTest, OnePointTextRoundTrip) {
  CComplexPt one(_VPoint{100, 200});
  EXPECT_EQ(one.GetType(), 1);
  CVString text;
  ASSERT_EQ(one.ToString(&text), 15);
  EXPECT_EQ(Ascii(text), ".=kBAAAAIDAAAA;");

  CComplexPt back;
  ASSERT_EQ(back.FromString(text), 1);
  EXPECT_EQ(back.GetType(), 1);
  ASSERT_EQ(back.GetPartSize(), 1);
  EXPECT_EQ(back.GetPartPt(0, 0), _kestu_vi::VPackPoint(100, 200));
  EXPECT_EQ(back.m_ptMin.x, 0);  // corners stay 0
  EXPECT_EQ(back.m_ptMax.y, 0);
}

TEST(CComplexPtTest, PolylineWithCornersRoundTrip) {
  CComplexPt g;
  g.m_nType = 2;
  g.m_ptMin = {100, 195};
  g.m_ptMax = {103, 200};
  CVArray<_VPoint> part;
  part.Add(_VPoint{100, 200});
  part.Add(_VPoint{103, 195});
  g.AddPart(&part);
  g.AddPart(&part);
  CVString text;
  int n = g.ToString(&text);
  std::string ascii = Ascii(text);
  EXPECT_EQ(ascii, ".=kBAAAADDAAAA;|.=nBAAAAIDAAAA;|-=kBAAAAIDAAAADAAAFAAg;=kBAAAAIDAAAADAAAFAAg;");
  EXPECT_EQ(n, static_cast<int>(ascii.size()));

  CComplexPt back;
  ASSERT_EQ(back.FromChars(ascii.c_str()), 1);
  EXPECT_EQ(back.GetType(), 2);
  EXPECT_EQ(back.m_ptMin.x, 100);
  EXPECT_EQ(back.m_ptMin.y, 195);
  EXPECT_EQ(back.m_ptMax.x, 103);
  EXPECT_EQ(back.m_ptMax.y, 200);
  ASSERT_EQ(back.GetPartSize(), 2);
  EXPECT_EQ(back.GetPartPtCount(1), 2);
  EXPECT_EQ(back.GetPartPt(1, 1), _kestu_vi::VPackPoint(103, 195));
}

TEST(CComplexPtTest, RefusedTextsAndResults) {
  const char* refused[] = {
      "",
      ".=kBAAAAIDAAAA;|-=kBAAAAIDAAAA;",                                          // two sections
      ".=kBAAAAIDAAAA;|.=kBAAAAIDAAAA;|-=kBAAAAIDAAAA;|x",                        // four
      ".=kBAAAA;|.=k;|-=kBAAAAIDAAAA;",                                           // framing
      ".=kBAAAAIDAA!A;|.=kBAAAAIDAAAA;|-=kBAAAAIDAAAA;",                          // bad corner
      ".=kBAAAAIDAAAA;|.=kBAAAAIDAAAA;|x=kBAAAAIDAAAA;",                          // no type
      ".=kBAAAAIDAAAA;|.=kBAAAAIDAAAA;|-=kBAAAAIDAAAA",                           // ok: see below
      ".=kBAAA",                                                                  // short point
  };
  int expected[] = {0, 0, 0, 0, 0, 0, 1, 0};
  for (size_t i = 0; i < sizeof refused / sizeof *refused; ++i) {
    CComplexPt g;
    EXPECT_EQ(g.FromChars(refused[i]), expected[i]) << refused[i];
  }
  CComplexPt g;
  EXPECT_EQ(g.FromChars(nullptr), 0);
  EXPECT_EQ(g.FromString(CVString()), 0);

  CVString out;
  EXPECT_EQ(g.ToString(nullptr), -1);
  EXPECT_EQ(g.ToString(&out), -5);  // type 0
  g.m_nType = 2;
  EXPECT_EQ(g.ToString(&out), -3);
  g.m_nType = 1;
  EXPECT_EQ(g.ToString(&out), -2);
  g.m_nType = 7;
  EXPECT_EQ(g.ToString(&out), -5);
}

TEST(CComplexPtTest, PartAccessOutOfRange) {
  CComplexPt g(_VPoint{12345, -250});
  double x = 1, y = 1;
  g.GetPartPtDouble(0, 0, &x, &y);
  EXPECT_DOUBLE_EQ(x, 123.45);
  EXPECT_DOUBLE_EQ(y, -2.5);
  g.GetPartPtDouble(0, 1, &x, &y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  EXPECT_EQ(g.GetPart(-1), nullptr);
  EXPECT_EQ(g.GetPart(1), nullptr);
  EXPECT_EQ(g.GetPartPt(1, 0), 0);
  EXPECT_EQ(g.GetPartPtCount(5), 0);
  EXPECT_EQ(g.AddPart(nullptr), 0);
  g.Clean();
  EXPECT_EQ(g.GetType(), 0);
  EXPECT_EQ(g.GetPartSize(), 0);
}

TEST(CComplexPt3DTest, CopiesOwnTheirParts) {
  CComplexPt3D a;
  a.m_nType = 2;
  a.m_ptMax = {4, 5};
  CVArray<_VPoint3> part;
  part.Add(_VPoint3{1, 2, 3});
  EXPECT_EQ(a.AddPart(&part), 1);
  EXPECT_EQ(a.AddPart(nullptr), 0);
  CComplexPt3D b(a);
  a.GetPart(0)->ElementAt(0).z = 99;
  ASSERT_EQ(b.GetPartSize(), 1);
  EXPECT_EQ(b.GetPart(0)->GetAt(0).z, 3);
  EXPECT_EQ(b.m_ptMax.y, 5);
  b = b;
  EXPECT_EQ(b.GetPartSize(), 1);
  CComplexPt3D c;
  c = a;
  EXPECT_EQ(c.GetPart(0)->GetAt(0).z, 99);
  a.Clean();
  EXPECT_EQ(c.GetPartSize(), 1);
}
