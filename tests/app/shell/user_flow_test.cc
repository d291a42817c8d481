// The program as a user meets it on the local service peer with the
// repository's fixtures (the peer the program embeds when no host is set):
// started as the program starts, then driven through the ui test driver
// from the task centre, with the device profile's own default position.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

#include "app/ViewControllers/TaskViewController/kqw_audio_list.h"
#include "app/ViewControllers/TaskViewController/kqw_choice_com.h"
#include "app/ViewControllers/TaskViewController/kqw_file_chooser.h"
#include "app/ViewControllers/TaskViewController/kqw_image_chooser.h"
#include "app/ViewControllers/TaskViewController/kqw_map_manager.h"
#include "app/ViewControllers/TaskViewController/kqw_photo_list.h"
#include "app/ViewControllers/TaskViewController/kqw_task_list.h"
#include "app/ViewControllers/TaskViewController/kqw_task_photo.h"
#include "app/ViewControllers/TaskViewController/kqw_task_step.h"
#include "app/shell/audio_util.h"
#include "app/shell/kqw_app_delegate.h"
#include "app/shell/kqw_main_view_controller.h"
#include "app/shell/storyboards.h"
#include "kits/account/PEXOLib/Classes/PEXOLoginShareService.h"
#include "kits/account/PEXOLib/Classes/PEXOMainManager.h"
#include "platform/device/device_profile.h"
#include "platform/foundation/json.h"
#include "platform/foundation/sandbox.h"
#include "platform/foundation/user_defaults.h"
#include "platform/location/location_settings.h"
#include "platform/ui/image.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/testing/driver.h"
#include "tests/app/ViewControllers/TaskViewController/map_view_checks.h"
#include "tests/app/support/app_session.h"
#include "tests/platform/media/make_video.h"
#include "tests/support/program_peer.h"
#include "tools/peer/peer.h"
#include "tools/peer/peer_settings.h"
#include "tools/peer/service_module.h"
#include "tools/peer/town.h"
#include "tools/peer/town_search.h"

namespace {

namespace pf = platform::foundation;
namespace ui = platform::ui;
namespace uit = platform::ui::testing;
namespace fs = std::filesystem;

// The peer as the program embeds it: every host, the repository's fixtures.
fqpeer::Peer& peer() { return fqtest::programPeer(); }

// The demo town of the repository's fixtures, as the peer answers about it.
const fqpeer::Town& town() {
  static const fqpeer::Town t = [] {
    auto made = fqpeer::Town::load(fqpeer::Fixtures({fqpeer::Peer::repositoryDataDir()}));
    if (!made) ADD_FAILURE() << "no town in the repository's fixtures";
    return made.value_or(fqpeer::Town());
  }();
  return t;
}

// A position of the last request of the peer's search hosts holding `qt`:
// "x" and "y", or the middle of "ar", in degrees.
std::optional<fqpeer::TownPoint> askedAt(const std::string& qt) {
  std::optional<fqpeer::TownPoint> at;
  for (const auto& e : peer().exchanges()) {
    if (e.request.target.find("qt=" + qt) == std::string::npos) continue;
    const std::string x = e.request.queryParam("x"), y = e.request.queryParam("y");
    if (!x.empty() && !y.empty()) at = fqpeer::TownGeo({std::stod(x), std::stod(y)});
    if (auto r = fqpeer::ParseMapRect(e.request.queryParam("ar")))
      at = fqpeer::TownGeo({(r->left + r->right) / 2, (r->bottom + r->top) / 2});
  }
  return at;
}

// The address line the task screens show for the last reverse geocoding:
// province, city and the district of the town holding the position.
std::string townAddressLine() {
  auto at = askedAt("rgc");
  const fqpeer::Town::District* d = at ? town().districtAt(*at) : nullptr;
  return town().cityName + " " + town().cityName + " " + (d ? d->name : "");
}

class PeerEnvironment : public ::testing::Environment {
 public:
  void TearDown() override { peer().stop(); }
};
const auto* const kPeerEnvironment = ::testing::AddGlobalTestEnvironment(new PeerEnvironment);

std::string artifactPath(const std::string& name) {
  const char* dir = std::getenv("FQ_ARTIFACTS_DIR");
  std::string folder = dir && *dir ? dir : (fs::temp_directory_path() / "fq-user-flow-artifacts").string();
  fs::create_directories(folder);
  return folder + "/" + name;
}

std::string bytesOf(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class UserFlowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    peer();
    // Each test is the program's first run.
    for (const std::string& key : {std::string("EVER-USE"), std::string("login_already"),
                                   KQWMainViewController::phoneBindKey()})
      pf::UserDefaults::standard()->removeObjectForKey(key);
    // Signed in earlier: the sign-in host resumes the kept account.
    ASSERT_TRUE(apptest::keepSignedInAccount(peer()));
    // The phone's camera, photo library and microphone; the position is the
    // profile's default one.
    dir_ = pf::Sandbox::tmpDir() + "user-flow/";
    fs::remove_all(dir_);
    fs::create_directories(dir_ + "library");
    std::vector<uint8_t> px(size_t(800) * 600 * 4, 150);
    ASSERT_TRUE(ui::Image::fromRGBA(800, 600, px, false)->writeToFile(dir_ + "camera.jpg", 0.9));
    ASSERT_TRUE(ui::Image::fromRGBA(800, 600, px, false)->writeToFile(dir_ + "library/a.jpg", 0.9));
    test_media::VideoSpec spec;
    spec.frames = 20;
    ASSERT_TRUE(test_media::makeVideo(dir_ + "library/b.mov", spec));
    platform::device::DeviceProfile::update([&](platform::device::DeviceProfile& p) {
      p.cameraAvailable = true;
      p.cameraSource = dir_ + "camera.jpg";
      p.photoLibraryPath = dir_ + "library";
      p.recordPermission = platform::device::RecordPermissionState::granted;
      p.userGrantsRecordPermission = true;
    });
  }
  void TearDown() override {
    apptest::endAppSession(delegate_);
  }

