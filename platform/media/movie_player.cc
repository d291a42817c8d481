/*
 * Simulates playback with a clock instead of decoding: while playing, the position is the start
 * position plus the monotonic time passed since, and a one-shot timer on the main run loop marks
 * the end. Preparing reads the duration first, because clamping and the timer depend on it.
 * Pausing, stopping and seeking during playback cancel the timer. A finish of any kind goes out
 * through one posted task that calls the player's handler, then the process-wide observer, then
 * the notification centre.
 */
#include "platform/media/movie_player.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/clock.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/thread_check.h"
#include "platform/foundation/value.h"
#include "platform/media/video.h"

namespace platform::media {

namespace {
MoviePlayer::FinishHandler& finishObserver() {
  static MoviePlayer::FinishHandler observer;
  return observer;
}
}  // namespace

std::shared_ptr<MoviePlayer> MoviePlayer::create(const std::string& contentURL) {
  return std::shared_ptr<MoviePlayer>(new MoviePlayer(contentURL));
}

MoviePlayer::~MoviePlayer() { cancelEnd(); }

void MoviePlayer::setFinishObserver(FinishHandler observer) { finishObserver() = std::move(observer); }

bool MoviePlayer::prepareToPlay() {
  if (prepared_) return true;
  // A failed open is remembered, so repeated calls report PlaybackError once and do not try the
  // file again.
  if (failed_) return false;
  auto info = videoInfo(url_);
  if (!info) {
    failed_ = true;
    postFinish(FinishReason::PlaybackError, "cannot open " + url_);
    return false;
  }
  duration_ = info->duration;
  width_ = info->width;
  height_ = info->height;
  prepared_ = true;
  return true;
}

double MoviePlayer::currentPlaybackTime() const {
  if (state_ != PlaybackState::Playing) return position_;
  double elapsed = static_cast<double>(foundation::monotonicMs() - startMs_) / 1000.0;
  return std::min(duration_, startPosition_ + std::max(0.0, elapsed));
}

void MoviePlayer::setCurrentPlaybackTime(double seconds) {
  // Before preparation the duration is 0, so a seek then lands on 0; NaN and infinities count as 0
  // too.
  double t = std::clamp(std::isfinite(seconds) ? seconds : 0.0, 0.0, duration_);
  if (state_ == PlaybackState::Playing) {
    cancelEnd();
    startMs_ = foundation::monotonicMs();
    startPosition_ = t;
    scheduleEnd();
  } else {
    position_ = t;
  }
}

void MoviePlayer::play() {
  FQ_DCHECK_MAIN_THREAD();
  if (state_ == PlaybackState::Playing) return;
  if (!prepareToPlay()) return;
  // A position left at the end starts over from 0.
  if (position_ >= duration_) position_ = 0;
  state_ = PlaybackState::Playing;
  startMs_ = foundation::monotonicMs();
  startPosition_ = position_;
  scheduleEnd();
}

void MoviePlayer::pause() {
  if (state_ != PlaybackState::Playing) return;
  // Read before the state changes: once that is not Playing, currentPlaybackTime answers the old
  // position_.
  position_ = currentPlaybackTime();
  state_ = PlaybackState::Paused;
  cancelEnd();
}

void MoviePlayer::stop() {
  if (state_ == PlaybackState::Stopped) return;
  cancelEnd();
  state_ = PlaybackState::Stopped;
  position_ = 0;
  postFinish(FinishReason::UserExited, "");
}

void MoviePlayer::scheduleEnd() {
  // Rounds up to whole milliseconds so the end does not come early: 2.0015 s left gives 2002 ms.
  // The tiny subtraction keeps floating-point noise just above a whole number from adding a
  // millisecond.
  double ms = std::ceil(std::max(0.0, duration_ - startPosition_) * 1000.0 - 1e-6);
  std::weak_ptr<MoviePlayer> weak = weak_from_this();
  endTimer_ = foundation::RunLoop::main().scheduleTimer(ms / 1000.0, false, [weak](foundation::Timer&) {
    auto self = weak.lock();
    if (!self || self->state_ != PlaybackState::Playing) return;
    self->state_ = PlaybackState::Stopped;
    self->position_ = 0;
    self->endTimer_.reset();
    self->postFinish(FinishReason::PlaybackEnded, "");
  });
}

void MoviePlayer::cancelEnd() {
  if (endTimer_) endTimer_->invalidate();
  endTimer_.reset();
}

void MoviePlayer::postFinish(FinishReason reason, const std::string& error) {
  // Weak, so a queued finish does not keep the player alive; if the player is destroyed before the
  // task runs, nothing is reported.
  std::weak_ptr<MoviePlayer> weak = weak_from_this();
  foundation::RunLoop::main().post([weak, reason, error] {
    auto self = weak.lock();
    if (!self) return;
    // Copies: a handler may replace itself or the observer.
    FinishHandler handler = self->handler_;
    FinishHandler observer = finishObserver();
    if (handler) handler(*self, reason, error);
    if (observer) observer(*self, reason, error);
    foundation::Value info = foundation::Value::dict({{kPlaybackDidFinishReasonUserInfoKey, static_cast<int>(reason)}});
    if (reason == FinishReason::PlaybackError) info.set("error", error);
    foundation::NotificationCenter::defaultCenter()->postNotificationName(kPlaybackDidFinishNotification, self,
                                                                         std::move(info));
  });
}

}  // namespace platform::media
