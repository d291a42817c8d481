// Components, positions, the image cache names and the QR code on their own.
#include <random>

#include "app/ViewControllers/TaskViewController/dyn_view_helper.h"
#include "app/ViewControllers/TaskViewController/kqw_photo_list.h"
#include "platform/foundation/json.h"
#include "platform/foundation/sandbox.h"
#include "platform/ui/alert.h"
#include "platform/ui/storyboard.h"
#include "task_test_support.h"

namespace {

using namespace tasktest;
namespace pf = platform::foundation;

// Keeps each non-null fix in the order it came and counts the null answers apart, so a test can
// tell a reported position, a failure and no callback at all from one another. The shared pointers
// are kept as they arrive, which lets a test compare the objects themselves.
struct GpsRecorder : KQWMapGPSDelegate {
  std::vector<std::shared_ptr<FQGPS>> fixes;
  int nils = 0;
  void completeLocalGPS(const std::shared_ptr<FQGPS>& gps) override {
    if (gps) fixes.push_back(gps);
    else ++nils;
  }
};

class PositionTest : public ScreenTest {};

// The tracker reports an update only with longitude and latitude above 0;
// any other is ignored entirely (no callback, no "LOADING").
TEST_F(PositionTest, TrackerReportsOnlyPositiveFixesAndDenial) {
  auto r = std::make_shared<GpsRecorder>();
  int loading = 0;
  auto obs = pf::NotificationCenter::defaultCenter()->addObserverForName("LOADING", nullptr,
                                                                         [&](const pf::Notification&) { ++loading; });
  placeDevice(116.4, 39.9, 30);
  KQWMapManager::sharedManager()->startWithDelegate(r);
  ASSERT_TRUE(uit::pumpUntil([&] { return !r->fixes.empty(); }));
  // Exactly one: the wait above ends at the first fix, and a device placed once must not be
  // reported twice by then.
  ASSERT_EQ(r->fixes.size(), 1u);
  EXPECT_NEAR(r->fixes[0]->x, 116.4, 1e-4);
  EXPECT_EQ(r->fixes[0]->radius, 30);
  EXPECT_EQ(loading, 1);
  // Longitude 151.2 with latitude -33.9 fails on the latitude alone, -73.98 with 40.75 on the
  // longitude alone, and a single 0 is enough to drop an update. Only the last row has both values
  // above 0.
  struct Case {
    double lng, lat;
    bool reported;
  } cases[] = {{116.3, 0.0, false}, {0.0, 39.9, false},    {0, 0, false},       {-58.4, -34.6, false},
               {151.2, -33.9, false}, {-73.98, 40.75, false}, {121.47, 31.23, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.lng) + "," + std::to_string(c.lat));
    // The counts are taken before each update and compared as differences, so a row does not
    // depend on how many rows before it were reported.
    const size_t fixes = r->fixes.size();
    const int posted = loading;
    auto u = std::make_shared<KMKUserLocation>();
    u->location.coordinate.longitude = c.lng;
    u->location.coordinate.latitude = c.lat;
    // The two accuracies differ so that the radius shows which one was taken; with equal values
    // the check below could not tell.
    u->location.horizontalAccuracy = 20;
    u->location.verticalAccuracy = 40;
    // The update is handed straight to the manager, not through the simulator. The checks follow
    // without pumping, so both the delegate and the notification have to be reached within this
    // call.
    KQWMapManager::sharedManager()->didUpdateUserLocation(u);
    EXPECT_EQ(r->fixes.size(), fixes + (c.reported ? 1 : 0));
    EXPECT_EQ(loading, posted + (c.reported ? 1 : 0));
    if (c.reported) {
      EXPECT_NEAR(r->fixes.back()->x, c.lng, 1e-4);
      EXPECT_EQ(r->fixes.back()->radius, 40);  // the larger accuracy
    }
  }
  loc::LocationSimulator::failWithError(loc::kLocationErrorDenied);
  uit::pump();
  // A denial gives one nil. As the count covers the whole test, it also shows that none of the six
  // ignored updates was answered with a nil.
  EXPECT_EQ(r->nils, 1);
  EXPECT_FALSE(KQWMapManager::sharedManager()->running());
  // The block writes to the local counter by reference, so it has to be unregistered before that
  // counter goes out of scope.
  pf::NotificationCenter::defaultCenter()->removeObserver(obs);
}

