// The program in a window on an Xvfb of the test's own, driven by real X
// input (XTest), on the local service peer: launching it, clicking and
// dragging at screen points, reading the window's pixels back.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "app/shell/kqw_app_delegate.h"
#include "app/shell/shell.h"
#include "app/shell/storyboards.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/sandbox.h"
#include "platform/gl/image.h"
#include "platform/ui/application.h"
#include "platform/ui/display/display_window.h"
#include "platform/ui/image.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/testing/driver.h"
#include "platform/ui/window.h"
#include "tests/app/support/app_session.h"
#include "tests/support/x_server.h"
#include "tools/peer/peer.h"
#include "tools/peer/peer_settings.h"

namespace fqtest {

namespace pf = platform::foundation;
namespace ui = platform::ui;
namespace uit = platform::ui::testing;
using ui::Point;

// Writes the window's pixels (0xRRGGBB, as read from X, w x h) as a PNG at
// `path`; a bare file name goes into $FQ_ARTIFACTS_DIR, else /tmp.
inline bool WriteWindowPNG(const std::vector<uint32_t>& pixels, int w, int h, std::string path) {
  if (path.find('/') == std::string::npos) {
    const char* dir = std::getenv("FQ_ARTIFACTS_DIR");
    path = std::string(dir && *dir ? dir : "/tmp") + "/" + path;
  }
  platform::gl::RGBAImage png;
  png.width = w;
  png.height = h;
  png.pixels.reserve(pixels.size() * 4);
  for (uint32_t p : pixels)
    for (int k : {16, 8, 0, 24}) png.pixels.push_back(k == 24 ? 0xff : uint8_t(p >> k));
  return platform::gl::writePNG(png, path);
}

// How many of the window's pixels (0xRRGGBB, as read from X) differ from
// the screen's snapshot; size_t(-1) when either is not w x h.
inline size_t DifferingPixels(const std::vector<uint32_t>& pixels, const std::shared_ptr<ui::Image>& snap, int w,
                              int h) {
  if (!snap || snap->pixelWidth() != w || snap->pixelHeight() != h) return size_t(-1);
  if (pixels.size() != size_t(w) * h) return size_t(-1);
  const auto& rgba = snap->rgba();
  size_t differ = 0;
  for (size_t i = 0; i < pixels.size(); ++i) {
    uint32_t expected = uint32_t(rgba[i * 4]) << 16 | uint32_t(rgba[i * 4 + 1]) << 8 | rgba[i * 4 + 2];
    if (pixels[i] != expected) ++differ;
  }
  return differ;
}

// A swipe to a pager's next page: right to left across the middle of the
// screen, from a fifth of its width short of the right edge to a sixth of
// it from the left.
struct Swipe {
  Point from, to;
};
inline Swipe NextPageSwipe() {
  const ui::Rect s = ui::Screen::bounds();
  return {Point{s.width() * 0.8, s.height() / 2}, Point{s.width() / 6, s.height() / 2}};
}

// The left button pressed at `from`, moved to `to` in `steps` moves of
// 16 ms each, released; `moveTo` puts the pointer at a window point.
inline void DragButton(XServer& x, const std::function<void(Point)>& moveTo, Point from, Point to, int steps) {
  moveTo(from);
  x.button(1, true);
  pf::RunLoop::main().runFor(16);
  for (int i = 1; i <= steps; ++i) {
    moveTo(Point{from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps});
    pf::RunLoop::main().runFor(16);
  }
  x.button(1, false);
}

// The middle of a page element of a web view, in its window's points; a
// failure and none when the page has no such element.
template <typename Web>
std::optional<Point> PageElementCentre(Web& web, const std::string& id) {
  std::string at = web.stringByEvaluatingJavaScriptFromString(
      "(function(){var r=document.getElementById('" + id +
      "').getBoundingClientRect();return (r.left+r.width/2)+','+(r.top+r.height/2);})()");
  const size_t comma = at.find(',');
  EXPECT_NE(std::string::npos, comma) << id;
  if (comma == std::string::npos) return std::nullopt;
  ui::Rect r = web.convertRect_toView(ui::Rect(std::stod(at), std::stod(at.substr(comma + 1)), 0, 0), nullptr);
  return Point{r.x(), r.y()};
}

// One run of the program on `home` as its entry runs it, in a window of the
// XServer `x` at scale 1: `prepare` in the shell's prelaunch hook (a false
// answer, with its reason written to the stream, stops the launch), then,
// once the launch is done (the first task of the run loop), the window
// "fernquill" found into `xid`, `session` played and the window closed by
// its close button's request. The application's delegate is kept in
// `delegate` for the run. Answers the program's exit status; the shell
// writes nothing to its error stream.
inline int RunProgramInWindow(XServer& x, const std::string& home, unsigned long& xid,
                              std::shared_ptr<KQWAppDelegate>& delegate,
                              const std::function<bool(std::ostream&)>& prepare,
                              const std::function<void()>& session) {
  app::shell::setPrelaunchHook([&x, &xid, prepare, session](const app::shell::Options&, std::ostream& err) {
    if (!prepare(err)) return false;
    pf::RunLoop::main().post([&x, &xid, session] {
      xid = 0;
      pf::RunLoop::main().runUntil([&] { return (xid = x.findWindow("fernquill")) != 0; }, 10000);
      EXPECT_NE(0u, xid);
      if (xid) session();
      if (xid) x.closeWindow(xid);
    });
    return true;
  });
  app::shell::setApplicationDelegateFactory([&delegate]() -> std::shared_ptr<ui::ApplicationDelegate> {
    app::shell::registerApplicationStoryboards();
    delegate = std::make_shared<KQWAppDelegate>();
    return delegate;
  });
  std::ostringstream out, err;
  // The time limit only ends a run whose window could not be closed.
  const int rc = app::shell::run({"fernquill", "--home", home, "--scale", "1", "--seconds", "60"}, out, err);
  EXPECT_EQ("", err.str());
  delegate.reset();
  return rc;
}

// The embedded peer of a program's run made anew with `options` and started
// into `peer`; false, with the reason written
// to `err`, when it does not start.
inline bool StartRunPeer(std::unique_ptr<fqpeer::Peer>& peer, const fqpeer::Options& options, std::ostream& err) {
  peer.reset();
  peer = std::make_unique<fqpeer::Peer>(options);
  std::string error;
  if (!peer->start(&error)) {
    err << error << "\n";
    return false;
  }
  return true;
}

// A person's pace between clicks: one looks at the screen a click brought
// before touching it again. A press near the last click within the
// double-tap time would be that click's second tap, which the window drops
// once the screen has changed; so after a screen change the next press
// waits out that time (and, as ever, while the application ignores input).
class ClickPace {
 public:
  static constexpr int64_t kDoubleTapMs = 400;  // the window counts 350
  void waitBeforePress() {
    auto& app = ui::Application::sharedApplication();
    pf::RunLoop::main().runUntil([&] { return !app.isIgnoringInteractionEvents(); }, 2000);
    if (app.screenTransitions() == transitions_) return;
    const int64_t since = pf::monotonicMs() - releasedMs_;
    if (since < kDoubleTapMs) pf::RunLoop::main().runFor(kDoubleTapMs - since);
  }
  void pressed() { transitions_ = ui::Application::sharedApplication().screenTransitions(); }
  void released() { releasedMs_ = pf::monotonicMs(); }

