// The audio list on a real step page with the device's microphone and the
// manual clock: limits, retake and discard, counts, refusal, and a page
// left while recording.
#include <filesystem>

#include "app/ViewControllers/TaskViewController/kqw_audio_list.h"
#include "app/shell/audio_util.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/json.h"
#include "inputs_test_support.h"

namespace {

using namespace tasktest;
namespace pf = platform::foundation;
namespace fs = std::filesystem;
using Perm = platform::device::RecordPermissionState;

class AudioListTest : public InputTest {
 protected:
  void SetUp() override {
    clock_ = std::make_shared<pf::ManualClock>(pf::nowEpochSeconds());  // the peer checks request times
    pf::setCurrentClock(clock_);
    InputTest::SetUp();
    allowMicrophone(true);
  }
  void TearDown() override {
    InputTest::TearDown();
    AudioUtil::resetForTesting();
    pf::setCurrentClock(nullptr);
  }
  void allowMicrophone(bool yes) {
    platform::device::DeviceProfile::update([&](platform::device::DeviceProfile& p) {
      p.recordPermission = yes ? Perm::granted : Perm::denied;
      p.userGrantsRecordPermission = yes;
    });
  }
  void ticks(int seconds) {
    for (int i = 0; i < seconds; ++i) {
      clock_->advanceMs(1000);
      pf::RunLoop::main().runUntilIdle();
    }
  }
  KQWAudioList* open(const std::string& extra) {
    return openCom<KQWAudioList>(R"({"type":"input","category":"AudioUrlList","hint":"说说看法","description":"看法")" + extra + "}");
  }
  void tapAdd(KQWAudioList& l) {
    l.myCollectionView->userSelectItem({0, long(l.clips.size())});
    uit::pump();
  }
  // Records for `seconds` ticks and ends with "说完了" (unless the limit ended it).
  void record(KQWAudioList& l, int seconds) {
    tapAdd(l);
    ASSERT_TRUE(l.isRecording);
    ticks(seconds);
    if (l.isRecording) {
      ASSERT_TRUE(uit::tapText("说完了"));
    }
  }
  std::shared_ptr<pf::ManualClock> clock_;
};

TEST_F(AudioListTest, TimeLimitsLabelTheClip) {
  struct Case {
    int time, recordFor;
    const char* label;
  } cases[] = {{5, 8, "00:04"}, {0, 605, "09:59"}, {0, 3, "00:03"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.time);
    auto* l = open(R"(,"time":)" + std::to_string(c.time));
    ASSERT_TRUE(l);
    record(*l, c.recordFor);
    ASSERT_EQ(l->clips.size(), 1u);
    EXPECT_EQ(l->clips[0].time, c.label);
    EXPECT_FALSE(AudioUtil::isRecording());
    EXPECT_GT(fs::file_size(l->clips[0].path), 44u);
    nav_->popToRootViewControllerAnimated(false);
    uit::pump();
  }
}

TEST_F(AudioListTest, RetakeAndCloseDeleteTheirFilesAndMinimumCounts) {
  auto* l = open(R"(,"min":2,"necessary":1)");
  ASSERT_TRUE(l);
  EXPECT_FALSE(l->finishedInput);
  EXPECT_FALSE(l->inputData());
  tapAdd(*l);
  ticks(2);
  EXPECT_EQ(l->lbRecordTimer->text(), "00 : 02");
  shot("audio-record-panel.png");
  const std::string first = l->curAudioPath;
  ASSERT_TRUE(uit::tapText("重录"));
  EXPECT_FALSE(fs::exists(first));
  EXPECT_EQ(l->lbRecordTimer->text(), "00 : 00");
  clock_->advanceMs(5);  // a new name for the new file
  ticks(1);
  EXPECT_NE(l->curAudioPath, first);
  const std::string second = l->curAudioPath;
  l->close();
  EXPECT_FALSE(fs::exists(second));
  EXPECT_TRUE(l->clips.empty());
  EXPECT_FALSE(l->isRecording);

  record(*l, 2);
  EXPECT_FALSE(l->finishedInput);
  l->myCollectionView->userSelectItem({0, 1});  // while recording: only the notice
  record(*l, 3);
  EXPECT_TRUE(l->finishedInput);
  EXPECT_TRUE(page_->btnCommit->isEnabled());
  auto input = l->inputData();
  ASSERT_TRUE(input);
  EXPECT_EQ(input->uiType(), FQInputKindAudioUrlList);
  auto list = pf::parseJson(input->detail).value;
  ASSERT_EQ(list.count(), 2u);
  EXPECT_EQ(list[0]["photo"].stringValue(), l->clips[0].path);  // in recording order
  EXPECT_EQ(list[1]["photo"].stringValue(), l->clips[1].path);
  EXPECT_EQ(list[1]["description"].stringValue(), "看法");

  l->myCollectionView->userSelectItem({0, 0});  // playback
  ASSERT_TRUE(l->detailView);
  EXPECT_TRUE(l->isPlaying);
  ticks(1);
  EXPECT_EQ(l->lbPlayTimer->text(), "00:01");
  shot("audio-playback-panel.png");
  const std::string removed = l->clips[0].path;
  l->delResource();
  ASSERT_TRUE(uit::answerSheet("确定"));
  EXPECT_FALSE(fs::exists(removed));
  EXPECT_FALSE(l->detailView);
  EXPECT_EQ(l->clips.size(), 1u);
  EXPECT_FALSE(l->finishedInput);
  EXPECT_FALSE(page_->btnCommit->isEnabled());
}

// Recording and playback write one minute and second pair: a clip ended
// before its first tick is labelled with the count last made, whichever
// timer made it (00:00 on a new component).
TEST_F(AudioListTest, AClipEndedBeforeItsFirstTickKeepsTheLastCount) {
  auto* l = open("");
  ASSERT_TRUE(l);
  record(*l, 0);
  ASSERT_EQ(l->clips.size(), 1u);
  EXPECT_EQ(l->clips[0].time, "00:00");
  record(*l, 3);
  EXPECT_EQ(l->clips[1].time, "00:03");
  record(*l, 0);
  EXPECT_EQ(l->clips[2].time, "00:03");  // the recording's last count
  l->myCollectionView->userSelectItem({0, 0});  // playback of the first clip
  ASSERT_TRUE(l->detailView);
  ticks(2);
  EXPECT_EQ(l->lbPlayTimer->text(), "00:02");
  l->removeDetailView();
  record(*l, 0);
  ASSERT_EQ(l->clips.size(), 4u);
  EXPECT_EQ(l->clips[3].time, "00:02");  // the playback's last count
}

TEST_F(AudioListTest, MaximumAndARefusedMicrophone) {
  auto* l = open(R"(,"max":1)");
  ASSERT_TRUE(l);
  EXPECT_TRUE(l->finishedInput);  // min 0
  record(*l, 1);
  tapAdd(*l);
  EXPECT_EQ(ui::ProgressDisplay::status(), "数量已达到上限");
  EXPECT_FALSE(l->isRecording);
  nav_->popToRootViewControllerAnimated(false);
  uit::pump();

  allowMicrophone(false);
  l = open("");
  ASSERT_TRUE(l);
  tapAdd(*l);
  EXPECT_FALSE(l->isRecording);
  EXPECT_EQ(ui::ProgressDisplay::status(), "麦克风未开启，请在设置->隐私->麦克风处，将Wovenlot选项打开");
}

TEST_F(AudioListTest, LeavingThePageWhileRecordingEndsItAndCallsNothingAfterwards) {
  std::weak_ptr<ui::View> list;
  std::string path;
  {
    auto* l = open("");
    ASSERT_TRUE(l);
    tapAdd(*l);
    ticks(2);
    ASSERT_TRUE(AudioUtil::isRecording());
    path = l->curAudioPath;
    list = l->shared_from_this();
  }
  nav_->popToRootViewControllerAnimated(false);  // the list is left: the navigation goes back to its root
  uit::pump();
  EXPECT_TRUE(list.expired());
  EXPECT_FALSE(AudioUtil::isRecording());
  EXPECT_FALSE(fs::exists(path));
  ticks(3);  // the old timers reach nothing
}

}  // namespace
