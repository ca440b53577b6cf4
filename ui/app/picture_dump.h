#pragma once

#include <cstdint>
#include <string>

#include "pipeline/effect_state.h"
#include "ui/app/tick_output.h"

class wxWindow;

namespace lumiflic {

// A test output (--dump-output): after each tick, the picture just painted and where
// it is on the screen, for a test that compares it with a screenshot. The file is
// replaced atomically, so a reader never sees half of one.
class PictureDump final : public TickOutput {
 public:
  PictureDump(std::string path, const wxWindow& view, const EffectState& effects)
      : path_(std::move(path)), view_(view), effects_(effects) {}

  void AfterTick(const FrameStore& store, const TickPicture& picture) override;

 private:
  std::string path_;
  const wxWindow& view_;
  const EffectState& effects_;
  uint32_t tickCount_ = 0;
};

}  // namespace lumiflic
