#include <gtest/gtest.h>

#include <filesystem>

#include "map/engine/dev/src/app/map/geom/VProjection.h"
#include "map/engine/dev/src/app/map/core/KMAppTools.h"
#include "map/engine/dev/src/vi/com/util/ComplexPt.h"
#include "platform/foundation/files.h"

namespace {

using _kestu_vi::CComplexPt;
using _kestu_vi::CVString;

CVString Text(const CComplexPt& shape) {
  CVString text;
  EXPECT_GT(shape.ToString(&text), 0);
  return text;
}

CVString Line(std::initializer_list<_kestu_vi::_VPoint> points, int parts = 1) {
  CComplexPt shape;
  shape.m_nType = 2;
  _kestu_vi::CVArray<_kestu_vi::_VPoint> part;
  for (const auto& p : points) part.Add(p);
  for (int i = 0; i < parts; ++i) shape.AddPart(&part);
  return Text(shape);
}

TEST(GeometryTextTest, OnePointRoundTrip) {
  CVString geo;
  ASSERT_TRUE(KMAppTools::TransPointToGeo_outputGeo(KMPoint{12958000.25, 4825000.75}, &geo));
  KMPoint p{-1, -1};
  ASSERT_TRUE(KMAppTools::TransGeoToPoint_point(&geo, &p));
  EXPECT_DOUBLE_EQ(12958000.25, p.x);
  EXPECT_DOUBLE_EQ(4825000.75, p.y);
  std::vector<KMPoint> points;
  ASSERT_TRUE(KMAppTools::TransGeoToPoints_points(&geo, &points));
  ASSERT_EQ(1u, points.size());
  EXPECT_DOUBLE_EQ(12958000.25, points[0].x);

  // The origin reads but answers NO.
  ASSERT_TRUE(KMAppTools::TransPointToGeo_outputGeo(KMPoint{0, 0}, &geo));
  EXPECT_FALSE(KMAppTools::TransGeoToPoint_point(&geo, &p));
  EXPECT_DOUBLE_EQ(0, p.x);
  EXPECT_FALSE(KMAppTools::TransPointToGeo_outputGeo(KMPoint{}, nullptr));
}

TEST(GeometryTextTest, ShapesOtherThanOnePoint) {
  const CVString two = Line({{100, 200}, {300, 400}});
  KMPoint p{7, 8};
  EXPECT_FALSE(KMAppTools::TransGeoToPoint_point(&two, &p));
  EXPECT_DOUBLE_EQ(7, p.x);
  EXPECT_DOUBLE_EQ(8, p.y);
  std::vector<KMPoint> points{{-1, -1}};
  ASSERT_TRUE(KMAppTools::TransGeoToPoints_points(&two, &points));
  ASSERT_EQ(3u, points.size());
  EXPECT_DOUBLE_EQ(1, points[1].x);
  EXPECT_DOUBLE_EQ(4, points[2].y);

  const CVString parts = Line({{100, 200}, {300, 400}}, 2);
  points.clear();
  EXPECT_FALSE(KMAppTools::TransGeoToPoints_points(&parts, &points));
  EXPECT_TRUE(points.empty());
  EXPECT_FALSE(KMAppTools::TransGeoToPoint_point(&parts, &p));

  const CVString junk("not a geometry");
  EXPECT_FALSE(KMAppTools::TransGeoToPoint_point(&junk, &p));
  EXPECT_FALSE(KMAppTools::TransGeoToPoints_points(&junk, &points));
  EXPECT_FALSE(KMAppTools::TransGeoToPoint_point(nullptr, &p));
  EXPECT_FALSE(KMAppTools::TransGeoToPoint_point(&two, nullptr));
  EXPECT_FALSE(KMAppTools::TransGeoToPoints_points(&two, nullptr));
}

TEST(CoordinateTypesTest, EachTypeIntoMapUnitsAndQx09) {
  const double lon = 116.4, lat = 39.9;
  // The WGS-84 shift carries state from call to call: each use below starts
  // it afresh.
  KMPoint gcj;
  ResetWgsShiftForTesting();
  ASSERT_TRUE(WgsToGcjDegrees(static_cast<float>(lon), static_cast<float>(lat), &gcj));
  EXPECT_GT(std::abs(gcj.x - lon) + std::abs(gcj.y - lat), 1e-4);  // shifted
  KMPoint qFromGcj, qFromSame;
  GcjToQx09(gcj, &qFromGcj);
  GcjToQx09(KMPoint{lon, lat}, &qFromSame);

  struct Case {
    int type;
    KMPoint units;  // expected engine map units
  };
  const Case cases[] = {
      {KMCoordTypeQx09, GeoToMercator(KMPoint{lon, lat})},
      {KMCoordTypeMapUnits, KMPoint{lon, lat}},
      {KMCoordTypeWgs84, GeoToMercator(qFromGcj)},
      {KMCoordTypeGcj02, GeoToMercator(qFromSame)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    ResetWgsShiftForTesting();
    KMPoint u = KMAppTools::CoordinateEncrypt_Latitude_CoorType(lon, lat, c.type);
    EXPECT_DOUBLE_EQ(c.units.x, u.x);
    EXPECT_DOUBLE_EQ(c.units.y, u.y);
  }
  // The same positions in qx09 degrees; map units go back through the
  // projection.
  ResetWgsShiftForTesting();
  KMLatLng w = KMAppTools::Kestu09LLEncrypt_Latitude_CoorType(lon, lat, KMCoordTypeWgs84);
  EXPECT_DOUBLE_EQ(qFromGcj.x, w.longitude);
  EXPECT_DOUBLE_EQ(qFromGcj.y, w.latitude);
  KMLatLng g = KMAppTools::Kestu09LLEncrypt_Latitude_CoorType(lon, lat, KMCoordTypeGcj02);
  EXPECT_DOUBLE_EQ(qFromSame.x, g.longitude);
  const KMPoint units = GeoToMercator(KMPoint{lon, lat});
  KMLatLng m = KMAppTools::Kestu09LLEncrypt_Latitude_CoorType(units.x, units.y, KMCoordTypeMapUnits);
  EXPECT_NEAR(lon, m.longitude, 1e-6);
  EXPECT_NEAR(lat, m.latitude, 1e-6);
  KMLatLng same = KMAppTools::Kestu09LLEncrypt_Latitude_CoorType(lon, lat, KMCoordTypeQx09);
  EXPECT_DOUBLE_EQ(lat, same.latitude);

  // Outside the shift's area a WGS-84 position goes on unshifted.
  KMPoint london = KMAppTools::CoordinateEncrypt_Latitude_CoorType(-0.12, 51.5, KMCoordTypeWgs84);
  KMPoint q;
  GcjToQx09(KMPoint{-0.12, 51.5}, &q);
  EXPECT_DOUBLE_EQ(GeoToMercator(q).x, london.x);
}

TEST(SignedDigestTest, Base64AndTenDigestCharacters) {
  CVString out("kept");
  EXPECT_FALSE(KMAppTools::Md5AndBase64Encode_withOutPut(CVString(""), &out));
  EXPECT_TRUE(out == CVString("kept"));
  struct Case {
    const char* text;
    const char* signed_;
  };
  // md5("abc") = 900150983cd24fb0..., md5("a") = 0cc175b9c0f1b6a8...
  const Case cases[] = {
      {"abc", "YWJj0983cd24fb"},
      {"a", "YQ==5b9c0f1b6a"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(KMAppTools::Md5AndBase64Encode_withOutPut(CVString(c.text), &out));
    EXPECT_TRUE(out == CVString(c.signed_)) << c.text;
  }
}

TEST(BackupMarkTest, SetOnExistingItemsOnly) {
  const std::string dir = std::filesystem::temp_directory_path() / "kmapptools-backup";
  std::filesystem::create_directories(dir);
  EXPECT_TRUE(KMAppTools::addSkipBackupAttributeToItemAtURL(dir));
  EXPECT_EQ(std::string("\x01", 1), platform::foundation::FileManager::extendedAttribute(
                                        dir, platform::foundation::FileManager::kSkipBackupAttribute));
  EXPECT_FALSE(KMAppTools::addSkipBackupAttributeToItemAtURL(dir + "/missing"));
  std::filesystem::remove_all(dir);
}

}  // namespace
