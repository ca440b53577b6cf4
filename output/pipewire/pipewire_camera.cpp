/*
 * Runs a camera node on a PipeWire thread of its own and feeds it pictures from the caller's
 * thread. Submit fills a slot, swaps it into the middle and signals an event; on the loop thread
 * OnWake or OnTimer takes the slot, converts it to YUYV and triggers a graph cycle, and OnProcess
 * copies the converted bytes into a buffer for the readers. The two sides share the atomic middle
 * index, two atomic counters and a fault behind a mutex. Start builds everything before its thread
 * runs, and Destroy stops that thread before taking anything apart.
 */
#include "output/pipewire/pipewire_camera.h"

#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wpedantic"
#include <pipewire/pipewire.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>
#include <spa/utils/result.h>
#pragma GCC diagnostic pop

#include "pipeline/bgr_to_yuyv.h"

namespace lumiflic {

namespace {

// Both Start and DaemonAnswers come through here, so either may be the first to use the library.
// call_once also holds a second concurrent caller until pw_init has finished.
void InitPipeWire() {
  static std::once_flag once;
  std::call_once(once, [] { pw_init(nullptr, nullptr); });
}

// Size and rate are single fixed values rather than ranges, so a reader cannot negotiate a scaled
// picture. The returned pod lies inside the builder's buffer and is valid only as long as that
// buffer.
const spa_pod* YuyvFormat(spa_pod_builder& b, uint32_t width, uint32_t height, int fps) {
  spa_rectangle size = SPA_RECTANGLE(width, height);
  spa_fraction rate = SPA_FRACTION(static_cast<uint32_t>(fps), 1);
  return static_cast<const spa_pod*>(spa_pod_builder_add_object(
      &b, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType,
      SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw),
      SPA_FORMAT_VIDEO_format, SPA_POD_Id(SPA_VIDEO_FORMAT_YUY2), SPA_FORMAT_VIDEO_size,
      SPA_POD_Rectangle(&size), SPA_FORMAT_VIDEO_framerate, SPA_POD_Fraction(&rate)));
}

}  // namespace

std::string DescribePipeWireFault(const PipeWireFault& f, TranslateText tr) {
  switch (f.kind) {
    case PipeWireFaultKind::kNoDaemon:
      return tr(
          N_("No PipeWire daemon answers; start PipeWire (systemctl --user start pipewire "
             "wireplumber)."));
    case PipeWireFaultKind::kRefused:
      return FillIn(tr(N_("PipeWire did not take the virtual camera (%s).")), {f.detail});
    case PipeWireFaultKind::kDisconnected:
      // Shares the return below the switch, which also gives a value outside the enum a text.
      break;
  }
  return tr(N_("The connection to PipeWire was lost."));
}

// Everything here but Start and Stop runs on PipeWire's thread.
struct PipeWireCamera::Loop {
  PipeWireCamera* owner = nullptr;
  pw_thread_loop* thread = nullptr;
  pw_context* context = nullptr;
  pw_core* core = nullptr;
  pw_stream* stream = nullptr;
  spa_source* timer = nullptr;
  spa_source* wake = nullptr;  // a new picture was submitted
  // One frame at the declared rate, in nanoseconds: 33,333,333 at 30 frames a second.
  int64_t periodNs = 0;
  // When Send last ran, on the monotonic clock, whether or not a reader was there to get the
  // frame.
  int64_t lastSentNs = 0;
  bool stalled = false;  // no new picture for a while: the clock repeats the latest
  int64_t nextRepeatNs = 0;
  spa_hook coreListener{};
  spa_hook streamListener{};
  bool started = false;
  bool streaming = false;

  uint32_t offeredWidth = 0, offeredHeight = 0;  // the EnumFormat last offered
  // Stays 0 until a format is agreed, and Send triggers nothing while it differs from the
  // converted picture's size.
  uint32_t formatWidth = 0, formatHeight = 0;    // what readers took
  std::vector<uint8_t> yuyv;                     // the latest picture as sent
  uint32_t yuyvWidth = 0, yuyvHeight = 0;

