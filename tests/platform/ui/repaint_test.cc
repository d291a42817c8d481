// The retained screen: after any change the kept picture equals a full
// drawing of the same tree, and views that did not change are not drawn
// again.
#include <cairo.h>

#include <cmath>
#include <functional>
#include <string>

#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/table_view.h"
#include "platform/ui/text_input.h"
#include "platform/ui/value_controls.h"
#include "tests/platform/ui/ui_fixture.h"

namespace {

namespace ui = platform::ui;
namespace uit = platform::ui::testing;
using ui::Color;
using ui::Rect;

constexpr int kW = 640, kH = 960;  // the 320 x 480 screen at scale 2

// Each pixel gets alpha 255, so the bytes mean the same whether colours are premultiplied or not.
// The size_t cast comes before the multiplications and keeps the buffer size out of int
// arithmetic.
ui::ImagePtr solidImage(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
  std::vector<uint8_t> px(size_t(w) * h * 4);
  for (size_t i = 0; i < px.size(); i += 4) {
    px[i] = r;
    px[i + 1] = g;
    px[i + 2] = b;
    px[i + 3] = 255;
  }
  return ui::Image::fromRGBA(w, h, std::move(px), false, 1);
}

// The number of pixels where the kept picture and a full drawing of the
// screen at `scale` differ.
long differingPixels(ui::ScreenCompositor& c, double scale = 2) {
  // `scale` must be the one the compositor was last updated with, otherwise the snapshot has other
  // dimensions than the kept surface.
  auto kept = ui::Image::fromCairoSurface(c.surface(), scale);
  auto fresh = ui::snapshotScreen(scale);
  // -1 stands for "cannot be compared": a missing image or buffers of unequal size. Callers expect
  // exactly 0, so this fails them too, and the loop below, bounded by the kept picture alone,
  // cannot run past the end of the fresh one.
  if (!kept || !fresh || kept->rgba().size() != fresh->rgba().size()) return -1;
  long n = 0;
  const auto& a = kept->rgba();
  const auto& b = fresh->rgba();
  for (size_t i = 0; i < a.size(); i += 4)
    if (a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2] || a[i + 3] != b[i + 3]) ++n;
  return n;
}

// A view whose pixels change on their own (no display request), as a GL
// view's frames or a web page do.
class OwnPixels : public ui::View {
 public:
  using View::View;
  // Writing `shade` raises no display request, so a kept drawing would go stale unnoticed.
  // Answering false has the view drawn on each update instead.
  bool keepsDrawnContent() const override { return false; }
  void drawRect(const Rect&) override {
    auto* ctx = ui::currentContext();
    ctx->setFillColor(Color::white(shade));
    // The fill leaves a 4-point margin: the 50 x 40 view made by the fixture paints 42 x 32
    // points.
    ctx->fillRect(Rect(4, 4, bounds().width() - 8, bounds().height() - 8));
  }
  double shade = 0.6;
};

