#include "recording/clip_encoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <mutex>

#include "recording/dated_file.h"

namespace lumiflic {
namespace {

constexpr int kIoBufferSize = 64 * 1024;
constexpr AVRational kMillisecond{1, 1000};

std::string AvText(int err) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(err, text, sizeof text);
  return text;
}

int64_t ClipBitRate(int width, int height) {
  // About 3.6 bits a pixel a second up to 1280x720 (3.3 Mbit/s there), a camera
  // picture at full quality without a disk that fills by the minute. Larger
  // pictures need fewer bits a pixel for the same look, and every bit is the
  // encoder's work: above it the rate grows with the square root of the area
  // (5 Mbit/s at 1920x1080).
  constexpr int64_t kFullRateArea = int64_t{1280} * 720;
  constexpr int64_t kFullRate = kFullRateArea * 7 / 2;
  const int64_t area = int64_t{width} * height;
  if (area <= kFullRateArea) return area * 7 / 2;
  return static_cast<int64_t>(static_cast<double>(kFullRate) *
                              std::sqrt(static_cast<double>(area) / kFullRateArea));
}

}  // namespace

struct ClipEncoder::Impl {
  AVCodecContext* codec = nullptr;
  AVFormatContext* format = nullptr;
  AVStream* stream = nullptr;
  AVIOContext* io = nullptr;
  SwsContext* scale = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  AVPacket* held = nullptr;
  bool holding = false;
  int64_t lastGap = 0;
  int fd = -1;
  int writeErrno = 0;
  std::string path;
  int width = 0;
  int height = 0;
  int64_t frames = 0;
  int64_t framesOnDisk = 0;
  bool begun = false;

  // The file is written through our own descriptor, so that a full disk is told by
  // its errno rather than a library's code.
  static int Write(void* opaque, uint8_t* data, int size) {
    auto* self = static_cast<Impl*>(opaque);
    if (int err = WriteAll(self->fd, data, static_cast<size_t>(size)); err != 0) {
      self->writeErrno = err;
      return AVERROR(err);
    }
    // Bytes go out in order: every picture handed over before this write is in.
    self->framesOnDisk = self->frames;
    return size;
  }

  static int64_t Seek(void* opaque, int64_t offset, int whence) {
    auto* self = static_cast<Impl*>(opaque);
    if (whence == AVSEEK_SIZE) {
      struct stat st {};
      return fstat(self->fd, &st) == 0 ? st.st_size : AVERROR(errno);
    }
    const off_t at = ::lseek(self->fd, offset, whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : at;
  }

  RecordingError WriteError(int averr) const {
    if (writeErrno != 0) return {FaultOfWriteErrno(writeErrno), writeErrno, path};
    return {RecordingFault::kWrite, 0, path + ": " + AvText(averr)};
  }

  // Writes the held packet, lasting until `nextPts` (or as long as the gap before
  // it when no picture follows), so the last picture counts in the clip's length.
  RecordingError WriteHeld(int64_t nextPts) {
    if (!holding) return {};
    held->duration =
        nextPts != AV_NOPTS_VALUE ? nextPts - held->pts : std::max<int64_t>(lastGap, 1);
    lastGap = held->duration;
    holding = false;
    const int ret = av_write_frame(format, held);
    av_packet_unref(held);
    if (ret < 0) return WriteError(ret);
    ++frames;
    return {};
  }

  // Hands every packet the encoder has ready to the file, one behind, since a
  // packet's duration is known only when the next picture's time is.
  RecordingError Drain() {
    for (;;) {
      const int ret = avcodec_receive_packet(codec, packet);
      if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) return {};
      if (ret < 0) return {RecordingFault::kEncoder, 0, AvText(ret)};
      av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
      packet->stream_index = stream->index;
      if (RecordingError e = WriteHeld(packet->pts)) {
        av_packet_unref(packet);
        return e;
      }
      av_packet_move_ref(held, packet);
      holding = true;
    }
  }

