// Samples heard by the device's microphone, as the profile describes them.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/media/media_profile.h"

namespace platform::media {

// One capture stream from a microphone source at a fixed rate and channel
// count. Reads continue where the previous read ended. Not thread-safe.
class MicrophoneStream {
 public:
  MicrophoneStream(const MicrophoneSource& source, double sampleRate, int channels);
  // Appends `frames` interleaved frames in -1..1 to `out`.
  void read(int64_t frames, std::vector<double>& out);
  int64_t position() const { return position_; }

 private:
  MicrophoneSource source_;
  double rate_;
  int channels_;
  int64_t position_ = 0;
  // File source: the whole file at the stream's rate and channels.
  std::vector<double> file_;
  int64_t fileFrames_ = 0;
};

}  // namespace platform::media