  // The program's start, then the way to the task centre a first run takes:
  // the guide, the terms, and back from the phone binding it offers.
  void startToTaskCentre() {
    apptest::launchApp(delegate_);
    uit::pump();
    ASSERT_TRUE(uit::pumpUntil([] { return uit::findByText("跳过"); }));
    ASSERT_TRUE(uit::tapText("跳过"));
    ASSERT_TRUE(uit::pumpUntil([] { return uit::findByText("立即进入"); }));
    ASSERT_TRUE(uit::tapText("立即进入"));
    ASSERT_TRUE(uit::pumpUntil([] { return uit::findByText("接受协议"); }));
    ASSERT_TRUE(uit::tapText("接受协议"));
    ASSERT_TRUE(uit::pumpUntil([] { return uit::findByText("绑定手机号"); }));
    // Back to the main screen, whose bar says 情报处 until a tab is chosen.
    ASSERT_TRUE(uit::tapText("< 情报处"));
    ASSERT_TRUE(uit::pumpUntil([] { return uit::findByText("任务中心") && uit::findByText("门店任务"); }));
  }
  ui::NavigationController* nav() {
    return dynamic_cast<ui::NavigationController*>(delegate_->window->rootViewController().get());
  }
  template <typename T>
  T* top() {
    return nav() ? dynamic_cast<T*>(nav()->topViewController()) : nullptr;
  }
  // The step page on screen.
  KQWStepContinousViewController* page() {
    auto* pager = top<KQWTaskStepPageViewController>();
    return pager && pager->innerPageViewController
               ? dynamic_cast<KQWStepContinousViewController*>(pager->innerPageViewController->topViewController())
               : nullptr;
  }
  // The n-th component of kind T on the page.
  template <typename T>
  static T* com(KQWStepContinousViewController& p, size_t n = 0) {
    for (const auto& c : p.comArray)
      if (auto* t = dynamic_cast<T*>(c.get()); t && n-- == 0) return t;
    return nullptr;
  }
  // Scrolls the page to a view and taps it, as a finger would.
  static bool tapOn(KQWStepContinousViewController& p, ui::View& v) {
    reveal(p, v);
    return uit::tap(v);
  }
  static void reveal(KQWStepContinousViewController& p, ui::View& v) {
    p.scrollView->scrollRectToVisible_animated(v.convertRect_toView(v.bounds(), p.scrollView.get()), false);
    uit::pump();
  }
  // The component of kind T answering a category (the n-th of them).
  template <typename T>
  static T* answering(KQWStepContinousViewController& p, const std::string& category, size_t n = 0) {
    for (const auto& c : p.comArray)
      if (auto* t = dynamic_cast<T*>(c.get()); t && c->com() && c->com()->category == category && n-- == 0) return t;
    return nullptr;
  }
  static bool pickerClosed(KQWStepContinousViewController& p) {
    return uit::pumpUntil([&] { return !p.presentedViewController(); });
  }
  void shot(const std::string& name) {
    uit::pump();
    uit::screenshot(artifactPath(name));
  }

