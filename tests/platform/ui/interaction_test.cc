#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "platform/foundation/notification_center.h"
#include "platform/ui/button.h"
#include "platform/ui/notifications.h"
#include "platform/ui/gesture.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/text_input.h"
#include "platform/ui/value_controls.h"
#include "tests/platform/ui/ui_fixture.h"

namespace ui = platform::ui;
namespace drv = platform::ui::testing;
using ui::Rect;

TEST_F(UiTest, TapReachesTheButtonThroughHitTesting) {
  auto button = ui::Button::buttonWithType(ui::ButtonType::system);
  button->setFrame(Rect(20, 20, 100, 44));
  button->setTitle_forState("提交", ui::ControlStateNormal);
  std::vector<unsigned> events;
  button->addTarget_action_forControlEvents(
      this, [&](ui::Control&, unsigned e) { events.push_back(e); },
      ui::ControlEventTouchDown | ui::ControlEventTouchUpInside);
  window->addSubview(button);

  EXPECT_TRUE(drv::tap(*button));
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0], unsigned(ui::ControlEventTouchDown));
  EXPECT_EQ(events[1], unsigned(ui::ControlEventTouchUpInside));
  EXPECT_FALSE(button->isHighlighted());

  // By its title; a view on top takes the touch instead.
  events.clear();
  EXPECT_TRUE(drv::tapText("提交"));
  EXPECT_EQ(events.size(), 2u);
  auto cover = std::make_shared<ui::View>(Rect(0, 0, 320, 200));
  window->addSubview(cover);
  events.clear();
  EXPECT_FALSE(drv::tap(*button));
  EXPECT_TRUE(events.empty());
  cover->setUserInteractionEnabled(false);
  EXPECT_TRUE(drv::tap(*button));

  // Disabled: no actions; removing the target stops them.
  events.clear();
  button->setEnabled(false);
  drv::tap(*button);
  EXPECT_TRUE(events.empty());
  button->setEnabled(true);
  button->removeTarget_action_forControlEvents(this, ui::ControlEventAllEvents);
  drv::tap(*button);
  EXPECT_TRUE(events.empty());
}

TEST_F(UiTest, ButtonStateValuesFallBackToNormal) {
  ui::Button b(Rect(0, 0, 100, 40));
  b.setTitle_forState("正常", ui::ControlStateNormal);
  b.setTitle_forState("选中", ui::ControlStateSelected);
  b.setTitleColor_forState(ui::Color::red(), ui::ControlStateHighlighted);
  EXPECT_EQ(b.currentTitle(), "正常");
  b.setSelected(true);
  EXPECT_EQ(b.currentTitle(), "选中");
  EXPECT_EQ(b.titleLabel()->text(), "选中");
  b.setSelected(false);
  b.setHighlighted(true);
  EXPECT_EQ(b.currentTitle(), "正常");
  EXPECT_EQ(b.currentTitleColor(), ui::Color::red());
  // A control not held by a shared pointer still sends its actions.
  int sent = 0;
  b.addTarget_action_forControlEvents(nullptr, [&](ui::Control&, unsigned) { ++sent; }, ui::ControlEventValueChanged);
  b.sendActionsForControlEvents(ui::ControlEventValueChanged);
  EXPECT_EQ(sent, 1);
}

TEST_F(UiTest, TapGesturesWithDoubleTapWaitingForFailure) {
  auto clock = manualClock();
  auto v = std::make_shared<ui::View>(Rect(0, 0, 200, 200));
  window->addSubview(v);
  int singles = 0, doubles = 0;
  auto single = std::make_shared<ui::TapGestureRecognizer>([&](ui::GestureRecognizer& g) {
    if (g.state() == ui::GestureRecognizerStateRecognized) ++singles;
  });
  auto dbl = std::make_shared<ui::TapGestureRecognizer>([&](ui::GestureRecognizer& g) {
    if (g.state() == ui::GestureRecognizerStateRecognized) ++doubles;
  });
  dbl->numberOfTapsRequired = 2;
  single->requireGestureRecognizerToFail(dbl);
  v->addGestureRecognizer(single);
  v->addGestureRecognizer(dbl);

  drv::doubleTap(*v);
  EXPECT_EQ(doubles, 1);
  EXPECT_EQ(singles, 0);
  platform::foundation::RunLoop::main().runFor(500);
  EXPECT_EQ(singles, 0);

  // One tap: the single tap fires once the double tap has given up.
  drv::tap(*v);
  EXPECT_EQ(singles, 0);
  platform::foundation::RunLoop::main().runFor(400);
  EXPECT_EQ(singles, 1);
  EXPECT_EQ(doubles, 1);
}

