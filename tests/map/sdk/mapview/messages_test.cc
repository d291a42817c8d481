// Engine messages of the view's own control, the overlay list and its
// messages, and ground images handed to the engine's ground layer.
#include <cmath>

#include "tests/map/sdk/mapview/mapview_fixture.h"

namespace fqtest {
namespace {

using Lines = std::vector<std::string>;
using Callback = MapViewDelegate::Callback;

TEST_F(MapViewTest, EngineMessagesOfItsOwnControlSwitchDrawingAndReachTheDelegate) {
  CVMapControl* c = Control();
  auto& manager = KMMapViewManager::sharedInstance();
  RunLoop::main().runUntilIdle();
  Log().clear();
  PostEngineMessage(c, 41, 1);
  PostEngineMessage(c, 999, 0);
  EXPECT_TRUE(Log().empty());  // not answered
  delegate_->answers = {Callback::delegateOnMapStatusDidChanged, Callback::onHeatMapNeedClean};
  int other = 0;
  for (void* sender : {static_cast<void*>(&other), static_cast<void*>(c)})
    for (unsigned id : {41u, 999u, 65289u, 65299u}) PostEngineMessage(sender, id, 1);
  EXPECT_EQ(Log(), (Lines{"status", "heatclean"}));
  // Drawing switched off and on.
  PostEngineMessage(c, 39, 0);
  EXPECT_EQ(view_->controller()->drawFlag(), 0);
  EXPECT_FALSE(manager.displayLink());
  PostEngineMessage(c, 39, 1);
  EXPECT_EQ(view_->controller()->drawFlag(), 1);
  ASSERT_TRUE(manager.displayLink());
  auto link = manager.displayLink();
  PostEngineMessage(c, 39, 1);
  EXPECT_EQ(manager.displayLink(), link);  // one link
  PostEngineMessage(c, 39, 2);
  EXPECT_EQ(view_->controller()->drawFlag(), 0);
  EXPECT_FALSE(manager.displayLink());
  // A status change of the engine comes through the kit's observer.
  Log().clear();
  Place(3000, 3000, 12);
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return !Log().empty(); }, 3000));
  EXPECT_EQ(Log().front(), "status");
}

class Marker : public BaseOverlay, public OverlayMessageTarget {
 public:
  Marker(std::weak_ptr<KitOverlayMapView> map, bool answers) : BaseOverlay(std::move(map)), answers_(answers) {}
  bool respondsToSelector(const std::string& s) const override { return answers_ && s == "mark:"; }
  void performSelector_withObject(const std::string&, const std::any& o) override { got = std::any_cast<int>(o); }
  int got = 0;

 private:
  bool answers_;
};
class Other : public BaseOverlay {
 public:
  using BaseOverlay::BaseOverlay;
};

TEST_F(MapViewTest, OverlayListAndItsMessages) {
  auto host = view_->overlayHost();
  auto plain = std::make_shared<Other>(host);
  auto silent = std::make_shared<Marker>(host, false);
  auto answering = std::make_shared<Marker>(host, true);
  EXPECT_TRUE(view_->addOverLay(plain));
  EXPECT_TRUE(view_->addOverLay(answering));
  const auto cls = MapView::overlayClass<Marker>();
  EXPECT_FALSE(view_->postOverlayMessage_selector_withObject(nullptr, "mark:", 1));
  EXPECT_FALSE(view_->postOverlayMessage_selector_withObject(cls, "other:", 1));
  EXPECT_TRUE(view_->postOverlayMessage_selector_withObject(cls, "mark:", 7));
  EXPECT_EQ(answering->got, 7);
  EXPECT_TRUE(view_->postOverlayMessage_selector_withObject(MapView::overlayClassNamed("Marker"), "mark:", 8));
  EXPECT_EQ(answering->got, 8);
  // The first overlay of the class decides, even when a later one would answer.
  view_->removeOverLay(answering);
  view_->addOverLay(silent);
  view_->addOverLay(answering);
  EXPECT_FALSE(view_->postOverlayMessage_selector_withObject(cls, "mark:", 9));
  EXPECT_EQ(answering->got, 8);
  EXPECT_FALSE(view_->postOverlayMessage_selector_withObject(MapView::overlayClassNamed("Paopao"), "mark:", 9));
  // Removal by identity; one not listed changes nothing.
  EXPECT_FALSE(view_->removeOverLay(std::make_shared<Other>(host)));
  EXPECT_EQ(view_->overLayList().size(), 3u);
  EXPECT_TRUE(view_->removeOverLay(plain));
  EXPECT_FALSE(view_->removeOverLay(plain));
  EXPECT_EQ(view_->overLayList().size(), 2u);
  // The kit overlays reach the list through the bridge.
  host->removeOverLay(silent);
  EXPECT_EQ(view_->overLayList().size(), 1u);
}