  void Release() {
    avcodec_free_context(&codec);
    if (format != nullptr) avformat_free_context(format);
    format = nullptr;
    stream = nullptr;
    if (io != nullptr) av_freep(&io->buffer);
    avio_context_free(&io);
    sws_freeContext(scale);
    scale = nullptr;
    av_frame_free(&frame);
    av_packet_free(&packet);
    av_packet_free(&held);
    holding = false;
    if (fd >= 0) ::close(fd);
    fd = -1;
    begun = false;
  }
};

ClipEncoder::ClipEncoder() : impl_(std::make_unique<Impl>()) {}

ClipEncoder::~ClipEncoder() {
  if (impl_->begun) Finish();
  impl_->Release();
}

int64_t ClipEncoder::frames() const {
  return impl_->frames;
}

int64_t ClipEncoder::framesOnDisk() const {
  return impl_->framesOnDisk;
}

RecordingError ClipEncoder::Prepare(int width, int height, const ClipSettings& settings) {
  // The libraries' notes (version banners, muxer remarks) are no news to a user;
  // their errors come back as RecordingError.
  static std::once_flag quiet;
  std::call_once(quiet, [] { av_log_set_level(AV_LOG_ERROR); });
  Impl& m = *impl_;
  m.Release();
  m.frames = 0;
  m.framesOnDisk = 0;
  m.writeErrno = 0;
  m.width = width;
  m.height = height;
  const AVCodec* vp8 = avcodec_find_encoder_by_name(settings.encoder.c_str());
  if (vp8 == nullptr || vp8->id != AV_CODEC_ID_VP8) {
    return {RecordingFault::kEncoderMissing, 0, settings.encoder};
  }
  m.codec = avcodec_alloc_context3(vp8);
  m.frame = av_frame_alloc();
  m.packet = av_packet_alloc();
  m.held = av_packet_alloc();
  m.lastGap = 0;
  if (m.codec == nullptr || m.frame == nullptr || m.packet == nullptr || m.held == nullptr) {
    m.Release();
    return {RecordingFault::kEncoder, ENOMEM, settings.encoder};
  }
  AVCodecContext* c = m.codec;
  c->width = width;
  c->height = height;
  c->pix_fmt = AV_PIX_FMT_YUV420P;
  // Stamps are the ticks' own times in milliseconds, whatever the tick interval.
  c->time_base = kMillisecond;
  c->colorspace = AVCOL_SPC_SMPTE170M;
  c->color_range = AVCOL_RANGE_MPEG;
  c->thread_count = settings.threads;
  // Token partitions, one for about every 360 rows (a power of two, at most 8):
  // free to the encoder, and what lets a player decode a large clip on its threads.
  c->slices = 1;
  while (c->slices < 8 && c->slices * 2 * 360 <= height) c->slices *= 2;
  c->bit_rate = ClipBitRate(width, height);
  c->gop_size = 60;
  c->qmin = 4;
  c->qmax = 48;
  av_opt_set(c->priv_data, "deadline", "realtime", 0);
  av_opt_set_int(c->priv_data, "cpu-used", settings.speed, 0);
  av_opt_set_int(c->priv_data, "lag-in-frames", 0, 0);
  av_opt_set_int(c->priv_data, "error-resilient", 0, 0);
  av_opt_set_int(c->priv_data, "crf", 10, 0);

  m.format = nullptr;
  if (int ret = avformat_alloc_output_context2(&m.format, nullptr, "webm", nullptr); ret < 0) {
    m.Release();
    return {RecordingFault::kEncoderMissing, 0, "webm: " + AvText(ret)};
  }
  if (m.format->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (int ret = avcodec_open2(c, vp8, nullptr); ret < 0) {
    m.Release();
    return {RecordingFault::kEncoder, 0, settings.encoder + ": " + AvText(ret)};
  }
  m.stream = avformat_new_stream(m.format, nullptr);
  if (m.stream == nullptr || avcodec_parameters_from_context(m.stream->codecpar, c) < 0) {
    m.Release();
    return {RecordingFault::kEncoder, ENOMEM, "webm"};
  }
  m.stream->time_base = kMillisecond;

  m.frame->format = c->pix_fmt;
  m.frame->width = width;
  m.frame->height = height;
  m.scale = sws_getContext(width, height, AV_PIX_FMT_BGR24, width, height, AV_PIX_FMT_YUV420P,
                           SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (m.scale == nullptr || av_frame_get_buffer(m.frame, 0) < 0) {
    m.Release();
    return {RecordingFault::kEncoder, ENOMEM, "picture conversion"};
  }
  return {};
}

RecordingError ClipEncoder::Begin(int fd, std::string path) {
  Impl& m = *impl_;
  m.fd = fd;
  m.path = std::move(path);
  if (m.codec == nullptr) return {RecordingFault::kEncoder, 0, "not prepared"};
  auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferSize));
  m.io = buffer != nullptr
             ? avio_alloc_context(buffer, kIoBufferSize, 1, &m, nullptr, &Impl::Write, &Impl::Seek)
             : nullptr;
  if (m.io == nullptr) {
    av_free(buffer);
    return {RecordingFault::kWrite, ENOMEM, m.path};
  }
  m.format->pb = m.io;
  m.format->flags |= AVFMT_FLAG_CUSTOM_IO;
  // Short clusters: a clip cut short by a full disk or a crash loses at most a second.
  AVDictionary* options = nullptr;
  av_dict_set(&options, "cluster_time_limit", "1000", 0);
  const int ret = avformat_write_header(m.format, &options);
  av_dict_free(&options);
  if (ret < 0) return m.WriteError(ret);
  // The header would wait in the I/O buffer, and a full disk show only at the
  // first picture, after the recording was said to have started.
  avio_flush(m.io);
  if (m.io->error < 0) return m.WriteError(m.io->error);
  m.begun = true;
  return {};
}