TEST_F(UiTest, ButtonBeatsAnAncestorTapButNotAPan) {
  auto v = std::make_shared<ui::View>(Rect(0, 0, 320, 400));
  window->addSubview(v);
  int taps = 0, actions = 0;
  v->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>([&](ui::GestureRecognizer& g) {
    if (g.state() == ui::GestureRecognizerStateRecognized) ++taps;
  }));
  auto b = std::make_shared<ui::Button>(Rect(10, 10, 80, 40));
  b->addTarget_action_forControlEvents(nullptr, [&](ui::Control&, unsigned) { ++actions; },
                                       ui::ControlEventTouchUpInside);
  v->addSubview(b);
  drv::tap(*b);
  EXPECT_EQ(actions, 1);
  EXPECT_EQ(taps, 0);
  drv::tapAt(*window, {200, 200});
  EXPECT_EQ(taps, 1);
}

TEST_F(UiTest, LongPressPanPinchAndSwipe) {
  auto clock = manualClock();
  auto v = std::make_shared<ui::View>(Rect(0, 0, 320, 400));
  window->addSubview(v);
  std::vector<ui::GestureRecognizerState> pressStates;
  auto press = std::make_shared<ui::LongPressGestureRecognizer>(
      [&](ui::GestureRecognizer& g) { pressStates.push_back(g.state()); });
  v->addGestureRecognizer(press);
  drv::longPress(*v, 0.8);
  ASSERT_EQ(pressStates.size(), 2u);
  EXPECT_EQ(pressStates[0], ui::GestureRecognizerState::began);
  EXPECT_EQ(pressStates[1], ui::GestureRecognizerState::ended);
  v->removeGestureRecognizer(press.get());

  ui::Point moved;
  int panEnds = 0;
  auto pan = std::make_shared<ui::PanGestureRecognizer>([&](ui::GestureRecognizer& g) {
    auto& p = static_cast<ui::PanGestureRecognizer&>(g);
    moved = p.translationInView(v.get());
    if (g.state() == ui::GestureRecognizerState::ended) ++panEnds;
  });
  v->addGestureRecognizer(pan);
  drv::drag(*window, {100, 100}, {160, 140});
  EXPECT_EQ(panEnds, 1);
  EXPECT_NEAR(moved.x, 60, 1e-9);
  EXPECT_NEAR(moved.y, 40, 1e-9);
  v->removeGestureRecognizer(pan.get());

  unsigned swiped = 0;
  for (unsigned dir : {ui::SwipeDirectionLeft, ui::SwipeDirectionRight, ui::SwipeDirectionUp}) {
    auto s = std::make_shared<ui::SwipeGestureRecognizer>([&, dir](ui::GestureRecognizer& g) {
      if (g.state() == ui::GestureRecognizerStateRecognized) swiped |= dir;
    });
    s->direction = dir;
    v->addGestureRecognizer(s);
  }
  drv::swipe(*v, ui::SwipeDirectionLeft);
  EXPECT_EQ(swiped, unsigned(ui::SwipeDirectionLeft));
  drv::swipe(*v, ui::SwipeDirectionUp);
  EXPECT_EQ(swiped, unsigned(ui::SwipeDirectionLeft | ui::SwipeDirectionUp));

  // Pinch: two fingers moving apart double the scale.
  auto pinch = std::make_shared<ui::PinchGestureRecognizer>();
  double scale = 0;
  pinch->addTarget_action(nullptr, [&](ui::GestureRecognizer& g) {
    scale = static_cast<ui::PinchGestureRecognizer&>(g).scale;
  });
  auto w2 = std::make_shared<ui::View>(Rect(0, 0, 320, 400));
  window->addSubview(w2);
  w2->addGestureRecognizer(pinch);
  auto a = std::make_shared<ui::Touch>(), b = std::make_shared<ui::Touch>();
  auto sendBoth = [&](ui::TouchPhase ph, ui::Point pa, ui::Point pb) {
    a->phase = b->phase = ph;
    a->locationInWindow = pa;
    b->locationInWindow = pb;
    ui::Event e;
    e.allTouches = {a, b};
    window->sendEvent(e);
  };
  sendBoth(ui::TouchPhase::began, {150, 200}, {170, 200});
  sendBoth(ui::TouchPhase::moved, {140, 200}, {180, 200});
  sendBoth(ui::TouchPhase::ended, {140, 200}, {180, 200});
  EXPECT_NEAR(scale, 2.0, 1e-9);
}

