#include "platform/media/audio_recorder.h"

#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

#include "platform/foundation/clock.h"
#include "platform/foundation/thread_check.h"
#include "platform/media/audio_session.h"
#include "platform/media/media_profile.h"
#include "platform/media/microphone.h"

namespace platform::media {

namespace {

constexpr double kPumpInterval = 0.1;
constexpr int64_t kMeterFrames = 1024;

bool endsWith(const std::string& s, const std::string& tail) {
  if (s.size() < tail.size()) return false;
  for (size_t i = 0; i < tail.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(s[s.size() - tail.size() + i])) != tail[i]) return false;
  }
  return true;
}

// The libsndfile format for a path and settings; 0 when not writable.
int formatFor(const std::string& path, const AudioSettings& s, std::string* error) {
  int major = SF_FORMAT_WAV;
  if (endsWith(path, ".aif") || endsWith(path, ".aiff")) major = SF_FORMAT_AIFF;
  else if (endsWith(path, ".caf")) major = SF_FORMAT_CAF;
  int sub = 0;
  if (s.linearPCMIsFloat) {
    if (s.linearPCMBitDepth == 32) sub = SF_FORMAT_FLOAT;
    else if (s.linearPCMBitDepth == 64) sub = SF_FORMAT_DOUBLE;
  } else {
    switch (s.linearPCMBitDepth) {
      case 8: sub = major == SF_FORMAT_WAV ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_S8; break;
      case 16: sub = SF_FORMAT_PCM_16; break;
      case 24: sub = SF_FORMAT_PCM_24; break;
      case 32: sub = SF_FORMAT_PCM_32; break;
      default: break;
    }
  }
  if (sub == 0) {
    if (error) *error = "unsupported bit depth " + std::to_string(s.linearPCMBitDepth);
    return 0;
  }
  int endian = s.linearPCMIsBigEndian ? SF_ENDIAN_BIG : SF_ENDIAN_LITTLE;
  if (sub == SF_FORMAT_PCM_U8 || sub == SF_FORMAT_PCM_S8) endian = SF_ENDIAN_FILE;
  int format = major | sub | endian;
  SF_INFO info{};
  info.samplerate = static_cast<int>(std::lround(s.sampleRate));
  info.channels = s.numberOfChannels;
  info.format = format;
  if (!sf_format_check(&info)) {
    if (error) *error = "unsupported format for this file type";
    return 0;
  }
  return format;
}

float toDecibels(double level) {
  if (level <= 1e-8) return -160.0f;
  return static_cast<float>(std::max(-160.0, 20.0 * std::log10(level)));
}

}  // namespace

std::shared_ptr<AudioRecorder> AudioRecorder::create(const std::string& url, const AudioSettings& settings,
                                                     std::string* error) {
  if (error) error->clear();
  std::string path = pathFromFileURL(url);
  if (path.empty()) {
    if (error) *error = "no file";
    return nullptr;
  }
  if (settings.sampleRate < 1000.0 || settings.sampleRate > 384000.0) {
    if (error) *error = "unsupported sample rate";
    return nullptr;
  }
  if (settings.numberOfChannels < 1 || settings.numberOfChannels > 8) {
    if (error) *error = "unsupported channel count";
    return nullptr;
  }
  int format = formatFor(path, settings, error);
  if (format == 0) return nullptr;
  return std::shared_ptr<AudioRecorder>(new AudioRecorder(path, settings, format));
}

AudioRecorder::AudioRecorder(std::string path, const AudioSettings& settings, int sfFormat)
    : path_(std::move(path)), settings_(settings), sfFormat_(sfFormat) {
  settings_.sampleRate = static_cast<double>(std::lround(settings_.sampleRate));
}

AudioRecorder::~AudioRecorder() {
  stopTimers();
  if (recording_) pump();
  closeFile();
}

