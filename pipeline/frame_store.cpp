#include "pipeline/frame_store.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "pipeline/picture_copy.h"
#include "pipeline/store_size.h"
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

  const size_t picture = s.PictureBytes();
  bool ok = s.base.Allocate(picture) && s.output.Allocate(picture) && s.current.Allocate(picture);
  for (auto& h : s.history) ok = ok && h.Allocate(picture);
  if (ok && format.layout == PixelLayout::kYuy2) {
    ok = s.staging.Allocate(size_t{s.width} * s.height * 2);
  }
  ok = ok && s.gray.Allocate(picture) && s.backdrop.Allocate(picture) &&
       s.stageWork.Allocate(StageWorkBytes(s.width, s.height));
  if (!ok) {
    ReleaseFrameStore(store);
    return ConfigureResult::kOutOfMemory;
  }
  // Deliberately one short of the right and bottom edges, as the region has always
  // been: the last column and the bottom row stay untouched by the effects.
  s.region = Region{0, 0, s.width - 1, s.height - 1};
  s.frameCounter = 0;
  ++s.serial;
  return ConfigureResult::kOk;
}

void ReleaseFrameStore(FrameStore& store) {
  store.base.Free();
  store.output.Free();
  store.current.Free();
  for (auto& h : store.history) h.Free();
  store.spare.Free();
  store.staging.Free();
  store.gray.Free();
  store.backdrop.Free();
  store.stageWork.Free();
  store.width = 0;
  store.height = 0;
  store.captureFormat = VideoFormat{};
  store.region = Region{};
}

namespace {

// The first n bytes of a 24-bit RGB frame, flipped when the rows are top-down.
void ArriveRgb(FrameStore& s, const uint8_t* data, size_t n, RowOrder order) {
  if (order == RowOrder::kBottomUp) {
    // A frame read straight into current is in place already.
    if (n > 0 && data != s.current.data()) std::memcpy(s.current.data(), data, n);
    return;
  }
  const size_t row = s.RowBytes();
  const size_t rows = n / row;
  for (size_t y = 0; y < rows; ++y) {
    std::memcpy(s.Row(s.current, static_cast<int32_t>(y)), data + y * row, row);
  }
  if (n % row != 0) {
    std::memcpy(s.Row(s.current, static_cast<int32_t>(rows)), data + rows * row, n % row);
  }
}

}  // namespace

void OnFrameArrived(FrameStore& store, const uint8_t* data, uint32_t length, FrameCycleCalls& calls,
                    RowOrder order) {
  if (!store.configured()) return;
  if (data == nullptr) length = 0;
  // Without output when the effect writes it: the cycle fills what the effect leaves.
  const bool withOutput = !store.outputFromEffect;
  PictureTargets all;
  all.Add(store.current.data());
  if (withOutput) all.Add(store.output.data());

  // Any layout but BGR24 is taken as YUY2, as the accepted formats allow. A store
  // configured with some other layout has no staging to convert from, so its frames
  // are dropped: the tick repaints the previous pictures.
  if (store.captureFormat.layout != PixelLayout::kBgr24) {
    if (store.staging.empty()) return;
    if (store.keepHistory) SeparateHistory(store, false);
    if (withOutput) all.at[1] = store.output.data();
    // A frame read straight into staging (the filter does so) is in place already.
    const bool inStaging = data == store.staging.data();
    if (length >= store.staging.size()) {
      // Kept in staging for a later short frame, which is completed from it.
      const bool keep = !inStaging && !store.framesWhole;
      ConvertYuy2ToBgrTargets(data, all, keep ? store.staging.data() : nullptr, store.width,
                              store.height);
    } else {
      // The conversion covers the whole picture: the rest of a short frame is the
      // rest of the frame before it.
      if (length > 0 && !inStaging) std::memcpy(store.staging.data(), data, length);
      ConvertYuy2ToBgrTargets(store.staging.data(), all, nullptr, store.width, store.height);
    }
  } else {
    if (store.keepHistory) SeparateHistory(store, false);
    if (withOutput) all.at[1] = store.output.data();
    const size_t n = std::min<size_t>(length, store.current.size());
    if (order == RowOrder::kBottomUp && n == store.PictureBytes() && data != store.current.data()) {
      CopyToTargets(data, all, n);
    } else {
      ArriveRgb(store, data, n, order);
      if (withOutput && !store.outputArrived) {
        std::memcpy(store.output.data(), store.current.data(), store.PictureBytes());
      }
    }
  }
  store.outputPending = !withOutput;
  store.frameArrived = true;
  if (store.frameCounter == 1) {
    std::memcpy(store.base.data(), store.current.data(), store.PictureBytes());
    calls.NotifyBaseRegistered();
  }
}

void RestartBaseRegistration(FrameStore& store) {
  store.frameCounter = 0;
}

void SeparateHistory(FrameStore& store, bool keepOutput) {
  if (!store.history[0].shared() || store.spare.size() != store.output.size()) return;
  store.history[0] = std::move(store.output);
  store.output = std::move(store.spare);
  if (keepOutput) std::memcpy(store.output.data(), store.history[0].data(), store.output.size());
}

void CopyOutsideRegion(FrameStore& store) {
  const Region& r = store.region;
  if (r.empty()) {
    std::memcpy(store.output.data(), store.current.data(), store.PictureBytes());
    return;
  }
  const size_t row = store.RowBytes();
  const size_t left = static_cast<size_t>(r.left) * 3, right = static_cast<size_t>(r.right) * 3;
  for (int32_t y = 0; y < store.height; ++y) {
    uint8_t* out = store.Row(store.output, y);
    const uint8_t* in = store.Row(store.current, y);
    if (y < r.top || y >= r.bottom) {
      std::memcpy(out, in, row);
    } else {
      std::memcpy(out, in, left);
      std::memcpy(out + right, in + right, row - right);
    }
  }
}

void ShareHistory(FrameStore& store) {
  if (store.history[0].shared() || store.history[0].size() != store.output.size()) return;
  store.spare = std::move(store.history[0]);
  store.history[0] = PictureBuffer::SharedWith(store.output);
}

}  // namespace lumiflic