TEST_F(UiTest, ScrollViewDragsPagesAndReportsScrolling) {
  struct Delegate : ui::ScrollViewDelegate {
    int scrolls = 0, ends = 0;
    void scrollViewDidScroll(ui::ScrollView&) override { ++scrolls; }
    void scrollViewDidEndDecelerating(ui::ScrollView&) override { ++ends; }
  } d;
  auto sv = std::make_shared<ui::ScrollView>(Rect(0, 0, 320, 400));
  sv->setContentSize({320 * 3, 400});
  sv->pagingEnabled = true;
  sv->delegate = &d;
  window->addSubview(sv);
  drv::drag(*window, {250, 200}, {150, 200});
  EXPECT_EQ(sv->contentOffset().x, 320);
  EXPECT_EQ(d.ends, 1);
  EXPECT_GT(d.scrolls, 1);
  // Never past the last page.
  drv::drag(*window, {250, 200}, {100, 200});
  drv::drag(*window, {250, 200}, {100, 200});
  EXPECT_EQ(sv->contentOffset().x, 640);
  sv->setContentOffset({0, 0});
  EXPECT_EQ(sv->contentOffset().x, 0);
  // Subviews move with the offset.
  auto child = std::make_shared<ui::View>(Rect(330, 10, 10, 10));
  sv->addSubview(child);
  sv->setContentOffset({320, 0});
  EXPECT_EQ(child->convertPoint_toView({0, 0}, nullptr), (ui::Point{10, 10}));
}

// A view with its own pan, pinch and tap recognisers inside a scrolling
// page (a map on a task page): its gestures are its own and the page stays;
// a drag elsewhere on the page scrolls it.
TEST_F(UiTest, AViewWithItsOwnGesturesInsideAScrollViewTakesThem) {
  auto page = std::make_shared<ui::ScrollView>(Rect(0, 0, 320, 480));
  page->setContentSize({320, 1400});
  window->addSubview(page);
  auto map = std::make_shared<ui::View>(Rect(20, 100, 280, 200));
  page->addSubview(map);
  ui::Point moved;
  int pans = 0, taps = 0;
  double scale = 1;
  auto pan = std::make_shared<ui::PanGestureRecognizer>([&](ui::GestureRecognizer& g) {
    auto& p = static_cast<ui::PanGestureRecognizer&>(g);
    if (g.state() == ui::GestureRecognizerState::ended) ++pans;
    moved = p.translationInView(map.get());
  });
  pan->maximumNumberOfTouches = 1;
  auto pinch = std::make_shared<ui::PinchGestureRecognizer>([&](ui::GestureRecognizer& g) {
    scale = static_cast<ui::PinchGestureRecognizer&>(g).scale;
  });
  auto tap = std::make_shared<ui::TapGestureRecognizer>([&](ui::GestureRecognizer&) { ++taps; });
  map->addGestureRecognizer(pan);
  map->addGestureRecognizer(pinch);
  map->addGestureRecognizer(tap);

  struct Case {
    ui::Point from, to;
    bool onMap;
  } cases[] = {
      {{160, 250}, {160, 130}, true},   // up over the map
      {{100, 200}, {220, 200}, true},   // across it
      {{160, 420}, {160, 330}, false},  // below it: the page scrolls
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from.y);
    page->setContentOffset({0, 0});
    const int before = pans;
    drv::drag(*window, c.from, c.to);
    if (c.onMap) {
      EXPECT_EQ(before + 1, pans);
      EXPECT_EQ(page->contentOffset(), (ui::Point{0, 0}));
      EXPECT_NEAR(c.to.x - c.from.x, moved.x, 0.5);
      EXPECT_NEAR(c.to.y - c.from.y, moved.y, 0.5);
    } else {
      EXPECT_EQ(before, pans);
      EXPECT_NEAR(90, page->contentOffset().y, 0.5);
    }
  }
  page->setContentOffset({0, 0});
  drv::pinch(*window, {160, 200}, 60, 120);
  EXPECT_NEAR(2.0, scale, 0.05);
  EXPECT_EQ(page->contentOffset(), (ui::Point{0, 0}));
  drv::tapAt(*window, {160, 200});
  EXPECT_EQ(1, taps);
}