  void Offer(uint32_t width, uint32_t height) {
    uint8_t buffer[1024];
    spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof(buffer));
    const spa_pod* params[] = {YuyvFormat(b, width, height, owner->fps_)};
    // Remembered so that TakeNewest offers a size once, not again for each picture that arrives
    // before the readers have agreed to it.
    offeredWidth = width;
    offeredHeight = height;
    pw_stream_update_params(stream, params, 1);
  }

  // The newest picture, if one came since the last frame, converted once.
  bool TakeNewest() {
    // Without this test the exchange would bring back an older slot whenever nothing new was
    // submitted. Only this thread clears kFresh, so a Submit between the load and the exchange
    // just means that a still newer picture is taken.
    if ((owner->middle_.load(std::memory_order_acquire) & kFresh) == 0) return false;
    // The old front goes back without kFresh, which marks the middle as taken. With front_ 2 and
    // the middle at 5 (slot 1 plus kFresh), the middle becomes 2 and front_ becomes 5 & 3 = 1.
    owner->front_ = owner->middle_.exchange(owner->front_, std::memory_order_acq_rel) & 3;
    const Slot& slot = owner->slots_[owner->front_];
    // YUYV stores pixels in pairs, so an odd width is rounded down: 641 becomes 640, and at 480
    // rows the converted picture takes 640 * 2 * 480 = 614,400 bytes.
    const uint32_t width = slot.width & ~1u;
    if (width == 0 || slot.height == 0) return false;
    if (width != offeredWidth || slot.height != offeredHeight) Offer(width, slot.height);
    yuyv.resize(size_t{width} * 2 * slot.height);
    ConvertBgrToYuyv(slot.bgr.data(), yuyv.data(), slot.width, slot.height);
    yuyvWidth = width;
    yuyvHeight = slot.height;
    return true;
  }

  static int64_t NowNs() {
    // The monotonic clock, so that setting the system time neither fakes a stall nor holds the
    // repeats back.
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
  }

  // A frame to the readers, the graph driven by us.
  void Send() {
    // Set even when nothing is triggered: OnTimer measures the pace of the pictures by it, not
    // that of deliveries.
    lastSentNs = NowNs();
    // After a size change the frames are held back here until OnParamChanged reports the new size,
    // since the buffers are still laid out for the old one.
    if (streaming && yuyvWidth == formatWidth && yuyvHeight == formatHeight && yuyvWidth != 0) {
      pw_stream_trigger_process(stream);
    }
  }

  // The pictures' own pace: each new one goes out as it comes.
  static void OnWake(void* data, uint64_t) {
    auto* self = static_cast<Loop*>(data);
    if (!self->TakeNewest()) return;
    self->stalled = false;
    self->Send();
  }

  // The clock only fills in: when no new picture came for a period and a half, the
  // latest is repeated at the declared rate until the pictures come again, so that
  // readers are never left waiting.
  static void OnTimer(void* data, uint64_t) {
    auto* self = static_cast<Loop*>(data);
    // The timer looks for a new picture too, so a fresh one is preferred to a repeat.
    if (self->TakeNewest()) {
      self->stalled = false;
      self->Send();
      return;
    }
    const int64_t now = NowNs();
    if (!self->stalled) {
      // At 30 frames a second the limit is 50 ms. The slack of half a period keeps pictures that
      // arrive slightly late from being doubled by a repeat.
      if (now - self->lastSentNs < self->periodNs * 3 / 2) return;
      self->stalled = true;
      // Makes the first repeat due at once, in this same call.
      self->nextRepeatNs = now;
    }
    if (now < self->nextRepeatNs) return;
    self->Send();
    // On a fixed cadence, so that a late wake does not lower the rate; far behind
    // (a stalled machine), from now rather than in a burst.
    self->nextRepeatNs += self->periodNs;
    // For example, with a period of 33 ms and a next repeat that is already 100 ms overdue, the
    // missed repeats are dropped and the next one is set 33 ms from now.
    if (now - self->nextRepeatNs > self->periodNs) self->nextRepeatNs = now + self->periodNs;
  }

  static void OnProcess(void* data) {
    auto* self = static_cast<Loop*>(data);
    pw_buffer* b = pw_stream_dequeue_buffer(self->stream);
    // All buffers are still with the readers; this cycle is skipped.
    if (b == nullptr) return;
    spa_data& d = b->buffer->datas[0];
    const uint32_t stride = self->yuyvWidth * 2;
    const uint32_t size = stride * self->yuyvHeight;
    // The picture or the format may have changed since the cycle was triggered, so the sizes are
    // compared again here, and the copy never exceeds the buffer's maxsize.
    const bool fits = d.data != nullptr && d.maxsize >= size && size != 0 &&
                      self->yuyvWidth == self->formatWidth &&
                      self->yuyvHeight == self->formatHeight;
    if (fits) std::memcpy(d.data, self->yuyv.data(), size);
    d.chunk->offset = 0;
    d.chunk->stride = static_cast<int32_t>(stride);
    // A buffer once dequeued has to be queued again even without a picture, or the stream would
    // run out of them; size 0 marks it as empty, and it is not counted in sent_.
    d.chunk->size = fits ? size : 0;
    pw_stream_queue_buffer(self->stream, b);
    if (fits) self->owner->sent_.fetch_add(1, std::memory_order_relaxed);
  }

  static void OnParamChanged(void* data, uint32_t id, const spa_pod* param) {
    auto* self = static_cast<Loop*>(data);
    // A null param means the format was cleared. The last agreed size then stays until another
    // format arrives.
    if (id != SPA_PARAM_Format || param == nullptr) return;
    spa_video_info_raw info{};
    if (spa_format_video_raw_parse(param, &info) < 0) return;
    self->formatWidth = info.size.width;
    self->formatHeight = info.size.height;
    // Two bytes a pixel, rows without padding, as OnProcess writes them: 1280 x 720 gives a stride
    // of 2,560 and buffers of 1,843,200 bytes.
    const uint32_t stride = info.size.width * 2;
    uint8_t buffer[1024];
    spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof(buffer));
    const spa_pod* params[] = {static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &b, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers,
        SPA_POD_CHOICE_RANGE_Int(4, 2, 16), SPA_PARAM_BUFFERS_blocks, SPA_POD_Int(1),
        SPA_PARAM_BUFFERS_size, SPA_POD_Int(static_cast<int32_t>(stride * info.size.height)),
        SPA_PARAM_BUFFERS_stride, SPA_POD_Int(static_cast<int32_t>(stride)),
        SPA_PARAM_BUFFERS_dataType,
        SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemFd) | (1 << SPA_DATA_MemPtr))))};
    pw_stream_update_params(self->stream, params, 1);
  }

  static void OnStateChanged(void* data, pw_stream_state, pw_stream_state state,
                             const char* error) {
    auto* self = static_cast<Loop*>(data);
    self->streaming = state == PW_STREAM_STATE_STREAMING;
    if (state == PW_STREAM_STATE_ERROR) {
      // PipeWire may give no text, and a std::string must not be built from a null pointer.
      self->owner->Fail(PipeWireFaultKind::kRefused, error != nullptr ? error : "");
    } else if (state == PW_STREAM_STATE_UNCONNECTED && self->started) {
      self->owner->Fail(PipeWireFaultKind::kDisconnected, error != nullptr ? error : "");
    }
    // The node has its id from the daemon by the time the stream is paused or streaming.
    if (state == PW_STREAM_STATE_PAUSED || state == PW_STREAM_STATE_STREAMING) {
      self->owner->nodeId_.store(pw_stream_get_node_id(self->stream));
    }
  }

  static void OnCoreError(void* data, uint32_t id, int, int res, const char* message) {
    auto* self = static_cast<Loop*>(data);
    // Only a broken pipe on the core itself means that the connection is gone; other errors
    // reported here leave the camera running.
    if (id == PW_ID_CORE && res == -EPIPE) {
      self->owner->Fail(PipeWireFaultKind::kDisconnected, message != nullptr ? message : "");
    }
  }

  void Destroy() {
    // Stopping joins the thread, so no callback can run during the steps below. They go from the
    // dependent to what it depends on: sources and stream first, then core, context and finally
    // the loop. The null checks let Start call this after failing at any step.
    if (thread != nullptr) pw_thread_loop_stop(thread);
    if (timer != nullptr) pw_loop_destroy_source(pw_thread_loop_get_loop(thread), timer);
    if (wake != nullptr) pw_loop_destroy_source(pw_thread_loop_get_loop(thread), wake);
    wake = nullptr;
    if (stream != nullptr) pw_stream_destroy(stream);
    if (core != nullptr) pw_core_disconnect(core);
    if (context != nullptr) pw_context_destroy(context);
    if (thread != nullptr) pw_thread_loop_destroy(thread);
    timer = nullptr;
    stream = nullptr;
    core = nullptr;
    context = nullptr;
    thread = nullptr;
  }
};

