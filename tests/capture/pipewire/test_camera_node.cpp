// A camera node for the tests: a self-driven PipeWire source sending one known
// picture (a 3x2 grid of colour patches) in one format at 30 frames a second,
// until it is ended by a signal.
//   test_camera_node NAME DESCRIPTION FORMAT WIDTH HEIGHT [V4L2_PATH]
// V4L2_PATH: the node says it stands for this V4L2 device, as PipeWire's V4L2
// monitor's nodes do.
// FORMAT: YUY2 BGR RGB BGRx RGBx I420 NV12 MJPG
#include <signal.h>
#include <turbojpeg.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wpedantic"
#include <pipewire/pipewire.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>
#pragma GCC diagnostic pop

extern "C" {
#include <libswscale/swscale.h>
}

#include "pipeline/bgr_to_yuyv.h"
#include "test_camera_picture.h"

namespace {

// Publishes one still picture as a PipeWire camera node and sends it 30 times a second until a
// signal ends the main loop. main() encodes the picture once into a Node, which the stream and
// timer callbacks then share through their data pointer. The frame and stride must be complete
// before the stream connects, because OnParamChanged sizes the buffers from them. Once the stream
// is streaming, each OnTimer triggers a cycle in which OnProcess copies the frame out. The
// callbacks run on the main loop, so the Node needs no lock.
struct Node {
  pw_main_loop* loop = nullptr;
  pw_stream* stream = nullptr;
  std::vector<uint8_t> frame;
  // Bytes in a row of the first plane; stays 0 for MJPG, which has no rows.
  uint32_t stride = 0;
  bool streaming = false;
};

// Without a free buffer this cycle sends nothing. Planar formats also lie in one block, so only
// datas[0] is filled.
void OnProcess(void* data) {
  auto* node = static_cast<Node*>(data);
  pw_buffer* b = pw_stream_dequeue_buffer(node->stream);
  if (b == nullptr) return;
  spa_data& d = b->buffer->datas[0];
  const uint32_t size = static_cast<uint32_t>(node->frame.size());
  if (d.data != nullptr && d.maxsize >= size) {
    std::memcpy(d.data, node->frame.data(), size);
    d.chunk->offset = 0;
    d.chunk->size = size;
    d.chunk->stride = static_cast<int32_t>(node->stride);
  }
  // Each dequeued buffer has to go back, even one that was not filled, or the stream would run out
  // of buffers.
  pw_stream_queue_buffer(node->stream, b);
}

// A pause, error or disconnect clears the flag too, so the timer keeps ticking but triggers
// nothing.
void OnState(void* data, pw_stream_state, pw_stream_state state, const char*) {
  static_cast<Node*>(data)->streaming = state == PW_STREAM_STATE_STREAMING;
}

// Answers the agreed format with the buffers wanted: four, or anything from two to eight, of one
// memfd block each. A null param means the format was cleared and needs no answer. For YUY2 at
// 96x64 the size is 12288 + 4096 = 16384 bytes. The pod is built in a local array, so it must be
// handed over before returning.
void OnParamChanged(void* data, uint32_t id, const spa_pod* param) {
  auto* node = static_cast<Node*>(data);
  if (id != SPA_PARAM_Format || param == nullptr) return;
  uint8_t buffer[1024];
  spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof(buffer));
  const spa_pod* params[] = {static_cast<const spa_pod*>(spa_pod_builder_add_object(
      &b, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers,
      SPA_POD_CHOICE_RANGE_Int(4, 2, 8), SPA_PARAM_BUFFERS_blocks, SPA_POD_Int(1),
      SPA_PARAM_BUFFERS_size, SPA_POD_Int(static_cast<int32_t>(node->frame.size() + 4096)),
      SPA_PARAM_BUFFERS_stride, SPA_POD_Int(static_cast<int32_t>(node->stride)),
      SPA_PARAM_BUFFERS_dataType, SPA_POD_CHOICE_FLAGS_Int(1 << SPA_DATA_MemFd)))};
  pw_stream_update_params(node->stream, params, 1);
}

void OnTimer(void* data, uint64_t) {
  auto* node = static_cast<Node*>(data);
  if (node->streaming) pw_stream_trigger_process(node->stream);
}

// Its data is the loop itself, not the Node. Quitting lets pw_main_loop_run return, so main() can
// take everything down in order.
void Quit(void* data, int) {
  pw_main_loop_quit(static_cast<pw_main_loop*>(data));
}

}  // namespace

