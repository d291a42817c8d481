// The camera clip: 3 seconds of a street (sky, a shop front with its sign,
// windows and door, a pavement and a road) with a car passing from left to
// right, 320 x 240 at 15 frames a second in MPEG-4 Part 2, and a mono AAC
// track at 44.1 kHz: the hum of the street and the car's engine rising and
// falling as it passes. Everything is computed from the frame or sample
// index; the encoders run single-threaded and bit-exact, so the file is the
// same on every run.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 320, kHeight = 240, kFps = 15, kSeconds = 3;
constexpr int kRate = 44100;

struct Rgb {
  uint8_t r, g, b;
};

void fill(std::vector<uint8_t>& img, int x0, int y0, int x1, int y1, Rgb c) {
  for (int y = std::max(0, y0); y < std::min(kHeight, y1); ++y)
    for (int x = std::max(0, x0); x < std::min(kWidth, x1); ++x) {
      uint8_t* p = &img[size_t(y * kWidth + x) * 4];
      p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = 255;
    }
}

// 5 x 7 capitals for the sign.
const char* glyph(char c) {
  switch (c) {
    case 'S': return "01111100001000001110000010000111110";
    case 'H': return "10001100011000111111100011000110001";
    case 'O': return "01110100011000110001100011000101110";
    case 'P': return "11110100011000111110100001000010000";
    default: return "00000000000000000000000000000000000";
  }
}

void text(std::vector<uint8_t>& img, int x, int y, const std::string& s, int scale, Rgb c) {
  for (char ch : s) {
    const char* g = glyph(ch);
    for (int r = 0; r < 7; ++r)
      for (int col = 0; col < 5; ++col)
        if (g[r * 5 + col] == '1') fill(img, x + col * scale, y + r * scale, x + (col + 1) * scale, y + (r + 1) * scale, c);
    x += 6 * scale;
  }
}

void drawFrame(std::vector<uint8_t>& img, int i) {
  for (int y = 0; y < kHeight; ++y) {  // sky: light blue to pale at the horizon
    const double t = double(y) / 120.0;
    fill(img, 0, y, kWidth, y + 1, Rgb{uint8_t(120 + 90 * t), uint8_t(170 + 60 * t), uint8_t(230 + 15 * t)});
  }
  fill(img, 0, 70, 90, 170, Rgb{150, 140, 130});     // the house on the left
  fill(img, 230, 60, 320, 170, Rgb{170, 120, 100});  // the house on the right
  fill(img, 90, 50, 230, 170, Rgb{205, 190, 160});   // the shop's wall
  fill(img, 90, 50, 230, 58, Rgb{120, 90, 70});      // its cornice
  fill(img, 100, 66, 220, 92, Rgb{170, 30, 35});     // the sign
  text(img, 121, 72, "SHOP", 2, Rgb{250, 240, 220});
  for (int w = 0; w < 2; ++w) {                      // shop windows with frames
    const int x = 100 + w * 80;
    fill(img, x, 102, x + 40, 150, Rgb{70, 60, 50});
    fill(img, x + 3, 105, x + 37, 147, Rgb{140, 180, 200});
    fill(img, x + 3, 125, x + 37, 127, Rgb{70, 60, 50});
  }
  fill(img, 148, 100, 172, 170, Rgb{90, 60, 40});    // the door
  fill(img, 167, 134, 170, 138, Rgb{230, 200, 90});  // its handle
  for (int w = 0; w < 3; ++w) {                      // the neighbours' windows
    fill(img, 12 + w * 26, 86, 30 + w * 26, 110, Rgb{90, 110, 130});
    fill(img, 242 + w * 26, 80, 258 + w * 26, 104, Rgb{90, 110, 130});
  }
  fill(img, 0, 170, kWidth, 185, Rgb{175, 170, 165});  // pavement
  fill(img, 0, 185, kWidth, kHeight, Rgb{70, 72, 75});  // road
  for (int x = -40 + (i * 4) % 40; x < kWidth; x += 40) fill(img, x, 210, x + 20, 213, Rgb{235, 235, 225});
  const int car = -80 + i * (kWidth + 80) / (kFps * kSeconds);  // the car passes in the clip's length
  fill(img, car, 196, car + 70, 220, Rgb{30, 80, 160});
  fill(img, car + 12, 184, car + 52, 198, Rgb{40, 95, 180});
  fill(img, car + 16, 187, car + 30, 196, Rgb{170, 200, 220});
  fill(img, car + 34, 187, car + 48, 196, Rgb{170, 200, 220});
  fill(img, car + 8, 216, car + 22, 228, Rgb{20, 20, 20});
  fill(img, car + 48, 216, car + 62, 228, Rgb{20, 20, 20});
}

// Street hum (low tones and seeded noise) and an engine whose pitch and
// loudness follow the car's distance from the middle of the picture.
float sample(int64_t n, uint32_t& seed) {
  const double t = double(n) / kRate;
  seed = seed * 1664525u + 1013904223u;
  const double noise = (double(seed >> 8) / double(1u << 24)) * 2.0 - 1.0;
  const double near = 1.0 - std::min(1.0, std::fabs(t - kSeconds / 2.0) / (kSeconds / 2.0));
  const double engine = (0.05 + 0.25 * near) * std::sin(2 * M_PI * (70 + 40 * near) * t) +
                        (0.03 + 0.1 * near) * std::sin(2 * M_PI * (140 + 80 * near) * t);
  const double hum = 0.04 * std::sin(2 * M_PI * 50 * t) + 0.05 * noise;
  return float(engine + hum);
}

struct Stream {
  AVStream* st = nullptr;
  AVCodecContext* enc = nullptr;
};