  std::shared_ptr<KQWAppDelegate> delegate_;
  std::string dir_;
};

TEST_F(UserFlowTest, TheStoreStepTaskIsFilledWithEveryAnswerKindAndSubmitted) {
  startToTaskCentre();
  ASSERT_TRUE(uit::tapText("门店任务"));
  ASSERT_TRUE(uit::pumpUntil([] { return uit::findByText("门店调研"); }));
  ASSERT_TRUE(uit::tapText("门店调研"));
  ASSERT_TRUE(peer().waitFor("FERNQUILL_HOST", "/app/appTaskV2/apply", 1));
  ASSERT_TRUE(uit::pumpUntil([&] { return page() != nullptr; }));
  KQWStepContinousViewController* p = page();

  // The address of the user's position, reverse geocoded through the
  // peer's search module; the position itself.
  ASSERT_TRUE(uit::pumpUntil([] { return askedAt("rgc").has_value(); }, 8000));
  ASSERT_TRUE(uit::pumpUntil([] { return uit::findByText(townAddressLine()); }, 8000)) << townAddressLine();
  ASSERT_TRUE(uit::pumpUntil([] { return uit::topAlert() != nullptr; }));
  EXPECT_EQ(uit::topAlert()->title, "GPS定位成功！");
  ASSERT_TRUE(uit::answerAlert("确定"));
  ASSERT_TRUE(p->gps);
  EXPECT_NEAR(p->gps->x, 116.3975, 0.02);  // the profile's position, in the kit's coordinates
  EXPECT_NEAR(p->gps->y, 39.9087, 0.02);
  bool sawReverse = false;
  for (const auto& e : peer().exchanges()) sawReverse |= e.request.target.find("qt=rgc") != std::string::npos;
  EXPECT_TRUE(sawReverse);
  EXPECT_FALSE(p->nextStepButton->isEnabled());  // the choices are required

  // Page 1: choices, a remark.
  auto* grid = com<KQWChoiceCom>(*p);
  auto* multi = com<KQWMultiChoice>(*p);
  auto* vertical = com<KQWVerticalChoice>(*p);
  ASSERT_TRUE(grid && multi && vertical);
  // The lists show what they ask; the grid of choices shows its choices only.
  EXPECT_FALSE(uit::findByText("门店是否营业？", p->view().get()));
  for (const char* asked : {"门店提供哪些服务？", "门店招牌是否完好？"}) {
    ui::View* shown = uit::findByText(asked, p->view().get());
    EXPECT_TRUE(shown) << asked;
    if (shown) {
      EXPECT_GT(shown->frame().height(), 0) << asked;
    }
  }
  grid->myCollectionView->userSelectItem({0, 0});
  ASSERT_TRUE(tapOn(*p, *multi->chocieArray[1]->btnChoice));
  ASSERT_TRUE(tapOn(*p, *multi->chocieArray[2]->btnChoice));
  ASSERT_TRUE(tapOn(*p, *vertical->chocieArray[1]->btnChoice));
  ASSERT_TRUE(uit::typeText(*vertical->chocieArray[1]->tfInput, "招牌褪色"));
  vertical->chocieArray[1]->tfInput->resignFirstResponder();
  auto* remark = com<KQWRemarkCom>(*p);
  ASSERT_TRUE(remark);
  reveal(*p, *remark->tvRemark);
  ASSERT_TRUE(uit::typeText(*remark->tvRemark, "店员很热情"));
  remark->tvRemark->resignFirstResponder();
  auto* address = com<KQWAddressCom>(*p);
  ASSERT_TRUE(address);
  EXPECT_EQ(address->lbAutoAddress->text(), townAddressLine());
  reveal(*p, *address->tfAddress);
  ASSERT_TRUE(uit::typeText(*address->tfAddress, "东长安街1号"));
  address->tfAddress->resignFirstResponder();
  uit::pump();
  shot("user-flow-step-page1.png");
  for (const auto& c : p->comArray)
    EXPECT_TRUE(!c->com() || !c->com()->necessary || c->finishedInput) << c->com()->category << " " << c->com()->sub_type;
  ASSERT_TRUE(p->nextStepButton->isEnabled());
  ASSERT_TRUE(uit::tap(*p->nextStepButton));
  ASSERT_TRUE(uit::pumpUntil([&] { return page() && page() != p; }));
  p = page();
  for (const auto& a : ui::AlertView::visibleAlerts()) a->dismissWithClickedButtonIndex_animated(0, false);
  uit::pump();

  // Page 2: a located photo, an inside photo, a picked picture, a video, a
  // voice clip, a video attachment and a styled photo attachment.
  auto* located = answering<KQWPhotoList>(*p, "GPSPhotoUrlList");
  auto* inside = answering<KQWPhotoList>(*p, "PhotoUrlList");
  auto* video = answering<KQWPhotoList>(*p, "VideoUrlList");
  ASSERT_TRUE(located && inside && video);
  for (auto* photos : {located, inside}) {
    reveal(*p, *photos);
    photos->myCollectionView->userSelectItem({0, 0});
    ASSERT_TRUE(uit::answerSheet("拍照"));
    uit::pump();
    ASSERT_TRUE(photos->picker && photos->picker->takePicture() && pickerClosed(*p));
    ASSERT_EQ(photos->capturedCount(), 1u);
  }
  reveal(*p, *video);
  video->myCollectionView->userSelectItem({0, 0});
  ASSERT_TRUE(uit::answerSheet("录像"));
  uit::pump();
  ASSERT_TRUE(video->picker);
  ui::PickedMediaInfo movie;
  movie.mediaType = ui::kMediaTypeMovie;
  movie.mediaURL = "file://" + dir_ + "library/b.mov";
  video->imagePickerController_didFinishPickingMediaWithInfo(*video->picker, movie);
  ASSERT_TRUE(pickerClosed(*p));
  ASSERT_EQ(video->capturedCount(), 1u);

  auto* chooser = answering<KQWImageChooser>(*p, "ShootUploadUrlList");
  ASSERT_TRUE(chooser);
  reveal(*p, *chooser);
  chooser->myCollectionView->userSelectItem({0, 0});
  ASSERT_TRUE(uit::answerSheet("选择照片"));
  uit::pump();
  ASSERT_TRUE(chooser->assetsPicker);
  chooser->assetsPicker->toggleAssetAtIndex(0);
  chooser->assetsPicker->finishPicking();
  ASSERT_TRUE(pickerClosed(*p));

  auto* attachedVideo = answering<KQWFileChooser>(*p, "AttachmentUrlList", 0);
  auto* styled = answering<KQWFileChooser>(*p, "AttachmentUrlList", 1);
  ASSERT_TRUE(attachedVideo && styled);
  for (auto* f : {attachedVideo, styled}) {
    reveal(*p, *f);
    f->myCollectionView->userSelectItem({0, 0});
    if (f == styled) {
      ASSERT_TRUE(uit::answerSheet("货架"));
    }
    uit::pump();
    ASSERT_TRUE(f->assetsPicker);
    for (size_t i = 0; i < f->assetsPicker->assets().size(); ++i) f->assetsPicker->toggleAssetAtIndex(i);
    f->assetsPicker->finishPicking();
    ASSERT_TRUE(pickerClosed(*p));
    ASSERT_EQ(f->capturedCount(), 1u) << (f == styled ? "styled" : "video");
  }

  auto* audio = com<KQWAudioList>(*p);
  ASSERT_TRUE(audio);
  reveal(*p, *audio);
  audio->myCollectionView->userSelectItem({0, 0});
  uit::pump();
  ASSERT_TRUE(audio->isRecording);
  uit::pumpUntil([] { return false; }, 1500);
  ASSERT_TRUE(uit::tapText("说完了"));
  ASSERT_EQ(audio->clips.size(), 1u);
  const std::string wav = bytesOf(audio->clips[0].path);
  shot("user-flow-step-page2.png");

  // Submit, as the user taps it.
  auto service = peer().module<fqpeer::ServiceModule>("service");
  const size_t before = service->submissions().size();
  ASSERT_TRUE(p->btnCommit->isEnabled());
  ASSERT_TRUE(uit::tap(*p->btnCommit));
  ASSERT_TRUE(uit::pumpUntil([&] { return service->submissions().size() > before; }, 15000));
  const nlohmann::json submitted = service->submissions().back();
  SCOPED_TRACE(submitted.dump());
  // The task the peer handed out when the user chose it.
  nlohmann::json applied;
  for (const auto& e : peer().exchanges())
    if (e.request.path == "/app/appTaskV2/apply") applied = nlohmann::json::parse(e.body, nullptr, false);
  ASSERT_TRUE(applied.is_object() && applied.contains("result"));
  EXPECT_EQ(submitted["task_id"], std::to_string(applied["result"]["task_id"].get<int>()));
  const auto& inputs = submitted["input_list"];
  std::vector<std::string> names;
  for (const auto& input : inputs) names.push_back(input.value("name", ""));
  EXPECT_EQ(names, (std::vector<std::string>{"Choice", "MultiChoice", "Choice", "Remark", "Address", "GPS",
                                             "DeviceInfo", "GPSPhotoUrlList", "PhotoUrlList", "ShootUploadUrlList",
                                             "VideoUrlList", "AudioUrlList", "AttachmentUrlList",
                                             "AttachmentUrlList"}));
  ASSERT_EQ(inputs.size(), 14u);
  auto text = [&](size_t i) { return inputs[i]["content"].get<std::string>(); };
  auto content = [&](size_t i) { return nlohmann::json::parse(text(i), nullptr, false); };
  auto url = [](const nlohmann::json& list, const char* key) {
    return list.is_array() && list.size() == 1 && list[0].contains(key) ? list[0][key].get<std::string>() : std::string();
  };
  std::map<std::string, std::string> stored;  // url -> bytes at the peer
  for (const auto& f : service->uploads()) stored[f.url] = bytesOf(f.path);

  EXPECT_EQ(text(0), "是");
  EXPECT_EQ(content(1), nlohmann::json::array({"堂食", "自取"}));
  EXPECT_EQ(text(2), "其他%$%招牌褪色");
  EXPECT_EQ(text(3), "店员很热情");
  EXPECT_EQ(text(4), townAddressLine() + "东长安街1号");  // the reverse geocoding's address, then the typed one
  auto gps = content(5);
  EXPECT_NEAR(gps["x"].get<double>(), p->gps->x, 1e-4);
  EXPECT_NEAR(gps["y"].get<double>(), p->gps->y, 1e-4);
  EXPECT_FALSE(content(6).empty());  // the device
  auto locatedPhoto = content(7);
  ASSERT_TRUE(locatedPhoto.is_array() && locatedPhoto.size() == 1) << locatedPhoto.dump();
  EXPECT_NEAR(locatedPhoto[0]["gps"]["x"].get<double>(), p->gps->x, 1e-4);
  for (size_t i : {7, 8, 9}) EXPECT_TRUE(stored.count(url(content(i), "photo"))) << i;
  EXPECT_EQ(stored[url(content(10), "video")], bytesOf(dir_ + "library/b.mov"));
  EXPECT_EQ(stored[url(content(11), "audio")], wav);
  EXPECT_EQ(stored[url(content(12), "video")], bytesOf(dir_ + "library/b.mov"));
  EXPECT_EQ(content(13)[0]["tag"], "货架");
  EXPECT_TRUE(stored.count(url(content(13), "photo")));
  // The task leaves the screen once submitted.
  EXPECT_TRUE(uit::pumpUntil([&] { return top<KQWTaskStepPageViewController>() == nullptr; }, 8000));
}