// Builds one panel holding a view of several kinds: labels, a plain box, an image, a button, a
// scroll view and a progress bar. They are laid out apart from one another, so a test that changes
// one can expect the others to stay undrawn. Frames are in panel coordinates; adding the panel's
// origin (10, 70) gives window coordinates.
class RepaintTest : public UiTest {
 protected:
  // Runs again for each entry of the change table, so it assigns a new object to each of the
  // members it uses and carries nothing over from an earlier run.
  void SetUp() override {
    UiTest::SetUp();
    panel = std::make_shared<ui::View>(Rect(10, 70, 300, 320));
    panel->setBackgroundColor(Color::white(0.9));
    window->addSubview(panel);
    title = std::make_shared<ui::Label>(Rect(12, 10, 200, 30));
    title->setText("Tasks today");
    panel->addSubview(title);
    // At y 280 this label is far from the title at y 10, so composing the title's surroundings
    // again gives no reason to draw it.
    other = std::make_shared<ui::Label>(Rect(12, 280, 200, 30));
    other->setText("Unchanged");
    panel->addSubview(other);
    box = std::make_shared<ui::View>(Rect(220, 10, 60, 60));
    box->setBackgroundColor(Color::rgb255(200, 40, 40));
    panel->addSubview(box);
    picture = std::make_shared<ui::ImageView>(Rect(20, 50, 40, 30));
    picture->setImage(solidImage(8, 6, 20, 120, 220));
    panel->addSubview(picture);
    button = std::make_shared<ui::Button>(Rect(80, 50, 120, 36));
    button->setBackgroundImage_forState(solidImage(4, 4, 60, 160, 60), ui::ControlStateNormal);
    // The highlighted image differs in colour from the normal one, so a highlight that failed to
    // repaint would show up as differing pixels.
    button->setBackgroundImage_forState(solidImage(4, 4, 10, 10, 120), ui::ControlStateHighlighted);
    button->setTitle_forState("Go", ui::ControlStateNormal);
    panel->addSubview(button);
    scroll = std::make_shared<ui::ScrollView>(Rect(12, 100, 270, 120));
    scroll->setBackgroundColor(Color::white(0.97));
    // 600 points of content in a 120-point view leave 480 to scroll. Rows are 40 apart: at offset
    // 0 rows 0 to 2 show, and row 3, at 124, lies just below the edge.
    scroll->setContentSize({270, 600});
    for (int i = 0; i < 10; ++i) {
      auto row = std::make_shared<ui::Label>(Rect(4, 4 + 40 * i, 250, 30));
      row->setText("Row " + std::to_string(i));
      scroll->addSubview(row);
    }
    panel->addSubview(scroll);
    progress = std::make_shared<ui::ProgressView>(Rect(12, 240, 270, 6));
    progress->setProgress_animated(0.4, false);
    panel->addSubview(progress);
  }
  // Views drawn on every update, below the panel.
  void addViewsDrawnEachTime() {
    // The panel ends at y 390 and these start at 400, so at rest they do not touch. They stay out
    // of SetUp because tests that expect an idle update to be empty could not hold with them
    // present.
    field = std::make_shared<ui::TextField>(Rect(20, 400, 200, 30));
    field->setText("typed");
    window->addSubview(field);
    own = std::make_shared<OwnPixels>(Rect(240, 400, 50, 40));
    window->addSubview(own);
  }

 public:
  // Public because the change lambdas reach these through a RepaintTest&. Inside a TEST_F body,
  // which belongs to a derived class, protected members would not be accessible that way.
  std::shared_ptr<ui::View> panel, box;
  std::shared_ptr<ui::Label> title, other;
  std::shared_ptr<ui::ImageView> picture;
  std::shared_ptr<ui::Button> button;
  std::shared_ptr<ui::ScrollView> scroll;
  std::shared_ptr<ui::ProgressView> progress;
  std::shared_ptr<ui::TextField> field;
  std::shared_ptr<OwnPixels> own;
};

