/*
 * Records YUY2 video from a PipeWire node, and separately takes a one-time listing of the daemon's
 * nodes. Start builds the connection and then runs it on a thread loop, whose callbacks note the
 * negotiated size and append each non-empty buffer as a Frame. The caller's thread reads those
 * frames through WaitForFrames, Frames and FrameCount, with mutex_ guarding both the size and the
 * list. Stop ends the thread before it releases anything the callbacks use. The listing needs no
 * lock, because its callbacks run inside pw_main_loop_run on the calling thread.
 */
#include "pipewire_reader.h"

#include <cstring>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wpedantic"
#include <pipewire/pipewire.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>
#include <spa/utils/dict.h>
#pragma GCC diagnostic pop

namespace lumiflic::testing {

// Holds the handles of one connection. They start as null so that Stop can release a connection
// that Start only partly built.
struct PipeWireReader::Loop {
  PipeWireReader* owner = nullptr;
  pw_thread_loop* thread = nullptr;
  pw_context* context = nullptr;
  pw_core* core = nullptr;
  pw_stream* stream = nullptr;
  spa_hook listener{};

  // Runs when a stream parameter changes. A null param means the format was cleared; the last
  // known size then stays in place.
  static void OnParamChanged(void* data, uint32_t id, const spa_pod* param) {
    auto* self = static_cast<Loop*>(data);
    if (id != SPA_PARAM_Format || param == nullptr) return;
    spa_video_info_raw info{};
    if (spa_format_video_raw_parse(param, &info) < 0) return;
    std::lock_guard<std::mutex> lock(self->owner->mutex_);
    self->owner->width_ = info.size.width;
    self->owner->height_ = info.size.height;
  }

  static void OnProcess(void* data) {
    auto* self = static_cast<Loop*>(data);
    pw_buffer* b = pw_stream_dequeue_buffer(self->stream);
    if (b == nullptr) return;
    const spa_data& d = b->buffer->datas[0];
    // An empty buffer is not recorded, but it still goes back to the stream below.
    if (d.data != nullptr && d.chunk->size != 0) {
      Frame f;
      f.arrived = std::chrono::steady_clock::now();
      {
        // The size is read under a short lock and the pixels are copied outside it, so a large
        // copy doesn't hold up a caller in Frames or FrameCount.
        std::lock_guard<std::mutex> lock(self->owner->mutex_);
        f.width = self->owner->width_;
        f.height = self->owner->height_;
      }
      const auto* bytes = static_cast<const uint8_t*>(d.data) + d.chunk->offset;
      f.yuyv.assign(bytes, bytes + d.chunk->size);
      {
        std::lock_guard<std::mutex> lock(self->owner->mutex_);
        self->owner->frames_.push_back(std::move(f));
      }
      self->owner->arrived_.notify_all();
    }
    // Each dequeued buffer has to be returned, or the stream would run out of buffers to fill.
    pw_stream_queue_buffer(self->stream, b);
  }
};

namespace {

// Has static lifetime because the stream's listener keeps a pointer to this table instead of
// copying it.
const pw_stream_events kReaderEvents = [] {
  pw_stream_events e{};
  e.version = PW_VERSION_STREAM_EVENTS;
  e.param_changed = PipeWireReader::Loop::OnParamChanged;
  e.process = PipeWireReader::Loop::OnProcess;
  return e;
}();

}  // namespace

PipeWireReader::PipeWireReader() {
  pw_init(nullptr, nullptr);
}

PipeWireReader::~PipeWireReader() {
  Stop();
}

// A false return leaves the partly built connection in loop_, to be released by the next Stop,
// Start or the destructor. Frames from an earlier run are kept, so counts go on from there.
bool PipeWireReader::Start(const std::string& target) {
  Stop();
  loop_ = std::make_unique<Loop>();
  Loop& l = *loop_;
  l.owner = this;
  l.thread = pw_thread_loop_new("test-reader", nullptr);
  l.context = pw_context_new(pw_thread_loop_get_loop(l.thread), nullptr, 0);
  l.core = pw_context_connect(l.context, nullptr, 0);
  if (l.core == nullptr) return false;
  pw_properties* props =
      pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture",
                        PW_KEY_MEDIA_ROLE, "Camera", PW_KEY_TARGET_OBJECT, target.c_str(), nullptr);
  // The stream takes ownership of props, so they are not freed here.
  l.stream = pw_stream_new(l.core, "test reader", props);
  pw_stream_add_listener(l.stream, &l.listener, &kReaderEvents, &l);

