// Image downloads against a loopback server, the QR code read back by a
// decoder, and what a page builds from its layout.
#include <zbar.h>

#include "platform/foundation/clock.h"
#include "platform/foundation/json.h"
#include "platform/foundation/sandbox.h"
#include "platform/foundation/user_defaults.h"
#include "task_test_support.h"
#include "app/core/biz_facade.h"
#include "app/core/kqw_dao.h"
#include "app/core/server_api.h"
#include "app/core/util/math_util.h"
#include "app/shell/audio_util.h"
#include "platform/ui/application.h"
#include "tests/support/test_server.h"
#include "tools/peer/service_module.h"
#include "tests/app/support/phone_width.h"
#include "tests/app/support/typing_checks.h"

#include "app/ViewControllers/TaskViewController/dyn_view_helper.h"
#include "app/ViewControllers/TaskViewController/kqw_audio_list.h"

#include <filesystem>
#include <fstream>

namespace {

using namespace tasktest;
namespace pf = platform::foundation;
using pf::Value;

// Encodes a blank square picture whose side is its identity: the tests serve one of side 4 and one
// of side 16 and tell from the width of the loaded image which of the two arrived.
std::string png(int side) {
  auto img = ui::Image::blank(side, side);
  auto data = img->pngData();
  return std::string(data.begin(), data.end());
}

TEST(QRCodeDecoding, TheImageReadsBackAsTheLink) {
  const std::string link = "http://127.0.0.1/fernquill/n/share?u=1&c=渠道";
  // The link carries non-ASCII text in its query, so a matching read-back also shows that the
  // UTF-8 bytes pass through the code unchanged.
  auto img = KQWQRCodeImage(link, 160);
  ASSERT_TRUE(img);
  // Grey pixels for the decoder: dark modules black, the clear rest white.
  std::vector<unsigned char> grey(160 * 160);
  // The low byte of a pixel decides: zero is clear and becomes white, anything else belongs to a
  // dark module. The buffer is row by row, so the pixel at x 3, y 2 goes to index 2 * 160 + 3 =
  // 323.
  for (int y = 0; y < 160; ++y)
    for (int x = 0; x < 160; ++x) grey[size_t(y) * 160 + x] = (img->pixelAt(x, y) & 0xFF) ? 0 : 255;
  zbar::ImageScanner scanner;
  // Switch off every symbology first, then QR alone on. The scan count below can then come from
  // nothing but a QR code; the reverse order would disable QR again.
  scanner.set_config(zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, 0);
  scanner.set_config(zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_ENABLE, 1);
  // Y800 is one grey byte per pixel, so the length has to be 160 * 160 = 25600. The image refers
  // to the buffer and does not copy it, so grey must live until the symbol has been read.
  zbar::Image image(160, 160, "Y800", grey.data(), grey.size());
  // The scan returns the number of symbols found. The assert stops here on any other count, so
  // symbol_begin() below does point at a symbol.
  ASSERT_EQ(scanner.scan(image), 1);
  EXPECT_EQ(image.symbol_begin()->get_data(), link);
}

// Fixture that turns a piece of layout JSON into a task page pushed on the navigation stack. The
// info object stays reachable through infos_, so a test can change the task's limits after its
// page is open and the page sees the change.
class PageTest : public ScreenTest {
 protected:
  // A step pager for a task of the given pages (as the service sends them).
  // A cached task (`cached`) has a local id, so its drafts are found.
  KQWStepContinousViewController* open(const std::string& pagesJson, const std::string& extra = "{}",
                                       std::shared_ptr<FQScene> scene = nullptr, bool cached = false) {
    auto info = std::make_shared<FQTaskInfo>();
    info->category = "IOS_STEP";
    info->serverId = 191;
    info->extraDesc = extra;
    // pagesJson is pasted in as it stands, so it must be the text of a JSON array. The envelope
    // around it is what the view builder takes apart on the next line.
    auto layout = pf::parseJson(R"({"app_version":1,"layout":{"pages":)" + pagesJson + "}}").value;
    // A layout that yields no views becomes an empty array, so the decision about such a task is
    // left to buildView.
    info->viewArray = FQView::buildArrayWithDic(layout).value_or(std::vector<std::shared_ptr<FQView>>{});
    // The local id comes back from storing the task. Without `cached` nothing is stored and mid
    // keeps its default value.
    if (cached) info->mid = KQWDAOFactory::createDAOWithType<KQWTaskInfoDAO>()->updateTaskInfo(*info);
    // Stored before the screen is built, so infos_.back() is the task of the latest open() even
    // when that call returns null.
    infos_.push_back(info);
    auto screen = KQWTaskBaseStepViewController::buildView(info);
    if (!screen) return nullptr;
    // The scene goes in before the push, since the push and the pump after it bring the page up,
    // and the scene's help may open at that moment.
    screen->setScene(scene);
    nav_->pushViewController_animated(screen, false);
    uit::pump();
    auto* pager = dynamic_cast<KQWTaskStepPageViewController*>(screen.get());
    // The result is the step page inside the pager, not the pager that was pushed. It is a bare
    // pointer: the local owner ends with this function, so use it only while the screen is still
    // on the stack.
    return pager ? dynamic_cast<KQWStepContinousViewController*>(pager->innerPageViewController->topViewController())
                 : nullptr;
  }
  // Tasks in the order they were opened; back() belongs to the page opened last.
  std::vector<std::shared_ptr<FQTaskInfo>> infos_;
};

// Which bottom buttons a page shows. A page with another one after it shows next alone. On a last
// page action_state decides: 0 gives save and commit, 1 save, 2 commit, 3 neither. A button_type
// of 2 in the page's attributes gives the QR button and none of the other three.
TEST_F(PageTest, BottomTypesAndActionStates) {
  struct Case {
    const char* pages;
    const char* extra;
    bool next, save, commit, qr;
  } cases[] = {
      {R"([{"attributes":[{"type":"title","value":"a"}],"views":[]},{"views":[]}])", "{}", true, false, false, false},
      {R"([{"views":[]}])", R"({"action_state":0})", false, true, true, false},
      {R"([{"views":[]}])", R"({"action_state":1})", false, true, false, false},
      {R"([{"views":[]}])", R"({"action_state":2})", false, false, true, false},
      {R"([{"views":[]}])", R"({"action_state":3})", false, false, false, false},
      {R"([{"attributes":[{"type":"title","value":"s","button_type":2}],"views":[]}])", "{}", false, false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.pages) + c.extra);
    auto* p = open(c.pages, c.extra);
    ASSERT_TRUE(p);
    EXPECT_EQ(!p->nextStepButton->isHidden(), c.next);
    EXPECT_EQ(!p->btnSave->isHidden(), c.save);
    EXPECT_EQ(!p->btnCommit->isHidden(), c.commit);
    EXPECT_EQ(!p->btnShowQRCode->isHidden(), c.qr);
    EXPECT_TRUE(p->nextStepButton->isEnabled());  // nothing required
    // A page without components still has a content height of 30. The rows with a title attribute
    // expect the same 30, so a title adds nothing to the height.
    EXPECT_EQ(p->scrollView->contentSize().height, 30);
    // Popped without animation, so the next case starts from the root screen and not on top of
    // this page.
    nav_->popToRootViewControllerAnimated(false);
  }
}

