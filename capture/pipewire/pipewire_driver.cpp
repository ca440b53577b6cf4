/*
 * Finds cameras offered by PipeWire and reads frames from one of them, going through the desktop's
 * Camera portal where it runs. A listing uses a short-lived main loop on the caller's thread: it
 * collects the nodes, asks for their formats, then tears the connection down. A driver keeps a
 * connection of its own with a loop thread, where the callbacks agree a format, turn each buffer
 * into YUY2 or BGR24 and publish it through three slots that a grab reads without a lock. The
 * source ties both together: it caches the listing, hands out drivers by index and remembers the
 * chosen format under the node's name.
 */
#include "capture/pipewire/pipewire_driver.h"

#include <linux/videodev2.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wpedantic"
#include <pipewire/pipewire.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>
#include <spa/utils/dict.h>
#pragma GCC diagnostic pop

extern "C" {
#include <libswscale/swscale.h>
}

#include "capture/camera_list.h"
#include "capture/pipewire/camera_portal.h"
#include "output/pipewire/pipewire_camera.h"

namespace lumiflic {

namespace {

void InitPipeWire() {
  // Both the listing and Connect come through here, possibly on different threads, so the
  // initialisation is guarded to run once per process.
  static std::once_flag once;
  std::call_once(once, [] { pw_init(nullptr, nullptr); });
}

// Through the desktop's Camera portal where it runs, else to the daemon itself;
// null when the portal refuses or no daemon answers.
pw_core* ConnectCameras(pw_context* context, CameraAccess& access) {
  // `access` is written before any return, so a caller that gets null can tell a refusal from a
  // daemon that did not answer. The descriptor needs no close here, as the connection takes it
  // over.
  int fd = -1;
  access = OpenCameraPortal(fd);
  if (access == CameraAccess::kRefused) return nullptr;
  if (access == CameraAccess::kPortal) return pw_context_connect_fd(context, fd, nullptr, 0);
  return pw_context_connect(context, nullptr, 0);
}

// The raw formats taken, in the order offered when the user chose none: the two
// the store takes as they are, then those converted once at arrival.
struct RawFormat {
  // One row ties together the names a pixel layout has in SPA, V4L2 and FFmpeg. The rest of the
  // program sees the V4L2 code, the stream negotiation uses the SPA one.
  spa_video_format spa;
  uint32_t fourcc;
  const char* description;
  AVPixelFormat av;  // the conversion's source; AV_PIX_FMT_NONE: taken as it is
};
// The names differ but each row means one byte order: BGRx, XBGR32 and BGR0 are all B, G, R and an
// unused byte in memory. A new row is offered and listed without further changes, but Take must
// know its plane layout and bytes per pixel.
constexpr RawFormat kRawFormats[] = {
    {SPA_VIDEO_FORMAT_YUY2, V4L2_PIX_FMT_YUYV, "YUYV 4:2:2", AV_PIX_FMT_NONE},
    {SPA_VIDEO_FORMAT_BGR, V4L2_PIX_FMT_BGR24, "24-bit BGR", AV_PIX_FMT_NONE},
    {SPA_VIDEO_FORMAT_BGRx, V4L2_PIX_FMT_XBGR32, "32-bit BGRX", AV_PIX_FMT_BGR0},
    {SPA_VIDEO_FORMAT_RGBx, V4L2_PIX_FMT_RGBX32, "32-bit RGBX", AV_PIX_FMT_RGB0},
    {SPA_VIDEO_FORMAT_RGB, V4L2_PIX_FMT_RGB24, "24-bit RGB", AV_PIX_FMT_RGB24},
    {SPA_VIDEO_FORMAT_I420, V4L2_PIX_FMT_YUV420, "Planar YUV 4:2:0", AV_PIX_FMT_YUV420P},
    {SPA_VIDEO_FORMAT_NV12, V4L2_PIX_FMT_NV12, "Y/UV 4:2:0", AV_PIX_FMT_NV12},
};
constexpr char kMjpegDescription[] = "Motion-JPEG";

// Null means the format is not one of the table's; AppendFormats then leaves it out and
// OnParamChanged ignores it.
const RawFormat* RawBySpa(uint32_t spa) {
  for (const RawFormat& f : kRawFormats) {
    if (f.spa == spa) return &f;
  }
  return nullptr;
}

// Null for MJPEG too, which has no row; AppendFormats relies on that to pick the Motion-JPEG
// description.
const RawFormat* RawByFourcc(uint32_t fourcc) {
  for (const RawFormat& f : kRawFormats) {
    if (f.fourcc == fourcc) return &f;
  }
  return nullptr;
}

// The values a format property allows: the one value, an enumeration's choices,
// or a range's default and largest.
template <typename T>
std::vector<T> Values(const spa_pod* pod) {
  uint32_t count = 0, choice = 0;
  const spa_pod* value = spa_pod_get_values(pod, &count, &choice);
  // The size check keeps a property of a smaller type from being read as T: an empty result makes
  // the caller add nothing for it.
  if (value == nullptr || count == 0 || SPA_POD_BODY_SIZE(value) < sizeof(T)) return {};
  const T* v = static_cast<const T*>(SPA_POD_BODY_CONST(value));
  switch (choice) {
    case SPA_CHOICE_Enum:
      // In an enumeration the first value is the default and the alternatives follow, so {YUY2,
      // YUY2, NV12} yields YUY2 and NV12. Starting at v would give the default twice.
      if (count > 1) return std::vector<T>(v + 1, v + count);
      return {v[0]};
    case SPA_CHOICE_Range:
    case SPA_CHOICE_Step:
      // A range is laid out as default, smallest, largest, with a step after them for a stepped
      // one. From 640x480, 160x120, 1920x1080 this gives 640x480 and 1920x1080; the sizes between
      // them are not listed.
      return count >= 3 ? std::vector<T>{v[0], v[2]} : std::vector<T>{v[0]};
    default:
      return {v[0]};
  }
}

// One EnumFormat parameter as the format dialog's entries.
void AppendFormats(const spa_pod* param, std::vector<DriverFormat>& out) {
  uint32_t mediaType = 0, mediaSubtype = 0;
  if (spa_format_parse(param, &mediaType, &mediaSubtype) < 0 || mediaType != SPA_MEDIA_TYPE_video) {
    return;
  }
  const spa_pod_prop* size = spa_pod_find_prop(param, nullptr, SPA_FORMAT_VIDEO_size);
  if (size == nullptr) return;
  // One parameter can name several pixel formats, several sizes and several rates; the result is
  // each known pixel format paired with each size, all at the one fastest rate.
  std::vector<uint32_t> fourccs;
  if (mediaSubtype == SPA_MEDIA_SUBTYPE_mjpg) {
    fourccs.push_back(V4L2_PIX_FMT_MJPEG);
  } else if (mediaSubtype == SPA_MEDIA_SUBTYPE_raw) {
    const spa_pod_prop* format = spa_pod_find_prop(param, nullptr, SPA_FORMAT_VIDEO_format);
    if (format == nullptr) return;
    for (uint32_t id : Values<uint32_t>(&format->value)) {
      if (const RawFormat* f = RawBySpa(id)) fourccs.push_back(f->fourcc);
    }
  }
  std::vector<spa_fraction> rates;
  if (const spa_pod_prop* rate = spa_pod_find_prop(param, nullptr, SPA_FORMAT_VIDEO_framerate)) {
    rates = Values<spa_fraction>(&rate->value);
  }
  // The fastest rate offered.
  spa_fraction best{0, 1};
  // Fractions are compared by cross-multiplying in 64 bits, which avoids rounding and overflow:
  // 60000/1001 beats 30/1 because 60000 * 1 is more than 30 * 1001 = 30030. A zero denominator is
  // skipped.
  for (const spa_fraction& r : rates) {
    if (r.denom != 0 && uint64_t{r.num} * best.denom > uint64_t{best.num} * r.denom) best = r;
  }
  for (uint32_t fourcc : fourccs) {
    for (const spa_rectangle& s : Values<spa_rectangle>(&size->value)) {
      DriverFormat f;
      f.pixelFormat = fourcc;
      f.width = s.width;
      f.height = s.height;
      const RawFormat* raw = RawByFourcc(fourcc);
      f.description = raw != nullptr ? raw->description : kMjpegDescription;
      // An interval is the inverse of a rate, so 30/1 frames per second becomes 1/30 of a second.
      // With no usable rate the interval keeps its default.
      if (best.num != 0) {
        f.intervalNumerator = best.denom;
        f.intervalDenominator = best.num;
      }
      // Cameras often repeat a size in several parameters, and a range whose default is also its
      // largest gives the same entry twice; the dialog gets it once.
      if (std::find(out.begin(), out.end(), f) == out.end()) out.push_back(std::move(f));
    }
  }
}

std::string Prop(const spa_dict* props, const char* key) {
  // A missing dictionary and a missing key both read as an empty string, so callers can compare
  // without checking for null.
  const char* v = props != nullptr ? spa_dict_lookup(props, key) : nullptr;
  return v != nullptr ? v : "";
}

// How long a listing through the portal waits for the nodes it is granted.
constexpr int kPortalGrantMs = 300;

// A registry walk: the globals, then each camera node's formats, each step ended
// by a round trip.
struct Listing {
  pw_main_loop* loop = nullptr;
  pw_core* core = nullptr;
  pw_registry* registry = nullptr;
  // The sequence number of the last sync sent; OnDone ends the loop for this one and ignores the
  // answers to others.
  int pending = 0;
  struct Bound {
    pw_proxy* proxy = nullptr;
    spa_hook listener{};
    PipeWireCameraNode node;
    bool ours = false;
  };
  // Held by pointer because PipeWire keeps the address of each listener and of its Bound: these
  // must not move when the vector grows.
  std::vector<std::unique_ptr<Bound>> nodes;

