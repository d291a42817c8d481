// The record and playback overlays with the device's microphone and the
// manual clock: time limits, results, progress and the host's say.
#include <filesystem>

#include "app/ViewControllers/TaskViewController/kqw_audio_views.h"
#include "app/core/io_util.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/sandbox.h"
#include "platform/media/audio_session.h"
#include "task_test_support.h"
#include "tests/support/silent_wav.h"

namespace {

using namespace tasktest;
namespace pf = platform::foundation;
using pf::Value;

// Drives the record overlay and the playback overlay on a manual clock, so that labels, limits and
// progress follow from the milliseconds a test lets pass. The fixture sets the clock before an
// overlay is built, because the recording's file name comes from it, and puts a 320 by 568 window
// under the overlays. Two small delegates stand for the host: one stores the results a recorder
// hands over with their state, the other answers whether a clip may be removed.
struct RecordHost : KQWAudioRecordViewDelegate {
  std::vector<std::pair<Value, int>> results;
  void audioRecordView_ret_withState(KQWAudioRecordView&, const Value& ret, int state) override {
    results.emplace_back(ret.copy(), state);
  }
};

// Adds up the host data instead of counting calls: with the data 5, one call gives 5 and two give
// 10, so a single comparison shows that the data came back and that it came once.
struct PlayHost : FullAudioViewDelegate {
  bool answer = false;
  int asked = 0;
  bool fullAudioView_removeImage(KQWFullAudioView&, const std::any& data) override {
    asked += std::any_cast<int>(data);
    return answer;
  }
};

// A silent mono 16-bit WAV of the given length.
std::string writeWav(const std::string& path, int seconds, int rate = 8000) {
  // The length goes in as a number of samples: 75 s at 8000 a second are 600000, and 0 s gives a
  // file without sound data.
  return fqtest::writeSilentWav(path, uint32_t(seconds) * uint32_t(rate), uint32_t(rate));
}

class AudioViewsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::Screen::setBounds(ui::Rect(0, 0, 320, 568));
    // The fraction matters: 1394874487.065 s in milliseconds gives the file name 1394874487065.wav
    // that the tests expect.
    clock_ = std::make_shared<pf::ManualClock>(1394874487.065);
    pf::setCurrentClock(clock_);
    window_ = std::make_shared<ui::Window>(ui::Screen::bounds());
    window_->makeKeyAndVisible();
  }
  void TearDown() override {
    // The window goes first, so that whatever its release leaves on the run loop still runs under
    // the manual clock.
    window_.reset();
    pf::RunLoop::main().runUntilIdle();
    pf::setCurrentClock(nullptr);
    ui::Screen::useDeviceProfile();
  }
  void runFor(int ms) {
    // Small steps let the timers fire in between; one jump of 11 s would not show the ticks on the
    // way. The last step is cut to what remains, so 250 ms passes as 100, 100 and 50.
    for (int done = 0; done < ms; done += 100) {
      clock_->advanceMs(std::min(100, ms - done));
      pf::RunLoop::main().runUntilIdle();
    }
  }
  std::shared_ptr<KQWAudioRecordView> openRecorder(int maxTime) {
    auto v = std::make_shared<KQWAudioRecordView>();
    v->setAudioRecordViewDelegate(recordHost_);
    EXPECT_TRUE(v->buildWithConfig(Value::dict({{"ext", Value::dict({{"max_time", maxTime}})}})));
    window_->addSubview(v);
    return v;
  }
  std::shared_ptr<pf::ManualClock> clock_;
  std::shared_ptr<ui::Window> window_;
  std::shared_ptr<RecordHost> recordHost_ = std::make_shared<RecordHost>();
};

TEST(AudioClockText, HoursMinutesSeconds) {
  EXPECT_EQ(KQWClockText(0), "00:00:00");
  // Fractions are cut off, not rounded: 74.9 s is 1 minute 14, and 599.99 s stays below ten
  // minutes.
  EXPECT_EQ(KQWClockText(74.9), "00:01:14");
  EXPECT_EQ(KQWClockText(599.99), "00:09:59");
  EXPECT_EQ(KQWClockText(360000 + 3661), "01:01:01");  // hours modulo 100
}

