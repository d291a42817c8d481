// Audio player for a sound file. Nothing is heard: playback is a position
// that moves with the platform clock, and the delegate hears the end on the
// main run loop. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/foundation/run_loop.h"

namespace platform::media {

class AudioPlayer;

class AudioPlayerDelegate {
 public:
  virtual ~AudioPlayerDelegate() = default;
  // The clip played to its end (after all loops).
  virtual void audioPlayerDidFinishPlaying_successfully(AudioPlayer& player, bool flag) {}
  virtual void audioPlayerDecodeErrorDidOccur_error(AudioPlayer& player, const std::string& error) {}
};

class AudioPlayer : public std::enable_shared_from_this<AudioPlayer> {
 public:
  // A player for a file path or "file://" URL. Answers nullptr, with the
  // reason in `error` (may be null), when the file is missing or not a sound
  // file libsndfile reads.
  static std::shared_ptr<AudioPlayer> createWithContentsOfURL(const std::string& url,
                                                              std::string* error = nullptr);
  ~AudioPlayer();

  // Not owned; called while it lives.
  void setDelegate(std::weak_ptr<AudioPlayerDelegate> delegate) { delegate_ = std::move(delegate); }

  bool prepareToPlay();
  // Plays from the current time (from the start after the clip ended).
  bool play();
  // Keeps the position.
  void pause();
  // Stops without moving the position (as pause) and without a finish.
  void stop();

  bool isPlaying() const { return playing_; }
  // Seconds of the clip.
  double duration() const { return duration_; }
  // Seconds played into the clip; 0 after the end.
  double currentTime() const;
  void setCurrentTime(double seconds);
  // 0 plays once, n plays n + 1 times, a negative value repeats until stopped.
  void setNumberOfLoops(int loops) { numberOfLoops_ = loops; }
  int numberOfLoops() const { return numberOfLoops_; }
  float volume() const { return volume_; }
  void setVolume(float volume);  // clamped to 0..1
  double sampleRate() const { return sampleRate_; }
  int numberOfChannels() const { return channels_; }
  const std::string& path() const { return path_; }
  std::string url() const { return "file://" + path_; }

  AudioPlayer(const AudioPlayer&) = delete;
  AudioPlayer& operator=(const AudioPlayer&) = delete;

 private:
  AudioPlayer() = default;
  void scheduleEnd();
  void cancelEnd();
  void reachedEnd();

  std::string path_;
  double duration_ = 0;
  double sampleRate_ = 0;
  int channels_ = 0;
  bool playing_ = false;
  double position_ = 0;        // seconds, while not playing
  int64_t startMs_ = 0;        // clock when playing began
  double startPosition_ = 0;   // position when playing began
  int numberOfLoops_ = 0;
  int loopsPlayed_ = 0;
  float volume_ = 1.0f;
  std::shared_ptr<foundation::Timer> endTimer_;
  std::weak_ptr<AudioPlayerDelegate> delegate_;
};

}  // namespace platform::media
