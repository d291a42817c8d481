// The window on a display, under an Xvfb of the test's own with real X
// input (XTest): the window's pixels read from the X server equal the
// headless snapshot of the screen, a click reaches the control under the
// pixel at both window scales, a drag and the wheel scroll a table, Alt-drag
// pinches, typed text (ASCII and Chinese committed by the input method)
// reaches the field's delegate at its caret, the arrow keys move the caret,
// the input method's text in progress is drawn at it, Ctrl+H gives the
// life-cycle notifications, a screen pushed by a click takes the next click
// at once while the second click of a double click reaches no screen.
#include <X11/keysym.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/foundation/notification_center.h"
#include "platform/foundation/text.h"
#include "platform/ui/button.h"
#include "platform/ui/display/display_window.h"
#include "platform/ui/gesture.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/notifications.h"
#include "platform/ui/pasteboard.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/table_view.h"
#include "platform/ui/text_input.h"
#include "platform/ui/view_controller.h"
#include "tests/platform/ui/ui_fixture.h"
#include "tests/support/process_memory.h"
#include "tests/support/x_server.h"

namespace {

namespace pf = platform::foundation;
namespace ui = platform::ui;
using ui::Point;
using ui::Rect;

class DisplayWindowTest : public UiTest {
 protected:
  void SetUp() override {
    // GTK's own input method, whatever the machine's desktop has.
    setenv("GTK_IM_MODULE", "gtk-im-context-simple", 1);
    std::string error;
    x_ = fqtest::XServer::forProgram(&error);
    ASSERT_TRUE(x_) << error;
    UiTest::SetUp();
    root_ = std::make_shared<ui::ViewController>();
    root_->view()->setBackgroundColor(ui::Color::rgba(0.9, 0.95, 1.0));
    window->setRootViewController(root_);
  }
  void TearDown() override {
    shown_.reset();
    UiTest::TearDown();
  }

  void Open(double scale) {
    std::string error;
    ui::display::WindowOptions options;
    options.scale = scale;
    shown_ = ui::display::DisplayWindow::open(options, &error);
    ASSERT_TRUE(shown_) << error;
    xid_ = shown_->nativeWindowId();
    ASSERT_NE(0u, xid_);
    // Shown once the server has mapped it.
    ASSERT_TRUE(Until([&] { return x_->findWindow("fernquill") == xid_; }));
    Pump(100);
  }
  void Pump(int64_t ms = 60) { pf::RunLoop::main().runFor(ms); }
  bool Until(const std::function<bool()>& pred) { return pf::RunLoop::main().runUntil(pred, 5000); }

  // Window pixels of a point.
  int Px(double points) const { return int(points * shown_->scale()); }
  void MoveTo(Point p) { x_->moveTo(xid_, Px(p.x), Px(p.y)); }
  void Click(Point p) {
    MoveTo(p);
    x_->button(1, true);
    x_->button(1, false);
  }
  // The button held from `from` to `to` in steps.
  void Drag(Point from, Point to, int steps = 8) {
    MoveTo(from);
    x_->button(1, true);
    Pump(20);
    for (int i = 1; i <= steps; ++i) {
      MoveTo(Point{from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps});
      Pump(20);
    }
    x_->button(1, false);
  }

  // Pixels that differ between the window, as the X server has it, and
  // the headless snapshot of the screen at the window's scale (over black).
  size_t DifferingPixels() {
    auto snap = ui::snapshotScreen(shown_->scale());
    int w = shown_->pixelWidth(), h = shown_->pixelHeight();
    if (!snap || snap->pixelWidth() != w || snap->pixelHeight() != h) return size_t(-1);
    auto shownPixels = x_->windowPixels(xid_, w, h);
    if (shownPixels.size() != size_t(w) * h) return size_t(-1);
    const std::vector<uint8_t>& rgba = snap->rgba();
    size_t differ = 0;
    for (size_t i = 0; i < shownPixels.size(); ++i) {
      uint32_t expected = uint32_t(rgba[i * 4]) << 16 | uint32_t(rgba[i * 4 + 1]) << 8 | rgba[i * 4 + 2];
      if (shownPixels[i] != expected) ++differ;
    }
    return differ;
  }
  // The window catches up with the screen within a few turns.
  bool WindowShowsTheScreen() {
    for (int i = 0; i < 40; ++i) {
      Pump(50);
      if (DifferingPixels() == 0) return true;
    }
    return false;
  }

