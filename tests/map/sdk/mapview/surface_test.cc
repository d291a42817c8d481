// The map view's surface and frames, and its controller on the real control.
#include <cmath>

#include "tests/map/sdk/mapview/mapview_fixture.h"

namespace fqtest {
namespace {

// The update rule and interval of a layer, read through members its
// subclasses may name.
struct LayerRule : CBaseLayer {
  using CBaseLayer::m_nUpdateFlags;
  using CBaseLayer::m_nUpdateInterval;
  // Named through LayerRule, the inherited member is accessible, yet the pointer to member has the
  // type of CBaseLayer, so it applies to a plain layer without a cast to LayerRule.
  static uint32_t Flags(int64_t h) { return Of(h)->*(&LayerRule::m_nUpdateFlags); }
  static uint32_t Interval(int64_t h) { return Of(h)->*(&LayerRule::m_nUpdateInterval); }
  // The handle is the layer's address as an integer and is dereferenced unchecked by Flags and
  // Interval, so it must belong to a live layer.
  static CBaseLayer* Of(int64_t h) { return reinterpret_cast<CBaseLayer*>(static_cast<uintptr_t>(h)); }
};

// An overlay that counts its draws.
class CountingOverlay : public BaseOverlay {
 public:
  using BaseOverlay::BaseOverlay;
  void draw() override { ++draws; }
  int draws = 0;
};

TEST_F(MapViewTest, CreationBuildsTheSurfaceTheLayersAndTheManagedEntry) {
  const auto& subviews = view_->subviews();
  ASSERT_EQ(subviews.size(), 3u);
  EXPECT_EQ(subviews[0], view_->eaglmapview());
  EXPECT_EQ(subviews[1], view_->viewContener());
  EXPECT_EQ(subviews[2], view_->tapDectectView());
  EXPECT_TRUE(view_->viewContener()->clipsToBounds());
  EXPECT_TRUE(view_->eaglmapview()->bCreate());
  // The surface counts pixels, the view points: at scale 2, 320 x 480 points give 640 x 960.
  EXPECT_EQ(view_->eaglmapview()->framebufferWidth(), 640);
  EXPECT_EQ(view_->eaglmapview()->framebufferHeight(), 960);
  EXPECT_EQ(view_->screenWidth(), 320);
  EXPECT_EQ(view_->screenHeight(), 480);
  const auto& list = KMMapViewManager::sharedInstance().getmapViewList();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0], view_);
  // With a single view in the list, the manager's first control has to be this view's own.
  EXPECT_EQ(view_->controller()->getCMapControl(), KMMapViewManager::sharedInstance().getFirstCMapControl());
  // The standard layers in their order with their visibility.
  CVMapControl* c = Control();
  struct Row {
    const char* name;
    bool shown;
    uint32_t rule, interval;
  } rows[] = {{"map", true, 6, 500}, {"its", false, 10, 180000}, {"itsevent", false, 10, 180000}, {"mappoi", true, 4, 100}};
  // Starting at -1 lets the first row sit at index 0; after that only a strict rise is asked, so
  // other layers may lie between these.
  int last = -1;
  for (const Row& r : rows) {
    int64_t layer = c->GetLayerByName(CVString(r.name));
    // Fatal, because the rule checks below dereference the handle.
    ASSERT_GT(layer, 0) << r.name;
    EXPECT_EQ(c->IsLayerShown(layer) != 0, r.shown) << r.name;
    EXPECT_EQ(LayerRule::Flags(layer), r.rule) << r.name;
    EXPECT_EQ(LayerRule::Interval(layer), r.interval) << r.name;
    int index = c->GetLayerIndex(layer);
    EXPECT_GT(index, last) << r.name;
    last = index;
  }
  // First status: level 11 at the default centre on the 640 x 960 pixel window.
  KMMapStatus s = view_->getMapStatus();
  EXPECT_EQ(s.fLevel, 11.0);
  EXPECT_EQ(s.ptCenter.x, 12958162.0);
  EXPECT_EQ(s.ptCenter.y, 4825907.0);
  EXPECT_EQ(s.winRound.right, 640);
  EXPECT_EQ(s.winRound.bottom, 960);
}

