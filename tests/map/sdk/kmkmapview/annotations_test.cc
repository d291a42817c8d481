// Annotations on the public map view: their views, drops, selection with
// callouts, dragging, removal and reuse.
#include "map/sdk/src/view/KMKBundle.h"
#include "platform/ui/animation.h"
#include "tests/map/sdk/kmkmapview/kmkmapview_fixture.h"

namespace fqtest {
namespace {

namespace uit = platform::ui::testing;
using platform::ui::Animator;

// Checks which annotation views exist, where they stand and what the delegate is told, mostly by
// comparing LineDelegate's log with the exact lines expected. The log is cleared just before the
// step under test, so moving a step across a clear changes what is compared. Frame() runs the pass
// that makes the views addAnnotations has put off. With no makeView set the delegate answers null
// and the map uses its own red pin.
class AnnotationsTest : public KMKMapViewTest {
 protected:
  // x and y are points in the map view, turned into a coordinate by the camera of this moment; a
  // later camera move shifts the annotation on screen.
  std::shared_ptr<KMKPointAnnotation> Annotation(double x, double y, const std::string& title = "") {
    auto a = std::make_shared<KMKPointAnnotation>();
    a->setCoordinate(At(x, y));
    a->setTitle(title);
    return a;
  }
};

// Annotations whose hashes agree in their low 32 bits.
class SameHash : public KMKPointAnnotation {
 public:
  explicit SameHash(uint64_t high) : high_(high) {}
  // High parts 1 and 2 give 0x100001234 and 0x200001234, which both cut down to 0x1234, or 4660.
  uint64_t hash() const override { return (high_ << 32) | 0x1234; }