  fqtest::XServer* x_ = nullptr;  // the program's
  std::shared_ptr<ui::ViewController> root_;
  std::unique_ptr<ui::display::DisplayWindow> shown_;
  unsigned long xid_ = 0;
};

std::shared_ptr<ui::Button> AddButton(ui::View& parent, const Rect& frame, const std::string& title,
                                      const ui::Color& color, int* taps) {
  auto b = std::make_shared<ui::Button>(frame);
  b->setTitle_forState(title, ui::ControlStateNormal);
  b->setBackgroundColor(color);
  b->addTarget_action_forControlEvents(taps, [taps](ui::Control&, unsigned) { ++*taps; },
                                       ui::ControlEventTouchUpInside);
  parent.addSubview(b);
  return b;
}

class DisplayWindowScaleTest : public DisplayWindowTest, public ::testing::WithParamInterface<double> {};

TEST_P(DisplayWindowScaleTest, AClickAtAPixelReachesTheControlUnderItAndTheWindowShowsTheSnapshot) {
  int left = 0, right = 0;
  AddButton(*root_->view(), Rect(20, 100, 120, 44), "Left", ui::Color::rgba(0.8, 0.2, 0.2), &left);
  AddButton(*root_->view(), Rect(180, 300, 120, 44), "Right", ui::Color::rgba(0.2, 0.6, 0.2), &right);
  ASSERT_NO_FATAL_FAILURE(Open(GetParam()));
  EXPECT_EQ(int(320 * GetParam()), shown_->pixelWidth());
  EXPECT_EQ(int(480 * GetParam()), shown_->pixelHeight());
  EXPECT_TRUE(WindowShowsTheScreen()) << DifferingPixels() << " pixels differ";

  Click(Point{25, 105});  // the left button's top-left corner
  ASSERT_TRUE(Until([&] { return left == 1; }));
  Click(Point{295, 340});  // the right button's bottom-right corner
  ASSERT_TRUE(Until([&] { return right == 1; }));
  Click(Point{160, 200});  // between them
  Pump(200);
  EXPECT_EQ(1, left);
  EXPECT_EQ(1, right);
  EXPECT_TRUE(WindowShowsTheScreen());
}

INSTANTIATE_TEST_SUITE_P(Scales, DisplayWindowScaleTest, ::testing::Values(1.0, 2.0));

class Rows : public ui::TableViewDataSource {
 public:
  long tableView_numberOfRowsInSection(ui::TableView&, long) override { return 60; }
  ui::TableViewCellPtr tableView_cellForRowAtIndexPath(ui::TableView& t, ui::IndexPath ip) override {
    auto cell = std::make_shared<ui::TableViewCell>();
    cell->textLabel()->setText("row " + std::to_string(ip.row));
    return cell;
  }
};

TEST_F(DisplayWindowTest, ADragAndTheWheelScrollTheTableAndOnlyTheChangeIsDrawn) {
  Rows rows;
  auto table = std::make_shared<ui::TableView>(Rect(0, 0, 320, 480));
  table->dataSource = &rows;
  root_->view()->addSubview(table);
  table->reloadData();
  ASSERT_NO_FATAL_FAILURE(Open(1));
  ASSERT_EQ(0, table->contentOffset().y);

  Drag(Point{160, 400}, Point{160, 200});
  ASSERT_TRUE(Until([&] { return table->contentOffset().y > 150; }));
  EXPECT_NEAR(200, table->contentOffset().y, 30);
  EXPECT_TRUE(WindowShowsTheScreen()) << DifferingPixels() << " pixels differ";

  double before = table->contentOffset().y;
  MoveTo(Point{160, 240});
  x_->button(5, true);  // the wheel down a notch
  x_->button(5, false);
  ASSERT_TRUE(Until([&] { return table->contentOffset().y > before; }));
  EXPECT_EQ(before + 40, table->contentOffset().y);
  EXPECT_TRUE(WindowShowsTheScreen());

  // Nothing changes: no drawing.
  uint64_t drawn = shown_->repaintCount();
  Pump(300);
  EXPECT_EQ(drawn, shown_->repaintCount());
}

TEST_F(DisplayWindowTest, AltDragPinchesAboutTheViewCentreAndShiftAltMovesBothFingers) {
  auto target = std::make_shared<ui::View>(Rect(60, 140, 200, 200));
  target->setBackgroundColor(ui::Color::rgba(0.3, 0.3, 0.8));
  root_->view()->addSubview(target);
  auto pinch = std::make_shared<ui::PinchGestureRecognizer>(nullptr);
  double lastScale = 1;
  int pinched = 0;
  pinch->addTarget_action(&pinched, [&](ui::GestureRecognizer& g) {
    lastScale = static_cast<ui::PinchGestureRecognizer&>(g).scale;
    ++pinched;
  });
  target->addGestureRecognizer(pinch);
  ASSERT_NO_FATAL_FAILURE(Open(2));

  // The centre is (160, 240): the mirrored finger starts at (190, 270) and
  // ends at (130, 210), the fingers twice as far apart.
  x_->key(XK_Alt_L, true);
  Drag(Point{130, 210}, Point{100, 180});
  x_->key(XK_Alt_L, false);
  ASSERT_TRUE(Until([&] { return pinched > 0 && pinch->state() != ui::GestureRecognizerState::changed; }));
  EXPECT_NEAR(2.0, lastScale, 0.05);

  // Both fingers together keep their distance (no pinch) and pan with two
  // touches as far as the pointer went.
  auto pan = std::make_shared<ui::PanGestureRecognizer>(nullptr);
  pan->minimumNumberOfTouches = 2;
  Point moved;
  int panned = 0;
  pan->addTarget_action(&panned, [&](ui::GestureRecognizer& g) {
    moved = static_cast<ui::PanGestureRecognizer&>(g).translationInView(nullptr);
    ++panned;
  });
  target->addGestureRecognizer(pan);
  pinched = 0;
  lastScale = 1;
  x_->key(XK_Shift_L, true);
  x_->key(XK_Alt_L, true);
  Drag(Point{130, 210}, Point{150, 260});
  x_->key(XK_Alt_L, false);
  x_->key(XK_Shift_L, false);
  ASSERT_TRUE(Until([&] { return panned > 0 && pan->state() != ui::GestureRecognizerState::changed; }));
  EXPECT_NEAR(20, moved.x, 1);
  EXPECT_NEAR(50, moved.y, 1);
  EXPECT_NEAR(1.0, lastScale, 0.01);
}

// A small view with its own pan and pinch inside a scrolling page:
// Ctrl+wheel pinches it about the pointer (both fingers inside it, on a
// diagonal), Alt-drag pinches it, a drag pans it, and the page stays; the
// plain wheel scrolls the page.
TEST_F(DisplayWindowTest, CtrlWheelAltDragAndDragReachAViewWithItsOwnGesturesInAScrollView) {
  auto page = std::make_shared<ui::ScrollView>(Rect(0, 0, 320, 480));
  page->setContentSize({320, 1200});
  root_->view()->addSubview(page);
  auto map = std::make_shared<ui::View>(Rect(120, 200, 80, 80));
  map->setBackgroundColor(ui::Color::rgba(0.3, 0.6, 0.3));
  page->addSubview(map);
  // A pin under the pointer, too small for two fingers: the map takes them.
  auto pin = std::make_shared<ui::View>(Rect(30, 30, 20, 20));
  pin->setBackgroundColor(ui::Color::rgba(0.8, 0.2, 0.2));
  map->addSubview(pin);
  auto pinch = std::make_shared<ui::PinchGestureRecognizer>(nullptr);
  double scale = 1;
  int pinches = 0;
  Point centre;
  pinch->addTarget_action(&pinches, [&](ui::GestureRecognizer& g) {
    scale = static_cast<ui::PinchGestureRecognizer&>(g).scale;
    if (g.state() == ui::GestureRecognizerState::began) centre = g.locationInView(nullptr);
    if (g.state() == ui::GestureRecognizerState::ended) ++pinches;
  });
  auto pan = std::make_shared<ui::PanGestureRecognizer>(nullptr);
  pan->maximumNumberOfTouches = 1;
  int pans = 0;
  pan->addTarget_action(&pans, [&](ui::GestureRecognizer& g) {
    if (g.state() == ui::GestureRecognizerState::ended) ++pans;
  });
  map->addGestureRecognizer(pinch);
  map->addGestureRecognizer(pan);
  ASSERT_NO_FATAL_FAILURE(Open(1));

  MoveTo(Point{160, 240});
  x_->key(XK_Control_L, true);
  x_->button(4, true);  // Ctrl+wheel up: spread
  x_->button(4, false);
  x_->key(XK_Control_L, false);
  ASSERT_TRUE(Until([&] { return pinches == 1; }));
  EXPECT_NEAR(1.25, scale, 0.02) << "the whole spread, inside the map";
  EXPECT_NEAR(160, centre.x, 1) << "about the pointer";
  EXPECT_NEAR(240, centre.y, 1);
  EXPECT_EQ(page->contentOffset(), (Point{0, 0}));

  x_->key(XK_Alt_L, true);
  Drag(Point{150, 230}, Point{135, 215});
  x_->key(XK_Alt_L, false);
  ASSERT_TRUE(Until([&] { return pinches == 2; }));
  EXPECT_NEAR(2.5, scale, 0.05);  // mirrored about the view's centre (160, 240)

  Drag(Point{160, 250}, Point{160, 215});
  ASSERT_TRUE(Until([&] { return pans == 1; }));
  EXPECT_EQ(page->contentOffset(), (Point{0, 0}));

  MoveTo(Point{160, 240});
  x_->button(5, true);  // wheel down over the view: the page scrolls
  x_->button(5, false);
  ASSERT_TRUE(Until([&] { return page->contentOffset().y == 40; }));
}

class FieldDelegate : public ui::TextFieldDelegate {
 public:
  bool textField_shouldChangeCharactersInRange_replacementString(ui::TextField&, ui::TextRange,
                                                                const std::string& s) override {
    replacements.push_back(s);
    return true;
  }
  bool textFieldShouldReturn(ui::TextField&) override {
    ++returns;
    return true;
  }
  std::vector<std::string> replacements;
  int returns = 0;
};

TEST_F(DisplayWindowTest, TypedTextAndInputMethodCommitsReachTheFieldDelegate) {
  auto field = std::make_shared<ui::TextField>(Rect(20, 80, 280, 40));
  field->borderStyle = ui::TextBorderStyle::roundedRect;
  FieldDelegate delegate;
  field->delegate = &delegate;
  root_->view()->addSubview(field);
  ASSERT_NO_FATAL_FAILURE(Open(1));
  Click(Point{160, 100});
  ASSERT_TRUE(Until([&] { return field->isFirstResponder(); }));

  for (unsigned long k : {XK_a, XK_b, XK_1}) x_->tapKey(k);
  ASSERT_TRUE(Until([&] { return field->text() == "ab1"; })) << field->text();
  x_->tapKey(XK_BackSpace);
  ASSERT_TRUE(Until([&] { return field->text() == "ab"; })) << field->text();
  // Characters without a key of their own arrive through the input method.
  x_->tapKey(0x1000000 + 0x4e2d);  // 中
  x_->tapKey(0x1000000 + 0x6587);  // 文
  ASSERT_TRUE(Until([&] { return field->text() == "ab中文"; })) << field->text();
  ui::Pasteboard::generalPasteboard().setString("贴");
  x_->key(XK_Control_L, true);
  x_->tapKey(XK_v);
  x_->key(XK_Control_L, false);
  ASSERT_TRUE(Until([&] { return field->text() == "ab中文贴"; })) << field->text();
  x_->tapKey(XK_Return);
  ASSERT_TRUE(Until([&] { return delegate.returns == 1; }));
  EXPECT_EQ((std::vector<std::string>{"a", "b", "1", "", "中", "文", "贴"}), delegate.replacements);
  EXPECT_TRUE(WindowShowsTheScreen()) << DifferingPixels() << " pixels differ";
  ui::Pasteboard::generalPasteboard().clear();
}

// A long Chinese text, more characters than the server has spare key codes
// for: every one arrives, in order.
TEST_F(DisplayWindowTest, ALongChineseTextArrivesWhole) {
  auto field = std::make_shared<ui::TextField>(Rect(20, 80, 280, 40));
  root_->view()->addSubview(field);
  ASSERT_NO_FATAL_FAILURE(Open(1));
  Click(Point{160, 100});
  ASSERT_TRUE(Until([&] { return field->isFirstResponder(); }));
  const std::u32string text = U"春眠不觉晓处闻啼鸟夜来风雨声花落知多少白日依山尽黄河入海流欲穷千里目更上一层楼床前明月光疑是地上霜";
  std::string expected;
  for (char32_t c : text) {
    x_->tapKey(0x1000000 + c);
    Pump(10);
    expected += platform::foundation::text::codePointToUtf8(c);
  }
  ASSERT_TRUE(Until([&] { return field->text() == expected; })) << field->text();
}

class RangeDelegate : public ui::TextFieldDelegate {
 public:
  bool textField_shouldChangeCharactersInRange_replacementString(ui::TextField&, ui::TextRange r,
                                                                const std::string& s) override {
    asked.push_back(std::to_string(r.location) + "+" + std::to_string(r.length) + ":" + s);
    return true;
  }
  std::vector<std::string> asked;
};

TEST_F(DisplayWindowTest, ArrowKeysMoveTheCaretAndTextInProgressIsShownAtIt) {
  auto field = std::make_shared<ui::TextField>(Rect(20, 80, 280, 40));
  field->borderStyle = ui::TextBorderStyle::roundedRect;
  RangeDelegate delegate;
  field->delegate = &delegate;
  root_->view()->addSubview(field);
  ASSERT_NO_FATAL_FAILURE(Open(2));
  Click(Point{160, 100});
  ASSERT_TRUE(Until([&] { return field->isFirstResponder(); }));

  // Chinese committed at a caret moved left, Backspace at the caret.
  for (unsigned long k : {XK_a, XK_b, XK_Left}) x_->tapKey(k);
  x_->tapKey(0x1000000 + 0x4e2d);  // 中
  x_->tapKey(0x1000000 + 0x6587);  // 文
  ASSERT_TRUE(Until([&] { return field->text() == "a中文b"; })) << field->text();
  EXPECT_EQ(3u, field->caretPosition());
  for (unsigned long k : {XK_Left, XK_BackSpace}) x_->tapKey(k);
  ASSERT_TRUE(Until([&] { return field->text() == "a文b"; })) << field->text();
  EXPECT_EQ(1u, field->caretPosition());
  EXPECT_TRUE(WindowShowsTheScreen()) << DifferingPixels() << " pixels differ";
  x_->tapKey(XK_Home);
  ASSERT_TRUE(Until([&] { return field->caretPosition() == 0; }));
  x_->tapKey(XK_End);
  ASSERT_TRUE(Until([&] { return field->caretPosition() == 3; }));
  x_->tapKey(XK_Up);
  ASSERT_TRUE(Until([&] { return field->caretPosition() == 0; }));
  x_->tapKey(XK_Right);
  x_->tapKey(XK_Down);
  ASSERT_TRUE(Until([&] { return field->caretPosition() == 3; }));
  x_->tapKey(XK_Left);
  ASSERT_TRUE(Until([&] { return field->caretPosition() == 2; }));

  // The input method's own entry (Ctrl+Shift+U, the code, Space): its text
  // in progress is drawn at the caret until committed there.
  x_->key(XK_Control_L, true);
  x_->key(XK_Shift_L, true);
  x_->tapKey(XK_u);
  x_->key(XK_Shift_L, false);
  x_->key(XK_Control_L, false);
  for (unsigned long k : {XK_6, XK_c, XK_4, XK_9}) x_->tapKey(k);
  ASSERT_TRUE(Until([&] { return field->markedText().size() == 5; })) << field->markedText();
  EXPECT_EQ("a文b", field->text());
  EXPECT_TRUE(WindowShowsTheScreen()) << DifferingPixels() << " pixels differ";
  x_->tapKey(XK_space);
  ASSERT_TRUE(Until([&] { return field->text() == "a文汉b"; })) << field->text();
  EXPECT_EQ("", field->markedText());
  EXPECT_EQ(3u, field->caretPosition());

  // A cancelled entry leaves the text as it was.
  x_->key(XK_Control_L, true);
  x_->key(XK_Shift_L, true);
  x_->tapKey(XK_u);
  x_->key(XK_Shift_L, false);
  x_->key(XK_Control_L, false);
  x_->tapKey(XK_4);
  ASSERT_TRUE(Until([&] { return !field->markedText().empty(); }));
  x_->tapKey(XK_Escape);
  ASSERT_TRUE(Until([&] { return field->markedText().empty(); }));
  EXPECT_EQ("a文汉b", field->text());
  EXPECT_TRUE(WindowShowsTheScreen()) << DifferingPixels() << " pixels differ";
  EXPECT_EQ((std::vector<std::string>{"0+0:a", "1+0:b", "1+0:中", "2+0:文", "1+1:", "2+0:汉"}),
            delegate.asked);
}

TEST_F(DisplayWindowTest, ATextViewTakesTheArrowsAndCommitsAtItsCaret) {
  auto view = std::make_shared<ui::TextView>(Rect(20, 80, 280, 120));
  root_->view()->addSubview(view);
  ASSERT_NO_FATAL_FAILURE(Open(1));
  Click(Point{160, 140});
  ASSERT_TRUE(Until([&] { return view->isFirstResponder(); }));
  for (unsigned long k : {XK_a, XK_Return, XK_b, XK_Up}) x_->tapKey(k);
  ASSERT_TRUE(Until([&] { return view->caretPosition() == 1; })) << view->caretPosition();
  x_->tapKey(0x1000000 + 0x4e2d);  // 中
  ASSERT_TRUE(Until([&] { return view->text() == "a中\nb"; })) << view->text();
  for (unsigned long k : {XK_Left, XK_BackSpace, XK_End}) x_->tapKey(k);
  ASSERT_TRUE(Until([&] { return view->text() == "中\nb" && view->caretPosition() == 3; })) << view->text();
  EXPECT_TRUE(WindowShowsTheScreen()) << DifferingPixels() << " pixels differ";
}

TEST_F(DisplayWindowTest, CtrlHSendsTheApplicationToTheBackgroundAndBack) {
  std::vector<std::string> heard;
  auto center = pf::NotificationCenter::defaultCenter();
  for (const char* name : {ui::ApplicationDidEnterBackgroundNotification,
                           ui::ApplicationWillEnterForegroundNotification,
                           ui::ApplicationDidBecomeActiveNotification}) {
    center->addObserver(&heard, [&heard, name](const pf::Notification&) { heard.push_back(name); }, name);
  }
  ui::Application::sharedApplication().becomeActive();
  heard.clear();
  ASSERT_NO_FATAL_FAILURE(Open(1));
  MoveTo(Point{160, 240});  // keys go to the window under the pointer (no window manager)
  auto ctrlH = [&] {
    x_->key(XK_Control_L, true);
    x_->tapKey(XK_h);
    x_->key(XK_Control_L, false);
  };
  ctrlH();
  ASSERT_TRUE(Until([&] { return heard.size() == 1; }));
  EXPECT_EQ(ui::ApplicationState::background, ui::Application::sharedApplication().applicationState());
  ctrlH();
  ASSERT_TRUE(Until([&] { return heard.size() == 3; }));
  EXPECT_EQ((std::vector<std::string>{ui::ApplicationDidEnterBackgroundNotification,
                                      ui::ApplicationWillEnterForegroundNotification,
                                      ui::ApplicationDidBecomeActiveNotification}),
            heard);
  EXPECT_EQ(ui::ApplicationState::active, ui::Application::sharedApplication().applicationState());
  center->removeObserver(&heard);
}

// No keyboard is drawn in the window: focusing a field announces a keyboard
// of height 0, so nothing moves for it; the phone's 216 comes back when the
// window closes.
TEST_F(DisplayWindowTest, FocusingAFieldInTheWindowAnnouncesAKeyboardOfNoHeight) {
  auto field = std::make_shared<ui::TextField>(Rect(20, 400, 200, 30));
  root_->view()->addSubview(field);
  ASSERT_NO_FATAL_FAILURE(Open(1));
  auto center = pf::NotificationCenter::defaultCenter();
  Rect announced(0, 0, -1, -1);
  int token = 0;
  center->addObserver(&token, [&](const pf::Notification& n) { announced = ui::keyboardFrameFromUserInfo(n.userInfo); },
                      ui::KeyboardWillShowNotification);
  Click(Point{100, 415});
  ASSERT_TRUE(Until([&] { return field->isFirstResponder(); }));
  center->removeObserver(&token);
  EXPECT_EQ(Rect(0, 480, 320, 0), announced);
  EXPECT_EQ(0, ui::Keyboard::frame().height());
  field->resignFirstResponder();
  Pump();
  shown_.reset();
  EXPECT_EQ(216, ui::Keyboard::height());
}

// A list whose rows push a screen (animated, as the program's lists do).
class PushingRows : public ui::TableViewDataSource, public ui::TableViewDelegate {
 public:
  long tableView_numberOfRowsInSection(ui::TableView&, long) override { return 8; }
  ui::TableViewCellPtr tableView_cellForRowAtIndexPath(ui::TableView&, ui::IndexPath ip) override {
    auto cell = std::make_shared<ui::TableViewCell>();
    cell->textLabel()->setText("row " + std::to_string(ip.row));
    return cell;
  }
  void tableView_didSelectRowAtIndexPath(ui::TableView& t, ui::IndexPath ip) override {
    t.deselectRowAtIndexPath_animated(ip, false);
    ++selected;
    if (push) push();
  }
  int selected = 0;
  std::function<void()> push;
};

// With the clock standing still: a click on a row pushes a screen that is
// there at once, and a click on it right away reaches it. A double click on
// the row pushes once; its second click reaches neither the new screen's
// button under it nor the list; once the double-click time has passed, a
// click there reaches the button.
TEST_F(DisplayWindowTest, APushedScreenTakesTheNextClickAtOnceButNotADoubleClicksSecond) {
  auto clock = manualClock();
  auto list = std::make_shared<ui::ViewController>();
  auto table = std::make_shared<ui::TableView>(Rect(0, 64, 320, 416));
  PushingRows rows;
  table->dataSource = &rows;
  table->tableDelegate = &rows;
  list->view()->addSubview(table);
  auto nav = std::make_shared<ui::NavigationController>(list);
  nav->navigationBar()->translucent = false;
  window->setRootViewController(nav);
  table->reloadData();

  int under = 0, elsewhere = 0;
  std::shared_ptr<ui::ViewController> next;
  rows.push = [&] {
    next = std::make_shared<ui::ViewController>();
    next->view()->setBackgroundColor(ui::Color::rgba(0.95, 0.9, 0.8));
    // Under the pointer of a click on the first row, and far from it.
    AddButton(*next->view(), Rect(0, 0, 320, 100), "Under", ui::Color::rgba(0.8, 0.3, 0.3), &under);
    AddButton(*next->view(), Rect(20, 300, 280, 60), "Elsewhere", ui::Color::rgba(0.3, 0.6, 0.3), &elsewhere);
    nav->pushViewController_animated(next, true);
  };
  ASSERT_NO_FATAL_FAILURE(Open(1));
  auto cells = table->visibleCells();
  ASSERT_FALSE(cells.empty());
  const ui::Rect first = cells.front()->convertRect_toView(cells.front()->bounds(), nullptr);
  const Point row{first.midX(), first.midY()};
  ASSERT_GT(row.y, 64);
  ASSERT_LT(row.y, 64 + 100);  // under "Under" once pushed
  const int64_t start = pf::monotonicMs();

  Click(row);
  ASSERT_TRUE(Until([&] { return nav->topViewController() == next.get(); }));
  Click(Point{160, 64 + 330});
  ASSERT_TRUE(Until([&] { return elsewhere == 1; })) << "a click right after the push was dropped";
  EXPECT_EQ(start, pf::monotonicMs());
  nav->popViewControllerAnimated(true);
  ASSERT_EQ(nav->topViewController(), list.get());
  clock->advanceMs(1000);

  // A double click, the clock still.
  const int64_t still = pf::monotonicMs();
  MoveTo(row);
  for (int i = 0; i < 2; ++i) {
    x_->button(1, true);
    x_->button(1, false);
  }
  // A click far away once both have come in.
  Click(Point{160, 64 + 330});
  ASSERT_TRUE(Until([&] { return elsewhere == 2; })) << rows.selected << " " << under;
  EXPECT_EQ(still, pf::monotonicMs());
  EXPECT_EQ(2, rows.selected);
  EXPECT_EQ(0, under);
  EXPECT_EQ(nav->topViewController(), next.get());
  EXPECT_EQ(2u, nav->viewControllers().size());

  clock->advanceMs(400);
  Click(row);
  ASSERT_TRUE(Until([&] { return under == 1; }));
  EXPECT_EQ(2, rows.selected);
}

// Escape closes the top alert by its cancel button, then the presented
// screen, whatever has the focus.
TEST_F(DisplayWindowTest, EscapeClosesTheTopAlertThenThePresentedScreen) {
  ASSERT_NO_FATAL_FAILURE(Open(1));
  auto screen = std::make_shared<ui::ViewController>();
  ASSERT_TRUE(root_->presentViewController_animated_completion(screen, false));
  auto field = std::make_shared<ui::TextField>(Rect(20, 100, 200, 30));
  screen->view()->addSubview(field);
  field->becomeFirstResponder();
  long clicked = -2;
  auto alert = std::make_shared<ui::AlertView>("提示", "", nullptr, "取消", std::vector<std::string>{"确定"});
  alert->onClick = [&](ui::AlertView&, long i) { clicked = i; };
  alert->show();
  MoveTo(Point{160, 240});
  x_->tapKey(XK_Escape);
  ASSERT_TRUE(Until([&] { return clicked != -2; }));
  EXPECT_EQ(alert->cancelButtonIndex(), clicked);
  EXPECT_EQ(root_->presentedViewController(), screen);
  x_->tapKey(XK_Escape);
  ASSERT_TRUE(Until([&] { return !root_->presentedViewController(); }));
  EXPECT_EQ("", field->text());
}

}  // namespace