bool AudioRecorder::openFile() {
  closeFile();
  SF_INFO info{};
  info.samplerate = static_cast<int>(settings_.sampleRate);
  info.channels = settings_.numberOfChannels;
  info.format = sfFormat_;
  SNDFILE* f = sf_open(path_.c_str(), SFM_WRITE, &info);
  if (!f) return false;
  sf_command(f, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  file_ = f;
  framesWritten_ = 0;
  mic_ = std::make_unique<MicrophoneStream>(deviceMicrophoneSource(), settings_.sampleRate,
                                            settings_.numberOfChannels);
  return true;
}

void AudioRecorder::closeFile() {
  if (file_) {
    sf_close(static_cast<SNDFILE*>(file_));
    file_ = nullptr;
  }
  mic_.reset();
}

bool AudioRecorder::prepareToRecord() {
  if (recording_) return true;
  if (prepared_ && file_) return true;
  if (!openFile()) return false;
  prepared_ = true;
  limitFrames_ = -1;
  return true;
}

bool AudioRecorder::record() {
  FQ_DCHECK_MAIN_THREAD();
  if (recording_) return true;
  if (!file_ && !prepareToRecord()) return false;
  RecordPermission permission = AudioSession::sharedInstance().resolveRecordPermission();
  silent_ = permission != RecordPermission::Granted || !mediaProfile().microphoneAvailable;
  recording_ = true;
  segmentStartMs_ = foundation::monotonicMs();
  segmentStartFrames_ = framesWritten_;
  std::weak_ptr<AudioRecorder> weak = weak_from_this();
  pumpTimer_ = foundation::RunLoop::main().scheduleTimer(kPumpInterval, true, [weak](foundation::Timer&) {
    if (auto self = weak.lock()) self->pump();
  });
  if (limitFrames_ >= 0) {
    auto scheduleLimit = [this, weak]() {
      int64_t left = std::max<int64_t>(0, limitFrames_ - framesWritten_);
      double ms = std::ceil(static_cast<double>(left) * 1000.0 / settings_.sampleRate);
      limitTimer_ = foundation::RunLoop::main().scheduleTimer(ms / 1000.0, false, [weak](foundation::Timer&) {
        auto self = weak.lock();
        if (!self || !self->recording_) return;
        self->pump();
        if (self->framesWritten_ >= self->limitFrames_) {
          self->finish(true);
        }
      });
    };
    scheduleLimit();
  }
  return true;
}

bool AudioRecorder::recordForDuration(double duration) {
  if (recording_) return false;
  if (!file_ && !prepareToRecord()) return false;
  limitFrames_ = std::max<int64_t>(0, std::llround(duration * settings_.sampleRate));
  return record();
}

void AudioRecorder::pause() {
  if (!recording_) return;
  pump();
  recording_ = false;
  stopTimers();
}

void AudioRecorder::stop() {
  if (!recording_ && !file_) return;
  if (recording_) pump();
  finish(true);
}

bool AudioRecorder::deleteRecording() {
  if (recording_) return false;
  closeFile();
  prepared_ = false;
  return ::unlink(path_.c_str()) == 0;
}

int64_t AudioRecorder::dueFrames() const {
  if (!recording_) return framesWritten_;
  int64_t elapsed = std::max<int64_t>(0, foundation::monotonicMs() - segmentStartMs_);
  auto frames = segmentStartFrames_ +
                static_cast<int64_t>(std::floor(static_cast<double>(elapsed) * settings_.sampleRate / 1000.0 + 1e-9));
  if (limitFrames_ >= 0) frames = std::min(frames, limitFrames_);
  return frames;
}

double AudioRecorder::currentTime() const {
  if (!file_) return 0.0;
  return static_cast<double>(dueFrames()) / settings_.sampleRate;
}

void AudioRecorder::pump() {
  if (!file_ || !mic_) return;
  int64_t n = dueFrames() - framesWritten_;
  if (n <= 0) return;
  std::vector<double> samples;
  samples.reserve(static_cast<size_t>(n) * static_cast<size_t>(settings_.numberOfChannels));
  mic_->read(n, samples);
  if (silent_) std::fill(samples.begin(), samples.end(), 0.0);
  sf_count_t wrote = sf_writef_double(static_cast<SNDFILE*>(file_), samples.data(), n);
  if (wrote > 0) framesWritten_ += wrote;
  if (metering_) {
    int64_t keep = std::min<int64_t>(n, kMeterFrames) * settings_.numberOfChannels;
    lastChunk_.assign(samples.end() - keep, samples.end());
  }
  if (wrote != n) {
    std::string message = sf_strerror(static_cast<SNDFILE*>(file_));
    auto weak = weak_from_this();
    auto delegate = delegate_;
    foundation::RunLoop::main().post([weak, delegate, message] {
      auto self = weak.lock();
      auto d = delegate.lock();
      if (self && d) d->audioRecorderEncodeErrorDidOccur_error(*self, message);
    });
    finish(false);
  }
}

void AudioRecorder::finish(bool success) {
  stopTimers();
  recording_ = false;
  prepared_ = false;
  limitFrames_ = -1;
  closeFile();
  auto weak = weak_from_this();
  auto delegate = delegate_;
  foundation::RunLoop::main().post([weak, delegate, success] {
    auto self = weak.lock();
    auto d = delegate.lock();
    if (self && d) d->audioRecorderDidFinishRecording_successfully(*self, success);
  });
}

void AudioRecorder::stopTimers() {
  if (pumpTimer_) pumpTimer_->invalidate();
  if (limitTimer_) limitTimer_->invalidate();
  pumpTimer_.reset();
  limitTimer_.reset();
}

void AudioRecorder::updateMeters() {
  int ch = settings_.numberOfChannels;
  average_.assign(static_cast<size_t>(ch), -160.0f);
  peak_.assign(static_cast<size_t>(ch), -160.0f);
  if (!metering_ || lastChunk_.empty()) return;
  size_t frames = lastChunk_.size() / static_cast<size_t>(ch);
  for (int c = 0; c < ch; ++c) {
    double sum = 0, peak = 0;
    for (size_t i = 0; i < frames; ++i) {
      double v = lastChunk_[i * static_cast<size_t>(ch) + static_cast<size_t>(c)];
      sum += v * v;
      peak = std::max(peak, std::fabs(v));
    }
    average_[static_cast<size_t>(c)] = toDecibels(std::sqrt(sum / static_cast<double>(frames)));
    peak_[static_cast<size_t>(c)] = toDecibels(peak);
  }
}

float AudioRecorder::averagePowerForChannel(int channel) const {
  if (channel < 0 || static_cast<size_t>(channel) >= average_.size()) return -160.0f;
  return average_[static_cast<size_t>(channel)];
}

float AudioRecorder::peakPowerForChannel(int channel) const {
  if (channel < 0 || static_cast<size_t>(channel) >= peak_.size()) return -160.0f;
  return peak_[static_cast<size_t>(channel)];
}

}  // namespace platform::media