// A strip that scrolls sideways inside a page that scrolls up and down (a
// row of choices on a task page): an up-and-down drag starting on it moves
// the page, a sideways one the strip, and neither presses what it started on;
// a tap still does.
TEST_F(UiTest, AStripScrollingSidewaysLeavesUpAndDownDragsToItsPage) {
  auto page = std::make_shared<ui::ScrollView>(Rect(0, 0, 320, 480));
  page->setContentSize({320, 1400});
  window->addSubview(page);
  auto strip = std::make_shared<ui::ScrollView>(Rect(0, 100, 320, 100));
  strip->setContentSize({960, 100});
  page->addSubview(strip);
  auto button = ui::Button::buttonWithType(ui::ButtonType::custom);
  button->setFrame(Rect(10, 10, 100, 80));
  int presses = 0;
  button->addTarget_action_forControlEvents(
      this, [&](ui::Control&, unsigned) { ++presses; }, ui::ControlEventTouchUpInside);
  strip->addSubview(button);

  struct Case {
    ui::Point from, to, page, strip;
  } cases[] = {
      {{60, 180}, {60, 60}, {0, 120}, {0, 0}},   // up: the page
      {{60, 150}, {40, 60}, {0, 90}, {0, 0}},    // mostly up
      {{200, 150}, {80, 150}, {0, 0}, {120, 0}},  // sideways: the strip
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from.y);
    page->setContentOffset({0, 0});
    strip->setContentOffset({0, 0});
    drv::drag(*window, c.from, c.to);
    EXPECT_NEAR(c.page.y, page->contentOffset().y, 0.5);
    EXPECT_NEAR(c.strip.x, strip->contentOffset().x, 0.5);
    EXPECT_EQ(0, presses);
  }
  page->setContentOffset({0, 0});
  strip->setContentOffset({0, 0});
  drv::tapAt(*window, {60, 150});
  EXPECT_EQ(1, presses);

  // Alone, a view that cannot scroll still takes a drag: nothing under it is pressed.
  page->removeFromSuperview();
  strip->removeFromSuperview();
  strip->setFrame(Rect(0, 0, 320, 100));
  window->addSubview(strip);
  drv::drag(*window, {60, 60}, {60, 20});
  EXPECT_EQ(1, presses);
}

namespace {
struct FieldDelegate : ui::TextFieldDelegate {
  std::vector<std::string> log;
  size_t maxLength = 100;
  bool textFieldShouldBeginEditing(ui::TextField&) override { log.push_back("shouldBegin"); return true; }
  void textFieldDidBeginEditing(ui::TextField&) override { log.push_back("didBegin"); }
  void textFieldDidEndEditing(ui::TextField&) override { log.push_back("didEnd"); }
  bool textField_shouldChangeCharactersInRange_replacementString(ui::TextField& f, ui::TextRange r,
                                                                 const std::string& s) override {
    return ui::utf16Length(f.text()) - r.length + ui::utf16Length(s) <= maxLength;
  }
  bool textFieldShouldReturn(ui::TextField& f) override {
    log.push_back("return");
    f.resignFirstResponder();
    return true;
  }
};
}  // namespace