 private:
  uint64_t transitions_ = 0;
  int64_t releasedMs_ = -kDoubleTapMs;
};

// The program run as its entry runs it (RunProgramInWindow) on a fresh home
// of the test's, with a folder of its own for the steps' pictures.
class ShellRunWindowTest : public ::testing::Test {
 protected:
  // The program's X server; the home "<sandbox home>/../`home`", removed;
  // the pictures' folder "$FQ_ARTIFACTS_DIR`folder`" (else
  // "<temp>/`tempName``folder`"), made empty.
  void SetUpRun(const std::string& home, const std::string& tempName, const std::string& folder) {
    namespace fs = std::filesystem;
    std::string error;
    x_ = XServer::forProgram(&error);
    ASSERT_TRUE(x_) << error;
    home_ = pf::Sandbox::home() + "/../" + home;
    fs::remove_all(home_);
    const char* dir = std::getenv("FQ_ARTIFACTS_DIR");
    shots_ = std::string(dir && *dir ? dir : (fs::temp_directory_path() / tempName).string()) + folder;
    fs::remove_all(shots_);
    fs::create_directories(shots_);
  }
  void TearDown() override {
    app::shell::setPrelaunchHook(nullptr);
    app::shell::setApplicationDelegateFactory(nullptr);
    if (peer_) peer_->stop();
  }

  // The window at scale 1: as many pixels as the device's screen has points.
  static int ScreenWidth() { return int(ui::Screen::bounds().width()); }
  static int ScreenHeight() { return int(ui::Screen::bounds().height()); }

  bool Until(const std::function<bool()>& pred, int64_t ms = 10000) { return pf::RunLoop::main().runUntil(pred, ms); }
  void Pump(int64_t ms) { pf::RunLoop::main().runFor(ms); }
  // A view's middle in screen points (the window is at scale 1).
  Point Centre(ui::View& v) {
    ui::Rect r = v.convertRect_toView(v.bounds(), nullptr);
    return Point{r.midX(), r.midY()};
  }
  std::string Texts() {
    std::string all;
    for (const auto& t : uit::visibleTexts()) all += "[" + t + "] ";
    return all;
  }

