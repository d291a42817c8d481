/*
 * Draws simple frames in RGBA, converts them to the encoder's pixel format and muxes the packets
 * into a file. The order is fixed by FFmpeg: encoder, stream parameters and rotation must be ready
 * before the header, and the encoder must be flushed before the trailer. In the main part the flag
 * `ok` carries the first failure along, so later steps are skipped while the cleanup at the end
 * still runs.
 */
#include "tests/platform/media/make_video.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <vector>

namespace test_media {

namespace {
// Writes out the packets that are ready. EAGAIN means the encoder wants another frame and EOF that
// the flush is complete, so both count as success.
bool drain(AVCodecContext* enc, AVFormatContext* fmt, AVStream* st, AVPacket* pkt) {
  for (;;) {
    int rc = avcodec_receive_packet(enc, pkt);
    if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
    if (rc < 0) return false;
    // The muxer may choose its own time base when it writes the header. Frame 3 at 10 fps has
    // timestamp 3, which becomes 300 in a stream counting milliseconds.
    av_packet_rescale_ts(pkt, enc->time_base, st->time_base);
    pkt->stream_index = st->index;
    if (av_interleaved_write_frame(fmt, pkt) < 0) return false;
  }
}
}  // namespace

bool makeVideo(const std::string& path, const VideoSpec& spec) {
  AVFormatContext* fmt = nullptr;
  if (avformat_alloc_output_context2(&fmt, nullptr, nullptr, path.c_str()) < 0 || !fmt) return false;
  const AVCodec* codec = avcodec_find_encoder_by_name(spec.codec.c_str());
  if (!codec) return false;
  AVStream* st = avformat_new_stream(fmt, nullptr);
  AVCodecContext* enc = avcodec_alloc_context3(codec);
  enc->width = spec.width;
  enc->height = spec.height;
  enc->time_base = AVRational{1, spec.fps};
  enc->framerate = AVRational{spec.fps, 1};
  enc->pix_fmt = codec->id == AV_CODEC_ID_MJPEG ? AV_PIX_FMT_YUVJ420P : AV_PIX_FMT_YUV420P;
  enc->gop_size = 5;
  enc->bit_rate = 400000;
  // Such containers keep the codec headers in one place, and the encoder must know this before it
  // is opened.
  if (fmt->oformat->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  bool ok = avcodec_open2(enc, codec, nullptr) >= 0;
  ok = ok && avcodec_parameters_from_context(st->codecpar, enc) >= 0;
  st->time_base = enc->time_base;
  if (ok && spec.rotation != 0) {
    auto* matrix = reinterpret_cast<int32_t*>(av_stream_new_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t)));
    ok = matrix != nullptr;
    if (ok) {
      // The matrix a phone writes for frames shown turned clockwise.
      double r = spec.rotation * M_PI / 180.0;
      auto fixed = [](double v) { return static_cast<int32_t>(std::lround(v * 65536.0)); };
      // The first two columns are 16.16 fixed point and the last is 2.30, so 1 << 30 is 1.0. A
      // rotation of 90 gives 0, 65536, 0, -65536 and then zeros up to that last value.
      int32_t m[9] = {fixed(std::cos(r)), fixed(std::sin(r)), 0, fixed(-std::sin(r)), fixed(std::cos(r)), 0, 0, 0, 1 << 30};
      std::copy(m, m + 9, matrix);
    }
  }
  ok = ok && avio_open(&fmt->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0;
  ok = ok && avformat_write_header(fmt, nullptr) >= 0;

  AVFrame* frame = av_frame_alloc();
  frame->format = enc->pix_fmt;
  frame->width = spec.width;
  frame->height = spec.height;
  ok = ok && av_frame_get_buffer(frame, 0) >= 0;
  AVPacket* pkt = av_packet_alloc();
  SwsContext* sws = sws_getContext(spec.width, spec.height, AV_PIX_FMT_RGBA, spec.width, spec.height,
                                   enc->pix_fmt, SWS_BILINEAR, nullptr, nullptr, nullptr);
  std::vector<uint8_t> rgba(static_cast<size_t>(spec.width * spec.height * 4));
  for (int i = 0; ok && i < spec.frames; ++i) {
    for (int y = 0; y < spec.height; ++y) {
      for (int x = 0; x < spec.width; ++x) {
        uint8_t* p = &rgba[static_cast<size_t>((y * spec.width + x) * 4)];
        // With 64 pixels and 10 frames the bar is 6 pixels wide in frame 0 and spans the full
        // width in frame 9.
        bool bar = y >= spec.height - 8 && x < (i + 1) * spec.width / spec.frames;
        p[0] = bar ? 0 : (x < spec.width / 2 ? 230 : 20);
        p[1] = bar ? 220 : 20;
        p[2] = bar ? 0 : (x < spec.width / 2 ? 20 : 230);
        p[3] = 255;
      }
    }
    // The encoder may still hold the previous picture's buffer, so a shared buffer is replaced
    // before it is drawn over.
    ok = av_frame_make_writable(frame) >= 0;
    const uint8_t* src[1] = {rgba.data()};
    int srcStride[1] = {spec.width * 4};
    sws_scale(sws, src, srcStride, 0, spec.height, frame->data, frame->linesize);
    frame->pts = i;
    ok = ok && avcodec_send_frame(enc, frame) >= 0 && drain(enc, fmt, st, pkt);
  }
  // A null frame makes the encoder give up the packets it has held back.
  if (ok) ok = avcodec_send_frame(enc, nullptr) >= 0 && drain(enc, fmt, st, pkt);
  if (ok) ok = av_write_trailer(fmt) >= 0;
  sws_freeContext(sws);
  av_packet_free(&pkt);
  av_frame_free(&frame);
  avcodec_free_context(&enc);
  if (fmt->pb) avio_closep(&fmt->pb);
  avformat_free_context(fmt);
  return ok;
}

}  // namespace test_media