TEST_F(RepaintTest, FrameAfterEachChangeEqualsAFullDrawing) {
  // Changes made through the views' setters and public fields, through the
  // layer, and through the test driver's fingers and keys.
  struct Change {
    // Only a label for SCOPED_TRACE, so a failure tells which change broke the picture.
    const char* name;
    std::function<void(RepaintTest&)> apply;
  };
  // The entries are independent: each is applied to a freshly built screen. Several make views
  // overlap that were apart before. Moving the panel to y 90, for example, stretches it to 410 and
  // slides it under the text field at 400.
  const Change changes[] = {
      {"text changed", [](RepaintTest& t) { t.title->setText("Tasks tomorrow"); }},
      {"text colour changed", [](RepaintTest& t) { t.title->setTextColor(Color::rgb255(0, 90, 200)); }},
      {"background colour changed", [](RepaintTest& t) { t.box->setBackgroundColor(Color::rgb255(30, 180, 30)); }},
      {"label highlighted", [](RepaintTest& t) {
         // These are plain fields, so no setter runs; the next update has to notice the new values
         // by itself.
         t.title->highlightedTextColor = Color::rgb255(220, 0, 0);
         t.title->highlighted = true;
       }},
      {"subview added", [](RepaintTest& t) {
         // Lands on the scroll view, which spans (12, 100) to (282, 220) in the panel, so new
         // content must be composed over kept content.
         auto v = std::make_shared<ui::View>(Rect(150, 150, 80, 40));
         v->setBackgroundColor(Color::rgb255(250, 200, 0));
         t.panel->addSubview(v);
       }},
      {"subview removed", [](RepaintTest& t) { t.picture->removeFromSuperview(); }},
      {"subview brought to front", [](RepaintTest& t) {
         // The new frame overlaps the button, which spans (80, 50) to (200, 86), so stacking order
         // becomes visible. The box goes to the front and then to the back within one update; only
         // the final order, box behind button, may show.
         t.box->setFrame(Rect(90, 40, 60, 60));
         t.panel->bringSubviewToFront(t.box.get());
         t.panel->sendSubviewToBack(t.box.get());
       }},
      {"moved", [](RepaintTest& t) { t.box->setFrame(Rect(200, 30, 60, 60)); }},
      {"moved by a quarter point", [](RepaintTest& t) { t.title->setCenter({112.25, 25.25}); }},
      {"container moved", [](RepaintTest& t) { t.panel->setFrame(Rect(0, 90, 300, 320)); }},
      {"hidden", [](RepaintTest& t) { t.box->setHidden(true); }},
      {"alpha", [](RepaintTest& t) { t.panel->setAlpha(0.5); }},
      {"transform", [](RepaintTest& t) { t.box->setTransform(ui::AffineTransform::rotation(0.3)); }},
      {"scrolled", [](RepaintTest& t) { t.scroll->setContentOffset({0, 30}); }},
      {"scrolled by half a point", [](RepaintTest& t) { t.scroll->setContentOffset({0, 12.5}); }},
      {"bounds resized", [](RepaintTest& t) { t.title->setFrame(Rect(12, 10, 90, 30)); }},
      {"control highlighted", [](RepaintTest& t) { t.button->setHighlighted(true); }},
      {"tint of an ancestor", [](RepaintTest& t) { t.panel->setTintColor(Color::rgb255(255, 0, 128)); }},
      {"layer changed in place", [](RepaintTest& t) {
         // The layer is edited directly, past the view's own setters, so the change can only be
         // found by looking at the layer.
         t.box->layer().borderWidth = 3;
         t.box->layer().borderColor = Color::black();
       }},
      {"clips its subviews", [](RepaintTest& t) {
         t.box->setFrame(Rect(260, 10, 60, 60));  // past the panel's right edge
         t.panel->setClipsToBounds(true);
       }},
      {"image changed", [](RepaintTest& t) { t.picture->setImage(solidImage(8, 6, 240, 240, 0)); }},
      {"rounded clip over kept content", [](RepaintTest& t) {
         // The title is moved to (-6, -4) so that it crosses the panel's rounded top left corner.
         // Its kept drawing must then be cut by a curve and not just by a rectangle.
         t.panel->layer().cornerRadius = 14;
         t.panel->setClipsToBounds(true);
         t.title->setFrame(Rect(-6, -4, 200, 30));
       }},
      {"text field typed into", [](RepaintTest& t) { t.field->setText("typed more"); }},
      {"text field gets the caret", [](RepaintTest& t) { t.field->becomeFirstResponder(); }},
      {"pixels of its own", [](RepaintTest& t) { t.own->shade = 0.2; }},
      {"scroll view dragged by a finger", [](RepaintTest& t) {
         // The scroll view lies at (22, 170) to (292, 290) in the window.
         uit::drag(*t.scroll->window(), {150, 270}, {150, 200});
         EXPECT_GT(t.scroll->contentOffset().y, 0);
       }},
      {"typed into with the keys", [](RepaintTest& t) { EXPECT_TRUE(uit::typeText(*t.field, " and more")); }},
      {"button tapped", [](RepaintTest& t) { EXPECT_TRUE(uit::tap(*t.button)); }},
  };
  // The framework has already called SetUp once, so each round begins with TearDown. The calls
  // stay paired: the last SetUp here is matched by the framework's own TearDown.
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    TearDown();
    SetUp();
    addViewsDrawnEachTime();
    // A new compositor for each change has no kept picture yet, so its first update draws the
    // whole screen and gives the baseline for the change.
    ui::ScreenCompositor compositor;
    compositor.update(kW, kH, 2);
    ASSERT_EQ(differingPixels(compositor), 0);
    // With nothing changed only the views drawn each time are composed.
    auto idle = compositor.update(kW, kH, 2);
    // In pixels at scale 2, the field covers (40, 800) to (440, 860) and the other view (480, 800)
    // to (580, 880). Their union is (40, 800) to (580, 880), and the limits here allow 4 pixels of
    // slack on each side.
    EXPECT_GE(idle.x, 36);
    EXPECT_GE(idle.y, 796);
    EXPECT_LE(idle.x + idle.width, 584);
    EXPECT_LE(idle.y + idle.height, 884);
    change.apply(*this);
    compositor.update(kW, kH, 2);
    EXPECT_EQ(differingPixels(compositor), 0);
  }
}

