// Audio recorder: linear PCM from the profile's microphone into a sound file
// (WAV; AIFF or CAF by the file's extension). Time is the platform clock, so a
// test with a manual clock records exactly the time it runs the loop for.
// Main thread only; the delegate is called on the main run loop.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/run_loop.h"

namespace platform::media {

class MicrophoneStream;

// The recorder settings (the platform's settings dictionary as a struct).
struct AudioSettings {
  enum class Format { LinearPCM };
  Format format = Format::LinearPCM;
  double sampleRate = 44100.0;
  int numberOfChannels = 2;
  int linearPCMBitDepth = 16;  // 8, 16, 24 or 32; 32 or 64 with float
  bool linearPCMIsBigEndian = false;
  bool linearPCMIsFloat = false;
};

class AudioRecorder;

class AudioRecorderDelegate {
 public:
  virtual ~AudioRecorderDelegate() = default;
  // After stop, after a timed recording reached its duration, or when
  // writing failed (flag false).
  virtual void audioRecorderDidFinishRecording_successfully(AudioRecorder& recorder, bool flag) {}
  virtual void audioRecorderEncodeErrorDidOccur_error(AudioRecorder& recorder, const std::string& error) {}
};

class AudioRecorder : public std::enable_shared_from_this<AudioRecorder> {
 public:
  // A recorder for a file path or "file://" URL. On unsupported settings
  // answers nullptr and describes the fault in `error` (may be null). The
  // file is not touched until prepareToRecord or record.
  static std::shared_ptr<AudioRecorder> create(const std::string& url, const AudioSettings& settings,
                                               std::string* error = nullptr);
  ~AudioRecorder();  // ends the file (what was recorded is kept)

  // Not owned; called while it lives.
  void setDelegate(std::weak_ptr<AudioRecorderDelegate> delegate) { delegate_ = std::move(delegate); }
  std::weak_ptr<AudioRecorderDelegate> delegate() const { return delegate_; }

  // Creates (or truncates) the file and writes its header. False when the
  // file cannot be created.
  bool prepareToRecord();
  // Starts, or continues after pause. After stop it starts a new file. False
  // when the file cannot be created.
  bool record();
  // As record, stopping by itself after `duration` seconds of recording
  // (counted from the start of this file).
  bool recordForDuration(double duration);
  // Keeps the file open; record continues it.
  void pause();
  // Ends the file; the delegate hears the finish.
  void stop();
  // Removes the file; only when not recording.
  bool deleteRecording();

  bool isRecording() const { return recording_; }
  // Seconds recorded into the current file; 0 when stopped.
  double currentTime() const;
  const std::string& path() const { return path_; }
  std::string url() const { return "file://" + path_; }
  const AudioSettings& settings() const { return settings_; }

  // Levels of the last written samples, in dBFS (-160 for silence, 0 at full
  // scale), for the channel.
  void setMeteringEnabled(bool enabled) { metering_ = enabled; }
  bool isMeteringEnabled() const { return metering_; }
  void updateMeters();
  float averagePowerForChannel(int channel) const;
  float peakPowerForChannel(int channel) const;

  AudioRecorder(const AudioRecorder&) = delete;
  AudioRecorder& operator=(const AudioRecorder&) = delete;

 private:
  AudioRecorder(std::string path, const AudioSettings& settings, int sfFormat);
  bool openFile();
  void closeFile();
  // Writes the samples due up to now (or up to the duration limit).
  void pump();
  int64_t dueFrames() const;
  void finish(bool success);
  void stopTimers();

  std::string path_;
  AudioSettings settings_;
  int sfFormat_;
  void* file_ = nullptr;  // SNDFILE*
  std::unique_ptr<MicrophoneStream> mic_;
  bool silent_ = false;
  bool recording_ = false;
  bool prepared_ = false;
  int64_t framesWritten_ = 0;
  int64_t segmentStartMs_ = 0;
  int64_t segmentStartFrames_ = 0;
  int64_t limitFrames_ = -1;
  std::shared_ptr<foundation::Timer> pumpTimer_;
  std::shared_ptr<foundation::Timer> limitTimer_;
  std::weak_ptr<AudioRecorderDelegate> delegate_;
  bool metering_ = false;
  std::vector<double> lastChunk_;
  std::vector<float> average_, peak_;
};

}  // namespace platform::media