  // Only notes the node. Its formats are asked for after the walk, once the list is complete
  // enough to bind from.
  static void OnGlobal(void* data, uint32_t id, uint32_t, const char* type, uint32_t,
                       const spa_dict* props) {
    auto* self = static_cast<Listing*>(data);
    if (std::strcmp(type, PW_TYPE_INTERFACE_Node) != 0 || props == nullptr) return;
    if (Prop(props, PW_KEY_MEDIA_CLASS) != "Video/Source") return;
    const std::string api = Prop(props, PW_KEY_DEVICE_API);
    // Either mark will do: the Camera role, or a V4L2 or libcamera device behind the node. Other
    // video sources, such as a shared screen without these, are passed over.
    if (Prop(props, PW_KEY_MEDIA_ROLE) != "Camera" && api != "v4l2" && api != "libcamera") return;
    auto bound = std::make_unique<Bound>();
    bound->node.id = id;
    bound->node.name = Prop(props, PW_KEY_NODE_NAME);
    bound->node.description = Prop(props, PW_KEY_NODE_DESCRIPTION);
    if (bound->node.description.empty()) bound->node.description = bound->node.name;
    bound->node.serial = Prop(props, PW_KEY_OBJECT_SERIAL);
    self->nodes.push_back(std::move(bound));
  }

