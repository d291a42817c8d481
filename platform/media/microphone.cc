/*
 * Produces the samples a recorder hears: silence, a sine tone or a looped sound file. The
 * constructor fixes the rate and channel count and, for a file, decodes and converts the whole of
 * it into memory, so a read touches no file. Each read appends to the caller's buffer and advances
 * a running frame position, and that position is what joins consecutive reads without a gap.
 */
#include "platform/media/microphone.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace platform::media {

namespace {

// Reads a sound file into interleaved frames at `rate` with `channels`
// (linear interpolation between source frames, channels mixed or repeated).
std::vector<double> loadConverted(const std::string& path, double rate, int channels,
                                  int64_t* framesOut) {
  *framesOut = 0;
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (!f) return {};
  std::vector<double> src(static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels));
  sf_count_t got = sf_readf_double(f, src.data(), info.frames);
  sf_close(f);
  if (got <= 0 || info.samplerate <= 0 || info.channels <= 0) return {};
  // Per source frame, one value per wanted channel.
  auto sample = [&](sf_count_t frame, int ch) -> double {
    const double* p = &src[static_cast<size_t>(frame) * static_cast<size_t>(info.channels)];
    if (info.channels == channels) return p[ch];
    if (channels == 1) {
      double sum = 0;
      for (int c = 0; c < info.channels; ++c) sum += p[c];
      return sum / info.channels;
    }
    // Extra wanted channels repeat the source's in turn: mono feeds both sides of stereo, and
    // stereo wanted as four channels gives 0, 1, 0, 1.
    return p[ch % info.channels];
  };
  // Source frames per output frame: 22050 Hz heard at 44100 Hz gives 0.5, so 100 source frames
  // become 200.
  double ratio = static_cast<double>(info.samplerate) / rate;
  int64_t outFrames = static_cast<int64_t>(std::floor(static_cast<double>(got) / ratio));
  if (outFrames <= 0) return {};
  std::vector<double> out(static_cast<size_t>(outFrames) * static_cast<size_t>(channels));
  for (int64_t i = 0; i < outFrames; ++i) {
    double pos = static_cast<double>(i) * ratio;
    auto a = static_cast<sf_count_t>(pos);
    // The last source frame has no successor and is blended with itself: in that example output
    // frame 199 sits at 99.5 and takes frame 99 twice.
    sf_count_t b = a + 1 < got ? a + 1 : a;
    double t = pos - static_cast<double>(a);
    for (int c = 0; c < channels; ++c) {
      out[static_cast<size_t>(i) * static_cast<size_t>(channels) + static_cast<size_t>(c)] =
          sample(a, c) * (1 - t) + sample(b, c) * t;
    }
  }
  *framesOut = outFrames;
  return out;
}

}  // namespace

MicrophoneStream::MicrophoneStream(const MicrophoneSource& source, double sampleRate, int channels)
    : source_(source), rate_(sampleRate > 0 ? sampleRate : 44100.0), channels_(channels > 0 ? channels : 1) {
  if (source_.kind == MicrophoneSource::Kind::File) {
    file_ = loadConverted(source_.file, rate_, channels_, &fileFrames_);
  }
}

void MicrophoneStream::read(int64_t frames, std::vector<double>& out) {
  if (frames <= 0) return;
  size_t start = out.size();
  // The zero fill is already the answer for silence and for a file that did not load, so those
  // cases write nothing below.
  out.resize(start + static_cast<size_t>(frames) * static_cast<size_t>(channels_), 0.0);
  double* dst = out.data() + start;
  switch (source_.kind) {
    case MicrophoneSource::Kind::Silence:
      break;
    case MicrophoneSource::Kind::Tone: {
      double amp = std::clamp(source_.amplitude, 0.0, 1.0);
      double w = 2.0 * std::numbers::pi * source_.toneHz / rate_;
      for (int64_t i = 0; i < frames; ++i) {
        // The phase comes from the stream's absolute position, so a tone runs on smoothly from one
        // read to the next.
        double v = amp * std::sin(w * static_cast<double>(position_ + i));
        for (int c = 0; c < channels_; ++c) *dst++ = v;
      }
      break;
    }
    case MicrophoneSource::Kind::File:
      if (fileFrames_ > 0) {
        for (int64_t i = 0; i < frames; ++i) {
          int64_t at = (position_ + i) % fileFrames_;
          for (int c = 0; c < channels_; ++c) {
            *dst++ = file_[static_cast<size_t>(at) * static_cast<size_t>(channels_) + static_cast<size_t>(c)];
          }
        }
      }
      break;
  }
  position_ += frames;
}

}  // namespace platform::media