TEST_F(PositionTest, OneShotListenersShareTheFirstFixAndFailuresAnswerAtOnce) {
  auto m = MapManager::sharedMapManager();
  auto a = std::make_shared<GpsRecorder>(), b = std::make_shared<GpsRecorder>();
  // Starts from the settings in force and changes only the authorization, so the other location
  // settings stay as the fixture left them.
  loc::LocationSettings denied = loc::locationSettings();
  denied.authorizationStatus = loc::AuthorizationStatus::Denied;
  loc::setLocationSettings(denied);
  m->start();
  uit::pump();
  m->getLocationPointWithDelegate(a);
  EXPECT_EQ(a->nils, 1);  // denied: nil at once
  // The manager is stopped before the permission changes and started again afterwards, so the
  // second half begins with a new start under the new authorization.
  m->stop();
  denied.authorizationStatus = loc::AuthorizationStatus::AuthorizedWhenInUse;
  loc::setLocationSettings(denied);
  // A latitude of -33.9 would be ignored by the KQWMapManager tracker tested above; MapManager
  // does hand such a position to its listeners.
  placeDevice(151.2, -33.9, 20);
  m->start();
  m->getLocationPointWithDelegate(a);
  m->getLocationPointWithDelegate(b);
  // With no fix yet, the request only waits: neither nil nor a position comes before the run loop
  // turns.
  EXPECT_TRUE(a->fixes.empty());
  ASSERT_TRUE(uit::pumpUntil([&] { return !a->fixes.empty(); }));
  ASSERT_EQ(a->fixes.size(), 1u);
  ASSERT_EQ(b->fixes.size(), 1u);
  EXPECT_EQ(a->fixes[0], b->fixes[0]);  // one object, in the order they asked
  pushFix(151.3, -33.8, 20);
  m->getLocationPointWithDelegate(b);  // the newest fix, synchronously
  // There is no pump between the push and this check, so once a fix is known the request must be
  // answered inside the call. The count of 2 also shows that the pushed fix was not sent to b a
  // second time on its own.
  ASSERT_EQ(b->fixes.size(), 2u);
  EXPECT_NEAR(b->fixes[1]->x, 151.3, 1e-4);
  m->stop();
}

TEST_F(PositionTest, ReverseGeocodingAnswersOnALaterTurn) {
  // Collects the answers in order, so got[0] belongs to the working request and got[1] to the
  // failing one.
  struct Addr : QWMapAddressInfoDelegate {
    std::vector<std::shared_ptr<FQAddress>> got;
    void completeStreetName(const std::shared_ptr<FQAddress>& a) override { got.push_back(a); }
  };
  auto a = std::make_shared<Addr>();
  MapManager::sharedMapManager()->start();
  MapManager::sharedMapManager()->getAddrInfoWithGps_andDelegate(FQGPS::buildQuickWithX_andY_andAccuray(-73.9857f, 40.7484f, 5), a);
  EXPECT_TRUE(a->got.empty());
  ASSERT_TRUE(uit::pumpUntil([&] { return a->got.size() == 1; }));
  EXPECT_EQ(a->got[0]->city, "纽约");
  EXPECT_EQ(a->got[0]->adderTitle, "纽约 第五大道 350号");
  // The service fails: an empty address.
  peer().fault("MAP_OPENAPI_HOST", "/api", fqpeer::SearchModule::gatewayPage().once());
  MapManager::sharedMapManager()->getAddrInfoWithGps_andDelegate(FQGPS::buildQuickWithX_andY_andAccuray(10, 10, 5), a);
  ASSERT_TRUE(uit::pumpUntil([&] { return a->got.size() == 2; }));
  // A failure still calls back with an address object, not a null, so whoever waits for the answer
  // gets one and can read an empty title from it.
  EXPECT_EQ(a->got[1]->adderTitle, "");
  MapManager::sharedMapManager()->stop();
}