  XServer* x_ = nullptr;
  std::unique_ptr<fqpeer::Peer> peer_;  // the embedded peer of the last run
  std::shared_ptr<KQWAppDelegate> delegate_;
  unsigned long xid_ = 0;
  std::string home_, shots_;
};

class ProgramWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    x_ = fqtest::XServer::forProgram(&error);
    ASSERT_TRUE(x_) << error;
    ASSERT_TRUE(peer_.start(&error)) << error;
    fqpeer::pointSettingsAtPeer(peer_);
  }
  void TearDown() override {
    auto& app = ui::Application::sharedApplication();
    app.terminate();
    if (delegate_ && delegate_->window) delegate_->window->setRootViewController(nullptr);
    if (delegate_) delegate_->window.reset();
    app.setDelegate(nullptr);
    delegate_.reset();
    shown_.reset();
    pf::RunLoop::main().runUntilIdle();
    peer_.stop();
  }

  void Launch() {
    ui::display::WindowOptions options;
    options.scale = 1;
    std::string error;
    shown_ = ui::display::DisplayWindow::open(options, &error);
    ASSERT_TRUE(shown_) << error;
    xid_ = shown_->nativeWindowId();
    ASSERT_TRUE(Until([&] { return x_->findWindow("fernquill") == xid_; }));
    apptest::launchApp(delegate_);
  }

  bool Until(const std::function<bool()>& pred, int64_t ms = 10000) {
    return pf::RunLoop::main().runUntil(pred, ms);
  }
  void Pump(int64_t ms) { pf::RunLoop::main().runFor(ms); }

  Point Centre(ui::View& v) {
    ui::Rect r = v.convertRect_toView(v.bounds(), nullptr);
    ui::Rect f = v.window()->frame();
    return Point{r.midX() + f.x(), r.midY() + f.y()};
  }
  void MoveTo(Point p) { x_->moveTo(xid_, int(p.x * shown_->scale()), int(p.y * shown_->scale())); }
  // A person waits for the screen a click brought before touching it.
  void WaitForTransition() { pace_.waitBeforePress(); }
  void Click(Point p) {
    WaitForTransition();
    MoveTo(p);
    pace_.pressed();
    x_->button(1, true);
    Pump(30);
    x_->button(1, false);
    pace_.released();
  }
  void ClickView(ui::View& v) { Click(Centre(v)); }
  // Clicks the shown view holding `text` (under `root`, when given); false
  // when there is none.
  bool ClickText(const std::string& text, ui::View* root = nullptr) {
    ui::View* v = uit::findByText(text, root);
    if (!v) return false;
    ClickView(*v);
    return true;
  }
  void Drag(Point from, Point to, int steps = 6) {
    WaitForTransition();
    pace_.pressed();
    DragButton(*x_, [this](Point p) { MoveTo(p); }, from, to, steps);
    pace_.released();
  }

  size_t DifferingPixels() {
    auto snap = ui::snapshotScreen(shown_->scale());
    int w = shown_->pixelWidth(), h = shown_->pixelHeight();
    if (!snap || snap->pixelWidth() != w || snap->pixelHeight() != h) return size_t(-1);
    return fqtest::DifferingPixels(x_->windowPixels(xid_, w, h), snap, w, h);
  }
  // The window shows what the headless snapshot of the screen shows, once
  // the screen has settled.
  void ExpectWindowShowsTheScreen(const std::string& step) {
    size_t differ = 0;
    for (int i = 0; i < 60; ++i) {
      Pump(50);
      differ = DifferingPixels();
      if (differ == 0) break;
    }
    EXPECT_EQ(0u, differ) << step << ": " << Texts();
  }
  std::string Texts() {
    std::string all;
    for (const auto& t : uit::visibleTexts()) all += "[" + t + "] ";
    return all;
  }

  ui::ViewController* Root() { return delegate_->window->rootViewController().get(); }
  ui::NavigationController* Nav() { return dynamic_cast<ui::NavigationController*>(Root()); }
  template <typename T>
  T* Top() {
    return Nav() ? dynamic_cast<T*>(Nav()->topViewController()) : nullptr;
  }

  fqtest::XServer* x_ = nullptr;  // the program's
  fqpeer::Peer peer_;
  ClickPace pace_;
  std::shared_ptr<KQWAppDelegate> delegate_;
  std::unique_ptr<ui::display::DisplayWindow> shown_;
  unsigned long xid_ = 0;
};

}  // namespace fqtest
