/*
 * Exercises views, text, drawing and view controllers by building small trees in memory and
 * checking frames, hit results, pixels or callback logs. The drawing tests render a tree or a
 * context to an image and read single pixels from it. The controller tests put a controller in a
 * window and compare the order of the callbacks it gets. No fixture is used, so each test makes
 * what it needs, and one that changes the shared application has to put it back. Results are read
 * straight after the calls without turning the run loop, so even animated transitions must have
 * made their callbacks by then.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/application.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/window.h"

namespace ui = platform::ui;
using ui::Point;
using ui::Rect;

TEST(ViewGeometry, FrameBoundsCentreAndConversions) {
  auto root = std::make_shared<ui::View>(Rect(0, 0, 320, 480));
  auto a = std::make_shared<ui::View>(Rect(10, 20, 100, 50));
  auto b = std::make_shared<ui::View>(Rect(5, 5, 20, 20));
  root->addSubview(a);
  a->addSubview(b);
  // The centre is in the superview's coordinates: 10 + 100 / 2 = 60 and 20 + 50 / 2 = 45. The
  // bounds keep the size but start at zero.
  EXPECT_EQ(a->center(), (Point{60, 45}));
  EXPECT_EQ(a->bounds(), Rect(0, 0, 100, 50));
  // Each step up adds the view's origin: (5, 5) in a, plus a's (10, 20), gives (15, 25). The next
  // line runs the same path backwards.
  EXPECT_EQ(b->convertPoint_toView({0, 0}, root.get()), (Point{15, 25}));
  EXPECT_EQ(root->convertPoint_toView({15, 25}, b.get()), (Point{0, 0}));
  // With no target view the result is in the coordinates of the top of the tree, which here are
  // the root's because the root sits at zero.
  EXPECT_EQ(b->convertRect_toView(Rect(0, 0, 20, 20), nullptr), Rect(15, 25, 20, 20));

  // Scrolling a view's bounds moves its subviews.
  a->setBounds(Rect(0, 10, 100, 50));
  // The bounds origin is subtracted on the way up: 20 + 5 - 10 = 15. The frame of b itself has not
  // changed.
  EXPECT_EQ(b->convertPoint_toView({0, 0}, root.get()), (Point{15, 15}));

  // A 2x scale around the centre doubles the frame and keeps the centre.
  a->setBounds(Rect(0, 0, 100, 50));
  a->setTransform(ui::AffineTransform::scale(2, 2));
  // The frame is the box around the transformed view: 200 x 100 about (60, 45) starts at 60 - 100
  // = -40 and 45 - 50 = -5.
  EXPECT_EQ(a->frame(), Rect(-40, -5, 200, 100));
  EXPECT_EQ(a->center(), (Point{60, 45}));
  // Subviews scale about a's centre too. The origin of b lies 45 left of and 20 above the middle
  // of a, which doubles to 90 and 40, so it lands at 60 - 90 = -30 and 45 - 40 = 5.
  EXPECT_EQ(b->convertPoint_toView({0, 0}, root.get()), (Point{-30, 5}));
  EXPECT_EQ(root->convertPoint_toView({-30, 5}, b.get()), (Point{0, 0}));
}

TEST(ViewGeometry, AutoresizingFollowsTheSuperview) {
  auto root = std::make_shared<ui::View>(Rect(0, 0, 300, 300));
  auto fill = std::make_shared<ui::View>(Rect(10, 10, 280, 280));
  fill->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
  auto pinned = std::make_shared<ui::View>(Rect(250, 0, 50, 20));
  pinned->setAutoresizingMask(ui::AutoresizingFlexibleLeftMargin);
  root->addSubview(fill);
  root->addSubview(pinned);
  // The root grows by 100 across and shrinks by 100 down. The flexible sizes of fill take up both
  // changes, 280 + 100 and 280 - 100, while its margins stay 10. For pinned only the left margin
  // gives, 250 + 100 = 350, and its size is kept.
  root->setFrame(Rect(0, 0, 400, 200));
  EXPECT_EQ(fill->frame(), Rect(10, 10, 380, 180));
  EXPECT_EQ(pinned->frame(), Rect(350, 0, 50, 20));
}

TEST(ViewTree, TagsOrderAndMoves) {
  auto root = std::make_shared<ui::View>(Rect(0, 0, 100, 100));
  auto a = std::make_shared<ui::View>(), b = std::make_shared<ui::View>();
  auto c = std::make_shared<ui::View>();
  a->setTag(1);
  b->setTag(2);
  c->setTag(3);
  root->addSubview(a);
  root->addSubview(b);
  b->addSubview(c);
  // The search goes below the direct subviews: c is a child of b. A tag that no view carries gives
  // null.
  EXPECT_EQ(root->viewWithTag(3), c.get());
  EXPECT_EQ(root->viewWithTag(9), nullptr);
  root->bringSubviewToFront(a.get());
  // Subviews are kept back to front, so the frontmost is the last one.
  EXPECT_EQ(root->subviews().back(), a);
  // Adding to another superview moves the view.
  a->addSubview(c);
  EXPECT_EQ(c->superview(), a.get());
  EXPECT_TRUE(b->subviews().empty());
  // An ancestor cannot become a subview.
  c->addSubview(root);
  // The root already holds a, which holds c, so accepting it would close a loop in the tree. The
  // call leaves the root where it was.
  EXPECT_EQ(root->superview(), nullptr);
  c->removeFromSuperview();
  EXPECT_EQ(c->superview(), nullptr);
  EXPECT_TRUE(a->subviews().empty());
}

TEST(HitTesting, FrontmostVisibleInteractiveView) {
  auto root = std::make_shared<ui::View>(Rect(0, 0, 200, 200));
  auto back = std::make_shared<ui::View>(Rect(0, 0, 100, 100));
  auto front = std::make_shared<ui::View>(Rect(50, 50, 100, 100));
  auto inner = std::make_shared<ui::View>(Rect(10, 10, 20, 20));
  root->addSubview(back);
  root->addSubview(front);
  front->addSubview(inner);
  EXPECT_EQ(root->hitTest_withEvent({20, 20}, nullptr), back.get());
  // In root coordinates inner covers 60 to 80 both ways, so the point goes through front to its
  // child. The next point, (55, 55), misses inner but lies in both back and front, and the later
  // sibling wins.
  EXPECT_EQ(root->hitTest_withEvent({70, 70}, nullptr), inner.get());
  EXPECT_EQ(root->hitTest_withEvent({55, 55}, nullptr), front.get());
  front->setHidden(true);
  // Hiding a view takes its whole subtree out of the search, so inner is not found either and the
  // sibling behind answers.
  EXPECT_EQ(root->hitTest_withEvent({70, 70}, nullptr), back.get());
  front->setHidden(false);
  front->setUserInteractionEnabled(false);
  EXPECT_EQ(root->hitTest_withEvent({70, 70}, nullptr), back.get());
  front->setUserInteractionEnabled(true);
  front->setAlpha(0.001);
  // A view this transparent counts as absent. The point lies in front (50 to 150) but beyond back
  // (0 to 100), so only the root is left to answer.
  EXPECT_EQ(root->hitTest_withEvent({120, 120}, nullptr), root.get());
  // A subview sticking out of its superview is not hit outside it.
  front->setAlpha(1);
  auto out = std::make_shared<ui::View>(Rect(-40, 0, 30, 30));
  front->addSubview(out);
  // In root coordinates out covers x 10 to 40 and y 50 to 80, so the point is inside it. But it is
  // left of front, whose edge is at 50, and the search never descends there.
  EXPECT_EQ(root->hitTest_withEvent({20, 60}, nullptr), back.get());
  // Disabled controls are skipped.
  auto button = std::make_shared<ui::Button>(Rect(0, 0, 40, 40));
  inner->addSubview(button);
  EXPECT_EQ(root->hitTest_withEvent({65, 65}, nullptr), button.get());
  button->setEnabled(false);
  // The touch falls to the view that holds the disabled button, not to something behind it.
  EXPECT_EQ(root->hitTest_withEvent({65, 65}, nullptr), inner.get());
}

TEST(ButtonLayout, EdgeInsetsMoveTheTitleAndImageWithinTheirPlaces) {
  auto titleOnly = std::make_shared<ui::Button>(Rect(0, 0, 50, 29));
  titleOnly->setTitle_forState("返回", ui::ControlStateNormal);
  titleOnly->titleLabel()->setFont(ui::Font::fontWithName_size("STHeitiSC-Medium", 13));
  titleOnly->titleEdgeInsets = ui::EdgeInsets{0, 5, 0, 0};
  // Layout is called directly, since the button is in no window. The insets are plain fields, so
  // they are set before it.
  titleOnly->layoutSubviews();
  // A short title shows whole, centred in the place right of the inset.
  Rect t = titleOnly->titleLabel()->frame();
  // A zero size means no limit, so this is the title's natural width. Equality shows that the
  // inset did not cut the text.
  EXPECT_EQ(t.size.width, titleOnly->titleLabel()->sizeThatFits({0, 0}).width);
  EXPECT_NEAR(t.midX(), 5 + 45 / 2.0, 0.01);

  // The usual "name under its icon" insets: both centred, the name below.
  auto icon = ui::Image::blank(40, 40);
  auto b = std::make_shared<ui::Button>(Rect(0, 0, 100, 78));
  b->setImage_forState(icon, ui::ControlStateNormal);
  b->setTitle_forState("新浪微博", ui::ControlStateNormal);
  b->titleLabel()->setFont(ui::Font::systemFontOfSize(12));
  b->layoutSubviews();
  // The first layout is only there to measure the title, because the image's inset below depends
  // on its width.
  double tw = b->titleLabel()->frame().size.width;
  // Side by side, image and title are centred as a pair: the image's middle is tw / 2 left of 50
  // and the title's 20 right of it. An inset on one side shifts by half its amount, so -40 on the
  // title's left moves it back 20, and -tw on the image's right moves it on by tw / 2.
  b->titleEdgeInsets = {45, -40, 0, 0};
  b->imageEdgeInsets = {-20, 0, 0, -tw};
  b->layoutSubviews();
  Rect img = b->imageView()->frame(), name = b->titleLabel()->frame();
  EXPECT_NEAR(img.midX(), 50, 0.01);
  EXPECT_NEAR(name.midX(), 50, 0.01);
  EXPECT_EQ(img.size, (ui::Size{40, 40}));
  EXPECT_GE(name.y(), img.maxY() - 1);
  EXPECT_LE(name.maxY(), 78);

  // Insets that bound the image shrink it into its place.
  b->imageEdgeInsets = {13, 35, 35, 35};
  b->titleEdgeInsets = {60, -32, 6, 9};
  b->layoutSubviews();
  // The insets leave 100 - 35 - 35 = 30 across and 78 - 13 - 35 = 30 down, less than the image's
  // 40 x 40. Its bottom is then at 13 + 30 = 43, the limit for the title on the next line.
  EXPECT_EQ(b->imageView()->frame(), Rect(35, 13, 30, 30));
  EXPECT_GE(b->titleLabel()->frame().y(), 43);
}

TEST(Text, LabelMeasurementIsRealAndWraps) {
  ui::Label label(Rect(0, 0, 100, 20));
  label.setFont(ui::Font::fontWithName_size("微软雅黑", 16));
  label.setText("你好");
  ui::Size two = label.sizeThatFits({0, 0});
  label.setText("你好你好");
  ui::Size four = label.sizeThatFits({0, 0});
  EXPECT_GT(two.width, 20);
  // Twice the characters take twice the width, give or take rounding. The bounds here are loose
  // because exact metrics depend on the font in use.
  EXPECT_NEAR(four.width, 2 * two.width, 2);
  EXPECT_GE(two.height, 16);
  EXPECT_LE(two.height, 26);

  // Bigger font, bigger text.
  label.setFont(ui::Font::fontWithName_size("STHeitiSC-Medium", 32));
  // The size doubles from 16 to 32, but the font name changes as well, so the factor is held to
  // 1.8 rather than 2.
  EXPECT_GT(label.sizeThatFits({0, 0}).width, 1.8 * four.width);

  // Multi-line text wraps at the width; a line limit caps the height.
  label.setFont(ui::Font::systemFontOfSize(14));
  label.setText("这是一段很长的文字，需要折成好几行才能放得下，在一百点宽的标签里。");
  // Zero lifts the line limit. The 33 characters at 14 points need roughly 460 points in a row, so
  // about five lines at a width of 100, well over the 42 points asked for below.
  label.setNumberOfLines(0);
  ui::Size wrapped = label.sizeThatFits({100, 1000});
  EXPECT_LE(wrapped.width, 100);
  EXPECT_GT(wrapped.height, 3 * 14);
  label.setNumberOfLines(2);
  ui::Size capped = label.sizeThatFits({100, 1000});
  EXPECT_LT(capped.height, wrapped.height);
  // More than 21 points rules out a single line, so the limit of two really gives two.
  EXPECT_GT(capped.height, 14 * 1.5);

  label.setNumberOfLines(1);
  label.setText("abc");
  label.sizeToFit();
  // sizeToFit has to agree with the unlimited measurement, or a label sized by it would cut its
  // own text.
  EXPECT_EQ(label.frame().size, label.sizeThatFits({0, 0}));
}

TEST(Text, FontNamesMapToInstalledFamilies) {
  EXPECT_EQ(ui::Font::fontWithName_size("微软雅黑", 12).familyName(), "WenQuanYi Micro Hei");
  // The weight given in the requested name is kept, even where the family is replaced by another.
  EXPECT_EQ(ui::Font::fontWithName_size("STHeitiSC-Medium", 12).weight(), ui::FontWeight::medium);
  EXPECT_EQ(ui::Font::boldSystemFontOfSize(12).weight(), ui::FontWeight::bold);
  EXPECT_EQ(ui::Font::fontWithName_size("Helvetica-Bold", 12).weight(), ui::FontWeight::bold);
  EXPECT_DOUBLE_EQ(ui::Font::systemFontOfSize(13).pointSize(), 13);
}

namespace {
// Takes points and reads the pixel they fall in: at scale 2, (50, 11) reads pixel (100, 22). The
// value has red in its top byte and alpha in its lowest, so opaque red is 0xFF0000FF.
uint32_t px(const ui::Image& img, double x, double y) {
  return img.pixelAt(int(x * img.scale()), int(y * img.scale()));
}
}  // namespace

TEST(Snapshot, DrawsColoursBordersCornersAndText) {
  auto root = std::make_shared<ui::View>(Rect(0, 0, 200, 100));
  root->setBackgroundColor(ui::Color::whiteColor());
  auto box = std::make_shared<ui::View>(Rect(10, 10, 80, 80));
  box->setBackgroundColor(ui::Color::red());
  box->layer().borderWidth = 4;
  box->layer().borderColor = ui::Color::blue();
  box->layer().cornerRadius = 20;
  root->addSubview(box);
  auto label = std::make_shared<ui::Label>(Rect(100, 10, 100, 80));
  label->setText("测试");
  label->setFont(ui::Font::systemFontOfSize(40));
  root->addSubview(label);
  // Covers the whole root and comes last, so if hidden views were drawn the checks below would
  // read green.
  auto hidden = std::make_shared<ui::View>(Rect(0, 0, 200, 100));
  hidden->setBackgroundColor(ui::Color::green());
  hidden->setHidden(true);
  root->addSubview(hidden);

  auto img = ui::snapshotView(*root, 2);
  ASSERT_TRUE(img);
  EXPECT_EQ(img->pixelWidth(), 400);
  EXPECT_EQ(img->pixelHeight(), 200);
  EXPECT_EQ(px(*img, 50, 50), 0xFF0000FFu);   // fill
  // The border lies inside the box: 4 points wide, it covers y 10 to 14 at the top edge.
  EXPECT_EQ(px(*img, 50, 11), 0x0000FFFFu);   // border, top edge
  // The corner's arc has its centre at (30, 30). The point is 19 away from it on both axes, about
  // 26.9 in all, which is beyond the radius of 20, so the root's white shows.
  EXPECT_EQ(px(*img, 11, 11), 0xFFFFFFFFu);   // outside the rounded corner
  EXPECT_EQ(px(*img, 5, 5), 0xFFFFFFFFu);
  // Some dark text pixels inside the label.
  int dark = 0;
  // The loops run over pixels, not points: the label's x 100 to 200 and y 10 to 90, doubled. The
  // red byte alone tells dark text from white ground.
  for (int y = 20; y < 180; ++y)
    for (int x = 200; x < 400; ++x)
      if ((img->pixelAt(x, y) >> 24) < 0x40) ++dark;
  EXPECT_GT(dark, 200);
}

TEST(Snapshot, PatternColoursTileTheirImage) {
  // A 2 x 1 point tile at scale 2: red then blue.
  std::vector<uint8_t> rgba;
  // Four by two pixels at scale 2, so each colour is two pixels, or one point, wide.
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) {
      bool red = x < 2;
      rgba.insert(rgba.end(), {uint8_t(red ? 255 : 0), 0, uint8_t(red ? 0 : 255), 255});
    }
  auto tile = ui::Image::fromRGBA(4, 2, rgba, false, 2);
  auto root = std::make_shared<ui::View>(Rect(0, 0, 20, 10));
  root->setBackgroundColor(ui::Color::whiteColor());
  auto strip = std::make_shared<ui::View>(Rect(3, 2, 12, 4));
  strip->setBackgroundColor(ui::Color::colorWithPatternImage(tile));
  root->addSubview(strip);
  auto faded = std::make_shared<ui::View>(Rect(3, 7, 12, 2));
  faded->setBackgroundColor(ui::Color::colorWithPatternImage(tile).withAlpha(0.5));
  root->addSubview(faded);
  // A missing image gives a clear colour rather than a failure.
  EXPECT_TRUE(ui::Color::colorWithPatternImage(nullptr).isClear());

  auto img = ui::snapshotView(*root, 2);
  ASSERT_TRUE(img);
  // Tiles from the view's origin, one point each colour, across and down.
  for (int x = 0; x < 12; ++x)
    for (double y : {2.25, 3.25, 5.75})
      EXPECT_EQ(px(*img, 3 + x + 0.5, y), x % 2 == 0 ? 0xFF0000FFu : 0x0000FFFFu) << x << "," << y;
  // The strip spans 3 to 15, so this point and the next lie just outside its two ends and show
  // that no tile spills over.
  EXPECT_EQ(px(*img, 2.5, 3), 0xFFFFFFFFu);
  EXPECT_EQ(px(*img, 15.5, 3), 0xFFFFFFFFu);
  // Under alpha the tile blends with what lies below.
  uint32_t half = px(*img, 3.5, 8);
  EXPECT_NEAR(double(half >> 24), 255, 1);
  // Half red over white keeps red at 255 and leaves green at half of the white's 255, about 128.
  EXPECT_NEAR(double((half >> 16) & 0xFF), 128, 2);
}

TEST(Snapshot, AlphaClippingAndCustomDrawing) {
  // Has no background of its own, so the root's white shows between the dashes.
  struct Cross : ui::View {
    using ui::View::View;
    void drawRect(const Rect& r) override {
      // The current context belongs to the drawing under way and is asked for inside drawRect.
      auto* ctx = ui::currentContext();
      ctx->setStrokeColor(ui::Color::black());
      ctx->setLineWidth(4);
      // Four points on, four off, counted from x = 0: x = 2 is in a dash and x = 6 in a gap. The
      // line is 4 wide about y = 10, so row 10 is well inside it.
      ctx->setLineDash(0, {4, 4});
      ctx->moveToPoint(0, 10);
      ctx->addLineToPoint(100, 10);
      ctx->strokePath();
      ctx->setFillColor(ui::Color::green());
      ctx->fillRect(Rect(0, 50, 50, 50));
    }
  };
  auto root = std::make_shared<ui::View>(Rect(0, 0, 100, 100));
  root->setBackgroundColor(ui::Color::whiteColor());
  auto cross = std::make_shared<Cross>(Rect(0, 0, 100, 100));
  root->addSubview(cross);
  auto clip = std::make_shared<ui::View>(Rect(60, 60, 20, 20));
  clip->setClipsToBounds(true);
  auto big = std::make_shared<ui::View>(Rect(0, 0, 100, 100));
  big->setBackgroundColor(ui::Color::blue());
  clip->addSubview(big);
  root->addSubview(clip);
  auto half = std::make_shared<ui::View>(Rect(0, 80, 20, 20));
  half->setBackgroundColor(ui::Color::black());
  half->setAlpha(0.5);
  root->addSubview(half);

  auto img = ui::snapshotView(*root, 1);
  EXPECT_EQ(img->pixelAt(2, 10), 0x000000FFu);     // dash on
  EXPECT_EQ(img->pixelAt(6, 10), 0xFFFFFFFFu);     // dash off
  EXPECT_EQ(img->pixelAt(30, 60), 0x00FF00FFu);    // drawn fill
  // In root coordinates big spans 60 to 160, but clip ends at 80. So (70, 70) shows blue and (90,
  // 90) the white behind.
  EXPECT_EQ(img->pixelAt(70, 70), 0x0000FFFFu);    // clipped child inside
  EXPECT_EQ(img->pixelAt(90, 90), 0xFFFFFFFFu);    // clipped away
  uint32_t dim = img->pixelAt(10, 90);  // half black over the green fill
  EXPECT_NEAR(int((dim >> 16) & 0xFF), 128, 2);
  // No red at all shows that the black was blended with the green drawn by cross, not with the
  // root's white.
  EXPECT_EQ(dim >> 24, 0u);
  // One snapshot draws the view exactly once.
  EXPECT_EQ(cross->drawCount(), 1);
}

TEST(Snapshot, KeptPathsAddedToAContext) {
  // A triangle and a curve kept apart from any context, added twice.
  ui::Path path;
  EXPECT_TRUE(path.isEmpty());
  EXPECT_EQ(path.boundingBox(), Rect(0, 0, 0, 0));
  // With no current point a line has nowhere to start from, so this acts as a move to (10, 10).
  path.addLineToPoint(10, 10);  // starts the sub-path
  path.addLineToPoint(90, 10);
  path.addLineToPoint(10, 90);
  path.closeSubpath();
  path.moveToPoint(50, 95);
  path.addCurveToPoint(60, 99, 70, 99, 80, 95);
  // A move, two lines, the close, a second move and the curve.
  EXPECT_EQ(path.elements().size(), 6u);
  // The curve's control points count in the box. The curve itself only reaches y = 98, but its
  // controls lie at 99, which gives the height 99 - 10 = 89.
  EXPECT_EQ(path.boundingBox(), Rect(10, 10, 80, 89));
  ui::ImageContext ic(ui::Size{100, 100}, true, 1);
  auto& ctx = ic.context();
  ctx.setFillColor(ui::Color::whiteColor());
  ctx.fillRect(Rect(0, 0, 100, 100));
  ctx.setFillColor(ui::Color::red());
  ctx.addPath(path);
  ctx.fillPath();
  ctx.setStrokeColor(ui::Color::blue());
  ctx.setLineWidth(2);
  // Filling uses up the context's current path, so the stroke needs it added again. The kept path
  // is not changed by either use.
  ctx.addPath(path);
  ctx.strokePath();
  auto img = ic.image();
  EXPECT_EQ(img->pixelAt(30, 30), 0xFF0000FFu);  // inside the triangle
  // The long side runs from (90, 10) to (10, 90), where x + y = 100. The point (30, 30) adds up to
  // 60 and is inside, (70, 70) to 140 and is outside.
  EXPECT_EQ(img->pixelAt(70, 70), 0xFFFFFFFFu);  // beyond its long side
  // The line is 2 wide about y = 10 and so covers this pixel. The mask leaves alpha out of the
  // comparison.
  EXPECT_EQ(img->pixelAt(50, 10) & 0xFFFFFF00u, 0x0000FF00u);  // its outline
}

namespace {
// One log shared by several controllers, so that the order between them can be seen, not just the
// order within one.
struct Recorder {
  std::vector<std::string> log;
};

// Writes its name and the event to the log at each life-cycle callback. The recorder is not owned
// and has to outlive the controller, so the tests declare it first.
class Screen : public ui::ViewController {
 public:
  Screen(std::string name, Recorder* rec) : name_(std::move(name)), rec_(rec) {}
  void viewDidLoad() override { rec_->log.push_back(name_ + ".load"); }
  void viewWillAppear(bool) override { rec_->log.push_back(name_ + ".willAppear"); }
  void viewDidAppear(bool) override { rec_->log.push_back(name_ + ".didAppear"); }
  void viewWillDisappear(bool) override { rec_->log.push_back(name_ + ".willDisappear"); }
  void viewDidDisappear(bool) override { rec_->log.push_back(name_ + ".didDisappear"); }

 private:
  std::string name_;
  Recorder* rec_;
};

// Empties the log as it reads it, so each expectation covers only what happened since the last
// call. Some callers use it just to throw away events.
std::string joined(std::vector<std::string>& log) {
  std::string s;
  for (auto& l : log) s += (s.empty() ? "" : " ") + l;
  log.clear();
  return s;
}
}  // namespace

TEST(Controllers, NavigationLifeCycleOrderAndStack) {
  Recorder rec;
  auto a = std::make_shared<Screen>("A", &rec);
  auto b = std::make_shared<Screen>("B", &rec);
  auto c = std::make_shared<Screen>("C", &rec);
  auto nav = std::make_shared<ui::NavigationController>(a);
  auto window = std::make_shared<ui::Window>();
  window->setRootViewController(nav);
  window->makeKeyAndVisible();
  EXPECT_EQ(joined(rec.log), "A.load A.willAppear A.didAppear");

  nav->pushViewController_animated(b, true);
  // Both "will" calls come before both "did" calls, with the outgoing screen first in each pair. A
  // is not loaded again later, as a view loads once.
  EXPECT_EQ(joined(rec.log), "B.load A.willDisappear B.willAppear A.didDisappear B.didAppear");
  EXPECT_EQ(b->navigationController(), nav.get());
  EXPECT_EQ(b->parentViewController(), nav.get());
  EXPECT_EQ(b->view()->window(), window.get());
  // A covered screen stays on the stack, but its view is taken out of the window.
  EXPECT_EQ(a->view()->window(), nullptr);

  nav->pushViewController_animated(c, false);
  joined(rec.log);
  EXPECT_EQ(nav->viewControllers().size(), 3u);
  auto popped = nav->popToRootViewControllerAnimated(true);
  EXPECT_EQ(popped.size(), 2u);
  // B is popped too but gets no callbacks, because it was already covered by C and not on show.
  EXPECT_EQ(joined(rec.log), "C.willDisappear A.willAppear C.didDisappear A.didAppear");
  EXPECT_EQ(nav->topViewController(), a.get());
  EXPECT_EQ(c->parentViewController(), nullptr);
  EXPECT_EQ(nav->popViewControllerAnimated(true), nullptr);  // never the root

  // Modal presentation covers the stack and comes back.
  bool done = false;
  nav->presentViewController_animated_completion(b, true, [&] { done = true; });
  // The completion has run by the time the call returns, even when animated.
  EXPECT_TRUE(done);
  // The stack presents, yet the appearance calls go to its top screen. B keeps its view from the
  // earlier push, so no load is logged.
  EXPECT_EQ(joined(rec.log), "A.willDisappear B.willAppear A.didDisappear B.didAppear");
  EXPECT_EQ(b->presentingViewController(), nav.get());
  // The presentation belongs to the navigation controller that holds a, so a second one asked for
  // through a is refused.
  EXPECT_FALSE(a->presentViewController_animated_completion(c, false));  // already presenting
  done = false;
  b->dismissViewControllerAnimated_completion(true, [&] { done = true; });
  EXPECT_TRUE(done);
  EXPECT_EQ(joined(rec.log), "B.willDisappear A.willAppear B.didDisappear A.didAppear");
  EXPECT_EQ(nav->presentedViewController(), nullptr);
}

// A root that pushes a screen while it loads stays out of sight under it
// and appears once that screen is popped.
TEST(Controllers, NavigationRootPushingWhileItLoadsAppearsOnlyWhenUncovered) {
  Recorder rec;
  auto b = std::make_shared<Screen>("B", &rec);
  // Pushes from within its own viewDidLoad, while the navigation controller is still bringing it
  // up as root. The field next has to be set before the window loads the view.
  struct Pushing : Screen {
    using Screen::Screen;
    std::shared_ptr<ui::ViewController> next;
    void viewDidLoad() override {
      Screen::viewDidLoad();
      navigationController()->pushViewController_animated(next, false);
    }
  };
  auto a = std::make_shared<Pushing>("A", &rec);
  a->next = b;
  auto nav = std::make_shared<ui::NavigationController>(a);
  auto window = std::make_shared<ui::Window>();
  window->setRootViewController(nav);
  window->makeKeyAndVisible();
  // A gets neither willAppear nor didAppear, since it was covered before it could be shown.
  EXPECT_EQ(joined(rec.log), "A.load B.load B.willAppear B.didAppear");
  EXPECT_EQ(nav->topViewController(), b.get());
  EXPECT_EQ(a->view()->window(), nullptr);
  EXPECT_EQ(b->view()->window(), window.get());
  EXPECT_FALSE(a->isVisible());

  nav->popViewControllerAnimated(false);
  // The first appearance of A comes only now, and without a second load.
  EXPECT_EQ(joined(rec.log), "B.willDisappear A.willAppear B.didDisappear A.didAppear");
  EXPECT_EQ(a->view()->window(), window.get());
}

TEST(Controllers, RotationTellsEveryControllerBeforeAndAfter) {
  // Logs the orientation passed in and the one in force during the call, which shows on which side
  // of the change the callback runs.
  struct Turning : ui::ViewController {
    std::string name;
    std::vector<std::string>* log = nullptr;
    void willRotateToInterfaceOrientation_duration(ui::InterfaceOrientation to, double) override {
      log->push_back(name + " will " + std::to_string(int(to)) + " at " + std::to_string(int(interfaceOrientation())));
    }
    void didRotateFromInterfaceOrientation(ui::InterfaceOrientation from) override {
      log->push_back(name + " did " + std::to_string(int(from)) + " at " + std::to_string(int(interfaceOrientation())));
    }
  };
  std::vector<std::string> log;
  auto make = [&](const std::string& name) {
    auto c = std::make_shared<Turning>();
    c->name = name;
    c->log = &log;
    return c;
  };
  auto& app = ui::Application::sharedApplication();
  // The application is shared between tests, so the starting orientation is set rather than
  // assumed.
  app.setStatusBarOrientation_animated(ui::InterfaceOrientation::portrait, false);
  auto window = std::make_shared<ui::Window>();
  auto root = make("root");
  auto nav = std::make_shared<ui::NavigationController>(root);
  window->setRootViewController(nav);
  window->makeKeyAndVisible();
  auto modal = make("modal");
  nav->presentViewController_animated_completion(modal, false, nullptr);
  ui::Window::rotateToInterfaceOrientation(ui::InterfaceOrientation::landscapeLeft);
  // "will 4 at 1" is told the new orientation while the old one still holds, and "did 1 at 4" the
  // reverse. Both controllers hear of the turn before either hears that it is done, and the
  // presented one comes after the stack beneath it.
  EXPECT_EQ(log, (std::vector<std::string>{"root will 4 at 1", "modal will 4 at 1", "root did 1 at 4",
                                           "modal did 1 at 4"}));
  EXPECT_EQ(app.statusBarOrientation(), ui::InterfaceOrientation::landscapeLeft);
  // Put back for later tests, as no fixture does it here.
  app.setStatusBarOrientation_animated(ui::InterfaceOrientation::portrait, false);
}

TEST(Controllers, NavigationBarShowsTitleBackAndItems) {
  Recorder rec;
  auto a = std::make_shared<Screen>("A", &rec);
  auto b = std::make_shared<Screen>("B", &rec);
  a->setTitle("首页");
  b->setTitle("详情");
  int taps = 0;
  b->navigationItem()->setRightBarButtonItem(ui::BarButtonItem::initWithTitle_style_action(
      "保存", ui::BarButtonItemStyle::plain, [&](ui::BarButtonItem&) { ++taps; }));
  auto nav = std::make_shared<ui::NavigationController>(a);
  auto window = std::make_shared<ui::Window>();
  window->setRootViewController(nav);
  window->makeKeyAndVisible();
  nav->pushViewController_animated(b, true);
  window->layoutIfNeeded();
  auto* bar = nav->navigationBar();
  EXPECT_EQ(bar->titleLabel()->text(), "详情");
  ASSERT_NE(bar->backButton(), nullptr);
  // The back button carries the title of the screen below, not of the one shown.
  EXPECT_EQ(bar->backButton()->currentTitle(), "< 首页");
  // The back button is not counted among the item views, so the save item is the only one.
  ASSERT_EQ(bar->itemViews().size(), 1u);
  auto* save = dynamic_cast<ui::Button*>(bar->itemViews()[0].get());
  ASSERT_NE(save, nullptr);
  // Sending the event runs the button's action directly, without a touch or a hit test.
  save->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
  EXPECT_EQ(taps, 1);
  bar->backButton()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
  EXPECT_EQ(nav->topViewController(), a.get());
  window->layoutIfNeeded();
  EXPECT_EQ(bar->titleLabel()->text(), "首页");
  // At the root there is nothing to go back to, so the button is gone, not just hidden.
  EXPECT_EQ(bar->backButton(), nullptr);
}

// The bar's picture is drawn under its items: a 64-point one from the bar's
// bottom up behind the status bar, a 44-point one over the bar alone.
TEST(Controllers, NavigationBarDrawsItsBackgroundImage) {
  struct Case {
    int height;
    uint32_t statusBarPixel;  // at y = 10
  };
  const uint32_t green = 0x2E7D32FFu, white = 0xFFFFFFFFu;
  for (const Case& c : {Case{64, green}, Case{44, white}}) {
    // Names the picture's height in a failure, since both cases run through the same checks.
    SCOPED_TRACE(c.height);
    std::vector<uint8_t> px(size_t(320) * c.height * 4);
    for (size_t i = 0; i < px.size(); i += 4) {
      px[i] = 0x2E;
      px[i + 1] = 0x7D;
      px[i + 2] = 0x32;
      px[i + 3] = 255;
    }
    auto screen = std::make_shared<ui::ViewController>();
    screen->setTitle("提交记录");
    auto nav = std::make_shared<ui::NavigationController>(screen);
    auto window = std::make_shared<ui::Window>(Rect(0, 0, 320, 480));
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    nav->navigationBar()->barTintColor = ui::Color::whiteColor();
    nav->navigationBar()->backgroundImage = ui::Image::fromRGBA(320, c.height, px, false);
    window->layoutIfNeeded();
    auto img = ui::snapshotView(*window, 1);
    // The bar spans y 20 to 64. Set against its bottom, a 64-high picture starts at 0 and covers y
    // = 10, while a 44-high one starts at 20 and leaves the white tint there. The points below lie
    // near the sides, clear of the title.
    EXPECT_EQ(img->pixelAt(4, 10), c.statusBarPixel);
    EXPECT_EQ(img->pixelAt(4, 30), green);
    EXPECT_EQ(img->pixelAt(316, 60), green);
    EXPECT_EQ(img->pixelAt(4, 70), white);  // the screen under the bar
  }
}

// The standard back item asks the top screen: a refusal keeps it, and a
// screen that leaves by itself while asked is not popped twice.
TEST(Controllers, TheBackItemAsksTheTopScreen) {
  // The answer has to be set before the back item is used, as calling an empty function throws.
  // The count goes up each time the screen loses its parent, so a second removal would show.
  struct Guarded : ui::ViewController {
    std::function<bool()> answer;
    int left = 0;
    bool navigationShouldPopOnBackItem() override { return answer(); }
    void didMoveToParentViewController(ui::ViewController* parent) override {
      if (!parent) ++left;
    }
  };
  auto a = std::make_shared<ui::ViewController>();
  auto b = std::make_shared<ui::ViewController>();
  auto c = std::make_shared<Guarded>();
  auto nav = std::make_shared<ui::NavigationController>(a);
  auto window = std::make_shared<ui::Window>();
  window->setRootViewController(nav);
  window->makeKeyAndVisible();
  nav->pushViewController_animated(b, false);
  nav->pushViewController_animated(c, false);
  window->layoutIfNeeded();
  c->answer = [] { return false; };
  ASSERT_NE(nav->navigationBar()->backButton(), nullptr);
  nav->navigationBar()->backButton()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
  EXPECT_EQ(nav->topViewController(), c.get());
  EXPECT_EQ(c->left, 0);
  c->answer = [&] {
    nav->popViewControllerAnimated(false);  // leaves by its own path
    return false;
  };
  // The screen has already gone when it returns false, so nothing more may be popped: b stays on
  // top and c was removed once.
  EXPECT_FALSE(nav->popViewControllerFromBackItem());
  EXPECT_EQ(nav->topViewController(), b.get());
  EXPECT_EQ(c->left, 1);
  EXPECT_TRUE(nav->popViewControllerFromBackItem());  // an unguarded screen
  EXPECT_EQ(nav->topViewController(), a.get());
  EXPECT_FALSE(nav->popViewControllerFromBackItem());  // never the root
}

TEST(Constraints, EdgesAndSizesFollowTheSuperview) {
  using ui::LayoutAttribute;
  using ui::LayoutConstraint;
  using ui::LayoutRelation;
  auto root = std::make_shared<ui::View>(Rect(0, 0, 375, 100));
  auto save = std::make_shared<ui::View>(Rect(0, 0, 100, 40));
  auto commit = std::make_shared<ui::View>(Rect(0, 0, 100, 40));
  root->addSubview(save);
  root->addSubview(commit);
  root->addConstraint(LayoutConstraint::constraintWithItem(save.get(), LayoutAttribute::leading, LayoutRelation::equal,
                                                           root.get(), LayoutAttribute::leading, 1, 20));
  root->addConstraint(LayoutConstraint::constraintWithItem(save.get(), LayoutAttribute::width, LayoutRelation::equal,
                                                           root.get(), LayoutAttribute::width, 0.5, -30));
  auto lead = LayoutConstraint::constraintWithItem(commit.get(), LayoutAttribute::leading, LayoutRelation::equal,
                                                   save.get(), LayoutAttribute::trailing, 1, 20);
  root->addConstraint(lead);
  root->addConstraint(LayoutConstraint::constraintWithItem(commit.get(), LayoutAttribute::trailing,
                                                           LayoutRelation::equal, root.get(),
                                                           LayoutAttribute::trailing, 1, -20));
  root->addConstraint(LayoutConstraint::constraintWithItem(commit.get(), LayoutAttribute::centerY,
                                                           LayoutRelation::equal, root.get(),
                                                           LayoutAttribute::centerY, 1, 0));
  root->layoutIfNeeded();
  // The width is 375 * 0.5 - 30 = 157.5. What no constraint names, here y and the height, keeps
  // its value from the frame.
  EXPECT_EQ(save->frame(), Rect(20, 0, 157.5, 40));
  // The leading edge is 20 + 157.5 + 20 = 197.5 and the trailing one 375 - 20 = 355, which leaves
  // a width of 157.5. Centred in 100, a height of 40 starts at 30.
  EXPECT_EQ(commit->frame(), Rect(197.5, 30, 157.5, 40));
  // A screen moves a button by changing a constant, as a storyboard's would.
  for (auto& c : root->constraints())
    if ((c->firstItem == commit.get() || c->secondItem == commit.get()) &&
        c->firstAttribute == LayoutAttribute::leading)
      c->constant = 375 * -0.5 + 20.0;
  // The constant is a plain field, so writing it does not ask for a layout by itself.
  root->setNeedsLayout();
  root->layoutIfNeeded();
  // Only the constraint between the two buttons matches the loop. Its constant is now -167.5, so
  // from the save button's trailing edge at 177.5 the leading edge moves to 10.
  EXPECT_EQ(commit->frame().x(), 177.5 - 187.5 + 20);
  // Removing a view drops the constraints naming it.
  commit->removeFromSuperview();
  // Three of the five name the commit button, which leaves the two that tie the save button to the
  // root.
  EXPECT_EQ(root->constraints().size(), 2u);
}

TEST(Snapshot, ViewsCanSupplyTheirOwnPixels) {
  // As a GL view does with its read-back: a 2x2 image of its own pixels.
  struct PixelView : ui::View {
    using ui::View::View;
    void drawContentIntoSnapshot(ui::GraphicsContext& ctx) override {
      std::vector<uint8_t> px(2 * 2 * 4, 0);
      for (size_t i = 0; i < px.size(); i += 4) {
        px[i + 1] = 200;
        px[i + 3] = 255;
      }
      // The tiny image is stretched over the whole bounds, so the middle of the view shows its
      // green of 200, or 0xC8.
      ctx.drawImage(*ui::Image::fromRGBA(2, 2, px, false), bounds());
    }
  };
  auto root = std::make_shared<ui::View>(Rect(0, 0, 40, 40));
  root->setBackgroundColor(ui::Color::whiteColor());
  root->addSubview(std::make_shared<PixelView>(Rect(10, 10, 20, 20)));
  auto img = ui::snapshotView(*root, 1);
  EXPECT_EQ(img->pixelAt(20, 20), 0x00C800FFu);
  EXPECT_EQ(img->pixelAt(5, 5), 0xFFFFFFFFu);
}

TEST(Snapshot, AttributedColourRunsColourTheirCharacters) {
  auto root = std::make_shared<ui::View>(Rect(0, 0, 200, 40));
  root->setBackgroundColor(ui::Color::whiteColor());
  auto label = std::make_shared<ui::Label>(Rect(0, 0, 200, 40));
  ui::AttributedText t{"获得10积分", {}};
  ui::TextRun run;
  // The two characters before the digits take one unit each, so the run covers units 2 and 3.
  run.location = 2;  // "10", in UTF-16 units
  run.length = 2;
  run.color = ui::Color::red();
  t.runs.push_back(run);
  label->setAttributedText(t);
  label->setFont(ui::Font::boldSystemFontOfSize(30));
  root->addSubview(label);
  auto img = ui::snapshotView(*root, 1);
  ui::TextStyle plain;
  plain.font = ui::Font::boldSystemFontOfSize(30);
  // Measured in the label's own font, this is where the digits begin. With another font the split
  // between left and right below would be wrong.
  double w = ui::measureText("获得", plain).width;
  int redLeft = 0, redIn = 0, dark = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 200; ++x) {
      uint32_t p = img->pixelAt(x, y);
      int r = int(p >> 24), g = int((p >> 16) & 0xFF);
      // Red left of the digits would mean that the run's colour had leaked. One pixel of slack
      // allows for soft glyph edges at the border.
      if (r > 200 && g < 60) (x < w - 1 ? redLeft : redIn)++;
      if (r < 60 && g < 60) ++dark;
    }
  EXPECT_EQ(redLeft, 0);
  EXPECT_GT(redIn, 20);
  // The characters outside the run must still be drawn in the label's dark text colour.
  EXPECT_GT(dark, 50);
}