  // The node's full properties: the registry passes on only some.
  static void OnInfo(void* data, const pw_node_info* info) {
    auto* bound = static_cast<Bound*>(data);
    if (info->props == nullptr) return;
    bound->node.v4l2Path = Prop(info->props, "api.v4l2.path");
    // Our own output is no camera to read.
    bound->ours = Prop(info->props, kPipeWireCameraProcessKey) == std::to_string(getpid());
  }

  static void OnParam(void* data, int, uint32_t id, uint32_t, uint32_t, const spa_pod* param) {
    auto* bound = static_cast<Bound*>(data);
    // Called once per format parameter, so the entries add up over several calls; the duplicate
    // check in AppendFormats works across all of them.
    if (id == SPA_PARAM_EnumFormat && param != nullptr) AppendFormats(param, bound->node.formats);
  }

  static void OnDone(void* data, uint32_t id, int seq) {
    auto* self = static_cast<Listing*>(data);
    if (id == PW_ID_CORE && seq == self->pending) pw_main_loop_quit(self->loop);
  }

  void RoundTrip() {
    // The daemon handles requests in order, so its answer to the sync comes after the events
    // caused by the requests before it. That makes the end of the loop the moment the globals, or
    // the node parameters, are all in.
    pending = pw_core_sync(core, PW_ID_CORE, pending);
    pw_main_loop_run(loop);
  }
};

}  // namespace

std::vector<PipeWireCameraNode> ListPipeWireCameraNodes(CameraAccess* access) {
  // Blocks the calling thread for two round trips, and through the portal for kPortalGrantMs more,
  // besides the time the user takes to answer the portal.
  InitPipeWire();
  Listing l;
  l.loop = pw_main_loop_new(nullptr);
  if (l.loop == nullptr) return {};
  pw_context* context = pw_context_new(pw_main_loop_get_loop(l.loop), nullptr, 0);
  CameraAccess route = CameraAccess::kDirect;
  l.core = context != nullptr ? ConnectCameras(context, route) : nullptr;
  // Reported even when the connection failed, since the caller needs to tell a refusal from an
  // empty list.
  if (access != nullptr) *access = route;
  std::vector<PipeWireCameraNode> result;
  if (l.core != nullptr) {
    // PipeWire keeps pointers to these hooks and event tables instead of copying them, so they
    // must live until the core is disconnected at the end of this block.
    spa_hook coreListener{}, registryListener{};
    pw_core_events coreEvents{};
    coreEvents.version = PW_VERSION_CORE_EVENTS;
    coreEvents.done = Listing::OnDone;
    pw_core_add_listener(l.core, &coreListener, &coreEvents, &l);
    l.registry = pw_core_get_registry(l.core, PW_VERSION_REGISTRY, 0);
    pw_registry_events registryEvents{};
    registryEvents.version = PW_VERSION_REGISTRY_EVENTS;
    registryEvents.global = Listing::OnGlobal;
    pw_registry_add_listener(l.registry, &registryListener, &registryEvents, &l);
    l.RoundTrip();
    if (route == CameraAccess::kPortal) {
      // Through the portal the session manager grants the camera nodes a moment
      // after the connection (it asks the permission store first): they come as
      // globals then.
      pw_loop* inner = pw_main_loop_get_loop(l.loop);
      // Iterating a loop by hand requires entering it first and leaving it after; pw_main_loop_run
      // does this by itself in the round trips.
      pw_loop_enter(inner);
      const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPortalGrantMs);
      for (auto now = std::chrono::steady_clock::now(); now < end;
           now = std::chrono::steady_clock::now()) {
        // The cast cuts off fractions of a millisecond: with 0.4 ms left it gives 0, which would
        // poll without sleeping until the end. One more millisecond makes the last waits sleep.
        pw_loop_iterate(
            inner, static_cast<int>(
                       std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count()) +
                       1);
      }
      pw_loop_leave(inner);
    }
    pw_node_events nodeEvents{};
    nodeEvents.version = PW_VERSION_NODE_EVENTS;
    nodeEvents.info = Listing::OnInfo;
    nodeEvents.param = Listing::OnParam;
    for (auto& b : l.nodes) {
      b->proxy = static_cast<pw_proxy*>(
          pw_registry_bind(l.registry, b->node.id, PW_TYPE_INTERFACE_Node, PW_VERSION_NODE, 0));
      // A node that cannot be bound keeps a null proxy and stays in the list, only without formats
      // or a V4L2 path.
      if (b->proxy == nullptr) continue;
      pw_proxy_add_object_listener(b->proxy, &b->listener, &nodeEvents, b.get());
      pw_node_enum_params(reinterpret_cast<pw_node*>(b->proxy), 0, SPA_PARAM_EnumFormat, 0,
                          UINT32_MAX, nullptr);
    }
    // Waits for the answers of all nodes at once: the requests were sent in the loop above without
    // waiting between them.
    l.RoundTrip();
    for (auto& b : l.nodes) {
      // A null proxy is possible here, from a failed bind or from a node that appeared during the
      // last round trip. Proxies go before the core they belong to.
      if (b->proxy != nullptr) pw_proxy_destroy(b->proxy);
      if (!b->ours) result.push_back(std::move(b->node));
    }
    pw_proxy_destroy(reinterpret_cast<pw_proxy*>(l.registry));
    pw_core_disconnect(l.core);
  }
  // The context was made on the loop and has to go before it; a null context is possible when its
  // creation failed.
  if (context != nullptr) pw_context_destroy(context);
  pw_main_loop_destroy(l.loop);
  return result;
}

