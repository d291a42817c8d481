/*
 * These tests build small clips on the spot, read them back through the video functions, then play
 * one under a hand-driven clock. The made picture is known in advance (red left, blue right, a
 * growing green bar along the bottom), so single pixels show which frame was taken and how it was
 * turned. The player tests share the main run loop, the current clock and the player class's
 * finish observer, all process-wide, which is why the fixture sets them up before each test and
 * clears them afterwards. Time in the player tests passes through the run loop's run calls.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "platform/foundation/clock.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/sandbox.h"
#include "platform/media/movie_player.h"
#include "platform/media/video.h"
#include "tests/platform/media/make_video.h"

namespace {

using namespace platform::media;
using platform::foundation::ManualClock;
using platform::foundation::RunLoop;
using platform::foundation::Sandbox;

class VideoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RunLoop::main().reset();
    clock_ = std::make_shared<ManualClock>();
    platform::foundation::setCurrentClock(clock_);
  }
  // The finish observer belongs to the class, not to one player, and the one set below captures
  // locals of its test. It has to go before those references could be called from a later test.
  void TearDown() override {
    MoviePlayer::setFinishObserver(nullptr);
    RunLoop::main().reset();
    platform::foundation::setCurrentClock(nullptr);
  }
  // Uses EXPECT rather than ASSERT because a fatal assertion needs a function returning void.
  // After a failed build the path is still returned, and the caller's own ASSERT on the result
  // ends the test.
  std::string made(const std::string& name, test_media::VideoSpec spec = {}) {
    std::string path = Sandbox::tmpDir() + name;
    EXPECT_TRUE(test_media::makeVideo(path, spec)) << name;
    return path;
  }
  std::shared_ptr<ManualClock> clock_;
};

TEST_F(VideoTest, FirstFrameAndFactsOfMadeVideos) {
  struct Case {
    const char* name;
    const char* codec;
  } cases[] = {{"clip.mp4", "mpeg4"}, {"clip.avi", "mjpeg"}, {"clip.mov", "mpeg4"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test_media::VideoSpec spec;
    spec.codec = c.codec;
    std::string path = made(c.name, spec);
    // The file URL form is given here and the plain path in the calls below, so both spellings of
    // one file are covered.
    auto info = videoInfo("file://" + path);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->width, 64);
    EXPECT_EQ(info->height, 48);
    // Ten frames make one second, so a frame lasts 0.1 s; the tolerance lets the container's
    // duration be off by one frame but not by two.
    EXPECT_NEAR(info->duration, 1.0, 0.11);
    EXPECT_EQ(info->codec, c.codec);
    EXPECT_FALSE(info->hasAudio);
    EXPECT_NEAR(videoDuration(path), info->duration, 1e-9);

    auto frame = videoFirstFrame(path);
    ASSERT_TRUE(frame);
    ASSERT_EQ(frame->width, 64);
    ASSERT_EQ(frame->height, 48);
    ASSERT_EQ(frame->pixels.size(), 64u * 48 * 4);
    // Four bytes per pixel in RGBA order, rows packed without padding: px(10, 10) starts at byte
    // (10 * 64 + 10) * 4 = 2600.
    auto px = [&](int x, int y) { return &frame->pixels[static_cast<size_t>((y * 64 + x) * 4)]; };
    // Red on the left, blue on the right, and only the first step of the
    // green bar (frame 0 of 10: 6 pixels of 64).
    EXPECT_GT(px(10, 10)[0], 180);
    EXPECT_LT(px(10, 10)[2], 80);
    EXPECT_GT(px(54, 10)[2], 180);
    EXPECT_LT(px(54, 10)[0], 80);
    EXPECT_EQ(px(54, 10)[3], 255);
    EXPECT_GT(px(2, 44)[1], 150);
    EXPECT_LT(px(40, 44)[1], 100) << "a later frame was taken";
  }
}

TEST_F(VideoTest, UprightFirstFrameFollowsTheTrackRotation) {
  test_media::VideoSpec spec;
  spec.rotation = 90;
  std::string path = made("portrait.mp4", spec);
  auto info = videoInfo(path);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->rotation, 90);
  // Without the second argument the frame comes as stored, 64 by 48, even though the track says
  // 90; passing true applies the rotation and swaps the sides.
  auto stored = videoFirstFrame(path);
  auto upright = videoFirstFrame(path, true);
  ASSERT_TRUE(stored && upright);
  EXPECT_EQ(stored->width, 64);
  ASSERT_EQ(upright->width, 48);
  ASSERT_EQ(upright->height, 64);
  // Turned clockwise: the red left half is now on top, blue below.
  auto px = [&](int x, int y) { return &upright->pixels[static_cast<size_t>((y * 48 + x) * 4)]; };
  // A clockwise quarter turn takes stored (x, y) to upright (47 - y, x). So upright (24, 10) was
  // stored (10, 23) in the red half, (24, 54) was (54, 23) in the blue half, and (2, 2) was (2,
  // 45) in the green bar.
  EXPECT_GT(px(24, 10)[0], 180);
  EXPECT_GT(px(24, 54)[2], 180);
  // and the green bar (bottom left) is at the top left.
  EXPECT_GT(px(2, 2)[1], 150);

  // Two pixels side by side, 1 then 2. Half a turn puts 2 first; 270 clockwise stands the pair up
  // with the right pixel on top, and 90 stands it up with the left one on top.
  RgbaImage tiny{2, 1, {1, 1, 1, 1, 2, 2, 2, 2}};
  EXPECT_EQ(rotateImage(tiny, 180).pixels[0], 2);
  EXPECT_EQ(rotateImage(tiny, 270).height, 2);
  EXPECT_EQ(rotateImage(tiny, 270).pixels[0], 2);
  EXPECT_EQ(rotateImage(tiny, 90).pixels[0], 1);
}

TEST_F(VideoTest, CopiesUpToAMaximumDuration) {
  test_media::VideoSpec spec;
  spec.frames = 30;  // 3 s
  spec.rotation = 270;
  std::string path = made("long.mov", spec);
  std::string cut = Sandbox::tmpDir() + "cut.mp4";
  std::string error;
  // The 3 s source is cut to the given maximum while going from mov to mp4, and the rotation has
  // to survive the change of container.
  ASSERT_TRUE(copyVideo(path, cut, 1.0, &error)) << error;
  auto info = videoInfo(cut);
  ASSERT_TRUE(info);
  EXPECT_NEAR(info->duration, 1.0, 0.11);
  EXPECT_EQ(info->rotation, 270);
  EXPECT_TRUE(videoFirstFrame(cut));
  std::string whole = Sandbox::tmpDir() + "whole.mov";
  // A maximum of 0 means no limit, so all 3 s arrive.
  ASSERT_TRUE(copyVideo(path, whole, 0, &error)) << error;
  EXPECT_NEAR(videoDuration(whole), 3.0, 0.11);
  // Failure on either side returns false: first a source that does not exist, then a target in a
  // folder that does not exist, which must not leave a file behind.
  EXPECT_FALSE(copyVideo(Sandbox::tmpDir() + "none.mov", whole + "2.mov", 0, &error));
  EXPECT_FALSE(copyVideo(path, Sandbox::tmpDir() + "no/such/folder/x.mp4", 0, &error));
  EXPECT_FALSE(std::filesystem::exists(Sandbox::tmpDir() + "no/such/folder/x.mp4"));
}

TEST_F(VideoTest, UnreadableFilesGiveNothing) {
  std::string text = Sandbox::tmpDir() + "notes.mp4";
  std::ofstream(text) << "not a video at all";
  // Three ways to have no video: a file with a video's name but text inside, no file at all, and
  // an empty path. Duration has no optional to leave empty, so it reports 0.
  for (const std::string& path : {text, Sandbox::tmpDir() + "missing.mp4", std::string()}) {
    EXPECT_FALSE(videoInfo(path));
    EXPECT_FALSE(videoFirstFrame(path));
    EXPECT_EQ(videoDuration(path), 0.0);
  }
}

TEST_F(VideoTest, MoviePlayerFinishesByTheClock) {
  test_media::VideoSpec spec;
  spec.frames = 20;  // 2 s
  std::string path = made("movie.mp4", spec);
  auto player = MoviePlayer::create("file://" + path);
  std::vector<MoviePlayer::FinishReason> reasons, observed;
  // One finish is reported by three routes, the player's handler, the class-wide observer and a
  // posted notification; each fills its own list so that a missing or doubled report shows.
  player->setFinishHandler([&](MoviePlayer&, MoviePlayer::FinishReason r, const std::string&) { reasons.push_back(r); });
  MoviePlayer::setFinishObserver([&](MoviePlayer& p, MoviePlayer::FinishReason r, const std::string&) {
    EXPECT_EQ(&p, player.get());
    observed.push_back(r);
  });
  std::vector<int> posted;
  auto center = platform::foundation::NotificationCenter::defaultCenter();
  auto observation = center->addObserverForName(
      MoviePlayer::kPlaybackDidFinishNotification, player.get(), [&](const platform::foundation::Notification& n) {
        EXPECT_EQ(n.objectAs<MoviePlayer>(), player);
        posted.push_back(static_cast<int>(n.userInfo.get(MoviePlayer::kPlaybackDidFinishReasonUserInfoKey).integerValue()));
      });
  player->setControlStyle(MoviePlayer::ControlStyle::Fullscreen);
  player->setScalingMode(MoviePlayer::ScalingMode::AspectFit);
  player->play();
  EXPECT_EQ(player->playbackState(), MoviePlayer::PlaybackState::Playing);
  double duration = player->duration();
  ASSERT_NEAR(duration, 2.0, 0.11);
  EXPECT_EQ(player->naturalWidth(), 64);
  RunLoop::main().runFor(500);
  player->pause();
  // Ten seconds is far beyond the 2 s clip, so a pause that left the end timer running would
  // finish here. The position must stay at the 0.5 s already played.
  RunLoop::main().runFor(10000);
  EXPECT_TRUE(reasons.empty());
  EXPECT_DOUBLE_EQ(player->currentPlaybackTime(), 0.5);
  player->play();
  // The rest is worked out from the reported duration, since the container may differ slightly
  // from 2 s. With exactly 2.0 it is 1500 ms: 1490 must not finish, and 20 more must.
  auto leftMs = static_cast<int64_t>((duration - 0.5) * 1000);
  RunLoop::main().runFor(leftMs - 10);
  EXPECT_TRUE(reasons.empty());
  RunLoop::main().runFor(20);
  ASSERT_EQ(reasons, std::vector<MoviePlayer::FinishReason>{MoviePlayer::FinishReason::PlaybackEnded});
  EXPECT_EQ(observed, reasons);
  EXPECT_EQ(posted, std::vector<int>{0});
  EXPECT_EQ(player->playbackState(), MoviePlayer::PlaybackState::Stopped);

  // The Done control ends playback as the user's exit.
  player->play();
  // Playing again after the end starts a new run. The 5 s after Done would cover the rest of the
  // clip, so a leftover end timer would add a third reason.
  RunLoop::main().runFor(300);
  player->userDidTapDone();
  RunLoop::main().runFor(5000);
  ASSERT_EQ(reasons.size(), 2u);
  EXPECT_EQ(reasons[1], MoviePlayer::FinishReason::UserExited);
  EXPECT_EQ(posted, (std::vector<int>{0, 2}));
  center->removeObserver(observation);
}

TEST_F(VideoTest, MoviePlayerOfAMissingFileFinishesWithAnError) {
  auto player = MoviePlayer::create(Sandbox::tmpDir() + "gone.mov");
  int errors = 0;
  std::string text;
  player->setFinishHandler([&](MoviePlayer&, MoviePlayer::FinishReason r, const std::string& e) {
    if (r == MoviePlayer::FinishReason::PlaybackError) ++errors;
    text = e;
  });
  player->play();
  EXPECT_EQ(player->playbackState(), MoviePlayer::PlaybackState::Stopped);
  // A second play on the same missing file must not report again: the count stays at one error
  // after the loop has drained.
  player->play();
  RunLoop::main().runUntilIdle();
  EXPECT_EQ(errors, 1);
  EXPECT_FALSE(text.empty());
}

}  // namespace
