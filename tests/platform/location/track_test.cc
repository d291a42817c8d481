/*
 * Feeds CSV and GPX text to parseTrack, and files to loadTrackFile, then checks the points that
 * come out. Both return an empty result with a message in error when the input cannot be used.
 * Times are seconds from the start of the track, and course and speed are computed where the input
 * leaves them out.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/foundation/sandbox.h"
#include "platform/location/track.h"

namespace {

using namespace platform::location;

TEST(Track, CsvWithHeaderOptionalFieldsAndComputedMotion) {
  std::string error;
  // The text also mixes in a header, a comment line and a CRLF ending, none of which may become a
  // point or spoil a number.
  auto t = parseTrack(
      "time_s,lat,lon,alt,course,speed\n"
      "# start at the gate\n"
      "0,39.9000,116.4000\r\n"
      "10,39.9010,116.4000,50\n"
      "20,39.9010,116.4000,51,270,0.5\n",
      false, &error);
  ASSERT_TRUE(t) << error;
  ASSERT_EQ(t->size(), 3u);
  EXPECT_FALSE((*t)[0].hasAltitude);
  EXPECT_TRUE((*t)[1].hasAltitude);
  EXPECT_EQ((*t)[1].altitude, 50);
  // Northwards at 111.2 m in 10 s, computed where the file says nothing.
  EXPECT_NEAR((*t)[0].course, 0, 1e-6);
  EXPECT_NEAR((*t)[1].course, 0, 1e-6);
  EXPECT_NEAR((*t)[1].speed, 11.12, 0.01);
  // A point's motion comes from the leg that led to it. The first point has no such leg and takes
  // the one that follows, hence the same 11.12 m/s.
  EXPECT_NEAR((*t)[0].speed, 11.12, 0.01);
  EXPECT_EQ((*t)[2].course, 270);
  EXPECT_EQ((*t)[2].speed, 0.5);
}

TEST(Track, GpxTimesElevationAndNamespaces) {
  std::string gpx = R"(<?xml version="1.0"?>
<gpx version="1.1" xmlns="http://www.topografix.com/GPX/1/1">
 <trk><trkseg>
  <trkpt lat="31.2000" lon="121.5000"><ele>4.5</ele><time>2024-05-01T08:00:00Z</time></trkpt>
  <trkpt lat="31.2000" lon="121.5010"><time>2024-05-01T16:00:03.5+08:00</time></trkpt>
  <trkpt lat="31.2000" lon="121.5020"><time>2024-05-01T08:00:10Z</time><course>91</course><speed>9</speed></trkpt>
 </trkseg></trk>
</gpx>)";
  std::string error;
  auto t = parseTrack(gpx, true, &error);
  ASSERT_TRUE(t) << error;
  ASSERT_EQ(t->size(), 3u);
  EXPECT_EQ((*t)[0].time, 0);
  // 16:00:03.5 at +08:00 is 08:00:03.5 UTC, which is 3.5 s after the first point. Ignoring the
  // offset would put it eight hours away.
  EXPECT_DOUBLE_EQ((*t)[1].time, 3.5);
  EXPECT_EQ((*t)[2].time, 10);
  EXPECT_TRUE((*t)[0].hasAltitude);
  EXPECT_EQ((*t)[0].altitude, 4.5);
  EXPECT_NEAR((*t)[1].course, 90, 0.01);  // eastwards
  EXPECT_EQ((*t)[2].course, 91);
  EXPECT_EQ((*t)[2].speed, 9);

  // Bare waypoints without times are accepted too and are spaced one second apart.
  auto untimed = parseTrack(R"(<gpx><wpt lat="1" lon="2"/><wpt lat="1.001" lon="2"/></gpx>)", true, &error);
  ASSERT_TRUE(untimed) << error;
  EXPECT_EQ((*untimed)[1].time, 1);
}

TEST(Track, MalformedTracksAreRefused) {
  struct Case {
    const char* text;
    bool gpx;
  } cases[] = {
      {"", false},
      {"0,1,2\n1,abc,3\n", false},
      {"0,1\n", false},
      {"5,1,2\n3,1,2\n", false},                 // back in time
      {"0,95,2\n", false},                      // outside the globe
      {"<gpx><trkpt lat=\"1\"></trkpt></gpx>", true},
      {"<gpx><trkpt lat=\"1\" lon=\"2\">", true},
      {"<gpx><trkpt lat=\"1\" lon=\"2\"><time>yesterday</time></trkpt></gpx>", true},
      {"<gpx></gpx>", true},
  };
  for (const Case& c : cases) {
    // Declared inside the loop, so a message from an earlier row cannot satisfy the check for this
    // one.
    std::string error;
    EXPECT_FALSE(parseTrack(c.text, c.gpx, &error)) << c.text;
    EXPECT_FALSE(error.empty()) << c.text;
  }
}

TEST(Track, FilesAreReadByKind) {
  std::string dir = platform::foundation::Sandbox::tmpDir();
  std::ofstream(dir + "walk.csv") << "0,1,2\n1,1.0001,2\n";
  // The name does not say GPX, so the kind has to be recognised from the content, even behind
  // leading blanks.
  std::ofstream(dir + "walk.txt") << "  <gpx><trkpt lat=\"3\" lon=\"4\"/></gpx>";
  std::string error;
  auto csv = loadTrackFile(dir + "walk.csv", &error);
  ASSERT_TRUE(csv) << error;
  EXPECT_EQ(csv->size(), 2u);
  auto gpx = loadTrackFile(dir + "walk.txt", &error);
  ASSERT_TRUE(gpx) << error;
  EXPECT_EQ((*gpx)[0].latitude, 3);
  EXPECT_FALSE(loadTrackFile(dir + "none.gpx", &error));
  // A folder where the file should be is an error, not an exception.
  std::filesystem::create_directories(dir + "folder.gpx");
  EXPECT_FALSE(loadTrackFile(dir + "folder.gpx", &error));
  EXPECT_NE(error.find("is a folder"), std::string::npos) << error;
}

TEST(Track, DistanceAndBearing) {
  // One degree along the equator on a sphere of radius 6371 km: 6371000 * pi / 180 is about 111195
  // m.
  EXPECT_NEAR(distanceMetres(0, 0, 0, 1), 111195, 1);
  EXPECT_NEAR(bearingDegrees(0, 0, -1, 0), 180, 1e-9);
  // Due west is 270, not -90: bearings are counted clockwise from north.
  EXPECT_NEAR(bearingDegrees(0, 0, 0, -1), 270, 1e-9);
}

}  // namespace