TEST_F(UiTest, TextFieldTypingGoesThroughTheDelegate) {
  auto field = std::make_shared<ui::TextField>(Rect(10, 10, 200, 30));
  field->placeholder = "请输入手机号";
  FieldDelegate d;
  d.maxLength = 11;
  field->delegate = &d;
  int changes = 0;
  field->addTarget_action_forControlEvents(nullptr, [&](ui::Control&, unsigned) { ++changes; },
                                           ui::ControlEventEditingChanged);
  window->addSubview(field);
  EXPECT_EQ(drv::findByText("请输入手机号"), field.get());

  EXPECT_TRUE(drv::typeText(*field, "1380013800"));
  EXPECT_TRUE(field->isFirstResponder());
  EXPECT_FALSE(drv::typeText(*field, "99"));  // the twelfth character is refused
  EXPECT_EQ(field->text(), "13800138009");
  EXPECT_EQ(changes, 11);
  EXPECT_TRUE(field->deleteBackward());
  EXPECT_EQ(field->text(), "1380013800");

  drv::pressReturn(*field);
  EXPECT_FALSE(field->isFirstResponder());
  EXPECT_EQ(d.log, (std::vector<std::string>{"shouldBegin", "didBegin", "return", "didEnd"}));

  // Typing needs the first responder; a secure field shows dots.
  EXPECT_FALSE(field->insertText("x"));
  field->secureTextEntry = true;
  field->setText("密码");
  EXPECT_EQ(field->displayedText(), "\u2022\u2022");

  // Tapping another field moves the first responder; endEditing resigns it.
  auto other = std::make_shared<ui::TextField>(Rect(10, 60, 200, 30));
  window->addSubview(other);
  drv::tap(*field);
  drv::tap(*other);
  EXPECT_TRUE(other->isFirstResponder());
  window->endEditing(true);
  EXPECT_EQ(ui::Responder::currentFirstResponder(), nullptr);
}

namespace {
// The ranges and replacements the field asks its delegate about.
struct RangeLog : ui::TextFieldDelegate {
  std::vector<std::string> asked;
  bool textField_shouldChangeCharactersInRange_replacementString(ui::TextField&, ui::TextRange r,
                                                                 const std::string& s) override {
    asked.push_back(std::to_string(r.location) + "+" + std::to_string(r.length) + ":" + s);
    return true;
  }
};

// Where two pictures of one size differ.
struct Differences {
  std::set<int> columns, rows;
};
Differences Compare(const ui::Image& a, const ui::Image& b) {
  Differences d;
  for (int y = 0; y < a.pixelHeight(); ++y) {
    for (int x = 0; x < a.pixelWidth(); ++x) {
      size_t i = (size_t(y) * a.pixelWidth() + x) * 4;
      if (!std::equal(&a.rgba()[i], &a.rgba()[i] + 4, &b.rgba()[i])) {
        d.columns.insert(x);
        d.rows.insert(y);
      }
    }
  }
  return d;
}

// Columns of an image that hold a dark pixel (the caret, glyphs) in rows
// [top, bottom).
std::vector<int> DarkColumns(const ui::Image& img, int top, int bottom) {
  std::vector<int> cols;
  for (int x = 0; x < img.pixelWidth(); ++x) {
    for (int y = top; y < bottom; ++y) {
      const uint8_t* p = &img.rgba()[(size_t(y) * img.pixelWidth() + x) * 4];
      if (p[0] < 100 && p[1] < 100 && p[2] < 100) {
        cols.push_back(x);
        break;
      }
    }
  }
  return cols;
}
}  // namespace

TEST_F(UiTest, TextFieldEditsAtItsCaretByWholeCharacters) {
  auto field = std::make_shared<ui::TextField>(Rect(10, 10, 200, 30));
  RangeLog d;
  field->delegate = &d;
  window->addSubview(field);
  ASSERT_TRUE(drv::typeText(*field, "ab中文"));
  EXPECT_EQ(4u, field->caretPosition());

  // A Chinese character is one step; typing and Backspace act at the caret.
  field->moveCaret(ui::CaretMove::left);
  field->moveCaret(ui::CaretMove::left);
  EXPECT_EQ(2u, field->caretPosition());
  ASSERT_TRUE(drv::typeText(*field, "x"));
  EXPECT_EQ("abx中文", field->text());
  EXPECT_EQ(3u, field->caretPosition());
  field->moveCaret(ui::CaretMove::right);
  EXPECT_TRUE(field->deleteBackward());
  EXPECT_EQ("abx文", field->text());
  EXPECT_EQ(3u, field->caretPosition());
  EXPECT_EQ((std::vector<std::string>{"0+0:a", "1+0:b", "2+0:中", "3+0:文", "2+0:x", "3+1:"}), d.asked);

  // At the ends moves stop and Backspace at the start changes nothing.
  field->moveCaret(ui::CaretMove::end);
  field->moveCaret(ui::CaretMove::right);
  EXPECT_EQ(4u, field->caretPosition());
  field->moveCaret(ui::CaretMove::start);
  field->moveCaret(ui::CaretMove::left);
  EXPECT_EQ(0u, field->caretPosition());
  EXPECT_FALSE(field->deleteBackward());
  EXPECT_EQ("abx文", field->text());

  // A character of two UTF-16 units is one step too, and the caret never
  // lands inside it.
  field->setText("a😀b");
  EXPECT_EQ(4u, field->caretPosition());
  field->moveCaret(ui::CaretMove::left);
  field->moveCaret(ui::CaretMove::left);
  EXPECT_EQ(1u, field->caretPosition());
  field->setCaretPosition(2);
  EXPECT_EQ(3u, field->caretPosition());
  d.asked.clear();
  EXPECT_TRUE(field->deleteBackward());
  EXPECT_EQ("ab", field->text());
  EXPECT_EQ((std::vector<std::string>{"1+2:"}), d.asked);

  // A paste replaces its range and leaves the caret after it; the text in
  // progress is not the field's text until it is committed.
  EXPECT_TRUE(field->replaceRange({0, 1}, "贴贴"));
  EXPECT_EQ("贴贴b", field->text());
  EXPECT_EQ(2u, field->caretPosition());
  field->setMarkedText("zhong");
  EXPECT_EQ("贴贴b", field->text());
  field->setMarkedText("");
  ASSERT_TRUE(field->insertText("中"));
  EXPECT_EQ("贴贴中b", field->text());
  field->setMarkedText("wen");
  field->resignFirstResponder();
  EXPECT_EQ("", field->markedText());
}