bool drain(const Stream& s, AVFormatContext* fmt, AVPacket* pkt) {
  for (;;) {
    const int rc = avcodec_receive_packet(s.enc, pkt);
    if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
    if (rc < 0) return false;
    av_packet_rescale_ts(pkt, s.enc->time_base, s.st->time_base);
    pkt->stream_index = s.st->index;
    if (av_interleaved_write_frame(fmt, pkt) < 0) return false;
  }
}

bool open(Stream& s, AVFormatContext* fmt, const AVCodec* codec) {
  s.st = avformat_new_stream(fmt, nullptr);
  s.enc = avcodec_alloc_context3(codec);
  return s.st && s.enc;
}

bool finish(Stream& s, AVFormatContext* fmt) {
  s.enc->thread_count = 1;
  s.enc->flags |= AV_CODEC_FLAG_BITEXACT;
  if (fmt->oformat->flags & AVFMT_GLOBALHEADER) s.enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (avcodec_open2(s.enc, s.enc->codec, nullptr) < 0) return false;
  if (avcodec_parameters_from_context(s.st->codecpar, s.enc) < 0) return false;
  s.st->time_base = s.enc->time_base;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: camera-clip <out.mp4>\n");
    return 2;
  }
  const std::string path = argv[1];
  AVFormatContext* fmt = nullptr;
  if (avformat_alloc_output_context2(&fmt, nullptr, "mp4", path.c_str()) < 0 || !fmt) return 1;
  fmt->flags |= AVFMT_FLAG_BITEXACT;
  const AVCodec* vcodec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
  const AVCodec* acodec = avcodec_find_encoder(AV_CODEC_ID_AAC);
  Stream video, audio;
  if (!vcodec || !acodec || !open(video, fmt, vcodec) || !open(audio, fmt, acodec)) return 1;
  video.enc->width = kWidth;
  video.enc->height = kHeight;
  video.enc->time_base = AVRational{1, kFps};
  video.enc->framerate = AVRational{kFps, 1};
  video.enc->pix_fmt = AV_PIX_FMT_YUV420P;
  video.enc->gop_size = kFps;
  video.enc->bit_rate = 600000;
  audio.enc->sample_fmt = AV_SAMPLE_FMT_FLTP;
  audio.enc->sample_rate = kRate;
  audio.enc->time_base = AVRational{1, kRate};
  audio.enc->bit_rate = 64000;
  av_channel_layout_default(&audio.enc->ch_layout, 1);
  if (!finish(video, fmt) || !finish(audio, fmt)) return 1;
  if (avio_open(&fmt->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) return 1;
  if (avformat_write_header(fmt, nullptr) < 0) return 1;

  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  frame->format = video.enc->pix_fmt;
  frame->width = kWidth;
  frame->height = kHeight;
  bool ok = av_frame_get_buffer(frame, 0) >= 0;
  AVFrame* sound = av_frame_alloc();
  sound->format = audio.enc->sample_fmt;
  sound->sample_rate = kRate;
  sound->nb_samples = audio.enc->frame_size;
  ok = ok && av_channel_layout_copy(&sound->ch_layout, &audio.enc->ch_layout) >= 0 &&
       av_frame_get_buffer(sound, 0) >= 0;
  SwsContext* sws = sws_getContext(kWidth, kHeight, AV_PIX_FMT_RGBA, kWidth, kHeight, AV_PIX_FMT_YUV420P,
                                   SWS_BILINEAR | SWS_BITEXACT | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
  std::vector<uint8_t> rgba(size_t(kWidth * kHeight * 4));
  uint32_t seed = 20261228u;
  int64_t samples = 0;
  const int64_t totalSamples = int64_t(kRate) * kSeconds;
  for (int i = 0; ok && i < kFps * kSeconds; ++i) {
    drawFrame(rgba, i);
    ok = av_frame_make_writable(frame) >= 0;
    const uint8_t* src[1] = {rgba.data()};
    const int stride[1] = {kWidth * 4};
    sws_scale(sws, src, stride, 0, kHeight, frame->data, frame->linesize);
    frame->pts = i;
    ok = ok && avcodec_send_frame(video.enc, frame) >= 0 && drain(video, fmt, pkt);
    // The sound up to the end of this picture.
    const int64_t until = std::min(totalSamples, int64_t(i + 1) * kRate / kFps);
    while (ok && samples + sound->nb_samples <= until) {
      ok = av_frame_make_writable(sound) >= 0;
      auto* out = reinterpret_cast<float*>(sound->data[0]);
      for (int k = 0; k < sound->nb_samples; ++k) out[k] = sample(samples + k, seed);
      sound->pts = samples;
      samples += sound->nb_samples;
      ok = ok && avcodec_send_frame(audio.enc, sound) >= 0 && drain(audio, fmt, pkt);
    }
  }
  ok = ok && avcodec_send_frame(video.enc, nullptr) >= 0 && drain(video, fmt, pkt);
  ok = ok && avcodec_send_frame(audio.enc, nullptr) >= 0 && drain(audio, fmt, pkt);
  ok = ok && av_write_trailer(fmt) >= 0;
  sws_freeContext(sws);
  av_frame_free(&sound);
  av_frame_free(&frame);
  av_packet_free(&pkt);
  avcodec_free_context(&video.enc);
  avcodec_free_context(&audio.enc);
  avio_closep(&fmt->pb);
  avformat_free_context(fmt);
  if (!ok) {
    std::remove(path.c_str());
    std::fprintf(stderr, "camera-clip: encoding failed\n");
    return 1;
  }
  return 0;
}