  // The built format lives in this stack buffer, and params points into it, so it must last until
  // pw_stream_connect returns.
  uint8_t buffer[1024];
  spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof(buffer));
  spa_rectangle minSize = SPA_RECTANGLE(1, 1), maxSize = SPA_RECTANGLE(8192, 8192),
                defSize = SPA_RECTANGLE(640, 480);
  spa_fraction minRate = SPA_FRACTION(0, 1), maxRate = SPA_FRACTION(1000, 1),
               defRate = SPA_FRACTION(30, 1);
  const spa_pod* params[] = {static_cast<const spa_pod*>(spa_pod_builder_add_object(
      &b, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType,
      SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw),
      SPA_FORMAT_VIDEO_format, SPA_POD_Id(SPA_VIDEO_FORMAT_YUY2), SPA_FORMAT_VIDEO_size,
      SPA_POD_CHOICE_RANGE_Rectangle(&defSize, &minSize, &maxSize), SPA_FORMAT_VIDEO_framerate,
      SPA_POD_CHOICE_RANGE_Fraction(&defRate, &minRate, &maxRate)))};
  // PW_STREAM_FLAG_MAP_BUFFERS is what lets OnProcess read the pixels through d.data. No loop lock
  // is needed here, as the thread starts only afterwards.
  const int res = pw_stream_connect(
      l.stream, PW_DIRECTION_INPUT, PW_ID_ANY,
      static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS), params,
      1);
  if (res < 0) return false;
  // True means the thread is running, not that the target was found or a frame has come.
  return pw_thread_loop_start(l.thread) == 0;
}

// Stopping the thread first waits for it to end, so no callback can run during the teardown. The
// rest goes in reverse order of creation. A second call finds loop_ empty and does nothing.
void PipeWireReader::Stop() {
  if (!loop_) return;
  Loop& l = *loop_;
  if (l.thread != nullptr) pw_thread_loop_stop(l.thread);
  if (l.stream != nullptr) pw_stream_destroy(l.stream);
  if (l.core != nullptr) pw_core_disconnect(l.core);
  if (l.context != nullptr) pw_context_destroy(l.context);
  if (l.thread != nullptr) pw_thread_loop_destroy(l.thread);
  loop_.reset();
}

bool PipeWireReader::WaitForFrames(size_t count, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  // The predicate is checked before waiting and again at the timeout, so frames already recorded
  // count and a count of 0 returns true at once.
  return arrived_.wait_for(lock, timeout, [&] { return frames_.size() >= count; });
}

std::vector<PipeWireReader::Frame> PipeWireReader::Frames() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return frames_;
}

size_t PipeWireReader::FrameCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return frames_.size();
}

namespace {

struct Listing {
  pw_main_loop* loop = nullptr;
  pw_core* core = nullptr;
  int pending = 0;
  std::multimap<std::string, std::map<std::string, std::string>> nodes;
};

void OnGlobal(void* data, uint32_t, uint32_t, const char* type, uint32_t, const spa_dict* props) {
  auto* listing = static_cast<Listing*>(data);
  if (std::strcmp(type, PW_TYPE_INTERFACE_Node) != 0 || props == nullptr) return;
  std::map<std::string, std::string> values;
  const spa_dict_item* item;
  spa_dict_for_each(item, props) values[item->key] = item->value;
  // A node without a name is listed under an empty key, since operator[] adds the missing entry.
  // Nodes sharing a name each keep their own entry.
  listing->nodes.emplace(values["node.name"], std::move(values));
}

void OnDone(void* data, uint32_t id, int seq) {
  auto* listing = static_cast<Listing*>(data);
  // Only the reply to our own sync ends the loop; other sequence numbers are ignored.
  if (id == PW_ID_CORE && seq == listing->pending) pw_main_loop_quit(listing->loop);
}

}  // namespace

std::multimap<std::string, std::map<std::string, std::string>> ListPipeWireNodes() {
  pw_init(nullptr, nullptr);
  Listing listing;
  listing.loop = pw_main_loop_new(nullptr);
  pw_context* context = pw_context_new(pw_main_loop_get_loop(listing.loop), nullptr, 0);
  listing.core = pw_context_connect(context, nullptr, 0);
  // Without a connection the result is an empty map, the same as for a daemon with no nodes.
  if (listing.core != nullptr) {
    pw_registry* registry = pw_core_get_registry(listing.core, PW_VERSION_REGISTRY, 0);
    spa_hook registryListener{}, coreListener{};
    pw_registry_events registryEvents{};
    registryEvents.version = PW_VERSION_REGISTRY_EVENTS;
    registryEvents.global = OnGlobal;
    pw_registry_add_listener(registry, &registryListener, &registryEvents, &listing);
    pw_core_events coreEvents{};
    coreEvents.version = PW_VERSION_CORE_EVENTS;
    coreEvents.done = OnDone;
    pw_core_add_listener(listing.core, &coreListener, &coreEvents, &listing);
    // The daemon answers requests in order, so the done event for this sync arrives after the
    // globals that existed when the registry was requested.
    listing.pending = pw_core_sync(listing.core, PW_ID_CORE, 0);
    pw_main_loop_run(listing.loop);
    pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registry));
    pw_core_disconnect(listing.core);
  }
  pw_context_destroy(context);
  pw_main_loop_destroy(listing.loop);
  return listing.nodes;
}

}  // namespace lumiflic::testing