TEST_F(UiTest, TheCaretAndTheTextInProgressAreDrawnWhereTheyStand) {
  auto field = std::make_shared<ui::TextField>(Rect(0, 0, 200, 30));
  field->setBackgroundColor(ui::Color::whiteColor());
  window->addSubview(field);
  // An empty field: the caret only while editing, at the line's start.
  EXPECT_TRUE(DarkColumns(*ui::snapshotView(*field, 1), 0, 30).empty());
  drv::tap(*field);
  ASSERT_TRUE(field->isFirstResponder());
  EXPECT_EQ((std::vector<int>{0}), DarkColumns(*ui::snapshotView(*field, 1), 0, 30));

  // The caret moves with the arrow keys: only its column changes.
  ASSERT_TRUE(drv::typeText(*field, "中文"));
  auto atEnd = ui::snapshotView(*field, 1);
  field->moveCaret(ui::CaretMove::left);
  auto between = ui::snapshotView(*field, 1);
  ui::TextStyle style;
  style.font = field->font;
  double one = ui::measureText("中", style, 0).width;
  Differences moved = Compare(*atEnd, *between);
  ASSERT_EQ((std::set<int>{int(one), int(2 * one)}), moved.columns);  // was after both, now between

  // The text in progress stands at the caret, underlined: against the same
  // text committed, only the underline differs, one line under it.
  field->setMarkedText("ab");
  auto marked = ui::snapshotView(*field, 1);
  field->setMarkedText("");
  EXPECT_EQ(between->rgba(), ui::snapshotView(*field, 1)->rgba());
  ASSERT_TRUE(field->insertText("ab"));
  Differences underline = Compare(*marked, *ui::snapshotView(*field, 1));
  double ab = ui::measureText("ab", style, 0).width;
  ASSERT_FALSE(underline.columns.empty());
  EXPECT_NEAR(one, *underline.columns.begin(), 1.5);
  EXPECT_NEAR(one + ab, *underline.columns.rbegin(), 1.5);
  EXPECT_LE(underline.rows.size(), 2u);
  EXPECT_GT(*underline.rows.begin(), 15);  // below the middle of the line
}