namespace {

// PipeWire keeps a pointer to this table, so it must outlive every stream. Callbacks left null are
// not called.
const pw_stream_events kStreamEvents = [] {
  pw_stream_events e{};
  e.version = PW_VERSION_STREAM_EVENTS;
  e.state_changed = PipeWireCamera::Loop::OnStateChanged;
  e.param_changed = PipeWireCamera::Loop::OnParamChanged;
  e.process = PipeWireCamera::Loop::OnProcess;
  return e;
}();

const pw_core_events kCoreEvents = [] {
  pw_core_events e{};
  e.version = PW_VERSION_CORE_EVENTS;
  e.error = PipeWireCamera::Loop::OnCoreError;
  return e;
}();

}  // namespace

// Defined here because the unique_ptr member needs the complete Loop type, which only this file
// has.
PipeWireCamera::PipeWireCamera() = default;

PipeWireCamera::~PipeWireCamera() {
  Stop();
}

void PipeWireCamera::Fail(PipeWireFaultKind kind, std::string detail) {
  std::lock_guard<std::mutex> lock(faultMutex_);
  // The first fault wins. A lost daemon can show up both as a core error and as an unconnected
  // stream, and the later report must not replace the first.
  if (!fault_) fault_ = PipeWireFault{kind, std::move(detail)};
}