TEST(ExtraText, NamesWithQuotesAndBackslashesParseBack) {
  // The last name holds a control byte, a quote, both braces and a comma. Written unescaped, the
  // quote would end the string early and the brace would close the object, so the text would no
  // longer parse.
  for (std::string name : {std::string("名字\"引号\\斜线"), std::string("plain"), std::string("\x01\"}{,")}) {
    KQWRemarkCom com;
    com.setExtraWithPage_andIndex_andName(2, 3, name);
    FQUserInput input;
    com.setExtrPropertyWithInput(input);
    auto parsed = pf::parseJson(input.extraDesc);
    ASSERT_TRUE(parsed.ok()) << input.extraDesc;
    EXPECT_EQ(parsed.value["name"].stringValue(), name);
    EXPECT_EQ(parsed.value["page"].integerValue(), 2);
    // The member count catches a name that parses but has leaked out of its string and added a
    // member of its own.
    EXPECT_EQ(parsed.value.dictionaryItems().size(), 3u);
  }
}

TEST(ExtraText, MutatedNamesAlwaysGiveThreeMembers) {
  // The fixed seed makes the sequence of names the same on each run, so a failing name comes up
  // again.
  std::mt19937 rng(7);
  const std::string pieces[] = {"\"", "\\", "}", "{", ",", ":", "名", "\x01", "\xff", "a", "\n"};
  for (int i = 0; i < 3000; ++i) {
    std::string name;
    // Joins 0 to 11 pieces, so the empty name is covered too. The byte 0xFF never occurs in valid
    // UTF-8, which means the extra must parse even when the name is not proper text; only the
    // parse and the member count are checked here.
    for (int n = rng() % 12; n > 0; --n) name += pieces[rng() % std::size(pieces)];
    KQWRemarkCom com;
    com.setExtraWithPage_andIndex_andName(int(rng() % 5), int(rng() % 9), name);
    FQUserInput input;
    com.setExtrPropertyWithInput(input);
    auto parsed = pf::parseJson(input.extraDesc);
    ASSERT_TRUE(parsed.ok()) << input.extraDesc;
    EXPECT_EQ(parsed.value.dictionaryItems().size(), 3u);
  }
}

// Builds the least a component needs for setCom in these tests. A height of 0 stands for "not
// given".
std::shared_ptr<FQComponent> component(const std::string& hint, float height = 0) {
  auto c = std::make_shared<FQComponent>();
  c->type = "input";
  c->hint = hint;
  c->height = height;
  return c;
}

TEST(Components, SubtitlesSplitAtTheFirstSemicolon) {
  // Both the ASCII and the fullwidth semicolon split, but the ASCII one is preferred wherever it
  // stands: "a；b;c" gives index "a；b" and title "c", although the fullwidth one comes first. A
  // null index means no separator: the index label is hidden and the whole hint becomes the title.
  struct Case {
    const char *hint, *index, *title;
  } cases[] = {{"1;门店", "1", "门店"}, {"2；位置", "2", "位置"}, {"a；b;c", "a；b", "c"}, {"无分隔", nullptr, "无分隔"}};
  for (const auto& c : cases) {
    KQWSubTitleCom sub;
    sub.setCom(component(c.hint));
    EXPECT_EQ(sub.lbIndex->isHidden(), c.index == nullptr) << c.hint;
    if (c.index) {
      EXPECT_EQ(sub.lbIndex->text(), c.index);
    }
    EXPECT_EQ(sub.lbTitle->text(), c.title);
  }
}