TEST_F(UiTest, ATextViewEditsAtItsCaretAndMovesByLines) {
  auto view = std::make_shared<ui::TextView>(Rect(0, 0, 200, 120));
  window->addSubview(view);
  struct Log : ui::TextViewDelegate {
    std::vector<std::string> asked;
    bool textView_shouldChangeTextInRange_replacementText(ui::TextView&, ui::TextRange r,
                                                          const std::string& s) override {
      asked.push_back(std::to_string(r.location) + "+" + std::to_string(r.length) + ":" + s);
      return true;
    }
  } d;
  view->textViewDelegate = &d;
  drv::tap(*view);
  ASSERT_TRUE(view->isFirstResponder());
  ASSERT_TRUE(view->insertText("中文\nabcd\nxy"));
  EXPECT_EQ(10u, view->caretPosition());

  // Up goes to the character boundary nearest the same x on the line above,
  // down likewise; past the first line to the start, past the last to the end.
  view->moveCaret(ui::CaretMove::lineUp);
  EXPECT_EQ(5u, view->caretPosition());  // after "ab"
  view->moveCaret(ui::CaretMove::lineUp);
  EXPECT_EQ(1u, view->caretPosition());  // after 中, the nearest to that x
  view->moveCaret(ui::CaretMove::lineUp);
  EXPECT_EQ(0u, view->caretPosition());
  view->moveCaret(ui::CaretMove::right);
  view->moveCaret(ui::CaretMove::lineDown);
  EXPECT_LT(3u, view->caretPosition());
  view->moveCaret(ui::CaretMove::lineDown);
  view->moveCaret(ui::CaretMove::lineDown);
  EXPECT_EQ(10u, view->caretPosition());

  // Typing and Backspace at a caret moved left.
  view->moveCaret(ui::CaretMove::start);
  view->moveCaret(ui::CaretMove::right);
  ASSERT_TRUE(view->insertText("汉"));
  ASSERT_TRUE(view->deleteBackward());
  ASSERT_TRUE(view->deleteBackward());
  EXPECT_EQ("文\nabcd\nxy", view->text());
  EXPECT_FALSE(view->deleteBackward());
  EXPECT_EQ("9+0:y", d.asked[9]);
  EXPECT_EQ((std::vector<std::string>{"1+0:汉", "1+1:", "0+1:"}),
            std::vector<std::string>(d.asked.end() - 3, d.asked.end()));

  // The caret is drawn while editing; the text in progress only changes
  // the picture, never the text.
  auto editing = ui::snapshotView(*view, 1);
  view->setMarkedText("zh");
  EXPECT_NE(editing->rgba(), ui::snapshotView(*view, 1)->rgba());
  EXPECT_EQ("文\nabcd\nxy", view->text());
  view->resignFirstResponder();
  EXPECT_EQ("", view->markedText());
  EXPECT_NE(editing->rgba(), ui::snapshotView(*view, 1)->rgba());
}

TEST_F(UiTest, SwitchAndPageControlSendValueChanged) {
  auto sw = std::make_shared<ui::Switch>(Rect(10, 10, 0, 0));
  auto pc = std::make_shared<ui::PageControl>(Rect(0, 100, 320, 37));
  pc->setNumberOfPages(3);
  int changes = 0;
  auto count = [&](ui::Control&, unsigned) { ++changes; };
  sw->addTarget_action_forControlEvents(nullptr, count, ui::ControlEventValueChanged);
  pc->addTarget_action_forControlEvents(nullptr, count, ui::ControlEventValueChanged);
  window->addSubview(sw);
  window->addSubview(pc);
  drv::tap(*sw);
  EXPECT_TRUE(sw->isOn());
  drv::tapAt(*window, {300, 118});
  EXPECT_EQ(pc->currentPage(), 1);
  drv::tapAt(*window, {20, 118});
  drv::tapAt(*window, {20, 118});  // already at the first page: no event
  EXPECT_EQ(pc->currentPage(), 0);
  EXPECT_EQ(changes, 3);
  pc->setCurrentPage(9);
  EXPECT_EQ(pc->currentPage(), 2);
}

// A text view's placeholder is drawn in its grey while the text is empty
// and is not its text; typed text is drawn in the text colour.
TEST_F(UiTest, ATextViewDrawsItsPlaceholderGreyAndTypedTextInItsColour) {
  auto v = std::make_shared<ui::TextView>(Rect(10, 10, 300, 80));
  v->font = ui::Font::systemFontOfSize(16);
  v->placeholder = "请输入您的意见或建议";
  v->setBackgroundColor(ui::Color::whiteColor());
  window->addSubview(v);
  // The darkest grey level drawn in the view, and how many pixels are not white.
  auto ink = [&] {
    auto img = ui::snapshotView(*v, 1);
    int darkest = 255, inked = 0;
    for (int y = 0; y < img->pixelHeight(); ++y)
      for (int x = 0; x < img->pixelWidth(); ++x) {
        uint32_t p = img->pixelAt(x, y);
        int g = int((p >> 16) & 0xff);
        darkest = std::min(darkest, g);
        if (g < 250) ++inked;
      }
    return std::pair{darkest, inked};
  };
  auto [hintDarkest, hintInk] = ink();
  EXPECT_GT(hintInk, 50) << "the placeholder is drawn";
  EXPECT_NEAR(0.7 * 255, hintDarkest, 12);
  EXPECT_EQ("", v->text());
  drv::typeText(*v, "很好用");
  auto [typedDarkest, typedInk] = ink();
  EXPECT_GT(typedInk, 50);
  EXPECT_LT(typedDarkest, 60) << "typed text in the text colour (black)";
  EXPECT_EQ("很好用", v->text());
  v->resignFirstResponder();  // no caret
  v->setText("");
  EXPECT_NEAR(0.7 * 255, ink().first, 12);
}