// Everything here but Open and Close runs on PipeWire's thread.
struct PipeWireDriver::Stream {
  pw_thread_loop* thread = nullptr;
  pw_context* context = nullptr;
  pw_core* core = nullptr;
  pw_registry* registry = nullptr;
  pw_stream* stream = nullptr;
  spa_hook coreListener{}, registryListener{}, streamListener{};
  // The registry id of the camera, compared in OnGlobalRemove to notice an unplug.
  uint32_t nodeId = 0;

  std::mutex mutex;
  std::condition_variable changed;
  bool negotiated = false;  // under mutex until Open returns
  // Set by an error or a lost connection at any time; Connect stops waiting on it instead of
  // sitting out its full time.
  bool failed = false;
  // Atomic because GrabFrame and Problem read it without the mutex. Once set it stays set: only a
  // new Connect, with a new Stream, clears it.
  std::atomic<bool> gone{false};

  // The agreed format.
  uint32_t fourcc = 0;
  uint32_t width = 0, height = 0;
  spa_fraction rate{0, 1};
  const RawFormat* raw = nullptr;  // null: MJPEG
  SwsContext* scaler = nullptr;
  tjhandle decoder = nullptr;

  // Three frames: PipeWire's thread fills `back`, swaps it with the middle one
  // (kFresh: new); a grab swaps the middle with `front` and hands that over.
  static constexpr uint8_t kFresh = 4;
  struct Slot {
    std::vector<uint8_t> bytes;
    uint32_t used = 0;
    int64_t captureNs = 0;
  };
  // Wakes the tick for each new frame (the frame itself is in the slots).
  NewestFrame<int> arrivals;
  Slot slots[3];
  // The three indexes are always 0, 1 and 2 in some order. `back` belongs to PipeWire's thread and
  // `front` to the grabbing one, so neither needs a lock; slots change hands only by exchanging
  // `middle`.
  uint8_t back = 0, front = 2;
  // The low two bits hold the slot and kFresh sits above them: 5 is slot 1 with an unread frame,
  // and 5 & 3 gives back 1.
  std::atomic<uint8_t> middle{1};

  // The size of a frame as delivered, not as received: at 1280x720 it is 1843200 bytes for YUY2
  // and 2764800 for everything else, which arrives in the slot as BGR24.
  uint32_t FrameBytes() const { return width * height * (fourcc == V4L2_PIX_FMT_YUYV ? 2 : 3); }

  static void OnGlobalRemove(void* data, uint32_t id) {
    auto* self = static_cast<Stream*>(data);
    if (id == self->nodeId) self->gone = true;
  }

  static void OnStateChanged(void* data, pw_stream_state, pw_stream_state state, const char*) {
    auto* self = static_cast<Stream*>(data);
    if (state != PW_STREAM_STATE_ERROR && state != PW_STREAM_STATE_UNCONNECTED) return;
    {
      std::lock_guard<std::mutex> lock(self->mutex);
      // Before a format is agreed this is a failed connect; afterwards it is a camera that went
      // away, which Problem reports as kGone.
      if (self->negotiated) self->gone = true;
      self->failed = true;
    }
    self->changed.notify_all();
  }