TEST_F(PageTest, AWebTextResizesThePageAndABranchPastTheLastPageIsRefused) {
  // Stands in for the rendered document: it answers the one script that asks for the text's height
  // with 84, and any other script with an empty string.
  struct Page : ui::WebPage {
    std::string evaluateScript(ui::WebView&, const std::string& script) override {
      return script == "document.getElementById('view').offsetHeight" ? "84" : "";
    }
  };
  // The provider is shared by all web views, so it is set for this one open() and cleared before
  // the first assert. A failing assert returns from the test and would otherwise leave the stub in
  // place for later tests.
  ui::WebView::setPageProvider([](const std::string&) { return std::make_shared<Page>(); });
  auto* p = open(R"([{"views":[{"type":"label","hint":"<b>说明</b>"},{"type":"input","category":"Remark","hint":"r"}]}])");
  ui::WebView::setPageProvider(nullptr);
  ASSERT_TRUE(p);
  // The height arrives after the page is built, hence the wait. The component ends up at 100,
  // which is 16 more than the 84 reported by the script.
  ASSERT_TRUE(uit::pumpUntil([&] { return p->comArray[0]->frame().height() == 100; }));
  // The component below has moved along with the new height: it starts at 104, 4 past the 100 of
  // the web text.
  EXPECT_EQ(p->comArray[1]->frame().origin.y, 104);
  shot("page-web-text.png");
  p->stepAdd = 3;  // a branch to a page the task does not have
  p->clickToNext();
  ASSERT_TRUE(uit::topAlert());
  EXPECT_EQ(uit::topAlert()->message, "这个任务不适合iOS平台，做其他的任务吧~");
  // Still a single child: the refused step has pushed no page.
  EXPECT_EQ(p->parentViewController()->childViewControllers().size(), 1u);
}

TEST_F(PageTest, TheDistanceCheckAtItsBoundary) {
  auto* p = open(R"([{"views":[]}])");
  ASSERT_TRUE(p);
  auto info = infos_.back();
  info->gps = FQGPS::buildQuickWithX_andY_andAccuray(116.404f, 39.915f, 0);
  info->allowDis = 100;
  // The two points differ by 0.001 degree of latitude, roughly 111 metres. The limit is taken from
  // this computed distance and not from a literal, so the boundary follows the formula in use.
  const float d = MathUtil::getDisWithGps1_andGps2({116.404f, 39.916f}, {116.404f, 39.915f});
  p->gps = FQGPS::buildQuickWithX_andY_andAccuray(116.404f, 39.916f, 0);
  info->allowDis = d;  // exactly at the limit: allowed
  EXPECT_TRUE(p->checkDistance());
  info->allowDis = d - 1;
  // The limit is now 1 short of the distance while the radius is 0.5. Even if the radius were
  // subtracted, d - 0.5 would still be above d - 1, so the refusal holds either way.
  p->gps->radius = 0.5f;
  EXPECT_FALSE(p->checkDistance());
  ASSERT_TRUE(uit::topAlert());
  EXPECT_EQ(uit::topAlert()->title, "距离太远");
  // Answered here so that the alert is gone before the check runs again.
  uit::answerAlert("确定");
  info->allowDis = 0;  // no limit
  EXPECT_TRUE(p->checkDistance());
}

