// Movie player: plays a video file by the platform clock (nothing is shown)
// and reports the end of playback. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/run_loop.h"

namespace platform::media {

class MoviePlayer : public std::enable_shared_from_this<MoviePlayer> {
 public:
  enum class PlaybackState { Stopped = 0, Playing = 1, Paused = 2, Interrupted = 3, SeekingForward = 4, SeekingBackward = 5 };
  enum class FinishReason { PlaybackEnded = 0, PlaybackError = 1, UserExited = 2 };
  enum class ControlStyle { None = 0, Embedded = 1, Fullscreen = 2 };
  enum class ScalingMode { None = 0, AspectFit = 1, AspectFill = 2, Fill = 3 };

  // The name and user-info key of the finish notification, as observers use
  // them; the reason is the FinishReason number, an "error" text on failure.
  static constexpr const char* kPlaybackDidFinishNotification = "MPMoviePlayerPlaybackDidFinishNotification";
  static constexpr const char* kPlaybackDidFinishReasonUserInfoKey =
      "MPMoviePlayerPlaybackDidFinishReasonUserInfoKey";

  using FinishHandler = std::function<void(MoviePlayer& player, FinishReason reason, const std::string& error)>;

  // A player for a file path or "file://" URL. The file is read at
  // prepareToPlay (or play); a missing or unreadable file finishes with
  // PlaybackError.
  static std::shared_ptr<MoviePlayer> create(const std::string& contentURL);
  ~MoviePlayer();

  const std::string& contentURL() const { return url_; }
  ControlStyle controlStyle() const { return controlStyle_; }
  void setControlStyle(ControlStyle style) { controlStyle_ = style; }
  ScalingMode scalingMode() const { return scalingMode_; }
  void setScalingMode(ScalingMode mode) { scalingMode_ = mode; }
  // A player shown full screen starts by itself when presented (true by default).
  bool shouldAutoplay() const { return shouldAutoplay_; }
  void setShouldAutoplay(bool autoplay) { shouldAutoplay_ = autoplay; }

  // Reads the file's duration and size; false when it is not a readable video
  // (the finish with PlaybackError is then posted).
  bool prepareToPlay();
  bool isPreparedToPlay() const { return prepared_; }
  void play();
  void pause();
  // Ends playback; the finish is reported with UserExited.
  void stop();
  // The Done control of the full-screen player: as stop.
  void userDidTapDone() { stop(); }

  PlaybackState playbackState() const { return state_; }
  double duration() const { return duration_; }
  double currentPlaybackTime() const;
  void setCurrentPlaybackTime(double seconds);
  int naturalWidth() const { return width_; }
  int naturalHeight() const { return height_; }

  // Called on the main run loop once per finish, before the notification.
  void setFinishHandler(FinishHandler handler) { handler_ = std::move(handler); }

  // Every finish is also posted on the default notification centre as
  // kPlaybackDidFinishNotification, the player as its object, userInfo
  // {kPlaybackDidFinishReasonUserInfoKey: reason number, "error": text (on
  // failure only)}.

  // A process-wide observer of every player's finish (tools). Main thread.
  static void setFinishObserver(FinishHandler observer);

  MoviePlayer(const MoviePlayer&) = delete;
  MoviePlayer& operator=(const MoviePlayer&) = delete;

 private:
  explicit MoviePlayer(std::string url) : url_(std::move(url)) {}
  void scheduleEnd();
  void cancelEnd();
  void postFinish(FinishReason reason, const std::string& error);

  std::string url_;
  ControlStyle controlStyle_ = ControlStyle::Embedded;
  ScalingMode scalingMode_ = ScalingMode::AspectFit;
  bool shouldAutoplay_ = true;
  bool prepared_ = false;
  bool failed_ = false;
  PlaybackState state_ = PlaybackState::Stopped;
  double duration_ = 0;
  int width_ = 0, height_ = 0;
  double position_ = 0;
  int64_t startMs_ = 0;
  double startPosition_ = 0;
  std::shared_ptr<foundation::Timer> endTimer_;
  FinishHandler handler_;
};

}  // namespace platform::media