TEST_F(UserFlowTest, TheNearbySceneListsThePlacesAroundTheUserAndOpensTheirTasks) {
  startToTaskCentre();
  ASSERT_TRUE(uit::tapText("周边景点"));
  ASSERT_TRUE(uit::pumpUntil([&] { return top<KQWInterfaceTaskInfoViewController>() != nullptr; }));
  auto* list = top<KQWInterfaceTaskInfoViewController>();
  // The town's sights (its parks and squares) within the 4 km the scene asks
  // for around the user's position, nearest first.
  ASSERT_TRUE(uit::pumpUntil([&] { return !list->taskArray.empty() && !list->isSearching(); }, 8000));
  auto at = askedAt("bd2");
  ASSERT_TRUE(at);
  std::vector<std::pair<double, const fqpeer::Town::Place*>> sights;
  for (const auto& place : town().places)
    if ((place.category == "park" || place.category == "square") && fqpeer::TownDistance(*at, place.point) <= 4000)
      sights.emplace_back(fqpeer::TownDistance(*at, place.point), &place);
  std::sort(sights.begin(), sights.end(), [](auto& a, auto& b) { return a.first < b.first; });
  ASSERT_FALSE(sights.empty());
  const fqpeer::Town::Place& first = *sights[0].second;
  ASSERT_TRUE(uit::pumpUntil([&] { return uit::findByText(first.name); }));
  EXPECT_TRUE(uit::findByText(first.address));
  ASSERT_EQ(list->taskArray.size(), sights.size());
  for (size_t i = 0; i < sights.size(); ++i) EXPECT_EQ(list->taskArray[i]->name, sights[i].second->name);
  EXPECT_TRUE(list->isEnd);
  EXPECT_NEAR(list->taskArray[0]->gps->x, first.point.lon, 1e-4);
  EXPECT_NEAR(list->taskArray[0]->gps->y, first.point.lat, 1e-4);
  shot("user-flow-nearby-list.png");

  // A place's task opens with the place in its texts.
  ASSERT_TRUE(uit::tapText(first.name));
  ASSERT_TRUE(uit::pumpUntil([&] { return page() != nullptr; }));
  EXPECT_TRUE(uit::pumpUntil([&] { return uit::findByText(first.name + "（" + first.address + "）"); }));
  EXPECT_TRUE(uit::findByText(first.name + "的照片"));
  shot("user-flow-nearby-task.png");
}

