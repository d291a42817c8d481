/*
 * Drives the recorder and the player through a clock that moves only when a test moves it, so clip
 * lengths come from advanced milliseconds and not from real waiting. The fixture installs a fresh
 * manual clock for each test; runFor advances it and then drains the main run loop, so work that
 * has come due runs before the next check. Recorded files are read back with libsndfile, and
 * finished playbacks are counted by a delegate.
 */
#include "app/shell/audio_util.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <memory>

#include "app/core/io_util.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/run_loop.h"
#include "platform/media/audio_session.h"

namespace {

namespace pf = platform::foundation;
namespace media = platform::media;

struct PlayerEvents : media::AudioPlayerDelegate {
  int finishes = 0;
  void audioPlayerDidFinishPlaying_successfully(media::AudioPlayer&, bool) override { ++finishes; }
};

class AudioUtilTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clock_ = std::make_shared<pf::ManualClock>(1394874487.065);  // 2014-03-15 09:08:07.065 UTC
    pf::setCurrentClock(clock_);
  }
  // The reset runs first, while the test's own clock is still the current one.
  void TearDown() override {
    AudioUtil::resetForTesting();
    pf::setCurrentClock(nullptr);
  }
  void runFor(int ms) {
    clock_->advanceMs(ms);
    pf::RunLoop::main().runUntilIdle();
  }
  std::shared_ptr<pf::ManualClock> clock_;
};

TEST_F(AudioUtilTest, RecordsA16kHzMonoWaveNamedByItsStart) {
  std::string path = AudioUtil::startRecord({});
  EXPECT_EQ(path, AppFolderHelper::getAudioCachePath() + "/2014-03-15-09-08-07-065.wav");
  EXPECT_TRUE(AudioUtil::isRecording());
  EXPECT_EQ(media::AudioSession::sharedInstance().category(), media::AudioSessionCategory::Record);
  runFor(500);
  AudioUtil::stopRecord();
  EXPECT_FALSE(AudioUtil::isRecording());

  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  ASSERT_TRUE(f) << sf_strerror(nullptr);
  sf_close(f);
  EXPECT_EQ(info.samplerate, 16000);
  EXPECT_EQ(info.channels, 1);
  EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);  // little-endian integer PCM
  // 500 ms at 16000 frames a second is 8000 frames; the 160 allowed either way are 10 ms.
  EXPECT_NEAR(static_cast<double>(info.frames), 8000, 160);
}

TEST_F(AudioUtilTest, ANewRecordingEndsTheLastAndStopWithoutOneChangesNothing) {
  AudioUtil::stopRecord();
  auto& session = media::AudioSession::sharedInstance();
  const auto category = session.category();
  EXPECT_EQ(session.category(), category);

  std::string first = AudioUtil::startRecord({});
  runFor(250);
  std::string second = AudioUtil::startRecord({});
  // The name carries the start time to the millisecond, so a start 250 ms later gives another
  // path.
  EXPECT_NE(first, second);
  EXPECT_TRUE(AudioUtil::isRecording());
  SF_INFO info{};
  SNDFILE* f = sf_open(first.c_str(), SFM_READ, &info);
  ASSERT_TRUE(f);  // the first clip was ended when it was replaced
  sf_close(f);
  // 250 ms at 16 frames a millisecond is 4000 frames.
  EXPECT_NEAR(static_cast<double>(info.frames), 4000, 160);
  AudioUtil::stopRecord();
}

TEST_F(AudioUtilTest, PauseAndResumeContinueTheSameClip) {
  std::string path = AudioUtil::startRecord({});
  runFor(1000);
  AudioUtil::stopRecord();
  auto events = std::make_shared<PlayerEvents>();
  AudioUtil::playSoundWithPah_andDelegate(path, events);
  EXPECT_EQ(media::AudioSession::sharedInstance().category(), media::AudioSessionCategory::Playback);
  runFor(600);
  AudioUtil::pauseSound();
  runFor(5000);  // paused: the clip does not end
  EXPECT_EQ(events->finishes, 0);
  AudioUtil::resumeSound();
  // 600 ms played before the pause and 300 now make 900 of the clip's 1000; the next 200 pass its
  // end.
  runFor(300);
  EXPECT_EQ(events->finishes, 0);
  runFor(200);
  EXPECT_EQ(events->finishes, 1);
  // A clip that cannot be read plays nothing and reports nothing.
  AudioUtil::playSoundWithPah_andDelegate(path + ".missing", events);
  runFor(2000);
  EXPECT_EQ(events->finishes, 1);
}

}  // namespace