namespace {
TEST_F(DisplayWindowTest, ClosingTheWindowCallsTheCloseHandler) {
  ASSERT_NO_FATAL_FAILURE(Open(1));
  int closed = 0;
  shown_->setCloseHandler([&] { ++closed; });
  x_->closeWindow(xid_);
  ASSERT_TRUE(Until([&] { return closed == 1; }));
}
}  // namespace

namespace {
// The window holds no GL driver (GTK draws it with cairo). The display
// reads the window's kept screen image where it is, in shared memory: no
// staging copy in a pool of its own, which grew as the drawn part moved
// about.
TEST_F(DisplayWindowTest, TheWindowHoldsNoGLDriverAndItsScreenImageIsTheSharedMemoryTheDisplayReads) {
  auto box = std::make_shared<ui::View>(Rect(0, 0, 40, 30));
  box->setBackgroundColor(ui::Color::rgba(0.9, 0.3, 0.1));
  root_->view()->addSubview(box);
  ASSERT_NO_FATAL_FAILURE(Open(2));
  ASSERT_TRUE(WindowShowsTheScreen());
  const long images = 1L * shown_->pixelWidth() * shown_->pixelHeight() * 4 / 1024;
  EXPECT_NEAR(images, fqtest::residentKbOfMappingsNamed("/SYSV"), 64);
  // The box moves and grows over the whole screen, each step drawn.
  for (int i = 0; i < 40; ++i) {
    box->setFrame(Rect(7 * (i % 40), 11 * i, 40 + 6 * i, 30 + 4 * i));
    Pump(30);
    shown_->repaintIfNeeded();
  }
  EXPECT_TRUE(WindowShowsTheScreen());
  std::string gl;
  for (const auto& m : fqtest::glDriverMappings()) gl += m + "\n";
  EXPECT_EQ("", gl);
  EXPECT_NEAR(images, fqtest::residentKbOfMappingsNamed("/SYSV"), 64);
}
}  // namespace