int main(int argc, char** argv) {
  // The program's name and five arguments make 6; the optional device path makes 7.
  if (argc != 6 && argc != 7) {
    std::fprintf(stderr,
                 "usage: test_camera_node NAME DESCRIPTION FORMAT WIDTH HEIGHT [V4L2_PATH]\n");
    return 2;
  }
  const std::string format = argv[3];
  const int w = std::stoi(argv[4]), h = std::stoi(argv[5]);
  const std::vector<uint8_t> bgr = lumiflic::testing::PatchPicture(w, h);  // top-down

  Node node;
  uint32_t subtype = SPA_MEDIA_SUBTYPE_raw;
  spa_video_format spa = SPA_VIDEO_FORMAT_UNKNOWN;
  if (format == "YUY2") {
    spa = SPA_VIDEO_FORMAT_YUY2;
    std::vector<uint8_t> bottomUp(bgr.size());
    for (int y = 0; y < h; ++y) {
      // The converter reads its BGR rows from the bottom up, so the top-down picture is turned
      // over first.
      std::memcpy(&bottomUp[size_t(h - 1 - y) * w * 3], &bgr[size_t(y) * w * 3], size_t(w) * 3);
    }
    node.frame.resize(size_t(w) * h * 2);
    lumiflic::ConvertBgrToYuyvPlain(bottomUp.data(), node.frame.data(), uint16_t(w), uint16_t(h));
    node.stride = uint32_t(w) * 2;
  } else if (format == "MJPG") {
    subtype = SPA_MEDIA_SUBTYPE_mjpg;
    tjhandle encoder = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    // A null jpeg pointer lets TurboJPEG allocate the output, which tjFree must release. Full
    // chroma resolution and quality 95 keep the colours close to the original.
    tjCompress2(encoder, bgr.data(), w, w * 3, h, TJPF_BGR, &jpeg, &size, TJSAMP_444, 95, 0);
    node.frame.assign(jpeg, jpeg + size);
    tjFree(jpeg);
    tjDestroy(encoder);
  } else {
    // A name that matches none of these leaves AV_PIX_FMT_NONE, and the program ends before it
    // touches PipeWire.
    AVPixelFormat av = AV_PIX_FMT_NONE;
    if (format == "BGR") spa = SPA_VIDEO_FORMAT_BGR, av = AV_PIX_FMT_BGR24;
    if (format == "RGB") spa = SPA_VIDEO_FORMAT_RGB, av = AV_PIX_FMT_RGB24;
    if (format == "BGRx") spa = SPA_VIDEO_FORMAT_BGRx, av = AV_PIX_FMT_BGR0;
    if (format == "RGBx") spa = SPA_VIDEO_FORMAT_RGBx, av = AV_PIX_FMT_RGB0;
    if (format == "I420") spa = SPA_VIDEO_FORMAT_I420, av = AV_PIX_FMT_YUV420P;
    if (format == "NV12") spa = SPA_VIDEO_FORMAT_NV12, av = AV_PIX_FMT_NV12;
    if (av == AV_PIX_FMT_NONE) {
      std::fprintf(stderr, "test_camera_node: unknown format %s\n", format.c_str());
      return 2;
    }
    // Source and target have the same size, so only the pixel format changes.
    SwsContext* sws = sws_getContext(w, h, AV_PIX_FMT_BGR24, w, h, av, SWS_POINT | SWS_ACCURATE_RND,
                                     nullptr, nullptr, nullptr);
    const bool yuv = av == AV_PIX_FMT_YUV420P || av == AV_PIX_FMT_NV12;
    // Bytes per pixel of the first plane only: 1 for the YUV formats, whose chroma is added to the
    // frame's size below.
    const int bpp = av == AV_PIX_FMT_BGR24 || av == AV_PIX_FMT_RGB24 ? 3 : yuv ? 1 : 4;
    node.stride = uint32_t(w * bpp);
    const size_t luma = size_t(w) * h * bpp;
    // Chroma at quarter resolution adds half the luma size: at 96x64 that is 6144 + 3072 = 9216
    // bytes.
    node.frame.assign(yuv ? luma + luma / 2 : luma, 0);
    uint8_t* dst[4] = {node.frame.data(), nullptr, nullptr, nullptr};
    int dstStride[4] = {w * bpp, 0, 0, 0};
    // I420 puts two chroma planes behind the luma; at 96x64 they start at 6144 and 7680 with rows
    // of 48 bytes. NV12 has one plane of interleaved pairs there, with rows as long as the luma's.
    if (av == AV_PIX_FMT_YUV420P) {
      dst[1] = node.frame.data() + luma;
      dst[2] = dst[1] + luma / 4;
      dstStride[1] = dstStride[2] = w / 2;
    } else if (av == AV_PIX_FMT_NV12) {
      dst[1] = node.frame.data() + luma;
      dstStride[1] = w;
    }
    const uint8_t* src[4] = {bgr.data(), nullptr, nullptr, nullptr};
    const int srcStride[4] = {w * 3, 0, 0, 0};
    sws_scale(sws, src, srcStride, 0, h, dst, dstStride);
    sws_freeContext(sws);
  }

  pw_init(&argc, &argv);
  node.loop = pw_main_loop_new(nullptr);
  pw_context* context = pw_context_new(pw_main_loop_get_loop(node.loop), nullptr, 0);
  pw_core* core = pw_context_connect(context, nullptr, 0);
  if (core == nullptr) {
    std::fprintf(stderr, "test_camera_node: no PipeWire daemon\n");
    return 1;
  }
  // The tests find the node by its name, argv[1]. Without a device path the null value leaves that
  // property out; the last nullptr ends the list.
  node.stream =
      pw_stream_new(core, argv[2],
                    pw_properties_new(PW_KEY_MEDIA_CLASS, "Video/Source", PW_KEY_MEDIA_TYPE,
                                      "Video", PW_KEY_MEDIA_ROLE, "Camera", PW_KEY_NODE_NAME,
                                      argv[1], PW_KEY_NODE_DESCRIPTION, argv[2], "api.v4l2.path",
                                      argc == 7 ? argv[6] : nullptr, nullptr));
  // The stream keeps using the hook and the event table, so both live in main() until the stream
  // is destroyed.
  spa_hook listener{};
  pw_stream_events events{};
  events.version = PW_VERSION_STREAM_EVENTS;
  events.process = OnProcess;
  events.state_changed = OnState;
  events.param_changed = OnParamChanged;
  pw_stream_add_listener(node.stream, &listener, &events, &node);

  uint8_t buffer[1024];
  spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof(buffer));
  spa_rectangle size = SPA_RECTANGLE(uint32_t(w), uint32_t(h));
  spa_fraction rate = SPA_FRACTION(30, 1);
  spa_pod_frame f;
  // Each property has a single value, not a range, so a consumer can agree only to this size, rate
  // and format.
  spa_pod_builder_push_object(&b, &f, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat);
  spa_pod_builder_add(&b, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video),
                      SPA_FORMAT_mediaSubtype, SPA_POD_Id(subtype), 0);
  // Only raw video has a pixel format; for MJPG the subtype says it all.
  if (subtype == SPA_MEDIA_SUBTYPE_raw) {
    spa_pod_builder_add(&b, SPA_FORMAT_VIDEO_format, SPA_POD_Id(spa), 0);
  }
  spa_pod_builder_add(&b, SPA_FORMAT_VIDEO_size, SPA_POD_Rectangle(&size),
                      SPA_FORMAT_VIDEO_framerate, SPA_POD_Fraction(&rate), 0);
  const spa_pod* params[] = {static_cast<const spa_pod*>(spa_pod_builder_pop(&b, &f))};
  // The driver flag makes the node set its own pace through pw_stream_trigger_process. The mapping
  // flag provides the d.data pointer that OnProcess writes to.
  pw_stream_connect(
      node.stream, PW_DIRECTION_OUTPUT, PW_ID_ANY,
      static_cast<pw_stream_flags>(PW_STREAM_FLAG_DRIVER | PW_STREAM_FLAG_MAP_BUFFERS), params, 1);
  pw_loop* loop = pw_main_loop_get_loop(node.loop);
  spa_source* timer = pw_loop_add_timer(loop, OnTimer, &node);
  // The first expiry is 1 ns because a zero time would disarm the timer; after that it fires every
  // 33,333,333 ns.
  timespec first{0, 1}, period{0, 1'000'000'000 / 30};
  pw_loop_update_timer(loop, timer, &first, &period, false);
  // Signals taken through the loop run Quit as an ordinary callback, not inside a signal handler.
  pw_loop_add_signal(loop, SIGTERM, Quit, node.loop);
  pw_loop_add_signal(loop, SIGINT, Quit, node.loop);
  pw_main_loop_run(node.loop);
  // Taken down in reverse order: the stream needs the core, the core the context, and the context
  // the loop.
  pw_stream_destroy(node.stream);
  pw_core_disconnect(core);
  pw_context_destroy(context);
  pw_main_loop_destroy(node.loop);
  return 0;
}
