// A window holding a public map view of 320 x 480 points on a scale-2
// screen over the kit's engine with the town's map data, the manual clock,
// and a delegate that writes each call as a line.
#pragma once

#include <string>
#include <vector>

#include "map/sdk/src/KMKMapView.h"
#include "platform/ui/animation.h"
#include "platform/ui/testing/driver.h"
#include "tests/map/sdk/mapview/mapview_fixture.h"

namespace fqtest {

using Lines = std::vector<std::string>;

class LineDelegate : public KMKMapViewDelegate {
 public:
  Lines log;
  std::vector<Callback> refused;
  std::vector<std::shared_ptr<KMKAnnotationView>> added;
  std::function<std::shared_ptr<KMKAnnotationView>(const std::shared_ptr<KMKShape>&)> makeView;
  KMKCoordinate lastCoordinate{0, 0};
  std::string lastPoi;

  bool respondsTo(Callback c) const override {
    return std::find(refused.begin(), refused.end(), c) == refused.end();
  }
  void mapView_regionWillChangeAnimated(KMKMapView*, bool a) override { log.push_back(std::string("will ") + (a ? "1" : "0")); }
  void mapView_regionDidChangeAnimated(KMKMapView*, bool a) override { log.push_back(std::string("did ") + (a ? "1" : "0")); }
  std::shared_ptr<KMKAnnotationView> mapView_viewForAnnotation(KMKMapView*, const std::shared_ptr<KMKShape>& a) override {
    return makeView ? makeView(a) : nullptr;
  }
  void mapView_didAddAnnotationViews(KMKMapView*, const std::vector<std::shared_ptr<KMKAnnotationView>>& v) override {
    log.push_back("added " + std::to_string(v.size()));
    added.insert(added.end(), v.begin(), v.end());
  }
  void mapView_didSelectAnnotationView(KMKMapView*, const std::shared_ptr<KMKAnnotationView>&) override {
    log.push_back("select");
  }
  void mapView_didDeselectAnnotationView(KMKMapView*, const std::shared_ptr<KMKAnnotationView>& v) override {
    log.push_back(v->superview() ? "deselect on screen" : "deselect off screen");
  }
  void mapView_annotationView_didChangeDragState_fromOldState(KMKMapView*, const std::shared_ptr<KMKAnnotationView>&,
                                                              uint64_t n, uint64_t o) override {
    log.push_back("drag " + std::to_string(n) + " from " + std::to_string(o));
  }
  void mapView_annotationViewForBubble(KMKMapView*, const std::shared_ptr<KMKAnnotationView>&) override {
    log.push_back("bubble");
  }
  void mapView_onClickedMapPoi(KMKMapView*, const KMKMapPoi& poi) override {
    lastPoi = poi.text;
    lastCoordinate = poi.pt;
    log.push_back("poi " + poi.text);
  }
  void mapView_onClickedMapBlank(KMKMapView*, KMKCoordinate c) override {
    lastCoordinate = c;
    log.push_back("blank");
  }
  void mapview_onDoubleClick(KMKMapView*, KMKCoordinate c) override {
    lastCoordinate = c;
    log.push_back("doubleclick");
  }
  void mapview_onLongClick(KMKMapView*, KMKCoordinate c) override {
    lastCoordinate = c;
    log.push_back("longclick");
  }
};

class KMKMapViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ui::Screen::setBounds(Rect(0, 0, 320, 480));
    platform::ui::Screen::setScale(2);
    clock_ = std::make_shared<platform::foundation::ManualClock>();
    platform::foundation::setCurrentClock(clock_);
    window_ = std::make_shared<platform::ui::Window>(Rect(0, 0, 320, 480));
    window_->makeKeyAndVisible();
    map_ = std::make_shared<KMKMapView>(Rect(0, 0, 320, 480));
    window_->addSubview(map_);
    delegate_ = std::make_shared<LineDelegate>();
    map_->setDelegate(delegate_);
    RunLoop::main().runUntilIdle();
    // Around the town's data at a level it holds.
    KMMapStatus s = map_->getIntenalMapStatus();
    s.ptCenter = KMPointMake(8600, 4300);
    s.fLevel = 14;
    map_->glueView()->setMapStatus(s);
    Frame();
  }
  void TearDown() override {
    map_->removeFromSuperview();
    map_.reset();
    KMMapViewManager::sharedInstance().drawStop();
    window_.reset();
    RunLoop::main().runUntilIdle();
    platform::ui::Animator::clearRecords();
    platform::foundation::setCurrentClock(nullptr);
  }
  // One drawn frame (the frame hook runs when the engine drew).
  void Frame() {
    map_->glueView()->setDrawFlag(true);
    map_->glueView()->drawFrame();
    RunLoop::main().runUntilIdle();
  }
  // Frames 100 ms apart on the clock until the engine turns drawing off by
  // itself: the layers settled and their units all drawn, the data thread
  // with nothing new, and the last frame asking for no other. The data
  // thread gets a little real time between frames.
  bool SettleDrawing(int rounds = 300) {
    auto* c = static_cast<CVMapControl*>(map_->glueView()->controller()->getCMapControl());
    auto* grid = dynamic_cast<CGridLayer*>(reinterpret_cast<CBaseLayer*>(c->GetLayerByName(CVString("map"))));
    if (!grid) return false;
    auto idle = [&] {
      CGridData* drawn = grid->DataAt(0);
      return drawn && drawn->m_arrUnits.GetSize() > 0 && drawn->m_arrMissing.GetSize() == 0 &&
             c->GetDataPending() == 0 && c->GetDrawRequestState() != 1;
    };
    for (int i = 0; i < rounds; ++i) {
      clock_->advanceMs(100);
      Frame();
      if (idle() && map_->glueView()->controller()->drawFlag() == 0) return true;
      RunLoop::main().runUntil(idle, 20);
    }
    return false;
  }
  // Frames on the clock until status animations have ended.
  void Animate(int ms = 1500) {
    for (int t = 0; t < ms; t += 100) {
      clock_->advanceMs(100);
      Frame();
    }
  }
  Lines& Log() { return delegate_->log; }
  KMKCoordinate At(double x, double y) const { return map_->convertPoint_toCoordinateFromView(Point{x, y}, map_.get()); }

  std::shared_ptr<platform::foundation::ManualClock> clock_;
  std::shared_ptr<platform::ui::Window> window_;
  std::shared_ptr<KMKMapView> map_;
  std::shared_ptr<LineDelegate> delegate_;
};

}  // namespace fqtest
