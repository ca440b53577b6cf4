/*
 * Demuxes a one-stream clip with libavformat, decodes its packets with libavcodec and converts the
 * frames to bottom-up BGR with libswscale, so that tests can compare them with what they painted.
 * Packets go in one at a time and a shared lambda drains the decoder after each; a null packet at
 * the end releases the frames it still holds. Picture and time are appended together, so equal
 * indexes belong to the same frame.
 */
#include "clip_probe.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace lumiflic::testing {

ClipProbe ProbeClip(const std::filesystem::path& path) {
  ClipProbe probe;
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return probe;
  // A clip with no stream or with several counts as not opened, so the code below can rely on
  // stream 0.
  if (avformat_find_stream_info(format, nullptr) < 0 || format->nb_streams != 1) {
    avformat_close_input(&format);
    return probe;
  }
  probe.opened = true;
  probe.format = format->iformat->name;
  // The container's duration is in microseconds: 1290000 becomes 1290 ms. If it has none, 0 stays.
  if (format->duration != AV_NOPTS_VALUE) probe.durationMs = format->duration / 1000;
  AVStream* stream = format->streams[0];
  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  probe.codec = codec != nullptr ? codec->name : "";
  probe.width = stream->codecpar->width;
  probe.height = stream->codecpar->height;
  AVCodecContext* decoder = avcodec_alloc_context3(codec);
  avcodec_parameters_to_context(decoder, stream->codecpar);
  avcodec_open2(decoder, codec, nullptr);
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  SwsContext* scale = nullptr;

  const auto receive = [&] {
    while (avcodec_receive_frame(decoder, frame) >= 0) {
      const int w = frame->width, h = frame->height;
      scale = sws_getCachedContext(scale, w, h, static_cast<AVPixelFormat>(frame->format), w, h,
                                   AV_PIX_FMT_BGR24, SWS_BILINEAR, nullptr, nullptr, nullptr);
      std::vector<uint8_t> picture(static_cast<size_t>(w) * h * 3);
      // Starting at the last row and stepping back by a negative stride flips the picture. At
      // 320x240 the top row lands at byte 239 * 960 = 229440.
      uint8_t* dst[1] = {picture.data() + static_cast<size_t>(h - 1) * w * 3};
      const int dstStride[1] = {-w * 3};
      sws_scale(scale, frame->data, frame->linesize, 0, h, dst, dstStride);
      probe.pictures.push_back(std::move(picture));
      probe.ptsMs.push_back(
          av_rescale_q(frame->best_effort_timestamp, stream->time_base, AVRational{1, 1000}));
    }
  };
  int ret;
  while ((ret = av_read_frame(format, packet)) >= 0) {
    if (avcodec_send_packet(decoder, packet) < 0) ++probe.decodeErrors;
    av_packet_unref(packet);
    receive();
  }
  // Anything but the end of the file means that reading broke off.
  if (ret != AVERROR_EOF) ++probe.decodeErrors;
  avcodec_send_packet(decoder, nullptr);
  receive();

  sws_freeContext(scale);
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&decoder);
  avformat_close_input(&format);
  return probe;
}

}  // namespace lumiflic::testing
