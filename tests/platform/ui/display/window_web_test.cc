// The window over a web view on the real engine: a web view's draw serves
// GLib, where X input arrives; a tap that arrives then on an alert over the
// page is delivered after the drawing, and a window closed while the screen
// is drawn lives until the drawing is over.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>

#include "platform/ui/button.h"
#include "platform/ui/display/display_window.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/web/web_engine.h"
#include "platform/ui/web_view.h"
#include "tests/platform/ui/ui_fixture.h"
#include "tests/support/x_server.h"

namespace {

namespace pf = platform::foundation;
namespace ui = platform::ui;
using ui::Point;
using ui::Rect;

// Button releases GTK has dispatched.
int g_releases = 0;
void countingHandler(GdkEvent* e, gpointer) {
  if (e->type == GDK_BUTTON_RELEASE) ++g_releases;
  gtk_main_do_event(e);
}

// A web view whose draw, after the engine's own, keeps serving GLib until
// GTK has dispatched a button release (when `holdForRelease`): the release
// reaches the program inside the draw, as it does when the engine's
// snapshot takes a while.
class SlowWebView : public ui::WebView {
 public:
  using ui::WebView::WebView;
  bool holdForRelease = false;
  void drawContentIntoSnapshot(ui::GraphicsContext& ctx) override {
    ui::WebView::drawContentIntoSnapshot(ctx);
    if (!holdForRelease) return;
    holdForRelease = false;
    const gint64 end = g_get_monotonic_time() + 3 * G_USEC_PER_SEC;
    const int seen = g_releases;
    while (g_releases == seen && g_get_monotonic_time() < end) g_main_context_iteration(nullptr, FALSE);
  }
};

class WindowWebTest : public UiTest {
 protected:
  void SetUp() override {
    std::string error;
    x_ = fqtest::XServer::forProgram(&error);
    ASSERT_TRUE(x_) << error;
    ASSERT_TRUE(ui::web::installWebEngine(&error)) << error;
    UiTest::SetUp();
    gdk_event_handler_set(countingHandler, nullptr, nullptr);
    root_ = std::make_shared<ui::ViewController>();
    window->setRootViewController(root_);
    web_ = std::make_shared<SlowWebView>(Rect(0, 64, 320, 300));
    root_->view()->addSubview(web_);
    web_->loadHTMLString_baseURL("<body style='background:#3060c0;color:white'><h1>任务说明</h1></body>",
                                 "about:blank");
  }
  void TearDown() override {
    shown_.reset();
    web_->removeFromSuperview();
    web_.reset();
    root_.reset();
    UiTest::TearDown();
    gdk_event_handler_set([](GdkEvent* e, gpointer) { gtk_main_do_event(e); }, nullptr, nullptr);
    ui::web::uninstallWebEngine();
  }
  void Open() {
    std::string error;
    ui::display::WindowOptions options;
    options.scale = 1;
    shown_ = ui::display::DisplayWindow::open(options, &error);
    ASSERT_TRUE(shown_) << error;
    xid_ = shown_->nativeWindowId();
    ASSERT_TRUE(pf::RunLoop::main().runUntil([&] { return x_->findWindow("fernquill") == xid_; }, 5000));
    pf::RunLoop::main().runFor(200);
  }

  fqtest::XServer* x_ = nullptr;
  std::shared_ptr<ui::ViewController> root_;
  std::shared_ptr<SlowWebView> web_;
  std::unique_ptr<ui::display::DisplayWindow> shown_;
  unsigned long xid_ = 0;
};

TEST_F(WindowWebTest, ATapOnAnAlertArrivingWhileTheWebViewDrawsIsDeliveredAfterTheDrawing) {
  ASSERT_NO_FATAL_FAILURE(Open());
  int clicks = 0;
  bool clickedWhileDrawing = false;
  auto alert = std::make_shared<ui::AlertView>("GPS定位成功！", "", nullptr, "确定", std::vector<std::string>{});
  alert->onClick = [&](ui::AlertView&, long) {
    ++clicks;
    clickedWhileDrawing = ui::isDrawing();
  };
  alert->show();
  alert.reset();  // the alert list holds it, as a screen's alert is held
  pf::RunLoop::main().runFor(100);
  auto* ok = dynamic_cast<ui::Button*>(ui::testing::findByText("确定"));
  ASSERT_TRUE(ok);
  Point at = ok->convertPoint_toView(Point{ok->bounds().midX(), ok->bounds().midY()}, nullptr);
  x_->moveTo(xid_, int(at.x), int(at.y));
  x_->button(1, true);
  ASSERT_TRUE(pf::RunLoop::main().runUntil([&] { return ok->isHighlighted(); }, 5000));

  // The release arrives while the screen is drawn (inside the web view's
  // draw); the alert's window is drawn after the web view.
  web_->holdForRelease = true;
  web_->setNeedsDisplay();
  x_->button(1, false);
  x_->flush();
  const int releases = g_releases;
  shown_->repaint();
  EXPECT_GT(g_releases, releases) << "the release did not arrive during the drawing";
  ASSERT_TRUE(pf::RunLoop::main().runUntil([&] { return clicks == 1; }, 5000));
  EXPECT_FALSE(clickedWhileDrawing);
  EXPECT_FALSE(ui::AlertView::topAlert());
  pf::RunLoop::main().runFor(100);
}

// A view whose drawing closes the alert over it (as a tap delivered in a
// nested iteration would): the alert's window is drawn to the end, then
// freed.
class ClosingView : public ui::View {
 public:
  using ui::View::View;
  void drawContentIntoSnapshot(ui::GraphicsContext&) override {
    if (auto a = ui::AlertView::topAlert()) a->dismissWithClickedButtonIndex_animated(0, false);
  }
};

TEST_F(WindowWebTest, AWindowClosedWhileTheScreenIsDrawnLivesToTheEndOfTheDrawing) {
  root_->view()->addSubview(std::make_shared<ClosingView>(Rect(0, 400, 50, 50)));
  auto alert = std::make_shared<ui::AlertView>("GPS定位成功！", "", nullptr, "确定", std::vector<std::string>{});
  alert->show();
  std::weak_ptr<ui::AlertView> weak = alert;
  alert.reset();
  ASSERT_FALSE(weak.expired());
  auto picture = ui::snapshotScreen(1);
  ASSERT_TRUE(picture);
  EXPECT_TRUE(weak.expired());
  EXPECT_FALSE(ui::AlertView::topAlert());
  EXPECT_EQ(1u, ui::Window::allWindows().size());
}

}  // namespace