TEST(Components, RemarkDeviceAndAddressAnswers) {
  auto remark = std::make_shared<KQWRemarkCom>();
  // Read before setCom, which may change the frame, so that it is the height from the nib.
  const double nibHeight = remark->frame().height();
  remark->setCom(component("提示"));
  EXPECT_EQ(remark->frame().height(), nibHeight);  // height 0 keeps the nib's
  EXPECT_EQ(remark->inputData()->detail, "提示");    // never touched: the hint
  remark->setCom(component("提示", 50));
  // A given height is not the frame's height: 20 points are added to it, so 50 becomes 70.
  EXPECT_EQ(remark->frame().height(), 70);
  // The registration comes first because make finds the component by its name.
  KQWRegisterComponents();
  auto device = KQWComRegistry::make("KQWDeviceInfo", component("设备"));
  ASSERT_TRUE(device);
  // The device answer needs nothing from the user, so it counts as finished as soon as it is made.
  EXPECT_TRUE(device->finishedInput);
  auto detail = pf::parseJson(device->inputData()->detail).value;
  EXPECT_EQ(detail["os"].stringValue(), "iOS 9.3");
  // Neither the device component nor the position component is shown: they
  // take no room on the page.
  ui::View page(ui::Rect(0, 0, 320, 600));
  EXPECT_FALSE(device->drawToParent_andDivY(page, 10));
  EXPECT_EQ(device->superview(), nullptr);
  auto gps = std::dynamic_pointer_cast<KQWGPSCom>(ui::Nib::loadNibNamed_owner("KQWGPSCom", nullptr).front());
  ASSERT_TRUE(gps);
  gps->setCom(component("位置"));
  EXPECT_FALSE(gps->drawToParent_andDivY(page, 60));
  EXPECT_EQ(gps->superview(), nullptr);
  EXPECT_TRUE(page.subviews().empty());
  // Unlike the device component, the position is unfinished until it has been refreshed.
  EXPECT_FALSE(gps->finishedInput);
  gps->refreshGPS();
  // The alerts are closed without animation, and the next check follows with no pump, so the
  // position must be finished by then.
  for (const auto& a : ui::AlertView::visibleAlerts()) a->dismissWithClickedButtonIndex_animated(0, false);
  EXPECT_TRUE(gps->finishedInput);
  // Both parts are needed: an automatic address that is not one of the two "no position" texts,
  // and some typed text. "北京 海淀" with nothing typed is unfinished, and so is "二楼" behind either
  // placeholder.
  struct Case {
    const char *automatic, *typed;
    bool finished;
  } cases[] = {{"暂无位置信息", "二楼", false}, {"无法获取位置", "二楼", false}, {"北京 海淀", "", false}, {"北京 海淀", "二楼", true}};
  for (const auto& c : cases) {
    auto address = std::make_shared<KQWAddressCom>();
    address->setCom(component("补充"));
    address->lbAutoAddress->setText(c.automatic);
    address->tfAddress->setText(c.typed);
    address->valueChanged();
    EXPECT_EQ(address->finishedInput, c.finished) << c.automatic << c.typed;
    // The answer joins the two parts with no separator, finished or not, so a placeholder can end
    // up in it: "暂无位置信息二楼".
    EXPECT_EQ(address->inputData()->detail, std::string(c.automatic) + c.typed);
  }
}

// Placed on pages of either width, the text boxes run to the page's
// margin like the other components.
TEST(Components, RemarkAndAddressBoxesTakeThePagesWidth) {
  for (double width : {320.0, 375.0, 414.0}) {
    ui::View page(ui::Rect(0, 0, width, 600));
    auto remark = std::make_shared<KQWRemarkCom>();
    remark->setCom(component("备注"));
    ASSERT_TRUE(remark->drawToParent_andDivY(page, 10));
    // 15 points stay free on each side: a page 375 wide gives 345. The text view inside is checked
    // apart, as resizing the component alone would not prove that its box followed.
    EXPECT_EQ(remark->frame().width(), width - 30);
    EXPECT_EQ(remark->tvRemark->frame().width(), width - 30) << width;
    auto address = std::make_shared<KQWAddressCom>();
    address->setCom(component("门店地址"));
    ASSERT_TRUE(address->drawToParent_andDivY(page, 200));
    EXPECT_EQ(address->tfAddress->frame().width(), address->frame().width()) << width;
    EXPECT_EQ(address->lbAutoAddress->frame().width(), address->frame().width()) << width;
  }
}