 private:
  uint64_t high_;
};

TEST_F(AnnotationsTest, DefaultPinsAndWhenViewsAppear) {
  auto a = Annotation(160, 240);
  map_->addAnnotation(a);
  EXPECT_EQ(Log(), (Lines{"added 1"}));
  auto v = map_->viewForAnnotation(a);
  ASSERT_TRUE(v);
  EXPECT_EQ(v->reuseIdentifier(), KMKMapView::AnnotationKey(a.get()));
  // The default identifier is the hash's low 32 bits as a signed decimal, so it is not unique to
  // one annotation.
  EXPECT_EQ(v->reuseIdentifier(), std::to_string(static_cast<int32_t>(a->hash())));
  auto red = BundleUtil::getImageSource("pin_red");
  EXPECT_EQ(v->image()->pixelWidth(), red->pixelWidth());
  // The bottom centre marks the coordinate.
  EXPECT_NEAR(v->frame().origin.x + v->frame().size.width / 2, 160, 1);
  EXPECT_NEAR(v->frame().origin.y + v->frame().size.height, 240, 1);

  Log().clear();
  auto b = Annotation(50, 50), c = Annotation(250, 300);
  map_->addAnnotations(std::vector<std::shared_ptr<KMKShape>>{b, c});
  // Unlike addAnnotation, which made its view at once, the list form leaves the views to the next
  // frame. Both are then told in one call, and a further frame tells nothing new.
  EXPECT_FALSE(map_->viewForAnnotation(b));
  Frame();
  EXPECT_EQ(Log(), (Lines{"added 2"}));
  ASSERT_TRUE(map_->viewForAnnotation(c));
  Frame();
  EXPECT_EQ(Log(), (Lines{"added 2"}));

  // The mend: one view each even when the hashes' low bits agree.
  auto s1 = std::make_shared<SameHash>(1), s2 = std::make_shared<SameHash>(2);
  s1->setCoordinate(At(100, 100));
  s2->setCoordinate(At(200, 200));
  map_->addAnnotation(s1);
  map_->addAnnotation(s2);
  ASSERT_TRUE(map_->viewForAnnotation(s1));
  ASSERT_TRUE(map_->viewForAnnotation(s2));
  EXPECT_NE(map_->viewForAnnotation(s1), map_->viewForAnnotation(s2));
  // Two views under one identifier: a lookup by identifier alone would return the same view for
  // both annotations.
  EXPECT_EQ(map_->viewForAnnotation(s1)->reuseIdentifier(), map_->viewForAnnotation(s2)->reuseIdentifier());
  EXPECT_NE(map_->viewForAnnotation(s1)->frame(), map_->viewForAnnotation(s2)->frame());
}

TEST_F(AnnotationsTest, PinsDropByTheirHeight) {
  delegate_->makeView = [](const std::shared_ptr<KMKShape>& a) {
    auto pin = std::make_shared<KMKPinAnnotationView>(a, "drop");
    pin->setAnimatesDrop(true);
    return pin;
  };
  // Image heights are in pixels and frames in points, hence the halving.
  const double h = BundleUtil::getImageSource("pin_red")->pixelHeight() / 2.0;  // scale 2
  struct Case {
    double top;  // of the pin
    double seconds;  // 0: no drop
  };
  // A pin lower on the screen falls for longer, and one whose top is above the view's edge does
  // not drop at all.
  for (const Case& c : {Case{100, 0.5}, Case{300, 1.0}, Case{-5, 0}}) {
    // Otherwise the search below could find the drop of the case before, and the case at -5 would
    // fail.
    Animator::clearRecords();
    // The pin's bottom marks the coordinate, so adding its height puts its top at c.top.
    auto a = Annotation(160, c.top + h);
    map_->addAnnotation(a);
    ASSERT_NEAR(map_->viewForAnnotation(a)->frame().origin.y, c.top, 1);
    const platform::ui::AnimationRecord* drop = nullptr;
    for (const auto& r : Animator::records())
      if (r.name == "PinDrop") drop = &r;
    ASSERT_EQ(drop != nullptr, c.seconds > 0) << c.top;
    if (drop) {
      EXPECT_NEAR(drop->duration, c.seconds, 0.01) << c.top;
    }
  }
}

TEST_F(AnnotationsTest, SelectionAndCallouts) {
  auto untitled = Annotation(100, 100);
  map_->addAnnotation(untitled);
  Log().clear();
  map_->selectAnnotation_animated(untitled, false);
  EXPECT_TRUE(map_->viewForAnnotation(untitled)->isSelected());
  EXPECT_FALSE(map_->viewForAnnotation(untitled)->paopaoView());
  EXPECT_TRUE(Log().empty());  // no title: no callout, nothing told

  auto quiet = Annotation(200, 100, "静");
  map_->addAnnotation(quiet);
  map_->viewForAnnotation(quiet)->setCanShowCallout(false);
  Log().clear();
  map_->selectAnnotation_animated(quiet, false);
  // The first line is for the untitled pin: its selection was never told, but its deselection is.
  // The quiet pin has a title, so its selection is told even though its callout is switched off.
  EXPECT_EQ(Log(), (Lines{"deselect on screen", "select"}));
  EXPECT_FALSE(map_->viewForAnnotation(untitled)->isSelected());
  EXPECT_FALSE(map_->viewForAnnotation(quiet)->paopaoView());

  auto shop = Annotation(160, 300, "门店");
  map_->addAnnotation(shop);
  // Holding the view here keeps it alive for the checks made after its annotation is removed.
  const auto v = map_->viewForAnnotation(shop);
  Log().clear();
  // A tap on the pin selects it and pops its callout up.
  const Rect f = v->frame();
  // The frame is in the map's points and the tap in the window's; they agree because the map fills
  // the window from its corner.
  uit::tapAt(*window_, Point{f.origin.x + f.size.width / 2, f.origin.y + 5});
  EXPECT_TRUE(v->isSelected());
  auto callout = std::dynamic_pointer_cast<KMKActionPaopaoView>(v->paopaoView());
  ASSERT_TRUE(callout);
  EXPECT_EQ(callout->paopaoButton()->label()->text(), "门店");
  EXPECT_TRUE(map_->isPaoPaoViewShow());
  // Its bottom middle at the top middle of the pin.
  EXPECT_NEAR(callout->frame().origin.y + callout->frame().size.height, f.origin.y, 1);
  EXPECT_NEAR(callout->frame().origin.x + callout->frame().size.width / 2, f.origin.x + f.size.width / 2, 1);
  // Only the last line is compared, because the quiet pin was still selected before the tap.
  EXPECT_EQ(Log().back(), "select");
  // The callout follows the pin at each frame.
  map_->setCenterCoordinate(At(180, 240));
  Frame();
  // The pin's frame is read again, since f dates from before the camera moved.
  EXPECT_NEAR(callout->frame().origin.y + callout->frame().size.height, v->frame().origin.y, 1);

  Log().clear();
  callout->onClickContentButton();
  EXPECT_EQ(Log(), (Lines{"bubble"}));
  // Removal deselects first, then the view goes to the pool.
  Log().clear();
  map_->removeAnnotation(shop);
  // The delegate words this line by the view's superview, so it also proves that the call comes
  // before the view is taken off the map.
  EXPECT_EQ(Log(), (Lines{"deselect on screen"}));
  EXPECT_FALSE(v->superview());
  EXPECT_FALSE(callout->superview());
  Log().clear();
  map_->onMoreButtonClicked();  // nothing selected: nothing told
  EXPECT_TRUE(Log().empty());
}

TEST_F(AnnotationsTest, ReusePoolKeepsTheLastOfAnIdentifier) {
  delegate_->makeView = [](const std::shared_ptr<KMKShape>& a) {
    return std::make_shared<KMKAnnotationView>(a, "shop");
  };
  auto a = Annotation(100, 100, "a"), b = Annotation(200, 200, "b");
  map_->addAnnotation(a);
  map_->addAnnotation(b);
  auto vb = map_->viewForAnnotation(b);
  // Selected directly on the view, so that the cleared state checked after the dequeue is not
  // simply the state it began with.
  vb->setSelected(true);
  map_->removeAnnotations({a, b});
  EXPECT_TRUE(map_->annotations().empty());
  auto reused = map_->dequeueReusableAnnotationViewWithIdentifier("shop");
  // Both views go to the pool as "shop"; b is removed last and its view is the one kept, so a
  // second dequeue finds nothing.
  EXPECT_EQ(reused, vb);
  EXPECT_FALSE(reused->annotation());
  EXPECT_FALSE(reused->isSelected());
  EXPECT_FALSE(map_->dequeueReusableAnnotationViewWithIdentifier("shop"));
}

// The frame pass walks a copy: a delegate adding annotations meanwhile
// changes nothing of the pass in progress.
class AddingDelegate : public LineDelegate {
 public:
  KMKMapView* map = nullptr;
  std::shared_ptr<KMKShape> extra;
  void mapView_didAddAnnotationViews(KMKMapView* m, const std::vector<std::shared_ptr<KMKAnnotationView>>& v) override {
    LineDelegate::mapView_didAddAnnotationViews(m, v);
    // The exchange empties extra before the map is called, so a nested call of this method finds
    // null and the annotation is added once only.
    if (extra) map->addAnnotations(std::vector<std::shared_ptr<KMKShape>>{std::exchange(extra, nullptr)});
  }
  // With three annotations the first request removes the last in the list while the pass is still
  // running; once two are left, nothing more is removed.
  std::shared_ptr<KMKAnnotationView> mapView_viewForAnnotation(KMKMapView* m, const std::shared_ptr<KMKShape>& a) override {
    // Removing while views are made.
    if (map && map->annotations().size() > 2) map->removeAnnotation(map->annotations().back());
    return LineDelegate::mapView_viewForAnnotation(m, a);
  }
};

TEST_F(AnnotationsTest, DelegateChangesDuringTheFramePass) {
  auto d = std::make_shared<AddingDelegate>();
  d->map = map_.get();
  d->extra = Annotation(300, 300);
  map_->setDelegate(d);
  map_->addAnnotations(std::vector<std::shared_ptr<KMKShape>>{Annotation(10, 10), Annotation(20, 20), Annotation(30, 30)});
  Frame();
  // The annotation added during the first pass has to wait for this second frame to get its view.
  Frame();
  for (const auto& a : map_->annotations()) EXPECT_TRUE(map_->viewForAnnotation(a));
}

TEST_F(AnnotationsTest, ADragMovesTheCoordinate) {
  delegate_->makeView = [](const std::shared_ptr<KMKShape>& a) {
    auto pin = std::make_shared<KMKPinAnnotationView>(a, "drag");
    pin->setDraggable(true);
    return pin;
  };
  auto a = Annotation(160, 240);
  map_->addAnnotation(a);
  auto v = map_->viewForAnnotation(a);
  Log().clear();
  const Rect f = v->frame();
  const Point grip{f.origin.x + f.size.width / 2, f.origin.y + f.size.height / 2};
  uit::drag(*window_, grip, Point{grip.x + 40, grip.y + 100});
  // One line only: the view's entry into state 2 is not told.
  EXPECT_EQ(Log(), (Lines{"drag 4 from 2"}));
  // The view rests 30 points above the finger; its marked point is the new place.
  const KMKCoordinate want = At(160 + 40, 240 + 100 - 30);
  EXPECT_NEAR(a->coordinate().latitude, want.latitude, 1e-4);
  EXPECT_NEAR(a->coordinate().longitude, want.longitude, 1e-4);
  // The test ends the drag state itself; the next frame must then place the view by its new
  // coordinate, with its bottom at 310.
  v->setDragState(KMKAnnotationViewDragStateNone);
  Frame();
  EXPECT_NEAR(v->frame().origin.y + v->frame().size.height, 240 + 100 - 30, 1.5);
}

}  // namespace
}  // namespace fqtest