// Out of the task's allowed distance neither save nor submit goes on: the
// alert, no draft, nothing sent, the user stays on the page.
TEST_F(PageTest, AFarTaskIsNeitherSavedNorSubmitted) {
  auto* p = open(R"([{"views":[{"type":"input","category":"Remark","hint":"备注","necessary":false}]}])",
                 R"({"action_state":0})");
  ASSERT_TRUE(p);
  auto info = infos_.back();
  info->gps = FQGPS::buildQuickWithX_andY_andAccuray(-73.9857f, 40.7484f, 0);  // another city
  info->allowDis = 1000;
  // The position is set by hand, so the distance check has one to work with and the test need not
  // wait for a fix.
  p->gps = FQGPS::buildQuickWithX_andY_andAccuray(116.3975f, 39.9087f, 10);
  auto remark = std::dynamic_pointer_cast<KQWRemarkCom>(p->comArray[0]);
  ASSERT_TRUE(remark);
  ASSERT_TRUE(uit::typeText(*remark->tvRemark, "门头招牌完好"));
  auto* service = peer().module<fqpeer::ServiceModule>("service").get();
  // The peer may hold submissions from earlier tests, so the count before the taps is the
  // reference, not zero. The draft count below is handled the same way.
  const size_t submitted = service->submissions().size();
  auto tm = BizFacade::sharedBizFacade()->taskManager();
  const size_t drafts = tm->getDraftTaskList().size();
  // With action_state 0 both buttons are on the page. Each must raise its own alert, so the first
  // is answered before the second button is tapped.
  for (ui::Button* b : {p->btnCommit.get(), p->btnSave.get()}) {
    ASSERT_TRUE(uit::tap(*b));
    uit::pump();
    ASSERT_TRUE(uit::topAlert());
    EXPECT_EQ(uit::topAlert()->title, "距离太远");
    EXPECT_EQ(uit::topAlert()->message, "选择任务距当前位置太远，请走近再试");
    uit::answerAlert("确定");
    EXPECT_FALSE(p->isSubmitting());
    EXPECT_EQ(tm->getDraftTaskList().size(), drafts);
    EXPECT_NE(nav_->topViewController(), root_.get());
  }
  // The condition is never true, so this pumps for the full time given. A submission sent by
  // mistake gets the chance to reach the peer before the counts are compared.
  uit::pumpUntil([] { return false; }, 100);
  EXPECT_EQ(service->submissions().size(), submitted);
}

// Each save of a task adds a draft: two saves of one task, two drafts.
TEST_F(PageTest, EachSaveAddsADraft) {
  auto tm = BizFacade::sharedBizFacade()->taskManager();
  // Drafts left by earlier tests would upset the exact count of two below.
  for (const auto& d : tm->getDraftTaskList()) tm->delTask(d->mid);
  for (const char* text : {"第一次", "第二次"}) {
    // Opened as a cached task: both passes use the same server id, and the check on mid at the end
    // expects both drafts to refer to one stored task.
    auto* p = open(R"([{"views":[{"type":"input","category":"Remark","hint":"备注"}]}])", R"({"action_state":0})",
                   nullptr, true);
    ASSERT_TRUE(p);
    auto remark = std::dynamic_pointer_cast<KQWRemarkCom>(p->comArray[0]);
    ASSERT_TRUE(remark);
    EXPECT_EQ(remark->tvRemark->text(), "备注");  // opened again: as new, the hint shown
    ASSERT_TRUE(uit::typeText(*remark->tvRemark, text));
    ASSERT_TRUE(uit::tap(*p->btnSave));
    uit::pump();
    // A successful save leaves the page, so the next pass opens the task afresh from the root
    // screen.
    EXPECT_EQ(nav_->topViewController(), root_.get());
  }
  auto drafts = tm->getDraftTaskList();
  ASSERT_EQ(drafts.size(), 2u);
  // The list runs from newest to oldest, so the second save comes first.
  EXPECT_EQ(drafts[0]->userinputList.at(0)->detail, "第二次");
  EXPECT_EQ(drafts[1]->userinputList.at(0)->detail, "第一次");
  ASSERT_TRUE(drafts[0]->taskInfo && drafts[1]->taskInfo);
  EXPECT_EQ(drafts[0]->taskInfo->mid, drafts[1]->taskInfo->mid);
  for (const auto& d : drafts) tm->delTask(d->mid);
}

TEST_F(PageTest, TheSceneHelpOpensByItselfOncePerScene) {
  auto scene = std::make_shared<FQScene>();
  scene->serverId = 77;
  scene->helpHint = Value::dict({{"status", 1}, {"content", "<p>帮助</p>"}});
  // The mark that this scene's help was already shown is kept under the scene's server id as text.
  // It outlasts a test, so it is removed to make the first open() count as the first.
  pf::UserDefaults::standard()->removeObjectForKey("77");
  open(R"([{"views":[]}])", "{}", scene);
  EXPECT_TRUE(dynamic_cast<KQWBaseHelpViewController*>(nav_->topViewController()));
  nav_->popToRootViewControllerAnimated(false);
  open(R"([{"views":[]}])", "{}", scene);
  // The second time the pager itself is on top, and the help is reached through the right bar item
  // instead. With status 0 further down that item is absent too.
  EXPECT_TRUE(dynamic_cast<KQWTaskStepPageViewController*>(nav_->topViewController()));
  EXPECT_TRUE(nav_->topViewController()->navigationItem()->rightBarButtonItem());
  nav_->popToRootViewControllerAnimated(false);
  scene->helpHint = Value::dict({{"status", 0}});
  open(R"([{"views":[]}])", "{}", scene);
  EXPECT_FALSE(nav_->topViewController()->navigationItem()->rightBarButtonItem());
}