TEST_F(UserFlowTest, ThePhotoTaskPassesItsAddressStepAndIsSubmitted) {
  startToTaskCentre();
  ASSERT_TRUE(uit::tapText("门店任务"));
  ASSERT_TRUE(uit::pumpUntil([] { return uit::findByText("发现新店"); }));
  ASSERT_TRUE(uit::tapText("发现新店"));
  ASSERT_TRUE(uit::pumpUntil([&] { return top<KQWTaskPhotoStepPageViewController>() != nullptr; }));
  auto* pager = top<KQWTaskPhotoStepPageViewController>();
  auto inner = [&] { return pager->innerPageViewController->topViewController(); };
  for (const auto& a : ui::AlertView::visibleAlerts()) a->dismissWithClickedButtonIndex_animated(0, false);
  auto* one = dynamic_cast<KQWPhotoStepOneViewController*>(inner());
  ASSERT_TRUE(one);
  ASSERT_TRUE(uit::pumpUntil([&] { return one->typeCollectionView->numberOfItemsInSection(0) > 0; }));
  one->typeCollectionView->userSelectItem({0, 0});
  uit::pump();
  auto* two = dynamic_cast<KQWPhotoStepTwoViewController*>(inner());
  ASSERT_TRUE(two);
  // The address of the user's position, from the peer's search module.
  ASSERT_TRUE(uit::pumpUntil([&] { return two->isMapSucc; }, 8000));
  EXPECT_EQ(two->addressLocationTextField->text(), townAddressLine());
  ASSERT_TRUE(uit::typeText(*two->addressTextField, "一层东侧"));
  ASSERT_TRUE(uit::typeText(*two->noteTextView, "新开的便利店"));
  shot("user-flow-photo-step-two.png");
  ASSERT_TRUE(two->nextStepButton->isEnabled());
  ASSERT_TRUE(uit::tap(*two->nextStepButton));
  ASSERT_TRUE(uit::pumpUntil([&] { return dynamic_cast<KQWPhotoStepThreeViewController*>(inner()) != nullptr; }));
  auto* three = dynamic_cast<KQWPhotoStepThreeViewController*>(inner());

  three->photoContainerCollectionView->userSelectItem({0, 0});
  ASSERT_TRUE(uit::pumpUntil([] { return uit::topSheet() != nullptr; }));
  ASSERT_TRUE(uit::answerSheet("拍照"));
  uit::pump();
  ASSERT_TRUE(three->picker && three->picker->takePicture());
  ASSERT_TRUE(uit::pumpUntil([&] { return !pager->task->photos.empty(); }));
  auto service = peer().module<fqpeer::ServiceModule>("service");
  const size_t before = service->submissions().size();
  ASSERT_TRUE(three->btnSubmit->isEnabled());
  ASSERT_TRUE(uit::tap(*three->btnSubmit));
  ASSERT_TRUE(uit::pumpUntil([&] { return service->submissions().size() > before; }, 15000));
  const auto inputs = service->submissions().back()["input_list"];
  SCOPED_TRACE(inputs.dump());
  ASSERT_EQ(inputs.size(), 4u);
  EXPECT_EQ(inputs[1]["content"], "一层东侧");
  EXPECT_EQ(inputs[2]["content"], "新开的便利店");
}