class MapViewGroundTest : public MapViewTest {
 protected:
  void TearDown() override {
    platform::ui::Screen::setScale(2);
    MapViewTest::TearDown();
  }
  static std::shared_ptr<GroundData> Image(double w, double h) {
    auto d = std::make_shared<GroundData>();
    d->img = platform::ui::Image::blank(static_cast<int>(w), static_cast<int>(h), 1);
    d->ID = 42;
    d->level = 16.7f;
    return d;
  }
  // A 100 x 50 image in centre mode at level 16, anchored at its bottom
  // middle on 10200, 9800.
  static std::shared_ptr<GroundData> CentredImage() {
    auto d = Image(100, 50);
    d->level = 16;
    d->isCenter = true;
    d->ptx = 10200;
    d->pty = 9800;
    d->anchor = Point(0.5, 1.0);
    return d;
  }
};

TEST_F(MapViewGroundTest, GroundImagesBecomeBundlesOfTheGroundLayer) {
  CVMapControl* c = Control();
  auto overlay = GroundOverlay::initWithMapView(view_);
  const uint64_t layer = view_->groundlayerID();
  ASSERT_NE(layer, 0u);
  EXPECT_EQ(static_cast<uint64_t>(c->GetLayerByName(CVString("ground"))), layer);
  EXPECT_FALSE(overlay->addGroundData_isAdd(nullptr, true));
  // Corners: the bottom-left corner and the extent in map units; on a
  // scale-3 screen the pixels are doubled, not tripled.
  platform::ui::Screen::setScale(3);
  auto d = Image(100, 50);
  d->leftbottomX = 1000.7;
  d->leftbottomY = 2000.2;
  d->rightTopX = 500.5;
  d->rightTopY = 2600.9;
  EXPECT_TRUE(overlay->addGroundData_isAdd(d, false));
  ASSERT_EQ(LayerLog().grounds.size(), 1u);
  CVBundle& b = LayerLog().grounds[0];
  EXPECT_EQ(b.GetHandle(CVString("groundaddr")), layer);
  EXPECT_EQ(b.GetInt(CVString("w")), 200);
  EXPECT_EQ(b.GetInt(CVString("h")), 100);
  EXPECT_EQ(b.GetInt(CVString("imgindex")), 42);
  EXPECT_EQ(b.GetInt(CVString("id")), 42);
  EXPECT_EQ(b.GetInt(CVString("level")), 16);
  EXPECT_EQ(b.GetInt(CVString("x")), 1000);
  EXPECT_EQ(b.GetInt(CVString("y")), 2000);
  EXPECT_EQ(b.GetInt(CVString("distancex")), 500);
  EXPECT_EQ(b.GetInt(CVString("distancey")), 600);
  EXPECT_FALSE(b.GetBool(CVString("center")));
  EXPECT_TRUE(c->IsLayerShown(static_cast<int64_t>(layer)));
  // Centre mode at the image's own level, anchor at the bottom middle: the
  // corner lies half the displayed width left of the anchor, at its height.
  platform::ui::Screen::setScale(2);
  Place(10000, 10000, 16);
  auto centred = CentredImage();
  EXPECT_TRUE(overlay->addGroundData_isAdd(centred, true));
  ASSERT_EQ(LayerLog().grounds.size(), 2u);
  CVBundle& m = LayerLog().grounds[1];
  EXPECT_TRUE(m.GetBool(CVString("center")));
  // 200 pixels shown as 100 points: the corner is 50 points left of the anchor.
  const Point anchor = view_->geoPointToScrpt(KMPointMake(10200, 9800));
  const KMPoint corner = view_->scrPtToGeoPoint(Point(anchor.x - 50, anchor.y));
  EXPECT_NEAR(m.GetInt(CVString("x")), corner.x, 4);
  EXPECT_NEAR(m.GetInt(CVString("y")), corner.y, 4);
  EXPECT_NEAR(m.GetInt(CVString("x")), 10200 - 400, 20);  // about 100 pixels of 4 map units
  EXPECT_EQ(centred->left, m.GetInt(CVString("x")));
  EXPECT_EQ(centred->bottom, m.GetInt(CVString("y")));
  EXPECT_FALSE(m.ContainsKey(CVString("distancex")));
  // The camera is back in the map's own projection.
  const KMPoint back = view_->scrPtToGeoPoint(view_->geoPointToScrpt(KMPointMake(10200, 9800)));
  EXPECT_NEAR(back.x, 10200, 4);
  EXPECT_NEAR(back.y, 9800, 4);
  // Replacing leaves the record's placement alone; removing names the id.
  centred->left = centred->bottom = 0;
  EXPECT_TRUE(overlay->updateGroundData(centred));
  EXPECT_EQ(LayerLog().grounds.size(), 3u);
  EXPECT_EQ(centred->left, 0);
  EXPECT_TRUE(overlay->removeGroundData(42));
  ASSERT_EQ(LayerLog().removedGrounds.size(), 1u);
  EXPECT_EQ(LayerLog().removedGrounds[0].GetInt(CVString("id")), 42);
  EXPECT_EQ(LayerLog().removedGrounds[0].GetHandle(CVString("groundaddr")), layer);
  // The overlay takes its layer with it.
  overlay.reset();
  EXPECT_EQ(view_->groundlayerID(), 0u);
  EXPECT_EQ(c->GetLayerByName(CVString("ground")), -1);
  EXPECT_FALSE(view_->removeGroundlayer());
}