  static void OnParamChanged(void* data, uint32_t id, const spa_pod* param) {
    auto* self = static_cast<Stream*>(data);
    // A null parameter means the format was cleared; the last agreed one is kept, as there is
    // nothing to size the slots by.
    if (id != SPA_PARAM_Format || param == nullptr) return;
    uint32_t mediaType = 0, mediaSubtype = 0;
    if (spa_format_parse(param, &mediaType, &mediaSubtype) < 0) return;
    spa_rectangle size{0, 0};
    spa_fraction rate{0, 1};
    const RawFormat* raw = nullptr;
    if (mediaSubtype == SPA_MEDIA_SUBTYPE_raw) {
      spa_video_info_raw info{};
      if (spa_format_video_raw_parse(param, &info) < 0) return;
      raw = RawBySpa(info.format);
      // An unknown format is left unagreed, so Connect goes on waiting for another or runs out of
      // time.
      if (raw == nullptr) return;
      size = info.size;
      rate = info.framerate;
    } else if (mediaSubtype == SPA_MEDIA_SUBTYPE_mjpg) {
      spa_video_info_mjpg info{};
      if (spa_format_video_mjpg_parse(param, &info) < 0) return;
      size = info.size;
      rate = info.framerate;
    } else {
      return;
    }
    {
      // The driver's CurrentFormat and CurrentDriverFormat read these fields from another thread
      // under the same mutex.
      std::lock_guard<std::mutex> lock(self->mutex);
      // The picture size is the store's: a source that changes it later is
      // followed only by a new connection.
      if (self->negotiated && (size.width != self->width || size.height != self->height)) {
        self->gone = true;
        return;
      }
      self->raw = raw;
      self->fourcc = raw != nullptr ? raw->fourcc : V4L2_PIX_FMT_MJPEG;
      self->width = size.width;
      self->height = size.height;
      self->rate = rate;
      if (raw != nullptr && raw->av != AV_PIX_FMT_NONE) {
        sws_freeContext(self->scaler);
        // Source and target have the same size, so this converts colours and layout without
        // resizing. The old context is freed first because a new agreement may bring another
        // source format.
        self->scaler = sws_getContext(static_cast<int>(size.width), static_cast<int>(size.height),
                                      raw->av, static_cast<int>(size.width),
                                      static_cast<int>(size.height), AV_PIX_FMT_BGR24,
                                      SWS_POINT | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
      }
      if (raw == nullptr && self->decoder == nullptr) self->decoder = tjInitDecompress();
      // Computed after the format and size are stored, as FrameBytes reads them. Sizing all three
      // slots here spares OnProcess an allocation per frame.
      const uint32_t delivered = self->FrameBytes();
      for (Slot& s : self->slots) {
        s.bytes.assign(delivered, 0);
      }
      self->negotiated = true;
    }
    self->changed.notify_all();
  }

  // Converts (or copies) the newest buffer into `back`; false when it cannot.
  bool Take(const spa_buffer& buffer, Slot& slot) {
    const spa_data& d0 = buffer.datas[0];
    if (d0.data == nullptr || d0.chunk == nullptr || d0.chunk->size == 0) return false;
    const auto* bytes = static_cast<const uint8_t*>(d0.data) + d0.chunk->offset;
    // Keeps the size inside the first mapped block: with maxsize 1000, offset 200 and a chunk size
    // of 900 it is 800, and with an offset beyond maxsize it is 0.
    const uint32_t size =
        std::min(d0.chunk->size, d0.maxsize - std::min(d0.maxsize, d0.chunk->offset));
    uint8_t* out = slot.bytes.data();
    // The JPEG header must state the agreed size, since the slot holds just width * height * 3
    // bytes and the decoder writes whatever size the picture has. A frame that differs or does not
    // decode is dropped.
    if (raw == nullptr) {
      int w = 0, h = 0, subsampling = 0, colourspace = 0;
      if (decoder == nullptr ||
          tjDecompressHeader3(decoder, bytes, size, &w, &h, &subsampling, &colourspace) != 0 ||
          static_cast<uint32_t>(w) != width || static_cast<uint32_t>(h) != height ||
          tjDecompress2(decoder, bytes, size, out, w, w * 3, h, TJPF_BGR, 0) != 0) {
        return false;
      }
    } else if (raw->av == AV_PIX_FMT_NONE) {
      // Copied row by row to drop any padding, as the slot's rows are packed. The last row needs
      // no padding: 640x480 YUY2 with a stride of 1344 needs 1344 * 479 + 1280 = 645056 bytes.
      const uint32_t row = width * (raw->fourcc == V4L2_PIX_FMT_YUYV ? 2 : 3);
      const uint32_t stride = d0.chunk->stride > 0 ? static_cast<uint32_t>(d0.chunk->stride) : row;
      if (stride < row || uint64_t{stride} * (height - 1) + row > size) return false;
      for (uint32_t y = 0; y < height; ++y) std::memcpy(out + y * row, bytes + y * stride, row);
    } else {
      if (scaler == nullptr) return false;
      // Planes and strides: one data per plane, or the planes one after another.
      const uint8_t* planes[4] = {bytes, nullptr, nullptr, nullptr};
      int strides[4] = {d0.chunk->stride, 0, 0, 0};
      const bool yuv = raw->av == AV_PIX_FMT_YUV420P || raw->av == AV_PIX_FMT_NV12;
      // Bytes per pixel in the first plane, which for the YUV formats is luma alone. It serves to
      // derive a packed stride when the buffer gives none.
      const int bpp = raw->av == AV_PIX_FMT_RGB24 ? 3 : yuv ? 1 : 4;
      if (strides[0] <= 0) strides[0] = static_cast<int>(width) * bpp;
      // `need` counts the bytes expected in the first data and doubles as the offset of the next
      // plane there. For packed 640x480 I420, U starts at 307200 and V at 384000, and the total is
      // 460800.
      uint64_t need = uint64_t(strides[0]) * height;
      if (yuv) {
        const int planeCount = raw->av == AV_PIX_FMT_NV12 ? 2 : 3;
        // Rounded up so that an odd height keeps its last chroma row: 481 lines have 241.
        const uint32_t chromaRows = (height + 1) / 2;
        for (int p = 1; p < planeCount; ++p) {
          if (buffer.n_datas > static_cast<uint32_t>(p) && buffer.datas[p].data != nullptr) {
            const spa_data& d = buffer.datas[p];
            planes[p] = static_cast<const uint8_t*>(d.data) + d.chunk->offset;
            strides[p] = d.chunk->stride;
          } else {
            // NV12 interleaves U and V, so its chroma rows are as long as the luma rows; I420 has
            // each in a plane of half the width, rounded up.
            strides[p] = raw->av == AV_PIX_FMT_NV12 ? strides[0] : (strides[0] + 1) / 2;
            planes[p] = bytes + need;
            need += uint64_t(strides[p]) * chromaRows;
          }
        }
      }
      if (need > size) return false;
      uint8_t* dst[4] = {out, nullptr, nullptr, nullptr};
      int dstStride[4] = {static_cast<int>(width) * 3, 0, 0, 0};
      // Returns the number of rows written; fewer than the full height counts as a failed frame.
      if (sws_scale(scaler, planes, strides, 0, static_cast<int>(height), dst, dstStride) !=
          static_cast<int>(height)) {
        return false;
      }
    }
    return true;
  }

  static void OnProcess(void* data) {
    auto* self = static_cast<Stream*>(data);
    // Only the newest buffer counts; older ones go straight back.
    pw_buffer* newest = nullptr;
    // Buffers come out oldest first, so the last one dequeued is the newest. Handing the others
    // back at once keeps the camera from running out of buffers.
    while (pw_buffer* b = pw_stream_dequeue_buffer(self->stream)) {
      if (newest != nullptr) pw_stream_queue_buffer(self->stream, newest);
      newest = b;
    }
    if (newest == nullptr) return;
    Slot& slot = self->slots[self->back];
    const bool taken = slot.bytes.size() >= self->FrameBytes() && self->Take(*newest->buffer, slot);
    // Goes back whether or not the frame could be used, and only now, since Take reads straight
    // from its memory.
    pw_stream_queue_buffer(self->stream, newest);
    // A frame that failed leaves `middle` alone: a grab still finds the previous picture, and the
    // next buffer overwrites this slot.
    if (taken) {
      slot.captureNs = MonotonicNowNs();
      // Copied out before the exchange, because after it the slot may already belong to the
      // grabbing thread.
      const int64_t captured = slot.captureNs;
      // From back 0 and middle 1, the first frame stores 4 in `middle` and takes slot 1 as the new
      // back. If no grab comes in between, the next frame stores 5 and gets slot 0 back, so the
      // unread older frame is overwritten.
      self->back = self->middle.exchange(static_cast<uint8_t>(self->back | kFresh)) & 3;
      // Comes after the exchange so that a tick woken by it finds the frame in place.
      self->arrivals.Put({0, captured});
    }
  }

  void Close() {
    // The thread stops first: no callback can then run while the objects below are destroyed, and
    // no loop lock is needed. The rest goes in reverse order of creation, with null checks because
    // Connect calls this from a half-built state as well.
    if (thread != nullptr) pw_thread_loop_stop(thread);
    if (stream != nullptr) pw_stream_destroy(stream);
    if (registry != nullptr) pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registry));
    if (core != nullptr) pw_core_disconnect(core);
    if (context != nullptr) pw_context_destroy(context);
    if (thread != nullptr) pw_thread_loop_destroy(thread);
    sws_freeContext(scaler);
    if (decoder != nullptr) tjDestroy(decoder);
    thread = nullptr;
    stream = nullptr;
    registry = nullptr;
    core = nullptr;
    context = nullptr;
    scaler = nullptr;
    decoder = nullptr;
  }
};