TEST_F(UiTest, KeyboardNotificationsFollowTheTextInputs) {
  auto center = platform::foundation::NotificationCenter::defaultCenter();
  std::vector<std::string> names;
  ui::Rect shownFrame;
  int token = 0;
  for (const char* n : {ui::KeyboardWillShowNotification, ui::KeyboardWillHideNotification,
                        ui::TextFieldTextDidChangeNotification})
    center->addObserver(&token, [&](const platform::foundation::Notification& note) {
      names.push_back(note.name);
      if (note.name == ui::KeyboardWillShowNotification)
        shownFrame = ui::keyboardFrameFromUserInfo(note.userInfo);
    }, n);
  auto a = std::make_shared<ui::TextField>(Rect(10, 10, 200, 30));
  auto b = std::make_shared<ui::TextView>(Rect(10, 60, 200, 100));
  window->addSubview(a);
  window->addSubview(b);
  drv::typeText(*a, "x");
  drv::tap(*b);  // the keyboard stays up from one input to the next
  drv::pump();
  EXPECT_TRUE(b->isFirstResponder());
  window->endEditing(true);
  drv::pump();
  center->removeObserver(&token);
  EXPECT_EQ(names, (std::vector<std::string>{ui::KeyboardWillShowNotification, ui::TextFieldTextDidChangeNotification,
                                             ui::KeyboardWillHideNotification}));
  EXPECT_EQ(shownFrame, Rect(0, 480 - 216, 320, 216));
  EXPECT_FALSE(ui::Keyboard::isVisible());
}

TEST_F(UiTest, DeviceOrientationIsPostedOnlyWhileGenerated) {
  ui::DeviceMotion::resetForTesting();
  auto center = platform::foundation::NotificationCenter::defaultCenter();
  std::vector<ui::DeviceOrientation> seen;
  int token = 0;
  center->addObserver(&token, [&](const platform::foundation::Notification&) {
    seen.push_back(ui::DeviceMotion::orientation());
  }, ui::DeviceOrientationDidChangeNotification);
  EXPECT_EQ(ui::DeviceMotion::orientation(), ui::DeviceOrientation::unknown);
  ui::DeviceMotion::setOrientation(ui::DeviceOrientation::portrait);  // nobody generates
  ui::DeviceMotion::beginGeneratingDeviceOrientationNotifications();
  ui::DeviceMotion::beginGeneratingDeviceOrientationNotifications();
  ui::DeviceMotion::setOrientation(ui::DeviceOrientation::landscapeLeft);
  ui::DeviceMotion::setOrientation(ui::DeviceOrientation::landscapeLeft);  // no change
  ui::DeviceMotion::endGeneratingDeviceOrientationNotifications();
  EXPECT_TRUE(ui::DeviceMotion::isGeneratingDeviceOrientationNotifications());
  ui::DeviceMotion::setOrientation(ui::DeviceOrientation::portrait);
  ui::DeviceMotion::endGeneratingDeviceOrientationNotifications();
  ui::DeviceMotion::setOrientation(ui::DeviceOrientation::faceUp);
  center->removeObserver(&token);
  EXPECT_EQ(seen, (std::vector<ui::DeviceOrientation>{ui::DeviceOrientation::landscapeLeft,
                                                      ui::DeviceOrientation::portrait}));
  EXPECT_EQ(ui::DeviceMotion::orientation(), ui::DeviceOrientation::faceUp);
  ui::DeviceMotion::resetForTesting();
}