TEST_F(PageTest, LinksAndPicturesOpenWhatTheyShow) {
  // Declared first so that it is destroyed last and still answers while the pictures load.
  fqtest::TestServer server;
  server.on("/small.png", fqtest::Reply::bytes(png(4), "image/png"));
  server.on("/big.png", fqtest::Reply::bytes(png(16), "image/png"));
  const std::string pages = R"([{"views":[{"type":"link","hint":"示例","url":"http://127.0.0.1/a|b","width":200,"height":30},
    {"type":"image","url":")" + server.url("/big.png") + R"(","thumbnail_url":")" + server.url("/small.png") +
                            R"(","width":100,"height":60}]}])";
  auto* p = open(pages);
  ASSERT_TRUE(p);
  auto link = std::dynamic_pointer_cast<KQWLinkCom>(p->comArray[0]);
  ASSERT_TRUE(link);
  // The link is centred by its own width: on a 320-point screen it would start at (320 - 200) / 2
  // = 60.
  EXPECT_EQ(link->button->frame(), ui::Rect((ui::Screen::bounds().width() - 200) / 2, 0, 200, 30));
  ASSERT_TRUE(uit::tap(*link->button));
  // The bar in the address is not allowed in a URL, so it is percent-encoded as %7C before the
  // address is opened.
  EXPECT_EQ(ui::Application::sharedApplication().openedURLs().back(), "http://127.0.0.1/a%7Cb");
  ASSERT_TRUE(uit::closeBrowser());
  auto img = std::dynamic_pointer_cast<KQWIMGCom>(p->comArray[1]);
  ASSERT_TRUE(img);
  ASSERT_TRUE(uit::pumpUntil([&] { return img->smallView->image() != nullptr; }));
  // Width 4 means the thumbnail came first. The full picture, 16 wide, is expected in the same
  // view once the viewer has been opened.
  EXPECT_EQ(img->smallView->image()->size().width, 4);
  ASSERT_TRUE(uit::tap(*img->smallView));
  auto viewer = ui::ImageViewer::current();
  ASSERT_TRUE(viewer);
  EXPECT_EQ(viewer->selectedView(), img->smallView.get());
  ASSERT_TRUE(uit::pumpUntil([&] { return img->smallView->image() && img->smallView->image()->size().width == 16; }));
  shot("page-image-viewer.png");
  auto* full = uit::findFirst<ui::ImageView>(viewer->window());
  ASSERT_TRUE(full);
  // A tap on the enlarged picture closes the viewer, which leaves no current one.
  EXPECT_TRUE(uit::tap(*full));
  uit::pump();
  EXPECT_FALSE(ui::ImageViewer::current());
}