TEST_F(AudioViewsTest, TheRecordOverlayEndsPastItsLongestTime) {
  auto v = openRecorder(10);
  EXPECT_EQ(v->fileName, "1394874487065.wav");
  EXPECT_EQ(v->btnRecord->frame().origin.x, 26);
  EXPECT_EQ(v->btnDone->frame().origin.x, 172);
  EXPECT_EQ(v->contentView->frame(), ui::Rect(0, 348, 320, 220));
  EXPECT_TRUE(v->recording);
  EXPECT_EQ(platform::media::AudioSession::sharedInstance().category(), platform::media::AudioSessionCategory::Record);
  runFor(3000);
  EXPECT_EQ(v->labelTime->text(), "00:00:03");
  ui::writeSnapshotPNG(*window_, artifactPath("audio-record.png"), 1);
  runFor(8000);  // 11 s: the first tick above 10 s
  ASSERT_EQ(recordHost_->results.size(), 1u);
  // State 3 marks the end by the time limit; the Cancel button gives 1.
  EXPECT_EQ(recordHost_->results[0].second, 3);
  EXPECT_FALSE(v->superview());
  const std::string path = recordHost_->results[0].first["filePath"].stringValue();
  EXPECT_EQ(path, AppFolderHelper::getAudioCachePath() + "/1394874487065.wav");
  EXPECT_GT(std::filesystem::file_size(path), 16000u * 2 * 10);  // 16 kHz mono 16-bit, kept
  runFor(3000);
  EXPECT_EQ(recordHost_->results.size(), 1u);  // once
}

TEST_F(AudioViewsTest, CancelGivesTheNamesAndAReleasedOverlayHearsNoTick) {
  auto v = openRecorder(0);
  uit::tap(*v->btnCancel);
  ASSERT_EQ(recordHost_->results.size(), 1u);
  EXPECT_EQ(recordHost_->results[0].second, 1);
  EXPECT_EQ(recordHost_->results[0].first["fileName"].stringValue(), v->fileName);
  EXPECT_FALSE(recordHost_->results[0].first["filePath"].stringValue().empty());

  std::weak_ptr<KQWAudioRecordView> gone;
  {
    // The window and this block hold the overlay. With both gone it must die, which it could not
    // if its running timer owned it.
    auto w = openRecorder(0);
    gone = w;
    w->removeFromSuperview();
  }
  EXPECT_TRUE(gone.expired());
  runFor(2500);  // its timer finds nothing to call
  EXPECT_EQ(recordHost_->results.size(), 1u);
}

TEST_F(AudioViewsTest, PlaybackCountsUpAndTheHostDecidesRemoval) {
  const std::string dir = pf::Sandbox::tmpDir();
  auto host = std::make_shared<PlayHost>();
  auto v = std::make_shared<KQWFullAudioView>();
  v->setFullAudioViewDelegate(host);
  ASSERT_TRUE(v->buildWithConfig_andHostData(Value::dict({{"url", "file://" + writeWav(dir + "/clip75.wav", 75)}}), 5));
  window_->addSubview(v);
  const double x = v->btnPlay->frame().origin.x;
  EXPECT_EQ(x, 140);
  uit::tap(*v->btnPlay);
  EXPECT_EQ(v->state, 2);
  // The button moves 20 points left while playing, from 140 to 120, and must return when the clip
  // ends.
  EXPECT_EQ(v->btnPlay->frame().origin.x, x - 20);
  runFor(74500);
  EXPECT_EQ(v->labelTime->text(), "00:01:14");
  EXPECT_NEAR(v->progressV->progress(), 74.5 / 75, 0.01);
  ui::writeSnapshotPNG(*window_, artifactPath("audio-playback.png"), 1);
  // 75.5 s in all, past the end of the 75 s clip: the overlay goes back to its stopped state by
  // itself.
  runFor(1000);
  EXPECT_EQ(v->labelTime->text(), "00:00:00");
  EXPECT_EQ(v->state, 1);
  EXPECT_EQ(v->btnPlay->frame().origin.x, x);

  uit::tap(*v->btnRemove);
  EXPECT_EQ(host->asked, 5);
  EXPECT_EQ(v->superview(), window_.get());  // the host said no
  host->answer = true;
  uit::tap(*v->btnRemove);
  EXPECT_FALSE(v->superview());

  auto empty = std::make_shared<KQWFullAudioView>();
  ASSERT_TRUE(empty->buildWithConfig_andHostData(Value::dict({{"url", "file://" + writeWav(dir + "/clip0.wav", 0)}}), 0));
  runFor(300);
  // Position over length would be 0 / 0 here, and a NaN would fail this comparison.
  EXPECT_EQ(empty->progressV->progress(), 0);  // a clip of length 0
  auto broken = std::make_shared<KQWFullAudioView>();
  EXPECT_FALSE(broken->buildWithConfig_andHostData(Value::dict({{"url", "file://" + dir + "/none.wav"}}), 0));
  // Playing after a failed build must leave the state at 0.
  broken->playAudio();
  EXPECT_EQ(broken->state, 0);
}

}  // namespace
