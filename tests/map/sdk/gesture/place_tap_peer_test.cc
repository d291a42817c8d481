// A tap on a place label of the real POI layer, over units the peer's map
// data module serves: the gesture engine's hit test finds the label and the
// click result carries its name, uid and position.
#include "map/engine/dev/src/app/map/layers/basemap/GridLayer.h"
#include "map/engine/dev/src/app/map/layers/poi/PoiMarkLayer.h"
#include "map/sdk/src/text/KMTextBitmap.h"
#include "map/sdk/src/view/gesture/MapEventObj.h"
#include "platform/foundation/settings.h"
#include "tests/map/sdk/gesture/gesture_fixture.h"
#include "tests/map/sdk/gesture/place_data.h"
#include "tools/peer/peer.h"

namespace fqtest {
namespace {

// Sets up a map control whose style comes from a local folder and whose map data comes over HTTP
// from a peer started in the same process. SetUp writes the style and version files, starts the
// peer and points MAP_DATA_HOST at it, all before the test makes its control with Ready(). The
// test then fills the shared module with units, draws until a tap hits the label, and reads the
// click result from the gesture's attributes.
class PlaceTap : public ControlTest {
 protected:
  void SetUp() override {
    ControlTest::SetUp();
    RegisterControlParts([] {
      RegisterBaseLayer();
      RegisterPoiMarkLayer();
    });
    kmk::InstallTextBridge();
    platform::ui::Screen::setScale(1.0);  // points are pixels
    WritePlaceStyleFolder(style_.path());
    WritePlaceDataVersion(cfg_.path());
    module_ = std::make_shared<fqpeer::MapDataModule>();
    peer_.add(module_);
    ASSERT_TRUE(peer_.start());
    platform::foundation::Settings::override("MAP_DATA_HOST",
                                             platform::foundation::Value(peer_.baseURL("MAP_DATA_HOST")));
  }
  // The host override and the screen scale are static settings that would carry over into later
  // tests, so they are undone here.
  void TearDown() override {
    platform::foundation::Settings::removeOverride("MAP_DATA_HOST");
    platform::ui::Screen::useDeviceProfile();
    ControlTest::TearDown();
  }

  // Must stay above peer_, whose initialiser reads it: members are built in the order they are
  // declared.
  fqpeer::Options options_;
  fqpeer::Peer peer_{options_, false};
  // Shared with the peer, so units put in after start() can still be served.
  std::shared_ptr<fqpeer::MapDataModule> module_;
};

TEST_F(PlaceTap, TapOnAPlaceLabelGivesItsElement) {
  platform::foundation::setCurrentClock(nullptr);  // the HTTP client's time-outs run on real time
  Place place;
  // 600 and 300 map units off the centre (8192, 4096) set below, so swapped axes would show in the
  // checks.
  place.x = 8192 + 600;
  place.y = 4096 + 300;
  // Top is above bottom because y grows upwards here. More than one unit means that some carry
  // roads but no label.
  ASSERT_GT(PutPlaceUnits(*module_, 14, _kestu_vi::CVRect(-8192, 16384, 24576, -8192), place), 1);
  CVMapControl* c = Ready(320, 480);
  c->AddLayer(nullptr, kLayerUpdateOnChange | kLayerUpdateOnSettle, 500, CVString("map"));
  int64_t poi = c->AddLayer(nullptr, kLayerUpdateOnChange | kLayerUpdateOnSettle, 100, CVString("mappoi"));
  ASSERT_NE(0, poi);
  c->ShowLayer(poi, 1);
  CMapStatus s = StatusAt(8192, 4096, 14);
  c->SetMapStatus(s, 0, 0);
  c->Draw();
  CMapGesture gesture;
  gesture.m_mapControl = c;
  int64_t screen = 0;
  // The screen point comes back packed in one 64-bit value and holds only for the status set
  // above.
  ASSERT_EQ(1, c->GeoToScreen(_kestu_vi::VPackPoint(place.x, place.y), &screen));
  int px = _kestu_vi::VPackedX(screen), py = _kestu_vi::VPackedY(screen);
  // Units arrive some time after the first draw asks for them, so each round draws again and
  // repeats the tap. The round that returns 1 leaves its hit in m_PaopaoAtt, which is read before
  // another message is sent.
  ASSERT_TRUE(RunLoop::main().runUntil(
      [&] {
        c->Draw();
        return gesture.HandleMessage(CMapGesture::kUp, 1, Packed16(px, py)) == 1;
      },
      8000))
      << "no label at " << px << "," << py << " after " << peer_.requests("MAP_DATA_HOST").size() << " requests";
  auto result = MapEventObj::FromAttributes(gesture.m_PaopaoAtt);
  ASSERT_TRUE(result);
  EXPECT_EQ(17, result->nodeKind());
  ASSERT_EQ(1u, result->dataset().size());
  EXPECT_EQ("Quillmarket", result->dataset()[0]->text());
  EXPECT_FALSE(result->dataset()[0]->uid().value_or("").empty());
  EXPECT_EQ(place.x, result->dataset()[0]->pt().x);
  EXPECT_EQ(place.y, result->dataset()[0]->pt().y);
  // Well away from it, nothing.
  EXPECT_EQ(0, gesture.HandleMessage(CMapGesture::kUp, 1, Packed16(px > 160 ? 20 : 300, py > 240 ? 20 : 460)));
}

}  // namespace
}  // namespace fqtest