namespace {

// Kept for the whole run of the program, since PipeWire stores a pointer to the table. Events
// without an entry stay null and are not delivered.
const pw_stream_events kStreamEvents = [] {
  pw_stream_events e{};
  e.version = PW_VERSION_STREAM_EVENTS;
  e.state_changed = PipeWireDriver::Stream::OnStateChanged;
  e.param_changed = PipeWireDriver::Stream::OnParamChanged;
  e.process = PipeWireDriver::Stream::OnProcess;
  return e;
}();

const pw_registry_events kRegistryEvents = [] {
  pw_registry_events e{};
  e.version = PW_VERSION_REGISTRY_EVENTS;
  e.global_remove = PipeWireDriver::Stream::OnGlobalRemove;
  return e;
}();

// The EnumFormat offers: the chosen format at its size, else every format taken at
// any size (the camera's own order decides).
std::vector<const spa_pod*> Offers(spa_pod_builder& b, const DriverFormat* chosen) {
  // The returned pointers lead into the builder's buffer, so that must outlive them. A chosen
  // format that is neither in the table nor MJPEG gives an empty list.
  std::vector<const spa_pod*> offers;
  spa_rectangle anyMin = SPA_RECTANGLE(1, 1), anyMax = SPA_RECTANGLE(65535, 65535),
                anyDef = SPA_RECTANGLE(640, 480);
  // The rate stays a range even for a chosen format, with 30 preferred, so the choice fixes the
  // pixel format and size but not the interval. A lower bound of 0/1 also admits sources with a
  // variable rate.
  spa_fraction rateMin = SPA_FRACTION(0, 1), rateMax = SPA_FRACTION(1000, 1),
               rateDef = SPA_FRACTION(30, 1);
  const auto add = [&](uint32_t subtype, const RawFormat* raw) {
    spa_pod_frame f;
    spa_pod_builder_push_object(&b, &f, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat);
    spa_pod_builder_add(&b, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video),
                        SPA_FORMAT_mediaSubtype, SPA_POD_Id(subtype), 0);
    if (raw != nullptr) spa_pod_builder_add(&b, SPA_FORMAT_VIDEO_format, SPA_POD_Id(raw->spa), 0);
    if (chosen != nullptr) {
      spa_rectangle size = SPA_RECTANGLE(chosen->width, chosen->height);
      spa_pod_builder_add(&b, SPA_FORMAT_VIDEO_size, SPA_POD_Rectangle(&size), 0);
    } else {
      spa_pod_builder_add(&b, SPA_FORMAT_VIDEO_size,
                          SPA_POD_CHOICE_RANGE_Rectangle(&anyDef, &anyMin, &anyMax), 0);
    }
    spa_pod_builder_add(&b, SPA_FORMAT_VIDEO_framerate,
                        SPA_POD_CHOICE_RANGE_Fraction(&rateDef, &rateMin, &rateMax), 0);
    offers.push_back(static_cast<const spa_pod*>(spa_pod_builder_pop(&b, &f)));
  };
  for (const RawFormat& raw : kRawFormats) {
    if (chosen == nullptr || chosen->pixelFormat == raw.fourcc) add(SPA_MEDIA_SUBTYPE_raw, &raw);
  }
  if (chosen == nullptr || chosen->pixelFormat == V4L2_PIX_FMT_MJPEG) {
    add(SPA_MEDIA_SUBTYPE_mjpg, nullptr);
  }
  return offers;
}

}  // namespace

