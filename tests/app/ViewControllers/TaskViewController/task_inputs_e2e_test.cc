// One step task holding every answer kind, done on the local peer: choices,
// camera photo and video, library pictures, styled attachments and a voice
// clip, submitted; the peer's record holds the answers and the uploaded
// files' bytes.
#include <filesystem>
#include <fstream>
#include <map>

#include "app/ViewControllers/TaskViewController/kqw_audio_list.h"
#include "app/ViewControllers/TaskViewController/kqw_choice_com.h"
#include "app/ViewControllers/TaskViewController/kqw_file_chooser.h"
#include "app/ViewControllers/TaskViewController/kqw_image_chooser.h"
#include "app/ViewControllers/TaskViewController/kqw_photo_list.h"
#include "app/ViewControllers/TaskViewController/kqw_task_records.h"
#include "app/core/io_util.h"
#include "app/core/biz_facade.h"
#include "app/shell/audio_util.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/json.h"
#include "platform/foundation/sandbox.h"
#include "task_test_support.h"
#include "tests/platform/media/make_video.h"
#include "tools/peer/service_module.h"

namespace {

using namespace tasktest;
namespace pf = platform::foundation;
namespace fs = std::filesystem;

// Fills a step page with nine answers through its own components and follows them to the peer's
// record or to the saved drafts. SetUp prepares a manual clock, known media files and a device
// profile that points the camera and library at them; fillEveryKind then answers the page and
// hands back the bytes of the clip and the video. One test submits and compares the uploaded bytes
// with those, the other saves, reopens and saves again. The page's position has to be set before
// filling, because the photo records it.
std::string bytesOf(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Keeps each callback's state and data, so a test can pump until the first one arrives and unpack
// it afterwards.
struct InfoRecorder : TaskManageDelegate {
  std::vector<std::pair<int32_t, std::any>> calls;
  void completeWithState_andData(int32_t state, const std::any& data) override { calls.emplace_back(state, data); }
};

class InputsEndToEndTest : public ScreenTest {
 protected:
  void SetUp() override {
    // Starting at the present time keeps request times acceptable to the peer; from then on the
    // clock moves only when ticks advances it. It is installed before the base SetUp, so whatever
    // that starts already runs on it.
    clock_ = std::make_shared<pf::ManualClock>(pf::nowEpochSeconds());  // the peer checks request times
    pf::setCurrentClock(clock_);
    ScreenTest::SetUp();
    dir_ = pf::Sandbox::tmpDir() + "inputs-e2e/";
    fs::remove_all(dir_);
    fs::create_directories(dir_ + "library");
    std::vector<uint8_t> px(size_t(800) * 600 * 4, 160);
    ASSERT_TRUE(ui::Image::fromRGBA(800, 600, px, false)->writeToFile(dir_ + "camera.jpg", 0.9));
    ASSERT_TRUE(ui::Image::fromRGBA(800, 600, px, false)->writeToFile(dir_ + "library/a.jpg", 0.9));
    // The two videos differ in length, and the second also in size and codec, so the byte
    // comparisons can tell the captured video from the attached one.
    test_media::VideoSpec spec;
    spec.frames = 20;
    ASSERT_TRUE(test_media::makeVideo(dir_ + "clip.mov", spec));
    spec.width = 320;
    spec.height = 240;
    spec.frames = 200;
    spec.codec = "mjpeg";
    ASSERT_TRUE(test_media::makeVideo(dir_ + "library/b.mov", spec));
    platform::device::DeviceProfile::update([&](platform::device::DeviceProfile& p) {
      p.cameraAvailable = true;
      p.cameraSource = dir_ + "camera.jpg";
      p.cameraMovieSource = std::string(FQ_SOURCE_ROOT) + "/resources/camera-clip.mp4";
      p.photoLibraryPath = dir_ + "library";
      p.recordPermission = platform::device::RecordPermissionState::granted;
      p.userGrantsRecordPermission = true;
    });
  }
  // The base class is taken down while the manual clock is still installed; the clock is dropped
  // last.
  void TearDown() override {
    ScreenTest::TearDown();
    AudioUtil::resetForTesting();
    pf::setCurrentClock(nullptr);
  }
  // Loads the task list and returns the task with this server id, or null if no reply came or no
  // task matches. It uses EXPECT because ASSERT cannot be used in a function that returns a value,
  // so callers have to check for null.
  std::shared_ptr<FQTaskInfo> info(int32_t id) {
    auto r = std::make_shared<InfoRecorder>();
    BizFacade::sharedBizFacade()->taskManager()->getTaskInfoWithDelegate_andSceneId(r, 21);
    EXPECT_TRUE(uit::pumpUntil([&] { return !r->calls.empty(); }));
    if (r->calls.empty()) return nullptr;
    for (const auto& i : std::any_cast<std::vector<std::shared_ptr<FQTaskInfo>>>(r->calls[0].second))
      if (i->serverId == id) return i;
    return nullptr;
  }
  // The n-th component of kind T on the page.
  template <typename T>
  T* com(KQWStepContinousViewController& p, size_t n = 0) {
    // n drops only when the cast succeeds, because && stops before n-- for other kinds. With n = 1
    // the first match compares 1 with 0 and leaves n at 0, and the second match is returned. A
    // class derived from T counts as a match too.
    for (const auto& c : p.comArray)
      if (auto* t = dynamic_cast<T*>(c.get()); t && n-- == 0) return t;
    return nullptr;
  }
  // The save button, scrolled to when the page is longer than the window.
  ui::View& revealedSave(KQWStepContinousViewController& p) {
    uit::pump();
    return *p.btnSave;
  }
  // The next step may present another picker, so each pick waits here until the page presents
  // nothing.
  bool pickerClosed(KQWStepContinousViewController& p) {
    return uit::pumpUntil([&] { return !p.presentedViewController(); });
  }
  void dismissAlerts() {
    for (const auto& a : ui::AlertView::visibleAlerts()) a->dismissWithClickedButtonIndex_animated(0, false);
    uit::pump();
  }
  void ticks(int seconds) {
    // Time moves in single seconds with the main loop drained after each, so a timer that repeats
    // every second gets its turn each time instead of facing one large jump.
    for (int i = 0; i < seconds; ++i) {
      clock_->advanceMs(1000);
      pf::RunLoop::main().runUntilIdle();
    }
  }
  // Every component of the page answered through the driver: the choices,
  // a camera photo and video, a library picture, a styled photo and a video
  // attachment and a clip of three seconds (its bytes and the video's out).
  void fillEveryKind(KQWStepContinousViewController& page, std::string& wav, std::string& capturedVideo) {
    // An ASSERT that fails in here returns from this method only, so callers test HasFatalFailure
    // before they go on. The two strings are set at the very end and are of use only after a
    // complete run.
    KQWStepContinousViewController* p = &page;
    // Choose.
    auto* grid = com<KQWChoiceCom>(*p);
    ASSERT_TRUE(grid);
    grid->myCollectionView->userSelectItem({0, 1});
    auto* vertical = com<KQWVerticalChoice>(*p);
    ASSERT_TRUE(vertical);
    // The row's free text goes in after it is chosen; the answer later joins the two as option,
    // %$%, text.
    uit::tap(*vertical->chocieArray[1]->btnChoice);
    uit::typeText(*vertical->chocieArray[1]->tfInput, "装修中");
    vertical->chocieArray[1]->tfInput->resignFirstResponder();
    auto* multi = com<KQWMultiChoice>(*p);
    ASSERT_TRUE(multi);
    // Below the fold: scrolled to, as a finger would.
    auto revealed = [&](ui::View& v) -> ui::View& {
      p->scrollView->scrollRectToVisible_animated(v.convertRect_toView(v.bounds(), p->scrollView.get()), false);
      uit::pump();
      return v;
    };
    // Row 2 is tapped before row 0 on purpose: the submitted list has to come out in row order
    // whatever the order of taps.
    uit::tap(revealed(*multi->chocieArray[2]->btnChoice));
    multi->chocieArray[2]->tfInput->setText("收银");
    uit::tap(revealed(*multi->chocieArray[0]->btnChoice));

    // Capture: a photo and a video.
    auto* photos = com<KQWPhotoList>(*p, 0);
    auto* videos = com<KQWPhotoList>(*p, 1);
    ASSERT_TRUE(photos && videos);
    photos->myCollectionView->userSelectItem({0, 0});
    ASSERT_TRUE(uit::answerSheet("拍照"));
    uit::pump();
    ASSERT_TRUE(photos->picker && photos->picker->takePicture() && pickerClosed(*p));
    ASSERT_EQ(photos->capturedCount(), 1u);
    videos->myCollectionView->userSelectItem({0, 0});
    ASSERT_TRUE(uit::answerSheet("录像"));
    uit::pump();
    ASSERT_TRUE(videos->picker);
    // The finish callback is called directly with a known file instead of filming, so the uploaded
    // bytes can be compared with clip.mov.
    ui::PickedMediaInfo movie;
    movie.mediaType = ui::kMediaTypeMovie;
    movie.mediaURL = "file://" + dir_ + "clip.mov";
    videos->imagePickerController_didFinishPickingMediaWithInfo(*videos->picker, movie);
    ASSERT_TRUE(pickerClosed(*p));
    ASSERT_EQ(videos->capturedCount(), 1u);

    // Pick: a library picture, a styled photo attachment, a video attachment.
    auto* chooser = com<KQWImageChooser>(*p);
    ASSERT_TRUE(chooser);
    chooser->myCollectionView->userSelectItem({0, 0});
    ASSERT_TRUE(uit::answerSheet("选择照片"));
    uit::pump();
    ASSERT_TRUE(chooser->assetsPicker);
    chooser->assetsPicker->toggleAssetAtIndex(0);
    chooser->assetsPicker->finishPicking();
    ASSERT_TRUE(pickerClosed(*p));
    auto* styled = com<KQWFileChooser>(*p, 0);
    auto* attachedVideo = com<KQWFileChooser>(*p, 1);
    ASSERT_TRUE(styled && attachedVideo);
    // The first chooser asks for a style before it opens the library; the second opens it at once.
    for (auto* f : {styled, attachedVideo}) {
      f->myCollectionView->userSelectItem({0, 0});
      if (f == styled) {
        ASSERT_TRUE(uit::answerSheet("货架"));
      }
      uit::pump();
      ASSERT_TRUE(f->assetsPicker);
      // The library holds one picture and one video. Whatever the picker offers is toggled, and
      // still exactly one item may be taken: the picture for the styled chooser and the video for
      // the other.
      for (size_t i = 0; i < f->assetsPicker->assets().size(); ++i) f->assetsPicker->toggleAssetAtIndex(i);
      f->assetsPicker->finishPicking();
      ASSERT_TRUE(pickerClosed(*p));
      ASSERT_EQ(f->capturedCount(), 1u);
    }

    // Record a clip of three seconds.
    auto* audio = com<KQWAudioList>(*p);
    ASSERT_TRUE(audio);
    // In an empty list item 0 starts a recording; once a clip exists, the same item opens that
    // clip.
    audio->myCollectionView->userSelectItem({0, 0});
    uit::pump();
    ASSERT_TRUE(audio->isRecording);
    ticks(3);
    ASSERT_TRUE(uit::tapText("说完了"));
    ASSERT_EQ(audio->clips.size(), 1u);
    // The bytes are read while the files are still on the page, so later checks do not depend on
    // what saving or submitting does with them.
    wav = bytesOf(audio->clips[0].path);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    capturedVideo = bytesOf(videos->videoPath);
  }
  std::shared_ptr<pf::ManualClock> clock_;
  std::string dir_;
};

TEST_F(InputsEndToEndTest, EveryAnswerKindIsSubmittedWithItsFiles) {
  auto task = info(211);
  ASSERT_TRUE(task);
  placeDevice(-73.9857, 40.7484);
  auto screen = KQWTaskBaseStepViewController::buildView(task);
  ASSERT_TRUE(screen);
  nav_->pushViewController_animated(screen, false);
  // The page asks the peer to verify on opening, so the test waits for that request before looking
  // for the page and closing its alerts.
  ASSERT_TRUE(peer().waitFor("FERNQUILL_HOST", "/app/appTaskV2/verify", 1));
  // The pushed screen is only a pager; the page with the components is the top of its inner
  // controller.
  auto* pager = dynamic_cast<KQWTaskStepPageViewController*>(screen.get());
  ASSERT_TRUE(pager);
  auto* p = dynamic_cast<KQWStepContinousViewController*>(pager->innerPageViewController->topViewController());
  ASSERT_TRUE(p);
  uit::pump();
  dismissAlerts();
  p->gps = FQGPS::buildQuickWithX_andY_andAccuray(-73.9857f, 40.7484f, 5);  // the page's fix when the photo is taken

  std::string wav, capturedVideo;
  fillEveryKind(*p, wav, capturedVideo);
  if (HasFatalFailure()) return;
  shot("inputs-e2e-page.png");

  // Submit.
  auto service = peer().module<fqpeer::ServiceModule>("service");
  // The peer may already hold submissions, so the wait is for a growth in number, after which the
  // last entry is this one.
  const size_t submitted = service->submissions().size();
  p->commit();
  ASSERT_TRUE(uit::pumpUntil([&] { return service->submissions().size() > submitted; }, 8000));
  const auto inputs = service->submissions().back()["input_list"];
  std::map<std::string, std::string> stored;  // url -> bytes at the peer
  for (const auto& f : service->uploads()) stored[f.url] = bytesOf(f.path);
  // An answer's content is itself JSON in a string. With exceptions turned off, bad text gives a
  // discarded value, so the checks below fail with the trace instead of the test throwing.
  auto content = [&](size_t i) { return nlohmann::json::parse(inputs[i]["content"].get<std::string>(), nullptr, false); };
  // A missing or non-string key gives an empty string, which then matches no uploaded URL.
  auto text = [](const nlohmann::json& j, const char* key) {
    return j.is_object() && j.contains(key) && j[key].is_string() ? j[key].get<std::string>() : std::string();
  };
  SCOPED_TRACE(inputs.dump());
  // The checks below index entries 0 to 8, so the size has to be settled first.
  ASSERT_GE(inputs.size(), 9u);

  EXPECT_EQ(inputs[0]["content"], "便利店");
  EXPECT_EQ(inputs[1]["content"], "其他%$%装修中");
  EXPECT_EQ(content(2), nlohmann::json::array({"生鲜", "其他%$%收银"}));  // row order, not tap order

  auto photo = content(3);
  ASSERT_EQ(photo.size(), 1u) << photo.dump();
  EXPECT_EQ(inputs[3]["name"], "GPSPhotoUrlList");
  // Reading x as a double would throw on anything that is not a number, so the object is confirmed
  // before that.
  ASSERT_TRUE(photo[0]["gps"].is_object()) << photo.dump();
  EXPECT_NEAR(photo[0]["gps"]["x"].get<double>(), -73.9857, 1e-4);
  EXPECT_TRUE(stored.count(text(photo[0], "photo")));
  ASSERT_EQ(inputs[3]["files"].size(), 1u);

  auto video = content(4);
  ASSERT_EQ(video.size(), 1u) << video.dump();
  EXPECT_EQ(inputs[4]["name"], "VideoUrlList");
  // If the URL is unknown, operator[] adds an empty entry, which differs from the captured bytes,
  // so a lost upload still fails here.
  EXPECT_EQ(stored[text(video[0], "video")], capturedVideo);
  EXPECT_EQ(capturedVideo, bytesOf(dir_ + "clip.mov"));

  auto picked = content(5);
  ASSERT_EQ(picked.size(), 1u);
  EXPECT_EQ(inputs[5]["name"], "ShootUploadUrlList");
  EXPECT_TRUE(stored.count(text(picked[0], "photo")));

  auto styledList = content(6);
  ASSERT_EQ(styledList.size(), 1u) << styledList.dump();
  EXPECT_EQ(styledList[0]["tag"], "货架");
  EXPECT_EQ(styledList[0]["type"], "0");
  EXPECT_TRUE(stored.count(text(styledList[0], "photo")));

  auto attached = content(7);
  ASSERT_EQ(attached.size(), 1u) << attached.dump();
  EXPECT_EQ(attached[0]["type"], "1");
  EXPECT_EQ(stored[text(attached[0], "video")], bytesOf(dir_ + "library/b.mov"));

  auto clips = content(8);
  ASSERT_EQ(clips.size(), 1u) << clips.dump();
  // The clip has to arrive byte for byte as it was recorded; the bytes were taken before
  // submission.
  EXPECT_EQ(stored[text(clips[0], "audio")], wav);
  EXPECT_TRUE(uit::pumpUntil([&] { return nav_->topViewController() == root_.get(); }));
}

// A task filled with every answer kind and saved starts as new when it is
// opened again; deleting a clip there deletes its file; each save adds a
// draft, and the first keeps its files.
TEST_F(InputsEndToEndTest, AReopenedTaskStartsAnewAndEachSaveAddsADraft) {
  auto tm = BizFacade::sharedBizFacade()->taskManager();
  // Drafts left by other tests would break the counts of one and two below.
  for (const auto& d : tm->getDraftTaskList()) tm->delTask(d->mid);
  placeDevice(-73.9857, 40.7484);
  auto openTask = [&]() -> KQWStepContinousViewController* {
    auto task = info(211);  // read again, as the task list does
    if (!task) return nullptr;
    // The task is opened twice, so the requests so far are counted and the wait is for one more;
    // waiting for the first would be satisfied at once on the second opening.
    const size_t verified = peer().requests("FERNQUILL_HOST", "/app/appTaskV2/verify").size();
    auto screen = KQWTaskBaseStepViewController::buildView(task);
    if (!screen) return nullptr;
    nav_->pushViewController_animated(screen, false);
    EXPECT_TRUE(peer().waitFor("FERNQUILL_HOST", "/app/appTaskV2/verify", verified + 1));
    uit::pump();
    dismissAlerts();
    auto* pager = dynamic_cast<KQWTaskStepPageViewController*>(screen.get());
    return pager ? dynamic_cast<KQWStepContinousViewController*>(pager->innerPageViewController->topViewController())
                 : nullptr;
  };
  auto* p = openTask();
  ASSERT_TRUE(p);
  EXPECT_FALSE(p->btnSave->isEnabled());  // nothing answered yet
  p->gps = FQGPS::buildQuickWithX_andY_andAccuray(-73.9857f, 40.7484f, 5);
  std::string wav, capturedVideo;
  fillEveryKind(*p, wav, capturedVideo);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(p->btnSave->isEnabled());
  ASSERT_TRUE(uit::tap(*p->btnSave));
  ASSERT_TRUE(uit::pumpUntil([&] { return nav_->topViewController() == root_.get(); }));
  auto drafts = tm->getDraftTaskList();
  ASSERT_EQ(drafts.size(), 1u);
  // drafts is read again later, so the first draft is held here for comparison.
  const auto saved = drafts[0];
  ASSERT_EQ(saved->userinputList.size(), 9u);
  std::vector<std::string> firstFiles;  // every file the first draft names
  for (const auto& u : saved->userinputList)
    if (u->detail.rfind("[", 0) == 0)
      for (const auto& e : pf::parseJson(u->detail).value)
        if (e["photo"].isString()) firstFiles.push_back(e["photo"].string());
  // Six of the nine inputs hold one file each: photo, video, library picture, two attachments and
  // clip. The draft names them all under photo, while the three choices add none.
  ASSERT_GE(firstFiles.size(), 6u);

  // Opened again: every input is as new.
  p = openTask();
  ASSERT_TRUE(p);
  p->gps = FQGPS::buildQuickWithX_andY_andAccuray(-73.9857f, 40.7484f, 5);  // the tracker reports no western fix
  auto* grid = com<KQWChoiceCom>(*p);
  ASSERT_TRUE(grid);
  EXPECT_FALSE(grid->selectIndex);
  auto* vertical = com<KQWVerticalChoice>(*p);
  ASSERT_TRUE(vertical);
  EXPECT_FALSE(vertical->choice);
  auto* multi = com<KQWMultiChoice>(*p);
  ASSERT_TRUE(multi);
  for (const auto& row : multi->chocieArray) EXPECT_FALSE(row->btnChoice->isSelected());
  EXPECT_EQ(com<KQWPhotoList>(*p, 0)->capturedCount(), 0u);
  EXPECT_EQ(com<KQWPhotoList>(*p, 1)->capturedCount(), 0u);
  EXPECT_EQ(com<KQWImageChooser>(*p)->capturedCount(), 0u);
  EXPECT_EQ(com<KQWFileChooser>(*p, 0)->capturedCount(), 0u);
  EXPECT_EQ(com<KQWFileChooser>(*p, 1)->capturedCount(), 0u);
  auto* audio = com<KQWAudioList>(*p);
  ASSERT_TRUE(audio);
  EXPECT_TRUE(audio->clips.empty());
  EXPECT_FALSE(p->btnSave->isEnabled());
  shot("inputs-e2e-reopened.png");

  // A clip recorded and deleted on the page: its file goes.
  audio->myCollectionView->userSelectItem({0, 0});
  uit::pump();
  ASSERT_TRUE(audio->isRecording);
  ticks(2);
  ASSERT_TRUE(uit::tapText("说完了"));
  ASSERT_EQ(audio->clips.size(), 1u);
  // The path is copied because the entry is gone from clips after the deletion.
  const std::string clip = audio->clips[0].path;
  ASSERT_TRUE(fs::exists(clip));
  audio->myCollectionView->userSelectItem({0, 0});
  uit::pump();
  ASSERT_TRUE(audio->detailView);
  // Deleting asks for confirmation, and the file goes only once the sheet is answered.
  audio->delResource();  // the detail's delete button
  ASSERT_TRUE(uit::answerSheet("确定"));
  uit::pump();
  EXPECT_TRUE(audio->clips.empty());
  EXPECT_FALSE(fs::exists(clip));

  // Filled and saved again: a second draft; the first and its files stay.
  fillEveryKind(*p, wav, capturedVideo);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(uit::tap(revealedSave(*p)));
  ASSERT_TRUE(uit::pumpUntil([&] { return nav_->topViewController() == root_.get(); }));
  drafts = tm->getDraftTaskList();
  ASSERT_EQ(drafts.size(), 2u);
  EXPECT_NE(drafts[0]->mid, saved->mid);  // newest first
  EXPECT_EQ(drafts[1]->mid, saved->mid);
  ASSERT_EQ(drafts[1]->userinputList.size(), 9u);
  // The details are compared as whole text, so even a changed file path in the first draft would
  // show.
  for (size_t i = 0; i < 9; ++i) EXPECT_EQ(drafts[1]->userinputList[i]->detail, saved->userinputList[i]->detail) << i;
  for (const auto& f : firstFiles) EXPECT_TRUE(fs::exists(f)) << f;

  // The drafts screen lists both.
  auto pending = std::make_shared<KQWPendingTaskViewController>();
  nav_->pushViewController_animated(pending, false);
  uit::pump();
  EXPECT_EQ(pending->mainTableView->numberOfRowsInSection(0), 2);
  shot("inputs-e2e-drafts.png");
  // Removes both drafts again, so none are left for tests that count them.
  for (const auto& d : tm->getDraftTaskList()) tm->delTask(d->mid);
}

}  // namespace