// Components are made 320 points wide and then given the page's width: their
// titles run to the page's margin and the app row is a button all across.
TEST(Components, TitlesAndTheAppRowTakeThePagesWidth) {
  KQWRegisterComponents();
  // Gives null when the nib is empty or its first view is not a component. The caller's cast
  // passes that null on, and its assertion then stops the test.
  auto nib = [](const std::string& name, const std::shared_ptr<FQComponent>& com) {
    auto views = ui::Nib::loadNibNamed_owner(name, nullptr);
    auto v = views.empty() ? nullptr : std::dynamic_pointer_cast<KQWBaseCom>(views.front());
    if (v) v->setCom(com);
    return v;
  };
  // Free space to the right of a view, in the page's coordinates. A frame is relative to its own
  // parent, so nested labels have to be converted first: on a page 375 wide, a label ending at 360
  // gives 15.
  auto gap = [](ui::View& v, ui::View& page) {
    const ui::Rect r = v.convertRect_toView(v.bounds(), &page);
    return page.bounds().width() - (r.origin.x + r.width());
  };
  for (double width : {320.0, 375.0, 414.0}) {
    SCOPED_TRACE(width);
    ui::View page(ui::Rect(0, 0, width, 600));
    auto sub = std::make_shared<KQWSubTitleCom>();
    sub->setCom(component("请在门店内完成以下问题"));
    ASSERT_TRUE(sub->drawToParent_andDivY(page, 0));
    EXPECT_EQ(gap(*sub->lbTitle, page), 15);
    auto photos = std::dynamic_pointer_cast<KQWPhotoList>(nib("KQWPhotoList", component("店内照片")));
    ASSERT_TRUE(photos);
    ASSERT_TRUE(photos->drawToParent_andDivY(page, 40));
    EXPECT_EQ(gap(*photos->lbTitle, page), 15);
    auto app = std::make_shared<KQWAppTest>();
    auto com = component("下载测试应用");
    // Set before setCom, so the row has its link when it takes the component.
    com->downloadUrl = "http://127.0.0.1:9/app";
    app->setCom(com);
    ASSERT_TRUE(app->drawToParent_andDivY(page, 160));
    EXPECT_EQ(gap(*app->lbHint, page), 15);
    // The point lies 5 points from the right edge and 35 below the top of the row, inside the
    // 15-point margin that the title keeps free. On a page 375 wide that is x = 370, so only a
    // button running the full width is hit.
    ui::View* hit = page.hitTest_withEvent(ui::Point{width - 5, 160 + 35}, nullptr);
    ASSERT_TRUE(hit);
    EXPECT_TRUE(dynamic_cast<ui::Button*>(hit)) << hit->className();
    EXPECT_TRUE(hit->isDescendantOfView(app.get()));
  }
}

TEST(StepProgressView, DotsAndBarsFollowTheStep) {
  KQWStepProgressView one(ui::Rect(0, 0, 280, 15));
  // A single step has no progress to show, so not even one dot is made.
  one.initDrawWithCount(1);
  EXPECT_TRUE(one.pointImageViews.empty());
  one.setStepProcessValue(0);  // nothing drawn: nothing happens
  KQWStepProgressView three(ui::Rect(0, 0, 280, 15));
  three.initDrawWithCount(3);
  ASSERT_EQ(three.pointImageViews.size(), 3u);
  // There is one bar between each two neighbouring dots, so one fewer than there are dots.
  ASSERT_EQ(three.progressViews.size(), 2u);
  EXPECT_EQ(three.pointImageViews[2]->frame().origin.x, 265);
  // Each dot is 15 wide, so the last starts at 280 - 15 = 265. Three dots leave 235 points for two
  // bars of 117.5 each; a bar 2 high is centred in 15 at y = 6.5.
  EXPECT_EQ(three.progressViews[0]->frame(), ui::Rect(15, 6.5, (280 - 45) / 2.0, 2));
  // Steps count from 0: value 1 lights the second dot and fills the bar leading to it, and the bar
  // behind it stays empty.
  three.setStepProcessValue(1);
  EXPECT_TRUE(three.pointImageViews[1]->isHighlighted());
  EXPECT_FALSE(three.pointImageViews[2]->isHighlighted());
  EXPECT_EQ(three.progressViews[0]->progress(), 1.0);
  EXPECT_EQ(three.progressViews[1]->progress(), 0.0);
}

