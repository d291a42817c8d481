// The gesture engine against a real map control: pixel scaling of touch
// points, drag, fling cap, tilt, pinch from the level at its start, the
// rotation step rule, and the tap hit test with its tolerance and records.
#include <cmath>
#include <limits>

#include "map/engine/dev/inc/vi/vos/VTime.h"
#include "tests/map/sdk/gesture/gesture_fixture.h"

namespace fqtest {
namespace {

using _kestu_vi::VPackedX;
using _kestu_vi::VPackedY;
using _kestu_vi::VPackPoint;

// Follows one tap from message to record: the finger at (100, 50) points becomes pixel (200, 100)
// at scale 2, the control turns that into a map point for the layers, and the answer's bundle is
// read into m_PaopaoAtt.
TEST_F(GestureTest, ScaleTwoTapReachesTheHitTestInPixelsWithFifteenPointsOfTolerance) {
  CVMapControl* c = Start(StatusAt(100000, 200000, 18));
  HitLayer* poi = AddHitLayer(c, "mappoi");
  poi->answers = true;
  HitItem item;
  item.uid = "u-1";
  item.text = u"A\\B";
  item.index = 3;
  item.hasGeo = true;
  item.x = 1234567;
  item.y = -765;
  poi->answer = HitAnswer({item});
  // HitAnswer does not write "of" and "dir", so they are set in the finished bundle.
  poi->answer.GetBundleArray(CVString("dataset"))->ElementAt(0).SetInt(CVString("of"), 6);
  poi->answer.GetBundleArray(CVString("dataset"))->ElementAt(0).SetInt(CVString("dir"), 2);

  EXPECT_EQ(0, gesture_.HandleMessage(CMapGesture::kDown, 0, Packed16(100, 50)));
  EXPECT_EQ(1, gesture_.m_bMouseDown);
  EXPECT_EQ(200, gesture_.m_ptDown.x);
  EXPECT_EQ(100, gesture_.m_ptDown.y);
  // The 1 as second argument marks the release as a single tap; only then are the layers asked,
  // and the return value tells whether something was hit.
  EXPECT_EQ(1, gesture_.HandleMessage(CMapGesture::kUp, 1, Packed16(100, 50)));
  EXPECT_EQ(0, gesture_.m_bMouseDown);

  double g[2];
  ASSERT_EQ(1, c->ScreenToGeo(VPackPoint(200, 100), g));
  // The hit test receives whole map units packed into one value, so the fractions of the point are
  // cut before comparing.
  EXPECT_EQ(static_cast<int>(g[0]), VPackedX(poi->lastPoint));
  EXPECT_EQ(static_cast<int>(g[1]), VPackedY(poi->lastPoint));
  // 15 points are 30 pixels at scale 2, and at level 18 a pixel is one map unit.
  EXPECT_EQ(30, poi->lastDistance);

  ASSERT_EQ(1, gesture_.m_PaopaoAtt.GetSize());
  const tag_PaoPaoAttribute& r = gesture_.m_PaopaoAtt[0];
  EXPECT_EQ(0, r.m_strUid.Compare("u-1"));
  // The backslash stays in the record; it is MapEventObj that drops it when it builds the
  // elements.
  EXPECT_EQ(0, r.m_strText.Compare(Utf16(u"A\\B")));
  EXPECT_EQ(17, r.m_nType);
  EXPECT_EQ(3, r.m_nIndex);
  EXPECT_EQ(6, r.m_nOffset);
  EXPECT_EQ(2, r.m_nDirection);
  EXPECT_EQ(1234567, r.m_ptPosition.x);
  EXPECT_EQ(-765, r.m_ptPosition.y);
}

// The tolerance is a distance in map units, 30 pixels times 2^(18 - level): level 16 gives 30 * 4
// = 120, level 17.5 gives 42.4, cut to 42, and level 19 gives 15. On the screen the finger thus
// keeps the same reach at every level.
TEST_F(GestureTest, ToleranceFollowsTheLevel) {
  struct Case {
    float level;
    int tolerance;
  } cases[] = {{18, 30}, {16, 120}, {17.5f, 42}, {19, 15}, {3, 30 << 15}};
  CVMapControl* c = Start(StatusAt(0, 0, 18));
  HitLayer* layer = AddHitLayer(c, "mappoi");
  for (const Case& k : cases) {
    CMapStatus s = StatusAt(0, 0, k.level);
    c->SetMapStatus(s, 0, 0);
    c->Draw();
    // A tap needs no finger down before it, as the release carries its own point.
    gesture_.HandleMessage(CMapGesture::kUp, 1, Packed16(10, 10));
    EXPECT_EQ(k.tolerance, layer->lastDistance) << "level " << k.level;
  }
}

// Walks through the outcomes of a release. What matters to callers is that a blank tap returns 0
// without clearing m_PaopaoAtt, so the records are only current after a return of 1.
TEST_F(GestureTest, OnlyASingleTapWithADatasetCountsAsAHit) {
  CVMapControl* c = Start(StatusAt(0, 0, 15));
  HitLayer* poi = AddHitLayer(c, "mappoi");
  poi->answers = true;
  HitItem first;
  first.uid = "first";
  poi->answer = HitAnswer({first});
  ASSERT_EQ(1, gesture_.HandleMessage(CMapGesture::kUp, 1, Packed16(20, 20)));
  ASSERT_EQ(1, gesture_.m_PaopaoAtt.GetSize());

  // The end of a drag is no tap: nothing is tested.
  int tests = poi->hitTests;
  EXPECT_EQ(0, gesture_.HandleMessage(CMapGesture::kUp, 0, Packed16(20, 20)));
  EXPECT_EQ(tests, poi->hitTests);

  // A hit without "dataset" (a car) is blank and keeps the last records.
  CVBundle car;
  car.SetInt(CVString("dis"), 1);
  poi->answer = CVBundle();
  poi->answer.SetBundle(CVString("mcar"), car);
  EXPECT_EQ(0, gesture_.HandleMessage(CMapGesture::kUp, 1, Packed16(20, 20)));
  ASSERT_EQ(1, gesture_.m_PaopaoAtt.GetSize());
  EXPECT_EQ(0, gesture_.m_PaopaoAtt[0].m_strUid.Compare("first"));

  // No layer answers: blank.
  poi->answers = false;
  EXPECT_EQ(0, gesture_.HandleMessage(CMapGesture::kUp, 1, Packed16(20, 20)));
  EXPECT_EQ(1, gesture_.m_PaopaoAtt.GetSize());

  // An empty "dataset" is a hit with no records.
  CMapGesture g;
  CVBundle empty;
  empty.SetBundleArray(CVString("dataset"), _kestu_vi::CVArray<CVBundle, CVBundle&>());
  // Two stale records are put in first, so that the size of 0 afterwards proves they were cleared.
  g.m_PaopaoAtt.SetSize(2);
  EXPECT_TRUE(g.ReadHitResult(empty));
  EXPECT_EQ(0, g.m_PaopaoAtt.GetSize());

  // Without a control nothing moves and no tap hits.
  EXPECT_EQ(0, g.HandleMessage(CMapGesture::kUp, 1, Packed16(1, 1)));
  EXPECT_EQ(0, g.HandleMessage(CMapGesture::kMove, 0, Packed16(1, 1)));
}

// Times and detail come with type 22 and the direction with type 20. The two records sit side by
// side in one answer, so extras that leaked from one to the next would show.
TEST_F(GestureTest, TrafficEventAndStreetScapeRecordsKeepTheirExtras) {
  CVMapControl* c = Start(StatusAt(0, 0, 15));
  HitLayer* ev = AddHitLayer(c, "itsevent");
  ev->answers = true;
  HitItem event;
  event.type = 22;
  event.start = 1700000000;
  event.end = 1700003600;
  event.detail = "closed";
  HitItem street;
  street.type = 20;
  street.moveDir = 123.25;
  ev->answer = HitAnswer({event, street});
  ASSERT_EQ(1, gesture_.HandleMessage(CMapGesture::kUp, 1, Packed16(5, 5)));
  ASSERT_EQ(2, gesture_.m_PaopaoAtt.GetSize());
  EXPECT_EQ(1700000000, gesture_.m_PaopaoAtt[0].timeStart);
  EXPECT_EQ(1700003600, gesture_.m_PaopaoAtt[0].timeEnd);
  EXPECT_EQ(0, gesture_.m_PaopaoAtt[0].strDetail.Compare("closed"));
  EXPECT_EQ(123.25f, gesture_.m_PaopaoAtt[1].moveDir);
  // A direction beyond the float range saturates.
  CMapGesture g;
  street.moveDir = -1e300;
  ASSERT_TRUE(g.ReadHitResult(HitAnswer({street})));
  // The bundle holds a double but the record a float; -1e300 stops at the lowest finite float
  // instead of becoming infinite.
  EXPECT_EQ(-std::numeric_limits<float>::max(), g.m_PaopaoAtt[0].moveDir);
  // The street record's bundle has no start time, so the field keeps 0 although the record before
  // it has one.
  EXPECT_EQ(0, gesture_.m_PaopaoAtt[1].timeStart);

  // A copy carries every part.
  tag_PaoPaoAttribute copy(gesture_.m_PaopaoAtt[0]);
  EXPECT_EQ(22, copy.m_nType);
  EXPECT_EQ(1700003600, copy.timeEnd);
  EXPECT_EQ(0, copy.strDetail.Compare("closed"));
}

// A drag needs a finger down first, then each move shifts the map by the pixels since the last
// point. The down time is kept until a move clears it to 0.
TEST_F(GestureTest, DragFollowsTheFingerInPixels) {
  CVMapControl* c = Start(StatusAt(100000, 100000, 15));
  CMapStatus before = c->GetMapStatus();
  // Moves before any finger down do nothing.
  gesture_.HandleMessage(CMapGesture::kMove, 0, Packed16(60, 60));
  EXPECT_EQ(before.m_dCenterX, c->GetMapStatus().m_dCenterX);

  gesture_.HandleMessage(CMapGesture::kDown, 0, Packed16(50, 100));
  // The exact comparison needs a tick count that stands still between the two calls.
  EXPECT_EQ(VTime_GetTickCount(), gesture_.m_LastDownTime);
  gesture_.HandleMessage(CMapGesture::kMove, 0, Packed16(60, 100));
  gesture_.HandleMessage(CMapGesture::kMove, 0, Packed16(70, 110));
  EXPECT_EQ(0u, gesture_.m_LastDownTime);
  EXPECT_EQ(140, gesture_.m_ptMove.x);
  EXPECT_EQ(220, gesture_.m_ptMove.y);
  c->Draw();
  // From pixel (100, 200) to (140, 220): 40 and 20 pixels of 8 units each,
  // the map following the finger.
  CMapStatus after = c->GetMapStatus();
  // The centre moves against the finger: 40 pixels right take it 320 units west, and 20 pixels
  // down take it 160 north, since screen y grows downwards and map y northwards.
  EXPECT_NEAR(before.m_dCenterX - 40 * 8, after.m_dCenterX, 1);
  EXPECT_NEAR(before.m_dCenterY + 20 * 8, after.m_dCenterY, 1);
}

TEST_F(GestureTest, FlingGlidesAtMostAtTwentyThousand) {
  // k = 2^(18 - 15) units per pixel; the glide is speed * k / 1000 * 1000 / 2.
  struct Case {
    // The first row exceeds the cap: 30000 would glide 120000 units, but counts as 20000 and so
    // glides 20000 * 8 / 2 = 80000.
    uint32_t speed;
    double glide;
  } cases[] = {{30000, 80000}, {20000, 80000}, {10000, 40000}};
  CVMapControl* c = Start(StatusAt(1000000, 1000000, 15));
  for (const Case& k : cases) {
    CMapStatus s = StatusAt(1000000, 1000000, 15);
    c->SetMapStatus(s, 0, 0);
    c->Draw();
    // The fling comes after the release. The finger went from x 100 to 150 at the same height, so
    // the glide is purely sideways and the centre ends west of its start, at 920000 for the full
    // speed.
    gesture_.HandleMessage(CMapGesture::kDown, 0, Packed16(100, 100));
    gesture_.HandleMessage(CMapGesture::kUp, 0, Packed16(150, 100));
    gesture_.HandleMessage(CMapGesture::kFling, k.speed, Packed16(150, 100));
    EXPECT_EQ(300, gesture_.m_ptMove.x);
    ASSERT_EQ(1, c->IsRunning());
    // The glide lasts 1000 ms by the formula above; 20 steps of 100 ms leave room to finish, and
    // the limit keeps a glide that never ends from hanging the test.
    for (int i = 0; i < 20 && c->IsRunning(); ++i) {
      Advance(100);
      c->Draw();
    }
    EXPECT_EQ(0, c->IsRunning());
    EXPECT_NEAR(1000000 - k.glide, c->GetMapStatus().m_dCenterX, 1) << k.speed;
    EXPECT_NEAR(1000000, c->GetMapStatus().m_dCenterY, 1);
  }
}

// Each message adds its step to the present tilt: -10, then -5 more makes -15. Steps that
// overshoot stop at the control's own limits, which are read from it here and not written as
// numbers.
TEST_F(GestureTest, OverlookStepsAddUpWithinTheLimits) {
  CVMapControl* c = Start(StatusAt(0, 0, 17));
  gesture_.HandleMessage(CMapGesture::kOverlook, 0, -10);
  EXPECT_EQ(-10, c->GetMapStatus().m_fOverlook);
  gesture_.HandleMessage(CMapGesture::kOverlook, 0, -5);
  EXPECT_EQ(-15, c->GetMapStatus().m_fOverlook);
  gesture_.HandleMessage(CMapGesture::kOverlook, 0, 100);
  EXPECT_EQ(c->GetStatusLimits().m_nMaxOverlook, c->GetMapStatus().m_fOverlook);
  gesture_.HandleMessage(CMapGesture::kOverlook, 0, -100);
  EXPECT_EQ(c->GetStatusLimits().m_nMinOverlook, c->GetMapStatus().m_fOverlook);
}

// The level is the start level plus step / 10000, held between m_minZoomLevel and m_maxZoomLevel:
// 4 - 3 = 1 stops at 3, and 18 + 2 = 20 stops at 19. Steps are totals since the pinch began, so
// 10000 and then 5000 from level 12 end at 12.5, not 13.5.
TEST_F(GestureTest, PinchScalesFromTheLevelAtItsStartWithinTheLimits) {
  struct Case {
    float start;
    std::vector<int> steps;
    float level;
  } cases[] = {
      {12, {10000}, 13},
      {4, {-30000}, 3},
      {12, {10000, 5000}, 12.5f},  // every step from the pinch's start
      {18, {20000}, 19},
      {15.5f, {-2500}, 15.25f},
  };
  CVMapControl* c = Start(StatusAt(0, 0, 12));
  gesture_.m_minZoomLevel = 3;
  gesture_.m_maxZoomLevel = 19;
  for (const Case& k : cases) {
    CMapStatus s = StatusAt(0, 0, k.start);
    c->SetMapStatus(s, 0, 0);
    gesture_.HandleMessage(CMapGesture::kDown, 0, Packed16(10, 10));
    // -1 means that no pinch is under way. The first scale step stores the map's level in its
    // place; finger down and release both reset it, or the next pinch would scale from the old
    // level.
    EXPECT_EQ(-1.0f, gesture_.m_level);
    for (int step : k.steps) gesture_.HandleMessage(CMapGesture::kMultiTouch, CMapGesture::kScale, step);
    EXPECT_EQ(k.start, gesture_.m_level);
    EXPECT_FLOAT_EQ(k.level, c->GetMapStatus().m_fLevel) << k.start;
    gesture_.HandleMessage(CMapGesture::kUp, 0, Packed16(10, 10));
    EXPECT_EQ(-1.0f, gesture_.m_level);
  }
}

// A step is first reduced by full turns, then ignored if more than 19 degrees remain either way,
// and otherwise subtracted from the rotation. So 370 counts as 10 and turns 50 to 40, while 20
// does nothing. The result wraps round the circle: 5 - 10 gives 355, and 350 + 19 gives 9.
TEST_F(GestureTest, RotationStepsOfAtMostNineteenDegreesTurnTheMap) {
  struct Case {
    float rotation;
    int step;
    float result;
  } cases[] = {{50, 25, 50}, {50, 370, 40}, {5, 10, 355}, {50, -365, 55}, {350, -19, 9}, {50, 20, 50}, {50, 19, 31}};
  CVMapControl* c = Start(StatusAt(0, 0, 15));
  for (const Case& k : cases) {
    CMapStatus s = StatusAt(0, 0, 15);
    s.m_fRotation = k.rotation;
    c->SetMapStatus(s, 0, 0);
    gesture_.HandleMessage(CMapGesture::kMultiTouch, CMapGesture::kRotate, k.step);
    EXPECT_FLOAT_EQ(k.result, c->GetMapStatus().m_fRotation) << k.rotation << " " << k.step;
  }
  // Other kinds and ids change nothing.
  CMapStatus before = c->GetMapStatus();
  // 2 is neither kScale nor kRotate, and 77 is no known message; both return 0.
  EXPECT_EQ(0, gesture_.HandleMessage(CMapGesture::kMultiTouch, 2, 5));
  EXPECT_EQ(0, gesture_.HandleMessage(77, 0, 5));
  EXPECT_EQ(before.m_fRotation, c->GetMapStatus().m_fRotation);
  EXPECT_EQ(before.m_fLevel, c->GetMapStatus().m_fLevel);
}

// Two 16-bit halves share one int, so x has to be unpacked with its sign before scaling. Doubling
// the packed value as a whole would carry out of the low half: (-5, 7) would give y 15 instead of
// 14.
TEST_F(GestureTest, NegativePointsScaleEachCoordinateOnItsOwn) {
  Start(StatusAt(0, 0, 15));
  gesture_.HandleMessage(CMapGesture::kDown, 0, Packed16(-5, 7));
  EXPECT_EQ(-10, gesture_.m_ptDown.x);
  EXPECT_EQ(14, gesture_.m_ptDown.y);
  // On a screen of scale 1 points are pixels.
  platform::ui::Screen::setScale(1.0);
  // The same engine now takes 33 as 33, so the scale must be read anew with each message and not
  // kept from the first one.
  gesture_.HandleMessage(CMapGesture::kDown, 0, Packed16(33, 44));
  EXPECT_EQ(33, gesture_.m_ptDown.x);
  EXPECT_EQ(44, gesture_.m_ptDown.y);
}

}  // namespace
}  // namespace fqtest