// A link to an application the device does not have (no telephone,
// messages or mail here) says it cannot be opened, and opens nothing.
TEST_F(PageTest, ALinkToAnApplicationTheDeviceLacksSaysItCannotOpenIt) {
  for (const char* url : {"tel:4008001234", "sms:10086", "mailto:help@example.com"}) {
    const std::string pages =
        std::string(R"([{"views":[{"type":"link","hint":"联系我们","url":")") + url + R"(","width":200,"height":30}]}])";
    auto* p = open(pages);
    ASSERT_TRUE(p) << url;
    auto link = std::dynamic_pointer_cast<KQWLinkCom>(p->comArray[0]);
    ASSERT_TRUE(link) << url;
    auto& app = ui::Application::sharedApplication();
    // The application object is shared and keeps its history, so the check is that the count does
    // not grow.
    const size_t opened = app.openedURLs().size();
    // Clears a status left from the previous address; otherwise the same message from an earlier
    // pass could satisfy the checks below.
    ui::ProgressDisplay::dismiss();
    ASSERT_TRUE(uit::tap(*uit::findByText("联系我们")));
    uit::pump();
    EXPECT_EQ(app.canOpenQueries().back(), url);
    EXPECT_EQ(app.openedURLs().size(), opened) << url;
    EXPECT_EQ(ui::ProgressDisplay::status(), "不能打开该应用") << url;
    EXPECT_EQ(ui::ProgressDisplay::kind(), ui::ProgressDisplayKind::error) << url;
    // rfind with position 0 is a prefix test, so the picture is taken for the telephone link
    // alone.
    if (std::string(url).rfind("tel:", 0) == 0) shot("page-link-cannot-open.png");
    EXPECT_FALSE(uit::closeBrowser()) << url;
    nav_->popToRootViewControllerAnimated(false);
  }
}

TEST_F(PageTest, OlderSystemsGetTheDrawnBackButton) {
  for (const char* version : {"7.1", "8.0"}) {
    // The version is set before the page is opened, as the back item is looked at right after the
    // push. 7.1 expects a left bar item of the page's own, 8.0 expects none.
    platform::device::DeviceProfile::update([&](platform::device::DeviceProfile& p) { p.systemVersion = version; });
    open(R"([{"views":[]}])");
    EXPECT_EQ(nav_->topViewController()->navigationItem()->leftBarButtonItem() != nullptr, std::string(version) == "7.1");
    nav_->popToRootViewControllerAnimated(false);
  }
  // The device profile is shared beyond this test, so it must not stay at 8.0.
  platform::device::DeviceProfile::update([](platform::device::DeviceProfile& p) { p.systemVersion = "9.3"; });
}

TEST_F(PageTest, BackIsRefusedWhileRecording) {
  auto* p = open(R"([{"views":[]}])");
  ASSERT_TRUE(p);
  auto* pager = dynamic_cast<KQWTaskStepPageViewController*>(nav_->topViewController());
  ASSERT_TRUE(pager);
  struct Rec : platform::media::AudioRecorderDelegate {};
  // The recorder needs a delegate but nothing it reports matters here, so an empty one will do.
  // The local variable keeps it alive for the whole recording.
  auto rec = std::make_shared<Rec>();
  AudioUtil::startRecord(rec);
  ASSERT_TRUE(AudioUtil::isRecording());
  pager->onNavigationBackButtonClick();
  EXPECT_EQ(ui::ProgressDisplay::status(), "请先关闭录音");
  EXPECT_EQ(nav_->topViewController(), pager);
  AudioUtil::stopRecord();
  // The same call as before, now with the recorder stopped: the recording was the one thing that
  // held the page.
  pager->onNavigationBackButtonClick();
  EXPECT_EQ(nav_->topViewController(), root_.get());
}

// The standard back item (the only back from system 8 on) leaves the task as
// the pager's own back does: refused while recording, the tracker stopped, so
// that the next screen becomes its listener.
TEST_F(PageTest, TheStandardBackItemLeavesTheTaskAsThePagerBackDoes) {
  placeDevice(116.404, 39.915);
  const std::string withMap = R"([{"views":[{"type":"map","hint":"m"}]},{"views":[]}])";
  auto* p = open(withMap);
  ASSERT_TRUE(p);
  auto* pager = dynamic_cast<KQWTaskStepPageViewController*>(nav_->topViewController());
  ASSERT_TRUE(pager);
  ASSERT_TRUE(uit::pumpUntil([&] { return p->gps != nullptr; }));
  EXPECT_TRUE(KQWMapManager::sharedManager()->running());  // a map keeps tracking
  // The back button is looked up in the bar right after this, so the bar has to be laid out first.
  window_->layoutIfNeeded();
  auto* back = nav_->navigationBar()->backButton();
  ASSERT_TRUE(back);
  struct Rec : platform::media::AudioRecorderDelegate {};
  auto rec = std::make_shared<Rec>();
  AudioUtil::startRecord(rec);
  // The event goes straight to the button, so its action runs exactly as for a finished tap,
  // without depending on where the button lies.
  back->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
  EXPECT_EQ(ui::ProgressDisplay::status(), "请先关闭录音");
  EXPECT_EQ(nav_->topViewController(), pager);
  AudioUtil::stopRecord();
  back->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
  uit::pump();
  EXPECT_EQ(nav_->topViewController(), root_.get());
  EXPECT_FALSE(KQWMapManager::sharedManager()->running());

  auto* next = open(R"([{"views":[{"type":"input","category":"Address","hint":"a"}]}])");
  ASSERT_TRUE(next);
  // The new page can become the listener because leaving the previous one stopped the tracker. The
  // wait below then shows that a fix does reach this page.
  EXPECT_EQ(KQWMapManager::sharedManager()->delegate().get(), dynamic_cast<KQWMapGPSDelegate*>(next));
  ASSERT_TRUE(uit::pumpUntil([&] { return next->gps != nullptr; }));
}

// A map of width 0 takes the window's width less 10 on each side; any other
// width is its own, also one written for the 320-point screen.
TEST_F(PageTest, TheMapTakesItsOwnWidthOrTheWindowsForZero) {
  placeDevice(116.404, 39.915);
  // On the 320-point phone and on a wider one, where a width of 0 and one
  // of 300 differ.
  for (const double screen : {320.0, 375.0}) {
    // The width applies for one pass of the outer loop, as long as this object lives.
    apptest::PhoneWidth phone(screen, *window_, screen == 320 ? 568 : 667);
    const double W = window_->bounds().width();
    ASSERT_EQ(W, screen);
    struct Case {
      int width;
      double expected;
    } cases[] = {{0, W - 20}, {290, 290}, {300, 300}, {200, 200}, {280, 280}};
    // Worked through: width 0 gives 320 - 20 = 300 on the small phone and 375 - 20 = 355 on the
    // wide one, while 300 stays 300 on both.
    for (const auto& c : cases) {
      SCOPED_TRACE(std::to_string(int(screen)) + " " + std::to_string(c.width));
      auto* p = open(R"([{"views":[{"type":"map","hint":"m","width":)" + std::to_string(c.width) +
                     R"(,"height":160}]}])");
      ASSERT_TRUE(p);
      auto map = std::dynamic_pointer_cast<KQWMapCom>(p->comArray.at(0));
      ASSERT_TRUE(map);
      window_->layoutIfNeeded();
      // A null target converts to window coordinates, so the checks cover the offsets of the views
      // around the map as well as its own frame.
      const ui::Rect onWindow = map->mapView->convertRect_toView(map->mapView->bounds(), nullptr);
      // The left edge is 10 for the narrow maps too: they are placed from the left, not centred. A
      // 200-point map on the 375-point screen leaves 165 on its right.
      EXPECT_EQ(onWindow.origin.x, 10);
      EXPECT_EQ(onWindow.width(), c.expected);
      EXPECT_EQ(onWindow.height(), 160);
      if (c.expected == W - 20) {
        EXPECT_EQ(W - onWindow.maxX(), 10);
      }
      EXPECT_EQ(map->frame().width(), c.expected);
      nav_->popToRootViewControllerAnimated(false);
      uit::pump();
    }
  }
}

// The device and position components are numbered among the page's inputs
// but take no room: the remark below them sits where it would without them.
TEST_F(PageTest, DeviceAndPositionComponentsMoveNothingBelowThem) {
  auto* alone = open(R"([{"views":[{"type":"input","category":"Remark","hint":"r"}]}])");
  ASSERT_TRUE(alone);
  // Copied out before the pop, since the page behind the pointer may be gone afterwards.
  const double y = alone->comArray.at(0)->frame().origin.y;
  const ui::Size content = alone->scrollView->contentSize();
  nav_->popToRootViewControllerAnimated(false);
  uit::pump();
  auto* p = open(R"([{"views":[{"type":"input","category":"DeviceInfo"},{"type":"input","category":"GPS","hint":"g"},)"
                 R"({"type":"input","category":"Remark","hint":"r"}]}])");
  ASSERT_TRUE(p);
  ASSERT_EQ(p->comArray.size(), 3u);
  // The index counts the invisible components as well, so the remark is number 2 although it is
  // the sole one on screen.
  EXPECT_EQ(p->comArray[0]->extra_index, 0);
  EXPECT_EQ(p->comArray[1]->extra_index, 1);
  EXPECT_EQ(p->comArray[2]->extra_index, 2);
  // Without a superview they are held in comArray but never placed on the page.
  EXPECT_EQ(p->comArray[0]->superview(), nullptr);
  EXPECT_EQ(p->comArray[1]->superview(), nullptr);
  EXPECT_EQ(p->comArray[2]->frame().origin.y, y);
  EXPECT_EQ(p->scrollView->contentSize().height, content.height);
  shot("page-device-gps-remark.png");
}

// Leaving past the deadline ends the page's tracking and a recording still
// running on it, whose clip is deleted.
TEST_F(PageTest, LeavingAtTheDeadlineEndsTrackingAndRecording) {
  placeDevice(116.404, 39.915);
  auto* p = open(R"([{"views":[{"type":"map","hint":"m"},{"type":"input","category":"AudioUrlList","hint":"a"}]}])");
  ASSERT_TRUE(p);
  ASSERT_TRUE(uit::pumpUntil([&] { return p->gps != nullptr; }));
  auto info = infos_.back();
  info->overTime = 1;
  // begin_time is in epoch seconds. An hour back together with an overTime of 1 puts the task past
  // its deadline.
  pf::UserDefaults::standard()->setInteger_forKey(int64_t(pf::nowEpochSeconds()) - 3600, "begin_time");
  // This shared pointer keeps the component alive after the page is popped, so its isRecording can
  // still be read at the end.
  auto audio = std::dynamic_pointer_cast<KQWAudioList>(p->comArray[1]);
  ASSERT_TRUE(audio);
  audio->showRecordView();
  ASSERT_TRUE(AudioUtil::isRecording());
  // The path is copied while the recording runs, so the file can be looked for after the page has
  // been left.
  const std::string clip = audio->curAudioPath;
  p->commit();
  uit::pump();
  EXPECT_EQ(ui::ProgressDisplay::status(), "你已超时，任务无法提交");
  EXPECT_EQ(nav_->topViewController(), root_.get());
  EXPECT_FALSE(KQWMapManager::sharedManager()->running());
  EXPECT_FALSE(AudioUtil::isRecording());
  EXPECT_FALSE(audio->isRecording);
  EXPECT_FALSE(std::filesystem::exists(clip));
}

// The address of a fix: province, city and district, one space between
// each; an answer with none is no address.
TEST_F(PageTest, AnAddressWithNoPartIsNoAddress) {
  // The separators are kept even where a part is missing: a city alone has a space on both sides,
  // and a missing city leaves two spaces in the middle. Equal province and city are both written
  // out.
  struct Case {
    const char *province, *city, *district, *address;
  } cases[] = {{"", "", "", "无法解析到地址"}, {"", "北京市", "", " 北京市 "}, {"北京市", "", "东城区", "北京市  东城区"},
               {"北京市", "北京市", "东城区", "北京市 北京市 东城区"}};
  placeDevice(116.404, 39.915);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    // The answer is put in place before the page opens, because the lookup follows from the first
    // fix without further action by the test.
    mapsearchtest::searchModule(peer())->put("rgc", "", mapsearchtest::reverseAnswer("", c.province, c.city, c.district));
    auto* p = open(R"([{"views":[{"type":"input","category":"Address","hint":"门牌"}]}])");
    ASSERT_TRUE(p);
    // The wait also ends in the case with no parts, since the page then stores the message that no
    // address was found instead of an empty string.
    ASSERT_TRUE(uit::pumpUntil([&] { return !p->address.empty(); }));
    EXPECT_EQ(p->address, c.address);
    auto com = std::dynamic_pointer_cast<KQWAddressCom>(p->comArray[0]);
    ASSERT_TRUE(com);
    EXPECT_EQ(com->lbAutoAddress->text(), c.address);
    nav_->popToRootViewControllerAnimated(false);
    uit::pump();
  }
}