bool PipeWireCamera::Start(uint16_t width, uint16_t height, int fps) {
  // Joins the thread of an earlier session, so the plain slot indices below can be reset without
  // synchronisation.
  Stop();
  {
    std::lock_guard<std::mutex> lock(faultMutex_);
    fault_.reset();
  }
  nodeId_.store(0);
  sent_.store(0);
  const uint32_t yuyvWidth = width & ~1u;
  if (yuyvWidth == 0 || height == 0 || fps <= 0) {
    Fail(PipeWireFaultKind::kRefused, "no picture size");
    return false;
  }
  fps_ = fps;
  // Room for the declared size is made now, so that submitting pictures of that size allocates
  // nothing. Width 0 marks a slot that holds no picture yet.
  for (Slot& s : slots_) {
    s.bgr.assign(size_t{width} * height * 3, 0);
    s.width = 0;
    s.height = 0;
  }
  // The three indices must always be different; each swap only exchanges them, so no slot is ever
  // written and read at once.
  back_ = 0;
  middle_.store(1);
  front_ = 2;

  InitPipeWire();
  loop_ = std::make_unique<Loop>();
  Loop& l = *loop_;
  l.owner = this;
  l.thread = pw_thread_loop_new("lumiflic-camera", nullptr);
  if (l.thread == nullptr) {
    Fail(PipeWireFaultKind::kRefused, std::strerror(errno));
    Stop();
    return false;
  }
  pw_loop* loop = pw_thread_loop_get_loop(l.thread);
  l.context = pw_context_new(loop, nullptr, 0);
  if (l.context != nullptr) l.core = pw_context_connect(l.context, nullptr, 0);
  if (l.core == nullptr) {
    // Fail comes before Stop: errno must be read before the teardown can change it. Stop leaves
    // the fault in place for the caller to read.
    Fail(PipeWireFaultKind::kNoDaemon, std::strerror(errno));
    Stop();
    return false;
  }
  pw_core_add_listener(l.core, &l.coreListener, &kCoreEvents, &l);

  // The null pointer ends the argument list. The stream takes over the properties, so they are not
  // freed here.
  pw_properties* props =
      pw_properties_new(PW_KEY_MEDIA_CLASS, "Video/Source", PW_KEY_MEDIA_TYPE, "Video",
                        PW_KEY_MEDIA_ROLE, "Camera", PW_KEY_NODE_NAME, kPipeWireCameraNodeName,
                        PW_KEY_NODE_DESCRIPTION, kPipeWireCameraDescription,
                        kPipeWireCameraProcessKey, std::to_string(getpid()).c_str(), nullptr);
  l.stream = pw_stream_new(l.core, kPipeWireCameraDescription, props);
  if (l.stream == nullptr) {
    Fail(PipeWireFaultKind::kRefused, std::strerror(errno));
    Stop();
    return false;
  }
  pw_stream_add_listener(l.stream, &l.streamListener, &kStreamEvents, &l);

  uint8_t buffer[1024];
  spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof(buffer));
  const spa_pod* params[] = {YuyvFormat(b, yuyvWidth, height, fps)};
  // Counts as the first offer, so a first picture of this size does not renegotiate.
  l.offeredWidth = yuyvWidth;
  l.offeredHeight = height;
  // The driver flag lets pw_stream_trigger_process start graph cycles; the mapping flag makes the
  // buffers' memory reachable through the data pointer OnProcess writes to.
  const int res = pw_stream_connect(
      l.stream, PW_DIRECTION_OUTPUT, PW_ID_ANY,
      static_cast<pw_stream_flags>(PW_STREAM_FLAG_DRIVER | PW_STREAM_FLAG_MAP_BUFFERS), params, 1);
  if (res < 0) {
    Fail(PipeWireFaultKind::kRefused, spa_strerror(res));
    Stop();
    return false;
  }
  // Set before the thread exists, so its callbacks see it without a lock.
  l.started = true;

  l.periodNs = 1'000'000'000LL / fps;
  l.wake = pw_loop_add_event(loop, Loop::OnWake, &l);
  l.timer = pw_loop_add_timer(loop, Loop::OnTimer, &l);
  // One nanosecond rather than zero, because a zero first expiry would disarm the timer.
  timespec first{0, 1};
  // A quarter period: the repeats keep their cadence within a few milliseconds.
  timespec period{0, static_cast<long>(l.periodNs / 4)};
  pw_loop_update_timer(loop, l.timer, &first, &period, false);
  if (pw_thread_loop_start(l.thread) < 0) {
    Fail(PipeWireFaultKind::kRefused, "no thread");
    Stop();
    return false;
  }
  return true;
}