TEST(AsyncImageView, CacheNamesAndHostileIds) {
  // An imageId in the query names the file and ends at the "&"; without one the last part of the
  // path is used. An id with a slash or a backslash, or a last part of "..", gives an empty name.
  struct Case {
    const char* url;
    const char* name;
  } cases[] = {{"http://127.0.0.1:1/pic/abc.jpg", "thumb_abc.jpg"},
               {"http://127.0.0.1:1/show?imageId=42&w=100", "thumb_42"},
               {"http://127.0.0.1:1/show?imageId=../../etc&w=1", ""},
               {"http://127.0.0.1:1/show?imageId=a\\b", ""},
               {"http://127.0.0.1:1/pic/..", ""}};
  for (const auto& c : cases) {
    EMAsyncImageView v(ui::Rect(0, 0, 10, 10));
    v.setImageUrl(std::string(c.url));
    EXPECT_EQ(v.fileName(), c.name) << c.url;
    v.setImageUrl(std::nullopt);
    EXPECT_FALSE(v.isDownloading());
  }
}

TEST(AsyncImageView, MutatedUrlsNeverNameAFileOutsideCaches) {
  std::mt19937 rng(19);
  // Mostly separators, dots and the signs of queries and escapes, so that many of the URLs
  // resemble attempts at a path or an id.
  const std::string alphabet = "/.?&=\\%a1_";
  for (int i = 0; i < 2000; ++i) {
    std::string url = "http://127.0.0.1:1/";
    for (int n = rng() % 24; n > 0; --n) url += alphabet[rng() % alphabet.size()];
    EMAsyncImageView v(ui::Rect(0, 0, 10, 10));
    v.setImageUrl(url);
    const std::string path = v.filePath();
    // An empty path means that the name was refused, which is a valid result; only accepted names
    // are checked further.
    if (!path.empty()) {
      EXPECT_EQ(path.rfind(pf::Sandbox::cachesDir(), 0), 0u) << url;
      // The search starts right behind the caches directory's own text, so any further slash would
      // mean a subdirectory. This relies on cachesDir() ending in a slash itself.
      EXPECT_EQ(path.find('/', pf::Sandbox::cachesDir().size()), std::string::npos) << url;
    }
    v.setImageUrl(std::nullopt);
  }
}

TEST(QRCode, ModulesWithAQuietMargin) {
  auto img = KQWQRCodeImage("http://127.0.0.1/fernquill/n/share?u=1", 160);
  ASSERT_TRUE(img);
  // An empty text gives no image, not a blank one.
  EXPECT_FALSE(KQWQRCodeImage("", 160));
  // Version 3 (29 modules) for this link: the finder's corner module is dark, the margin clear.
  const double module = 160.0 / (29 + 6);
  // The margin is 3 modules on each side, hence 29 + 6. A module is about 4.57 pixels, and 3.5
  // modules is about pixel 16, the middle of the first module behind the margin. The low byte is
  // 255 on the dark module and 0 on the clear margin, the reverse of a brightness.
  EXPECT_EQ(img->pixelAt(int(3.5 * module), int(3.5 * module)) & 0xFF, 0xFFu);
  EXPECT_EQ(img->pixelAt(1, 1) & 0xFF, 0u);
}

}  // namespace