// The store task's step page as the user reaches it standing near the store:
// its map draws the peer's map data in the style's colours with the task's
// pin and the user's marker at their projected places.
TEST_F(UserFlowTest, TheStoreStepPageShowsTheMapWithThePinAndTheUser) {
  const double storeLng = 116.404, storeLat = 39.915;  // the task's place in the fixtures
  const double userLng = storeLng + 0.0025, userLat = storeLat - 0.0008;
  platform::device::DeviceProfile::update([&](platform::device::DeviceProfile& d) {
    const auto spot = maptest::deviceSpotFor(userLng, userLat);
    d.positionSource.latitude = spot.latitude;
    d.positionSource.longitude = spot.longitude;
  });
  startToTaskCentre();
  ASSERT_TRUE(uit::tapText("门店任务"));
  ASSERT_TRUE(uit::pumpUntil([] { return uit::findByText("门店调研"); }));
  ASSERT_TRUE(uit::tapText("门店调研"));
  ASSERT_TRUE(uit::pumpUntil([&] { return page() != nullptr; }));
  KQWStepContinousViewController* p = page();
  ASSERT_TRUE(uit::pumpUntil([] { return uit::topAlert() != nullptr; }, 8000));
  for (const auto& a : ui::AlertView::visibleAlerts()) a->dismissWithClickedButtonIndex_animated(0, false);
  auto* map = uit::findFirst<KMKMapView>(p->view().get());
  ASSERT_TRUE(map);
  reveal(*p, *map);
  auto* grid = maptest::gridOf(*map);
  ASSERT_TRUE(grid);
  // The map follows the position it shows, which lies within a few metres of
  // the device's (the kit's reports jitter by about a metre).
  ASSERT_TRUE(uit::pumpUntil(
      [&] {
        const auto shown = map->userLocation().location.coordinate;
        return std::abs(shown.longitude - userLng) < 5e-5 && std::abs(shown.latitude - userLat) < 5e-5 &&
               std::abs(map->centerCoordinate().longitude - shown.longitude) < 1e-6 &&
               std::abs(map->centerCoordinate().latitude - shown.latitude) < 1e-6;
      },
      5000));
  ASSERT_TRUE(uit::pumpUntil([&] { return maptest::unitsLoaded(*grid); }, 8000))
      << grid->DataAt(0)->m_arrMissing.GetSize() << " units missing";
  uit::pumpUntil([] { return false; }, 300);
  shot("user-flow-step-map.png");
  const ui::Point pin = maptest::project(*map, storeLng, storeLat);
  const ui::Point user = maptest::project(*map, userLng, userLat);
  ASSERT_GT(std::hypot(pin.x - user.x, pin.y - user.y), 30);
  ASSERT_TRUE(ui::Rect(0, 0, map->frame().width(), map->frame().height()).contains(pin));
  maptest::expectMapColours(*map, *grid, pin, user);
  maptest::expectPinAndUser(*map, pin, user);
}

}  // namespace