PipeWireDriver::PipeWireDriver(PipeWireCameraNode node, std::shared_ptr<DriverFormat> chosen)
    : node_(std::move(node)),
      chosen_(chosen ? std::move(chosen) : std::make_shared<DriverFormat>()) {}

PipeWireDriver::~PipeWireDriver() {
  Disconnect();
}

std::string PipeWireDriver::Name() const {
  // An empty node name marks the single entry that DriverAt gives when the portal refuses.
  if (node_.name.empty()) return kPortalCamerasName;
  return node_.description + kPipeWireCameraMark;
}

std::string PipeWireDriver::Identity() const {
  // Built on the node's name, as the id and the serial change when the camera is plugged in again.
  return "pipewire:" + node_.name;
}

bool PipeWireDriver::Connect() {
  // Makes a second Connect a full reconnect, which SetFormat relies on.
  Disconnect();
  InitPipeWire();
  stream_ = std::make_unique<Stream>();
  Stream& s = *stream_;
  s.nodeId = node_.id;
  // The answer for the early returns below that set no other problem. Disconnect leaves it as it
  // is.
  problem_ = CameraProblem::kFailed;
  s.thread = pw_thread_loop_new("lumiflic-pipewire-camera", nullptr);
  if (s.thread != nullptr) {
    s.context = pw_context_new(pw_thread_loop_get_loop(s.thread), nullptr, 0);
  }
  if (s.context != nullptr) s.core = ConnectCameras(s.context, access_);
  if (s.core == nullptr) {
    problem_ =
        access_ == CameraAccess::kRefused ? CameraProblem::kRefused : CameraProblem::kMissing;
    Disconnect();
    return false;
  }
  // The stand-in for refused cameras has no node to open, even once allowed.
  if (node_.name.empty()) {
    problem_ = CameraProblem::kMissing;
    Disconnect();
    return false;
  }
  s.registry = pw_core_get_registry(s.core, PW_VERSION_REGISTRY, 0);
  // The loop thread is not running yet, so all setup up to its start needs no loop lock and no
  // callback can come early.
  pw_registry_add_listener(s.registry, &s.registryListener, &kRegistryEvents, &s);
  // The node by its serial, so that no other camera stands in for it.
  pw_properties* props = pw_properties_new(
      PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture", PW_KEY_MEDIA_ROLE, "Camera",
      PW_KEY_TARGET_OBJECT, node_.serial.empty() ? node_.name.c_str() : node_.serial.c_str(),
      PW_KEY_NODE_DONT_RECONNECT, "true", nullptr);
  // The stream takes over `props`, so they are not freed here. With reconnecting turned off, a
  // stream whose camera vanishes is not moved to another one.
  s.stream = pw_stream_new(s.core, "Lumiflic", props);
  if (s.stream == nullptr) {
    Disconnect();
    return false;
  }
  pw_stream_add_listener(s.stream, &s.streamListener, &kStreamEvents, &s);
  // Lives on the stack until Connect returns, which covers pw_stream_connect, the last user of the
  // offers built in it.
  uint8_t buffer[4096];
  spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof(buffer));
  std::vector<const spa_pod*> offers =
      Offers(b, chosen_->pixelFormat != 0 ? chosen_.get() : nullptr);
  // The target property picks the camera, hence no id here. Mapped buffers are what lets Take read
  // the frames through a plain pointer.
  if (pw_stream_connect(
          s.stream, PW_DIRECTION_INPUT, PW_ID_ANY,
          static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS),
          offers.data(), static_cast<uint32_t>(offers.size())) < 0 ||
      pw_thread_loop_start(s.thread) < 0) {
    Disconnect();
    return false;
  }
  bool agreed = false;
  {
    std::unique_lock<std::mutex> lock(s.mutex);
    // The wait ends early on success or failure; the second check is needed because a failure ends
    // it too, and an error may follow an agreement.
    agreed = s.changed.wait_for(lock, std::chrono::milliseconds(kConnectWaitMs),
                                [&] { return s.negotiated || s.failed || s.gone; }) &&
             s.negotiated && !s.failed && !s.gone;
  }
  if (!agreed) {
    // Read before Disconnect, which destroys the stream that `s` refers to; the problem is set
    // after it from this copy.
    const bool gone = s.gone || s.failed;
    Disconnect();
    problem_ = gone ? CameraProblem::kMissing
                    : (node_.formats.empty() ? CameraProblem::kNoFormat : CameraProblem::kFailed);
    return false;
  }
  problem_ = CameraProblem::kNone;
  // Attached only once a format is agreed, so no tick is woken for a connection that Connect then
  // gives up.
  s.arrivals.SetListener(arrival_);
  return true;
}

void PipeWireDriver::Disconnect() {
  if (!stream_) return;
  // Detached before the thread stops, so the listener hears nothing more during the teardown.
  stream_->arrivals.SetListener(nullptr);
  stream_->Close();
  stream_.reset();
}

void PipeWireDriver::SetFrameArrival(FrameArrival* arrival) {
  // Remembered so that the next Connect attaches it again to its new stream.
  arrival_ = arrival;
  if (stream_) stream_->arrivals.SetListener(arrival);
}

uint64_t PipeWireDriver::DroppedFrames() const {
  return stream_ ? stream_->arrivals.Dropped() : 0;
}

bool PipeWireDriver::IsConnected() const {
  // Stays true after the camera is gone, until Disconnect; Problem and GrabFrame tell of the loss.
  return stream_ != nullptr;
}