// A fix counts when its longitude and latitude are both above 0: only then
// does the page stop tracking, post "GPS" and look up the address; any
// other fix is kept as the page's position all the same.
TEST_F(PageTest, OnlyAFixAboveZeroOnBothAxesIsUsed) {
  struct Case {
    double x, y;
    bool used;
  } cases[] = {{116.404, 39.915, true}, {116.3, 0.0, false}, {0.0, 39.9, false}, {-73.9857, 40.7484, false},
               {151.2, -33.9, false}};
  placeDevice(-73.9857, 40.7484);  // what the kit reports meanwhile is no fix to use
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    auto* p = open(R"([{"views":[{"type":"input","category":"GPS","hint":"g"},
      {"type":"input","category":"Address","hint":"a"}]}])");
    ASSERT_TRUE(p);
    // Tracking must be running at the start; otherwise finding it stopped after a usable fix would
    // prove nothing.
    ASSERT_TRUE(KQWMapManager::sharedManager()->running());
    int posted = 0;
    // Registered before the fix is handed over so that the post is counted. It refers to the local
    // counter, so it is removed before the counter goes out of scope.
    auto obs = pf::NotificationCenter::defaultCenter()->addObserverForName("GPS", nullptr,
                                                                          [&](const pf::Notification&) { ++posted; });
    p->completeLocalGPS(FQGPS::buildQuickWithX_andY_andAccuray(float(c.x), float(c.y), 5));
    ASSERT_TRUE(p->gps);
    EXPECT_FLOAT_EQ(p->gps->x, float(c.x));
    uit::pump();
    pf::NotificationCenter::defaultCenter()->removeObserver(obs);
    EXPECT_EQ(posted, c.used ? 1 : 0);
    // An unusable fix leaves the tracker running, so the page can still get a better one.
    EXPECT_EQ(KQWMapManager::sharedManager()->running(), !c.used);
    if (c.used)
      EXPECT_TRUE(uit::pumpUntil([&] { return !p->address.empty(); }));
    else
      EXPECT_TRUE(p->needAddress && p->address.empty());
    // The manager is shared and would go on tracking into the next case after an unusable fix. It
    // is stopped here, and any open alerts are dismissed before the page is popped.
    KQWMapManager::sharedManager()->stop();
    for (const auto& a : ui::AlertView::visibleAlerts()) a->dismissWithClickedButtonIndex_animated(0, false);
    nav_->popToRootViewControllerAnimated(false);
    uit::pump();
  }
}