TEST_F(RepaintTest, AChangeDrawsOnlyTheChangedView) {
  ui::ScreenCompositor compositor;
  compositor.update(kW, kH, 2);
  // The counts are taken after the first update, which has to draw everything. What is compared
  // below is the draws added by the one text change.
  int titleDraws = title->drawCount(), otherDraws = other->drawCount();
  int pictureDraws = picture->drawCount(), buttonDraws = button->drawCount();
  title->setText("Tasks of the week");
  auto changed = compositor.update(kW, kH, 2);
  EXPECT_GT(title->drawCount(), titleDraws);
  EXPECT_EQ(other->drawCount(), otherDraws);
  EXPECT_EQ(picture->drawCount(), pictureDraws);
  EXPECT_EQ(button->drawCount(), buttonDraws);
  // Only the label's neighbourhood is composed again.
  EXPECT_FALSE(changed.isEmpty());
  // The label is 200 x 30 points, or 400 x 60 = 24000 pixels. The limit of 480 x 80 = 38400 leaves
  // room for a margin around it, but is far below the 614400 pixels of the screen.
  EXPECT_LE(changed.width * changed.height, 240 * 2 * 40 * 2);
  EXPECT_EQ(differingPixels(compositor), 0);

  // Moving and scrolling compose kept content: nothing is drawn again.
  titleDraws = title->drawCount();
  otherDraws = other->drawCount();
  int rowDraws = 0;
  for (auto& s : scroll->subviews()) rowDraws += s->drawCount();
  // Both steps are whole pixels at scale 2: 10 points make 20 and 40 make 80. No content is
  // shifted by part of a pixel.
  panel->setFrame(Rect(10, 80, 300, 320));
  // This brings row 3, at 124 to 154, into the visible 40 to 160. The unchanged sum below
  // therefore also requires that it was drawn earlier, while still outside the visible part.
  scroll->setContentOffset({0, 40});
  compositor.update(kW, kH, 2);
  int rowDrawsAfter = 0;
  for (auto& s : scroll->subviews()) rowDrawsAfter += s->drawCount();
  EXPECT_EQ(title->drawCount(), titleDraws);
  EXPECT_EQ(other->drawCount(), otherDraws);
  EXPECT_EQ(rowDrawsAfter, rowDraws);
  EXPECT_EQ(differingPixels(compositor), 0);

  // An update with no change draws and composes nothing.
  int before = title->drawCount();
  // Empty is possible only because addViewsDrawnEachTime was not called in this test.
  EXPECT_TRUE(compositor.update(kW, kH, 2).isEmpty());
  EXPECT_EQ(title->drawCount(), before);
}

