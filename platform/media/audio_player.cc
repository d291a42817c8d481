#include "platform/media/audio_player.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>

#include "platform/foundation/clock.h"
#include "platform/foundation/thread_check.h"
#include "platform/media/media_profile.h"

namespace platform::media {

std::shared_ptr<AudioPlayer> AudioPlayer::createWithContentsOfURL(const std::string& url, std::string* error) {
  if (error) error->clear();
  std::string path = pathFromFileURL(url);
  SF_INFO info{};
  SNDFILE* f = path.empty() ? nullptr : sf_open(path.c_str(), SFM_READ, &info);
  if (!f) {
    if (error) *error = path.empty() ? "no file" : sf_strerror(nullptr);
    return nullptr;
  }
  sf_close(f);
  if (info.samplerate <= 0 || info.channels <= 0) {
    if (error) *error = "not a sound file";
    return nullptr;
  }
  auto player = std::shared_ptr<AudioPlayer>(new AudioPlayer());
  player->path_ = path;
  player->sampleRate_ = info.samplerate;
  player->channels_ = info.channels;
  player->duration_ = static_cast<double>(info.frames) / static_cast<double>(info.samplerate);
  return player;
}

AudioPlayer::~AudioPlayer() { cancelEnd(); }

bool AudioPlayer::prepareToPlay() { return true; }

double AudioPlayer::currentTime() const {
  if (!playing_) return position_;
  double elapsed = static_cast<double>(foundation::monotonicMs() - startMs_) / 1000.0;
  return std::min(duration_, startPosition_ + std::max(0.0, elapsed));
}

bool AudioPlayer::play() {
  FQ_DCHECK_MAIN_THREAD();
  if (playing_) return true;
  if (position_ >= duration_) position_ = 0;
  playing_ = true;
  startMs_ = foundation::monotonicMs();
  startPosition_ = position_;
  scheduleEnd();
  return true;
}

void AudioPlayer::pause() {
  if (!playing_) return;
  position_ = currentTime();
  playing_ = false;
  cancelEnd();
}

void AudioPlayer::stop() { pause(); }

void AudioPlayer::setCurrentTime(double seconds) {
  double t = std::clamp(std::isfinite(seconds) ? seconds : 0.0, 0.0, duration_);
  if (playing_) {
    startMs_ = foundation::monotonicMs();
    startPosition_ = t;
    cancelEnd();
    scheduleEnd();
  } else {
    position_ = t;
  }
}

void AudioPlayer::setVolume(float volume) {
  volume_ = std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : 0.0f;
}

void AudioPlayer::scheduleEnd() {
  double left = std::max(0.0, duration_ - startPosition_);
  double ms = std::ceil(left * 1000.0 - 1e-6);
  std::weak_ptr<AudioPlayer> weak = weak_from_this();
  endTimer_ = foundation::RunLoop::main().scheduleTimer(ms / 1000.0, false, [weak](foundation::Timer&) {
    if (auto self = weak.lock()) self->reachedEnd();
  });
}

void AudioPlayer::cancelEnd() {
  if (endTimer_) endTimer_->invalidate();
  endTimer_.reset();
}

void AudioPlayer::reachedEnd() {
  if (!playing_) return;
  if (numberOfLoops_ < 0 || loopsPlayed_ < numberOfLoops_) {
    ++loopsPlayed_;
    startMs_ = foundation::monotonicMs();
    startPosition_ = 0;
    scheduleEnd();
    return;
  }
  loopsPlayed_ = 0;
  playing_ = false;
  position_ = 0;
  endTimer_.reset();
  if (auto d = delegate_.lock()) d->audioPlayerDidFinishPlaying_successfully(*this, true);
}

}  // namespace platform::media