// Subtitles are the label category "sub_title" (or "single_title"); a label
// whose sub_type reads so is a web text like any other label.
TEST_F(PageTest, SubtitlesAreALabelCategory) {
  auto* p = open(R"([{"views":[{"type":"label","category":"sub_title","hint":"门店"},
    {"type":"input","category":"Remark","hint":"a"},
    {"type":"label","sub_type":"sub_title","hint":"<p>说明</p>"},
    {"type":"input","category":"Remark","hint":"b"},
    {"type":"label","category":"single_title","hint":"位置"},
    {"type":"input","category":"Remark","hint":"c"}]}])");
  ASSERT_TRUE(p);
  // Subtitles take a place in comArray too, so the remarks sit at 1, 3 and 5.
  ASSERT_EQ(p->comArray.size(), 6u);
  EXPECT_TRUE(dynamic_cast<KQWWebViewCom*>(p->comArray[2].get()));
  EXPECT_EQ(p->comArray[1]->extra_name, "门店");
  // A component takes the name of the nearest subtitle above it. The label at index 2 is a web
  // text and does not replace that name, so this remark still belongs to the first subtitle; the
  // one at index 4 changes it for the last remark.
  EXPECT_EQ(p->comArray[3]->extra_name, "门店");
  EXPECT_EQ(p->comArray[5]->extra_name, "位置");
}

// The service gives its pictures host-relative ("/files/…"): they load from
// the service's host.
TEST_F(PageTest, HostRelativePicturesLoadFromTheServiceHost) {
  auto* p = open(R"([{"views":[{"type":"image","url":"/files/big.png","thumbnail_url":"/files/small.png",
    "width":100,"height":60}]}])");
  ASSERT_TRUE(p);
  auto img = std::dynamic_pointer_cast<KQWIMGCom>(p->comArray[0]);
  ASSERT_TRUE(img);
  EXPECT_EQ(img->smallView->imageUrl(), ServerAPI::sharedAPI()->FERNQUILL_HOST() + "/files/small.png");
  ASSERT_TRUE(uit::pumpUntil([&] { return img->smallView->image() != nullptr; }));
  // 80 is the pixel width of the picture itself, as the peer serves it; the layout's 100 is the
  // size of the view.
  EXPECT_EQ(img->smallView->image()->pixelWidth(), 80);
  EXPECT_FALSE(peer().requests("FERNQUILL_HOST", "/files/small.png").empty());
}

