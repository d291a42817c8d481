// Writes small test videos with libavcodec.
#pragma once

#include <cstdint>
#include <string>

namespace test_media {

struct VideoSpec {
  int width = 64;
  int height = 48;
  int frames = 10;
  int fps = 10;
  // Codec name for avcodec_find_encoder_by_name ("mpeg4", "mjpeg").
  std::string codec = "mpeg4";
  // Clockwise degrees the player turns the frames by (a display matrix).
  int rotation = 0;
};

// Frame i: the left half red, the right half blue, a green bar growing with i
// along the bottom. The container follows the extension of `path`.
bool makeVideo(const std::string& path, const VideoSpec& spec);

}  // namespace test_media