TEST_F(RepaintTest, ANewScaleOrSizeDrawsEverythingAgain) {
  ui::ScreenCompositor compositor;
  compositor.update(kW, kH, 2);
  int draws = title->drawCount();
  // The same compositor is used on purpose: it holds content drawn at scale 2, which must not be
  // reused at scale 1. The whole 320 x 480 area has to come back as changed.
  auto all = compositor.update(320, 480, 1);
  EXPECT_EQ(all.width, 320);
  EXPECT_EQ(all.height, 480);
  EXPECT_GT(title->drawCount(), draws);
  EXPECT_EQ(differingPixels(compositor, 1), 0);
}

TEST_F(RepaintTest, AViewFreedAndAnotherAtItsPlaceIsDrawn) {
  ui::ScreenCompositor compositor;
  compositor.update(kW, kH, 2);
  // Many short-lived labels: some land at a freed one's address.
  for (int i = 0; i < 20; ++i) {
    // Iterates over a separate list, because removeFromSuperview changes the scroll view's own one
    // during the loop.
    auto rows = scroll->subviews();
    for (auto& s : rows) s->removeFromSuperview();
    for (int r = 0; r < 3; ++r) {
      auto row = std::make_shared<ui::Label>(Rect(4, 4 + 40 * r, 250, 30));
      // The round number makes each text new. If content kept for a freed label were taken for
      // that of its successor, the old round's text would show and the pixels would differ.
      row->setText("Round " + std::to_string(i) + " row " + std::to_string(r));
      scroll->addSubview(row);
    }
    compositor.update(kW, kH, 2);
    ASSERT_EQ(differingPixels(compositor), 0) << "round " << i;
  }
}

}  // namespace

// Glyphs whose antialiased edges meet in one pixel are laid one over
// another: composed from a kept drawing they would round apart from the
// same text drawn onto what lies below. On backgrounds of every shade, at
// places a part of a point apart, the kept picture equals a full drawing.
TEST_F(RepaintTest, TextWithGlyphsMeetingInAPixelOnAnyBackground) {
  // At scale 1 a point is a pixel, so the fractional label positions below become fractional pixel
  // positions.
  ui::Screen::setScale(1);
  // A new window takes the place of the fixture's; the panel and its views are not added to it.
  window = std::make_shared<ui::Window>();
  window->makeKeyAndVisible();
  for (int i = 0; i < 128; ++i) {
    auto row = std::make_shared<ui::View>(Rect(0, 0, 0, 0));
    // Runs from 0 to 254/255 in steps of 2/255. Green falls from 1 to about 0.5 while red and blue
    // rise, so each row gets a different background.
    const double shade = 2 * i / 255.0;
    row->setBackgroundColor(Color::rgba(shade, 1 - shade * 0.5, shade * 0.7));
    row->setFrame(Rect((i % 4) * 80, (i / 4) * 15, 80, 15));
    // Eighths across and fifths down share no factor, so the offsets repeat only after 40 entries.
    // Entry 13 gets (5/8, 3/5) = (0.625, 0.6).
    auto label = std::make_shared<ui::Label>(Rect((i % 8) / 8.0, (i % 5) / 5.0, 80, 15));
    label->setText(i % 2 ? "人人网" : "微信好友");
    label->setFont(ui::Font::boldSystemFontOfSize(12));
    label->setTextColor(Color::rgb255(60, 60, 60));
    row->addSubview(label);
    window->addSubview(row);
  }
  ui::ScreenCompositor compositor;
  // No change is made in this test: the first composed picture itself is what has to match text
  // drawn straight onto the background.
  compositor.update(320, 480, 1);
  EXPECT_EQ(differingPixels(compositor, 1), 0);
}
