#include "pipeline/frame_store.h"

#include <algorithm>
#include <cstring>

#include "pipeline/yuy2.h"

namespace lumiflic {

ConfigureResult ConfigureFrameStore(FrameStore& store, const VideoFormat& format) {
  ReleaseFrameStore(store);
  // The store keeps 16-bit sizes and bottom-up rows; anything else would be
  // silently truncated or drawn upside down.
  if (format.width < 1 || format.width > 0xFFFF || format.height < 1 || format.height > 0xFFFF) {
    return ConfigureResult::kBadGeometry;
  }

  FrameStore& s = store;
  s.captureFormat = format;
  s.width = static_cast<uint16_t>(format.width & 0xFFFF);
  s.height = static_cast<uint16_t>(format.height & 0xFFFF);
  s.displayFormat = s.captureFormat;
  s.displayFormat.compression = kCompressionRgb;
  s.displayFormat.bitCount = 24;

  const size_t picture = s.PictureBytes();
  bool ok = s.base.Allocate(picture) && s.output.Allocate(picture) && s.current.Allocate(picture);
  for (auto& h : s.history) ok = ok && h.Allocate(picture);
  if (ok && format.compression == kFourccYuy2) {
    ok = s.staging.Allocate(size_t{s.width} * s.height * 2);
  }
  ok = ok && s.gray.Allocate(picture);
  if (!ok) {
    ReleaseFrameStore(store);
    return ConfigureResult::kOutOfMemory;
  }
  s.region = Region{0, 0, s.width - 1, s.height - 1};
  s.frameCounter = 0;
  return ConfigureResult::kOk;
}

void ReleaseFrameStore(FrameStore& store) {
  store.base.Free();
  store.output.Free();
  store.current.Free();
  for (auto& h : store.history) h.Free();
  store.staging.Free();
  store.gray.Free();
  store.width = 0;
  store.height = 0;
  store.captureFormat = VideoFormat{};
  store.displayFormat = VideoFormat{};
  store.region = Region{};
}

void OnFrameArrived(FrameStore& store, const uint8_t* data, uint32_t length,
                    FrameCycleCalls& calls) {
  if (!store.configured()) return;
  if (data == nullptr) length = 0;
  // Any compression but BI_RGB is taken as YUY2, as the accepted formats allow. A
  // store configured with some other code has no staging to convert from, so its
  // frames are dropped: the tick repaints the previous pictures.
  if (store.captureFormat.compression != kCompressionRgb) {
    if (store.staging.empty()) return;
    const size_t n = std::min<size_t>(length, store.staging.size());
    if (n > 0) std::memcpy(store.staging.data(), data, n);
    ConvertYuy2ToBgr(store.staging.data(), store.current.data(), store.width, store.height);
  } else {
    const size_t n = std::min<size_t>(length, store.current.size());
    if (n > 0) std::memcpy(store.current.data(), data, n);
  }
  std::memcpy(store.output.data(), store.current.data(), store.PictureBytes());
  if (store.frameCounter == 1) {
    std::memcpy(store.base.data(), store.current.data(), store.PictureBytes());
    calls.NotifyBaseRegistered();
  }
}

void RestartBaseRegistration(FrameStore& store) {
  store.frameCounter = 0;
}

}  // namespace lumiflic