void PipeWireCamera::Stop() {
  if (!loop_) return;
  // Keeps the stream's own disconnection during Destroy from being recorded as a lost daemon.
  loop_->started = false;
  loop_->Destroy();
  loop_.reset();
  nodeId_.store(0);
}

// Call it from one thread at a time, the one that also starts and stops the camera, since back_
// and loop_ are plain members. `bgr` must hold width * height * 3 bytes.
bool PipeWireCamera::Submit(const uint8_t* bgr, uint16_t width, uint16_t height) {
  if (!loop_) return false;
  Slot& slot = slots_[back_];
  const size_t bytes = size_t{width} * height * 3;
  // Only a new picture size allocates.
  if (slot.bgr.size() < bytes) slot.bgr.resize(bytes);
  std::memcpy(slot.bgr.data(), bgr, bytes);
  slot.width = width;
  slot.height = height;
  // Publishes the slot and gets back whichever one was in the middle. If the previous picture was
  // never taken, its slot returns here and is overwritten next, so a slow reader side loses old
  // pictures instead of queueing them.
  back_ = middle_.exchange(static_cast<uint8_t>(back_ | kFresh), std::memory_order_acq_rel) & 3;
  // Wakes PipeWire's thread (an eventfd write: it never waits).
  pw_loop_signal_event(pw_thread_loop_get_loop(loop_->thread), loop_->wake);
  return true;
}

bool PipeWireCamera::Running() const {
  // Fail may be setting the fault on PipeWire's thread at this moment.
  std::lock_guard<std::mutex> lock(faultMutex_);
  return loop_ && !fault_;
}

std::optional<PipeWireFault> PipeWireCamera::Fault() const {
  std::lock_guard<std::mutex> lock(faultMutex_);
  return fault_;
}

// The loop is never run: a connection that can be opened counts as an answer, and no node is
// published.
bool PipeWireCamera::DaemonAnswers() {
  InitPipeWire();
  pw_loop* loop = pw_loop_new(nullptr);
  if (loop == nullptr) return false;
  pw_context* context = pw_context_new(loop, nullptr, 0);
  pw_core* core = context != nullptr ? pw_context_connect(context, nullptr, 0) : nullptr;
  const bool answers = core != nullptr;
  if (core != nullptr) pw_core_disconnect(core);
  if (context != nullptr) pw_context_destroy(context);
  pw_loop_destroy(loop);
  return answers;
}

}  // namespace lumiflic
