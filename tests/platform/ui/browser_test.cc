// Addresses handed to the system (Application::openURL): an http or https
// page shows in the platform's browser screen over the program, whose
// "Done" leads back; a scheme the device has no application for (telephone,
// messages and mail among them) is refused and shows nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/network/cookie_storage.h"
#include "platform/ui/application.h"
#include "platform/ui/browser_view_controller.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/testing/driver.h"
#include "platform/ui/view_controller.h"
#include "tests/platform/ui/ui_fixture.h"
#include "tests/support/test_server.h"

namespace {

namespace ui = platform::ui;
namespace net = platform::network;
namespace drv = platform::ui::testing;

// In a window and not hidden, nor any view above it.
bool Shown(ui::View& v) {
  if (!v.window()) return false;
  for (ui::View* p = &v; p; p = p->superview())
    if (p->isHidden()) return false;
  return true;
}

class BrowserTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    root = std::make_shared<ui::ViewController>();
    window->setRootViewController(root);
  }
  ui::BrowserViewController* Browser(ui::ViewController& under) {
    return dynamic_cast<ui::BrowserViewController*>(under.presentedViewController().get());
  }
  std::shared_ptr<ui::ViewController> root;
};

TEST_F(BrowserTest, AnHttpAddressOpensInTheBrowserScreenAndDoneLeadsBack) {
  fqtest::TestServer server;
  server.on("/app", fqtest::Reply::html("<html><body><p>download page</p></body></html>"));
  // A cookie of the program for the page's host.
  net::Cookie session;
  session.name = "KSUSS";
  session.value = "token";
  session.domain = ".127.0.0.1";
  session.HTTPOnly = true;
  net::CookieStorage::shared().setCookie(session);
  auto& app = ui::Application::sharedApplication();
  const std::string url = server.url("/app");
  EXPECT_TRUE(app.canOpenURL(url));
  EXPECT_TRUE(app.openURL(url));
  EXPECT_EQ(url, app.openedURLs().back());
  // After the caller's turn.
  EXPECT_FALSE(Browser(*root));
  drv::pump();
  ui::BrowserViewController* browser = Browser(*root);
  ASSERT_TRUE(browser);
  EXPECT_EQ(url, browser->URL());
  ASSERT_TRUE(drv::pumpUntil([&] { return !browser->webView()->isLoading(); }));
  EXPECT_NE(std::string::npos, browser->webView()->html().find("download page"));
  EXPECT_EQ("127.0.0.1", browser->titleLabel()->text());
  EXPECT_EQ("127.0.0.1:" + std::to_string(server.port()), browser->hostLabel()->text());
  EXPECT_FALSE(browser->failureLabel());
  // The browser's page is sent none of the program's cookies.
  EXPECT_FALSE(server.lastRequest("/app").hasHeader("Cookie"));
  net::CookieStorage::shared().deleteAllCookies();
  // The browser covers the program, its bar above the page.
  EXPECT_TRUE(Shown(*browser->webView()));
  EXPECT_TRUE(Shown(*browser->doneButton()));
  EXPECT_FALSE(Shown(*root->view()));
  const char* dir = std::getenv("FQ_ARTIFACTS_DIR");
  EXPECT_TRUE(drv::screenshot(std::string(dir && *dir ? dir : "/tmp") + "/browser-screen.png"));

  ASSERT_TRUE(drv::tap(*browser->doneButton()));
  drv::pump();
  EXPECT_FALSE(root->presentedViewController());
  EXPECT_TRUE(Shown(*root->view()));

  // Over a presented screen, the browser comes on top of it.
  auto sheet = std::make_shared<ui::ViewController>();
  ASSERT_TRUE(root->presentViewController_animated_completion(sheet, false, nullptr));
  EXPECT_TRUE(app.openURL("HTTPS://127.0.0.1:" + std::to_string(fqtest::TestServer::unusedPort()) + "/x"));
  drv::pump();
  browser = Browser(*sheet);
  ASSERT_TRUE(browser);
  // A page that cannot be had says so over the page.
  ASSERT_TRUE(drv::pumpUntil([&] { return browser->failureLabel() != nullptr; }));
  EXPECT_TRUE(Shown(*browser->failureLabel()));
  ASSERT_TRUE(drv::tap(*browser->doneButton()));
  drv::pump();
  EXPECT_FALSE(sheet->presentedViewController());
}

TEST_F(BrowserTest, SchemesWithoutAnApplicationAreRefusedAndOthersShowNoBrowser) {
  auto& app = ui::Application::sharedApplication();
  struct Case {
    std::string url;
    bool opens;
  };
  const Case cases[] = {
      {"itms-services://?action=download-manifest&url=https://example.invalid/a.plist", false},
      {"weixin://app", false},
      {"not a url", false},
      // No telephone, messages or mail application on this device.
      {"tel:10086", false},
      {"TEL://10086", false},
      {"sms:10086", false},
      {"mailto:a@example.invalid", false},
      {"mailto://", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.opens, app.canOpenURL(c.url)) << c.url;
    EXPECT_EQ(c.opens, app.openURL(c.url)) << c.url;
    EXPECT_EQ(c.url, app.openedURLs().back());
    drv::pump();
    EXPECT_FALSE(root->presentedViewController()) << c.url;
  }
  // The browser screen's schemes answer yes.
  EXPECT_TRUE(app.canOpenURL("http://127.0.0.1/"));
  EXPECT_TRUE(app.canOpenURL("HTTPS://127.0.0.1/"));
  // A scheme the device was told it has no application for.
  app.setCanOpenScheme("https", false);
  EXPECT_FALSE(app.openURL("https://127.0.0.1/"));
  drv::pump();
  EXPECT_FALSE(root->presentedViewController());
}

}  // namespace