// Focusing a field moves the page so that the field's component sits 5
// points below the page's top (whatever the keyboard's height); the page
// goes back to 0 when the keyboard hides.
TEST_F(PageTest, FocusingAFieldMovesItsComponentToThePagesTop) {
  std::string views;
  for (int i = 0; i < 4; ++i) views += std::string(i ? "," : "") + R"({"type":"input","category":"Remark","hint":"r)" +
                                       std::to_string(i) + R"("})";
  auto* p = open(R"([{"views":[)" + views + "]}]");
  ASSERT_TRUE(p);
  ASSERT_EQ(p->comArray.size(), 4u);
  const double screenBottom = ui::Screen::bounds().height();
  const ui::Rect rest = p->view()->frame();
  ASSERT_EQ(rest.origin.y, 0);
  auto windowRect = [](ui::View& v) { return v.convertRect_toView(v.bounds(), nullptr); };
  // The keyboard height is varied but does not enter the expected position: both values must give
  // the same shift for the same field.
  for (double keyboard : {0.0, 216.0})
    for (size_t i : {size_t(0), size_t(3)}) {
      SCOPED_TRACE("keyboard " + std::to_string(keyboard) + ", field " + std::to_string(i));
      apptest::KeyboardHeight height(keyboard);
      auto remark = std::dynamic_pointer_cast<KQWRemarkCom>(p->comArray[i]);
      ASSERT_TRUE(remark);
      ASSERT_LT(windowRect(*remark).origin.y + 20, screenBottom);  // a person can reach it
      ASSERT_TRUE(uit::tap(*remark->tvRemark));
      uit::pump();
      ASSERT_TRUE(remark->tvRemark->isFirstResponder());
      EXPECT_TRUE(remark->isActive);
      // Example: a component at 200 with activePostionY 0 and no scrolling gives -200 + 5 = -195,
      // so its top shows at 5. If the content is already scrolled by 50, the shift is -145, and
      // 200 - 50 - 145 is again 5.
      const double expected = -remark->frame().origin.y - remark->activePostionY + 5.0 + p->scrollView->contentOffset().y;
      EXPECT_DOUBLE_EQ(p->view()->frame().origin.y, expected);
      if (i == 3 && keyboard > 0) shot("page-typing-over-keyboard.png");
      p->view()->endEditing(true);
      uit::pump();
      // Back at the resting frame, which is also the starting point the next pass relies on.
      EXPECT_EQ(p->view()->frame(), rest);
    }
}

// A remark shows its hint as its text; editing a remark that still shows
// the hint empties it, and what is typed then is drawn grey.
TEST_F(PageTest, ARemarksHintIsItsInitialTextAndTypedTextIsGrey) {
  auto* p = open(R"([{"views":[{"type":"input","category":"Remark","hint":"请描述门头情况"}]}])");
  ASSERT_TRUE(p);
  auto remark = std::dynamic_pointer_cast<KQWRemarkCom>(p->comArray[0]);
  ASSERT_TRUE(remark);
  EXPECT_EQ(remark->tvRemark->text(), "请描述门头情况");
  EXPECT_EQ(remark->tvRemark->placeholder, "");
  // The text view is not empty here, yet the remark does not count as filled in: the hint is told
  // apart from an answer.
  EXPECT_FALSE(remark->finishedInput);
  EXPECT_EQ(remark->inputData()->detail, "请描述门头情况");  // never touched
  ASSERT_TRUE(uit::tap(*remark->tvRemark));
  uit::pump();
  EXPECT_EQ(remark->tvRemark->text(), "");  // the hint goes when editing begins
  EXPECT_EQ(remark->inputData()->detail, "");
  ASSERT_TRUE(uit::typeText(*remark->tvRemark, "门头完好"));
  EXPECT_EQ(remark->tvRemark->text(), "门头完好");
  EXPECT_TRUE(remark->finishedInput);
  // The darkest pixel inside the field stands for the text colour. Black text would come out near
  // 0, so the range from 100 to 150 allows a mid grey with some room for the drawing of the
  // glyphs.
  const int typed = apptest::darkestInside(*remark->tvRemark);
  EXPECT_GE(typed, 100);  // grey, not black
  EXPECT_LE(typed, 150);
  shot("page-remark-typed.png");
  EXPECT_EQ(remark->inputData()->detail, "门头完好");
  remark->tvRemark->setText("请描述门头情况");
  // Ends the editing first, so that the next tap begins a new one. The emptying happens when
  // editing begins and depends on the text being equal to the hint, not on whether the remark was
  // edited before.
  p->disableAllComActive();
  uit::pump();
  ASSERT_TRUE(uit::tap(*remark->tvRemark));
  uit::pump();
  EXPECT_EQ(remark->tvRemark->text(), "");  // the hint again: emptied again
}

}  // namespace