// With the centre off the view's middle, placing a centred image leaves the
// camera in the projection the frame made: conversions answer as before.
TEST_F(MapViewGroundTest, ACentredImageLeavesTheCameraAsTheFrameSetIt) {
  auto overlay = GroundOverlay::initWithMapView(view_);
  KMMapStatus s = view_->getMapStatus();
  s.ptCenter = KMPointMake(10000, 10000);
  s.fLevel = 16;
  s.centerXoffset = 200;
  s.centerYoffset = -120;
  view_->setMapStatus(s);
  Frame();
  const Point probe(40, 300);
  const KMPoint before = view_->scrPtToGeoPoint(probe);
  auto centred = CentredImage();
  ASSERT_TRUE(overlay->addGroundData_isAdd(centred, true));
  const KMPoint after = view_->scrPtToGeoPoint(probe);
  EXPECT_NEAR(after.x, before.x, 1);
  EXPECT_NEAR(after.y, before.y, 1);
}

TEST_F(MapViewGroundTest, RemovingAGroundLayerTheControlNoLongerHoldsFails) {
  CVMapControl* c = Control();
  ASSERT_TRUE(view_->addGroundlayer());
  const auto handle = static_cast<int64_t>(view_->groundlayerID());
  EXPECT_GE(c->RemoveLayer(handle), 0);
  EXPECT_FALSE(view_->removeGroundlayer());
  EXPECT_EQ(view_->groundlayerID(), 0u);
  ASSERT_TRUE(view_->addGroundlayer());
  EXPECT_TRUE(view_->removeGroundlayer());
  EXPECT_EQ(c->GetLayerByName(CVString("ground")), -1);
}

}  // namespace
}  // namespace fqtest