RecordingError ClipEncoder::Encode(const uint8_t* bottomUpBgr, int64_t ptsMs) {
  Impl& m = *impl_;
  if (!m.begun) return {RecordingFault::kEncoder, 0, "not begun"};
  if (int ret = av_frame_make_writable(m.frame); ret < 0) {
    return {RecordingFault::kEncoder, 0, AvText(ret)};
  }
  // A negative stride from the last row reads the bottom-up picture top line first.
  const int stride = m.width * 3;
  const uint8_t* const source[1] = {bottomUpBgr + static_cast<ptrdiff_t>(m.height - 1) * stride};
  const int sourceStride[1] = {-stride};
  sws_scale(m.scale, source, sourceStride, 0, m.height, m.frame->data, m.frame->linesize);
  m.frame->pts = ptsMs;
  if (int ret = avcodec_send_frame(m.codec, m.frame); ret < 0) {
    return {RecordingFault::kEncoder, 0, AvText(ret)};
  }
  return m.Drain();
}

RecordingError ClipEncoder::Finish(int64_t endPtsMs) {
  Impl& m = *impl_;
  if (!m.begun) {
    m.Release();
    return {};
  }
  RecordingError error;
  if (avcodec_send_frame(m.codec, nullptr) >= 0) error = m.Drain();
  if (!error) {
    const bool shownUntilEnd =
        m.holding && endPtsMs > 0 &&
        av_rescale_q(endPtsMs, kMillisecond, m.stream->time_base) > m.held->pts;
    error = m.WriteHeld(shownUntilEnd ? av_rescale_q(endPtsMs, kMillisecond, m.stream->time_base)
                                      : AV_NOPTS_VALUE);
  }
  if (const int ret = av_write_trailer(m.format); ret < 0 && !error) error = m.WriteError(ret);
  if (m.io->error < 0 && !error) error = m.WriteError(m.io->error);
  const int fd = m.fd;
  m.fd = -1;
  if (::close(fd) != 0 && !error) error = {FaultOfWriteErrno(errno), errno, m.path};
  m.Release();
  return error;
}

}  // namespace lumiflic