CameraProblem PipeWireDriver::Problem() const {
  // Comes before the stored problem, which still says kNone from the successful Connect.
  if (stream_ && stream_->gone) return CameraProblem::kGone;
  return problem_;
}

bool PipeWireDriver::SetFormat(const DriverFormat& format) {
  *chosen_ = format;
  // The choice goes into the object shared with the source, so later drivers for the same node see
  // it. Without a connection it waits for the next Connect; with one, the result is that of
  // reconnecting.
  if (!IsConnected()) return true;
  return Connect();
}

DriverFormat PipeWireDriver::CurrentDriverFormat() const {
  DriverFormat f;
  if (!stream_) return f;
  std::lock_guard<std::mutex> lock(stream_->mutex);
  f.pixelFormat = stream_->fourcc;
  f.width = stream_->width;
  f.height = stream_->height;
  f.description = stream_->raw != nullptr ? stream_->raw->description : kMjpegDescription;
  // A rate of zero, as a source with a variable rate reports, leaves the interval at its default
  // instead of inverting it.
  if (stream_->rate.num != 0) {
    f.intervalNumerator = stream_->rate.denom;
    f.intervalDenominator = stream_->rate.num;
  }
  return f;
}

VideoFormat PipeWireDriver::CurrentFormat() const {
  if (!stream_) return {};
  std::lock_guard<std::mutex> lock(stream_->mutex);
  const auto w = static_cast<int32_t>(stream_->width);
  const auto h = static_cast<int32_t>(stream_->height);
  // Describes what the slots hold, not what the camera sends: MJPEG and the converted raw formats
  // show up as BGR24.
  return stream_->fourcc == V4L2_PIX_FMT_YUYV ? MakeYuy2Format(w, h) : MakeBgr24Format(w, h);
}

// Meant for one thread at a time, since `front` has no protection. False means no new frame since
// the last grab, or no camera.
bool PipeWireDriver::GrabFrame(FrameReceiver& receiver) {
  if (!stream_ || stream_->gone) return false;
  Stream& s = *stream_;
  s.arrivals.Take();
  if ((s.middle.load(std::memory_order_acquire) & Stream::kFresh) == 0) return false;
  // Swapping in `front` without kFresh marks the frame as read. With front 2 and middle 4, slot 0
  // becomes the front and `middle` holds 2. A frame arriving between the check and the exchange is
  // simply the one taken, as only a grab clears the flag.
  s.front = s.middle.exchange(s.front, std::memory_order_acq_rel) & 3;
  const Stream::Slot& slot = s.slots[s.front];
  // The view points into the front slot. Later frames go to the other two slots, so its bytes stay
  // as they are until the next grab.
  FrameView view;
  view.data = slot.bytes.data();
  view.bufferLength = static_cast<uint32_t>(slot.bytes.size());
  view.topDown = true;
  view.whole = true;
  view.captureNs = slot.captureNs;
  receiver.OnFrame(view);
  return true;
}

std::unique_ptr<CaptureDriver> PipeWireDriverSource::DriverAt(int index) {
  // Must come before the look at `access_`: the first call may run the listing that sets it.
  const auto& nodes = Nodes();
  // Refused: one entry that says so when it is tried.
  if (access_ == CameraAccess::kRefused) {
    return index == 0 ? std::make_unique<PipeWireDriver>(PipeWireCameraNode{}) : nullptr;
  }
  if (index < 0 || static_cast<size_t>(index) >= nodes.size()) return nullptr;
  const PipeWireCameraNode& node = nodes[static_cast<size_t>(index)];
  // A camera keeps the format chosen for it across drivers, as a V4L2 one does.
  auto it = std::find_if(chosen_.begin(), chosen_.end(),
                         [&](const auto& c) { return c.first == node.name; });
  if (it == chosen_.end()) {
    chosen_.emplace_back(node.name, std::make_shared<DriverFormat>());
    // Looked up anew because adding an element can move the vector and invalidate iterators.
    it = chosen_.end() - 1;
  }
  return std::make_unique<PipeWireDriver>(node, it->second);
}

void PipeWireDriverSource::Refresh() {
  nodes_ = ListPipeWireCameraNodes(&access_);
  // Asked at each refresh, so devices plugged in since are counted; with no function set, nothing
  // is filtered out.
  const std::set<std::string> v4l2 = v4l2Paths_ ? v4l2Paths_() : std::set<std::string>{};
  // A V4L2 device Lumiflic lists itself is not listed twice.
  std::erase_if(nodes_, [&](const PipeWireCameraNode& n) {
    return !n.v4l2Path.empty() && v4l2.count(n.v4l2Path) != 0;
  });
  // Set even when nothing was found, so an empty result is kept too and Nodes does not walk the
  // registry again until the next Refresh.
  listed_ = true;
}

std::vector<CameraEntry> ListPipeWireCameras(PipeWireDriverSource& source) {
  // Indexes run without gaps, so the first null driver marks the end. The formats come from the
  // listing; no camera is connected for this.
  std::vector<CameraEntry> entries;
  for (int i = 0;; ++i) {
    std::unique_ptr<CaptureDriver> driver = source.DriverAt(i);
    if (!driver) break;
    CameraEntry e;
    e.card = driver->Name();
    e.identity = driver->Identity();
    e.formats = driver->Formats();
    if (e.formats.empty()) e.problem = CameraProblem::kNoFormat;
    entries.push_back(std::move(e));
  }
  return entries;
}

const std::vector<PipeWireCameraNode>& PipeWireDriverSource::Nodes() {
  if (!listed_) Refresh();
  return nodes_;
}

}  // namespace lumiflic
