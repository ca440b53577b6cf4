#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "pipeline/effect_state.h"
#include "pipeline/frame_cycle.h"
#include "pipeline/frame_store.h"
#include "pipeline/offered_frames.h"

namespace lumiflic::testing {

// Drives the frame cycle as the camera and the window would: each GrabFrame hands
// over the next queued frame (a queued nullopt, or an empty queue, delivers none),
// and every outward call is recorded.
class RecordingCalls : public OfferedFrames {
 public:
  explicit RecordingCalls(FrameStore& store) : OfferedFrames(store) {}

  void QueueFrame(std::vector<uint8_t> frame) { frames_.emplace_back(std::move(frame)); }
  void QueueNoFrame() { frames_.emplace_back(std::nullopt); }

  void GrabFrame() override {
    log.push_back("grab");
    Withdraw();
    if (!frames_.empty()) {
      grabbed_ = std::move(frames_.front());
      frames_.pop_front();
      if (grabbed_) Offer(*grabbed_);
    }
    OfferedFrames::GrabFrame();
  }
  void NotifyBaseRegistered() override {
    log.push_back("notify");
    OfferedFrames::NotifyBaseRegistered();
    if (onNotify) onNotify();
  }
  void RepaintNow() override {
    log.push_back("repaint");
    OfferedFrames::RepaintNow();
  }

  int Count(const std::string& what) const {
    int n = 0;
    for (const auto& l : log) n += l == what;
    return n;
  }

  std::vector<std::string> log;
  std::function<void()> onNotify;

 private:
  std::deque<std::optional<std::vector<uint8_t>>> frames_;
  std::optional<std::vector<uint8_t>> grabbed_;
};

// A table of twelve modes that all leave the picture as it arrived.
inline EffectTable PlainEffectTable() {
  EffectTable t{};
  for (int i = 0; i < kEffectModeCount; ++i) {
    t[i] = EffectInfo{static_cast<EffectMode>(i), "", "", nullptr, nullptr};
  }
  return t;
}

// A BGR24 store of the given size, configured, default region.
inline void ConfigureBgr(FrameStore& store, int width, int height) {
  ConfigureFrameStore(store, MakeBgr24Format(width, height));
}

// Bytes 0, 1, 2, ... (mod 251, so rows do not repeat at power-of-two widths), offset by seed.
inline std::vector<uint8_t> PatternBytes(size_t n, unsigned seed = 0) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>((i + seed) % 251);
  return v;
}

inline std::vector<uint8_t> Bytes(const PictureBuffer& p) {
  return std::vector<uint8_t>(p.data(), p.data() + p.size());
}

}  // namespace lumiflic::testing
