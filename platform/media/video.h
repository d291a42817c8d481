// Facts and thumbnails of video files (libavformat and libavcodec). Any
// thread; each call opens the file on its own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform::media {

// Straight (not premultiplied) RGBA, 4 bytes a pixel, rows top to bottom,
// no padding.
struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;
};

struct VideoInfo {
  double duration = 0;    // seconds; 0 when the container does not say
  int width = 0;          // coded frame size of the first video stream
  int height = 0;
  int rotation = 0;       // clockwise degrees the frame is shown turned by (0, 90, 180, 270)
  double frameRate = 0;   // frames a second; 0 when unknown
  bool hasAudio = false;
  std::string codec;      // decoder name ("mpeg4", "mjpeg", "h264", ...)
};

// Facts of a video file (path or "file://" URL); nullopt when it is not a
// readable video.
std::optional<VideoInfo> videoInfo(const std::string& url);
// The duration in seconds; 0 for an unreadable file.
double videoDuration(const std::string& url);
// The first decodable frame; nullopt when there is none. As stored, or with
// `upright` turned by the track's rotation (the thumbnail as shown, its width
// and height swapped for 90 and 270 degrees).
std::optional<RgbaImage> videoFirstFrame(const std::string& url, bool upright = false);
// Copies the streams of a video into `outPath` (container by its
// extension), up to `maxSeconds` of it (no limit when <= 0), without
// re-encoding. False, with the reason in `error` (may be null), when the
// input does not read or the output cannot be written (nothing is left
// behind then).
bool copyVideo(const std::string& url, const std::string& outPath, double maxSeconds, std::string* error = nullptr);

// The image turned clockwise by 0, 90, 180 or 270 degrees.
RgbaImage rotateImage(const RgbaImage& image, int clockwiseDegrees);

}  // namespace platform::media
