/*
 * Reads, copies and decodes local video files through FFmpeg. Every operation opens its input by
 * one helper that accepts paths and file URLs and allows the file protocol alone. Contexts, frames
 * and packets are held by owning pointers, so the many early returns release them. Copying moves
 * the compressed packets into a new container without decoding, while the first-frame path
 * decodes, converts to RGBA and may turn the picture by the stream's display matrix.
 */
#include "platform/media/video.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>
#include <memory>

#include "platform/media/media_profile.h"

namespace platform::media {

namespace {

// The FFmpeg release functions take the address of the pointer and null it; here and in the three
// deleters below that is the deleter's own parameter copy.
struct FormatCloser {
  void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct CodecCloser {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using FormatPtr = std::unique_ptr<AVFormatContext, FormatCloser>;

FormatPtr openInput(const std::string& url) {
  std::string path = pathFromFileURL(url);
  if (path.empty()) return nullptr;
  AVFormatContext* ctx = nullptr;
  // Local files only: never a network protocol named by outside text.
  AVDictionary* opts = nullptr;
  av_dict_set(&opts, "protocol_whitelist", "file", 0);
  // On failure avformat_open_input frees the context itself, so ownership is taken only after the
  // check.
  int rc = avformat_open_input(&ctx, path.c_str(), nullptr, &opts);
  av_dict_free(&opts);
  if (rc < 0) return nullptr;
  FormatPtr fmt(ctx);
  if (avformat_find_stream_info(ctx, nullptr) < 0) return nullptr;
  return fmt;
}

int rotationOf(const AVStream* st) {
  size_t size = 0;
  const uint8_t* matrix = av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, &size);
  // The display matrix is nine 32-bit integers; a shorter block is treated as no rotation rather
  // than read past its end.
  if (!matrix || size < 9 * sizeof(int32_t)) return 0;
  double angle = av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
  if (std::isnan(angle)) return 0;
  // av_display_rotation_get answers counter-clockwise degrees.
  int deg = static_cast<int>(std::lround(-angle)) % 360;
  if (deg < 0) deg += 360;
  // Snaps to the nearest quarter turn: 100 gives 145 / 90 = 1, so 90, and 350 gives 395 / 90 = 4,
  // so 360, which the last remainder turns into 0.
  return (deg + 45) / 90 * 90 % 360;
}

// Prefers the container's duration, counted in microseconds (2500000 is 2.5 s), and falls back to
// the stream's, counted in its own time base (1500 ticks of 1/600 are also 2.5 s). The answer is 0
// when neither is known.
double durationOf(const AVFormatContext* fmt, const AVStream* st) {
  if (fmt->duration != AV_NOPTS_VALUE && fmt->duration > 0) {
    return static_cast<double>(fmt->duration) / AV_TIME_BASE;
  }
  if (st && st->duration != AV_NOPTS_VALUE && st->duration > 0) {
    return static_cast<double>(st->duration) * av_q2d(st->time_base);
  }
  return 0;
}

}  // namespace

std::optional<VideoInfo> videoInfo(const std::string& url) {
  FormatPtr fmt = openInput(url);
  if (!fmt) return std::nullopt;
  int index = av_find_best_stream(fmt.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (index < 0) return std::nullopt;
  const AVStream* st = fmt->streams[index];
  VideoInfo info;
  info.duration = durationOf(fmt.get(), st);
  // These are the stored dimensions, before rotation: a portrait clip stored sideways reports its
  // landscape size together with a rotation of 90 or 270.
  info.width = st->codecpar->width;
  info.height = st->codecpar->height;
  info.rotation = rotationOf(st);
  if (st->avg_frame_rate.num > 0 && st->avg_frame_rate.den > 0) info.frameRate = av_q2d(st->avg_frame_rate);
  info.hasAudio = av_find_best_stream(fmt.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0) >= 0;
  if (const AVCodecDescriptor* d = avcodec_descriptor_get(st->codecpar->codec_id)) info.codec = d->name;
  return info;
}

double videoDuration(const std::string& url) {
  auto info = videoInfo(url);
  return info ? info->duration : 0.0;
}

bool copyVideo(const std::string& url, const std::string& outPath, double maxSeconds, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  if (error) error->clear();
  FormatPtr in = openInput(url);
  if (!in) return fail("cannot read " + url);
  AVFormatContext* outRaw = nullptr;
  if (avformat_alloc_output_context2(&outRaw, nullptr, nullptr, outPath.c_str()) < 0 || !outRaw) {
    return fail("no container for " + outPath);
  }
  // avformat_free_context does not close the output file, so the deleter closes it first. pb is
  // still null if the function fails before avio_open.
  std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> out(outRaw, [](AVFormatContext* c) {
    if (c->pb) avio_closep(&c->pb);
    avformat_free_context(c);
  });
  // Input stream index to output index, -1 for streams left out: video, subtitle, audio gives 0,
  // -1, 1.
  std::vector<int> map(in->nb_streams, -1);
  for (unsigned i = 0; i < in->nb_streams; ++i) {
    const AVStream* src = in->streams[i];
    AVMediaType type = src->codecpar->codec_type;
    if (type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO) continue;
    AVStream* dst = avformat_new_stream(out.get(), nullptr);
    if (!dst || avcodec_parameters_copy(dst->codecpar, src->codecpar) < 0) return fail("cannot copy a stream");
    // A codec tag belongs to its container and may be refused by another; 0 lets the muxer choose
    // a fitting one.
    dst->codecpar->codec_tag = 0;
    dst->time_base = src->time_base;
    // The display matrix is carried over, or a rotated video would play sideways from the copy.
    size_t size = 0;
    if (const uint8_t* m = av_stream_get_side_data(src, AV_PKT_DATA_DISPLAYMATRIX, &size)) {
      if (uint8_t* d = av_stream_new_side_data(dst, AV_PKT_DATA_DISPLAYMATRIX, size)) std::copy(m, m + size, d);
    }
    map[i] = dst->index;
  }
  bool ok = avio_open(&out->pb, outPath.c_str(), AVIO_FLAG_WRITE) >= 0;
  if (!ok) return fail("cannot write " + outPath);
  ok = avformat_write_header(out.get(), nullptr) >= 0;
  std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
  while (ok && av_read_frame(in.get(), packet.get()) >= 0) {
    int si = packet->stream_index;
    if (si < 0 || static_cast<size_t>(si) >= map.size() || map[static_cast<size_t>(si)] < 0) {
      av_packet_unref(packet.get());
      continue;
    }
    const AVStream* src = in->streams[si];
    int64_t ts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
    // Skips late packets instead of ending the loop, because streams are interleaved and reordered
    // frames do not arrive in display order, so earlier ones may still follow. With a limit of 10
    // s and a 1/600 time base, tick 5999 is kept and tick 6000 dropped. Packets without a
    // timestamp are kept.
    if (maxSeconds > 0 && ts != AV_NOPTS_VALUE && static_cast<double>(ts) * av_q2d(src->time_base) >= maxSeconds - 1e-9) {
      av_packet_unref(packet.get());
      continue;
    }
    AVStream* dst = out->streams[map[static_cast<size_t>(si)]];
    // The muxer may have replaced the time base suggested above when it wrote the header, so the
    // timestamps are converted to the one in force now.
    av_packet_rescale_ts(packet.get(), src->time_base, dst->time_base);
    packet->stream_index = dst->index;
    // The byte position refers to the input file and means nothing in the output, so it is marked
    // unknown.
    packet->pos = -1;
    ok = av_interleaved_write_frame(out.get(), packet.get()) >= 0;
    av_packet_unref(packet.get());
  }
  ok = ok && av_write_trailer(out.get()) >= 0;
  // Closes the output file before the result is reported, or before a partial file is removed.
  out.reset();
  if (!ok) {
    std::remove(outPath.c_str());
    return fail("cannot write " + outPath);
  }
  return true;
}

RgbaImage rotateImage(const RgbaImage& image, int clockwiseDegrees) {
  // Brings any angle into 0 to 3 quarter turns: -90 becomes 270, so 3, and 450 becomes 90, so 1.
  // Angles in between are cut down, not rounded.
  int turn = ((clockwiseDegrees % 360) + 360) % 360 / 90;
  if (turn == 0) return image;
  RgbaImage out;
  int w = image.width, h = image.height;
  out.width = turn == 2 ? w : h;
  out.height = turn == 2 ? h : w;
  out.pixels.resize(image.pixels.size());
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      int nx, ny;
      // A clockwise quarter turn makes the top row the right column: in an image 3 wide and 2
      // high, pixel (0, 0) goes to (1, 0) and (2, 1) to (0, 2).
      if (turn == 1) {
        nx = h - 1 - y;
        ny = x;
      } else if (turn == 2) {
        nx = w - 1 - x;
        ny = h - 1 - y;
      } else {
        nx = y;
        ny = w - 1 - x;
      }
      const uint8_t* src = &image.pixels[(static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4];
      uint8_t* dst = &out.pixels[(static_cast<size_t>(ny) * static_cast<size_t>(out.width) + static_cast<size_t>(nx)) * 4];
      std::copy(src, src + 4, dst);
    }
  }
  return out;
}

std::optional<RgbaImage> videoFirstFrame(const std::string& url, bool upright) {
  FormatPtr fmt = openInput(url);
  if (!fmt) return std::nullopt;
  const AVCodec* codec = nullptr;
  int index = av_find_best_stream(fmt.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
  if (index < 0 || !codec) return std::nullopt;
  std::unique_ptr<AVCodecContext, CodecCloser> dec(avcodec_alloc_context3(codec));
  if (!dec) return std::nullopt;
  if (avcodec_parameters_to_context(dec.get(), fmt->streams[index]->codecpar) < 0) return std::nullopt;
  if (avcodec_open2(dec.get(), codec, nullptr) < 0) return std::nullopt;
  std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
  std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
  if (!frame || !packet) return std::nullopt;

  bool got = false;
  bool flushing = false;
  // A decoder may need several packets before it gives a picture, so feeding and receiving
  // alternate. At the end of the file a null packet starts draining, which brings out frames the
  // decoder still holds; this matters for very short clips.
  while (!got) {
    if (!flushing) {
      int rc = av_read_frame(fmt.get(), packet.get());
      if (rc < 0) {
        flushing = true;
        avcodec_send_packet(dec.get(), nullptr);
      } else {
        if (packet->stream_index == index) avcodec_send_packet(dec.get(), packet.get());
        av_packet_unref(packet.get());
      }
    }
    // Until draining starts, a request for more input or a decoding error just leads to the next
    // packet. Once draining, any result but a frame ends the search.
    int rc = avcodec_receive_frame(dec.get(), frame.get());
    if (rc == 0) {
      got = true;
    } else if (rc == AVERROR_EOF || (flushing && rc != AVERROR(EAGAIN))) {
      break;
    } else if (flushing && rc == AVERROR(EAGAIN)) {
      break;
    }
  }
  if (!got || frame->width <= 0 || frame->height <= 0) return std::nullopt;

  // Source and target have the same size, so this changes the pixel format without scaling.
  SwsContext* sws = sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                   frame->width, frame->height, AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr,
                                   nullptr, nullptr);
  if (!sws) return std::nullopt;
  RgbaImage image;
  image.width = frame->width;
  image.height = frame->height;
  image.pixels.resize(static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4);
  uint8_t* dst[4] = {image.pixels.data(), nullptr, nullptr, nullptr};
  // Rows are packed without padding, 640 pixels taking 2560 bytes, which is the layout rotateImage
  // relies on when it computes offsets.
  int dstStride[4] = {image.width * 4, 0, 0, 0};
  sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, dstStride);
  sws_freeContext(sws);
  if (upright) return rotateImage(image, rotationOf(fmt->streams[index]));
  return image;
}

}  // namespace platform::media