TEST_F(MapViewTest, ResizingSetsTheWindowBoundInPixels) {
  // The detour over 100 x 200 makes the return to 320 x 480 a real change of size.
  view_->setFrame(Rect(0, 0, 100, 200));
  EXPECT_EQ(view_->eaglmapview()->framebufferWidth(), 200);
  view_->setFrame(Rect(0, 0, 320, 480));
  KMRect w = view_->getMapStatus().winRound;
  EXPECT_EQ(w.left, 0);
  EXPECT_EQ(w.right, 640);
  EXPECT_EQ(w.top, 0);
  EXPECT_EQ(w.bottom, 960);
  EXPECT_EQ(view_->eaglmapview()->framebufferWidth(), 640);
  EXPECT_EQ(view_->eaglmapview()->framebufferHeight(), 960);
  EXPECT_EQ(view_->tapDectectView()->frame(), Rect(0, 0, 320, 480));
  // The same frame again leaves the surface alone.
  const GLuint fb = view_->eaglmapview()->defaultFramebuffer();
  view_->eaglmapview()->setFrame(Rect(0, 0, 320, 480));
  EXPECT_EQ(view_->eaglmapview()->defaultFramebuffer(), fb);
}

TEST_F(MapViewTest, AFrameThatMakesTheFramebufferGivesItsSizeToTheEngine) {
  KMMapStatus s = view_->getMapStatus();
  // A bound unlike the framebuffer's 640 x 960 shows which of the two the engine holds after each
  // frame.
  s.winRound = KMRectMake(0, 100, 0, 100);
  view_->setMapStatus(s);
  Frame();  // a sized framebuffer: the bound stays
  EXPECT_EQ(view_->getMapStatus().winRound.right, 100);
  // Without a framebuffer the next frame has to make one, and that replaces the bound of 100 with
  // 640 x 960.
  view_->eaglmapview()->deleteFramebuffer();
  Frame();
  KMRect w = view_->getMapStatus().winRound;
  EXPECT_EQ(w.right, 640);
  EXPECT_EQ(w.bottom, 960);
}

TEST_F(MapViewTest, FramesNeedAWindowAndTheForeground) {
  auto& app = platform::ui::Application::sharedApplication();
  // Frames are counted against this baseline, so tasks already waiting do not matter.
  const size_t idle = RunLoop::main().pendingCount();
  app.enterBackground();
  view_->drawFrame();
  EXPECT_EQ(RunLoop::main().pendingCount(), idle);
  app.enterForeground();
  view_->removeFromSuperview();
  view_->drawFrame();
  EXPECT_EQ(RunLoop::main().pendingCount(), idle);
  window_->addSubview(view_);
  view_->drawFrame();
  EXPECT_EQ(RunLoop::main().pendingCount(), idle + 1);
  // Runs the queued frame, so none is left on the shared main loop.
  RunLoop::main().runUntilIdle();
}

TEST_F(MapViewTest, WithoutTheDrawFlagOverlaysStillDrawAndTheSurfacePresents) {
  auto overlay = std::make_shared<CountingOverlay>(view_->overlayHost());
  overlay->show(true);
  // Never shown, this overlay is added like the other but must stay at 0 draws.
  auto hidden = std::make_shared<CountingOverlay>(view_->overlayHost());
  EXPECT_TRUE(view_->addOverLay(overlay));
  view_->addOverLay(hidden);
  // A paused control stops drawing (39 with 0) and asks for no frames.
  view_->controller()->OnPause();
  // Whatever the pause queued runs before the flag is read and the log cleared.
  RunLoop::main().runUntilIdle();
  EXPECT_EQ(view_->controller()->drawFlag(), 0);
  Log().clear();
  const uint64_t presented = view_->context()->framesPresented();
  Frame();
  EXPECT_EQ(overlay->draws, 1);
  EXPECT_EQ(hidden->draws, 0);
  EXPECT_EQ(view_->context()->framesPresented(), presented + 1);
  // The surface presented, but the log has no "frame" line; that comes only with the flag set,
  // below.
  EXPECT_TRUE(Log().empty());
  // The flag set by hand: the frame is drawn.
  view_->setDrawFlag(true);
  Frame();
  EXPECT_EQ(overlay->draws, 2);
  EXPECT_EQ(Log(), (std::vector<std::string>{"frame"}));
  view_->controller()->OnResume();
}

TEST_F(MapViewTest, AQueuedFrameAfterTheDelegateWentSendsNothing) {
  // Shared with the delegate, so the count can still be read once the delegate is released.
  auto seen = std::make_shared<int>(0);
  struct Counting : RecordingDelegate {
    std::shared_ptr<int> seen;
    void onDrawFrame() override { ++*seen; }
  };
  auto d = std::make_shared<Counting>();
  d->seen = seen;
  view_->setDelegate(d);
  view_->drawFrame();  // queued, holding the view
  std::weak_ptr<MapView> weak = view_;
  view_->deleteMapView();
  view_->removeFromSuperview();
  // With the window's and the test's references dropped, the queued frame is what keeps the view
  // alive, until the loop runs it.
  view_.reset();
  d.reset();
  EXPECT_FALSE(weak.expired());
  RunLoop::main().runUntilIdle();
  EXPECT_TRUE(weak.expired());
  EXPECT_EQ(*seen, 0);
}

}  // namespace
}  // namespace fqtest
