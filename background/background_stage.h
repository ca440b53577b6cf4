#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "background/backdrop.h"
#include "background/mask.h"
#include "background/stage_work.h"
#include "pipeline/frame_cycle.h"

namespace lumiflic {

// What happens behind the person.
enum class BackgroundChoice : uint8_t {
  kAsIs,
  kBlur,
  kReplace,
};

// The name a choice has on the command lines ("as-is", "blur", "replace"), and back.
const char* BackgroundChoiceName(BackgroundChoice choice);
std::optional<BackgroundChoice> BackgroundChoiceByName(std::string_view name);

// The stage after the effect that blurs or replaces the background: the person is
// told from the background by comparing the live picture with the registered base,
// so registering the base again is how a bad mask (a moved camera) is fixed. Its
// arrays live in the store; between ticks it keeps only what it learnt about the
// scene and the replacement picture.
class BackgroundStage final : public PictureStage {
 public:
  BackgroundChoice choice() const { return choice_; }
  // As is, blur, or replace with the picture given last (the built-in backdrop
  // when none was).
  void Choose(BackgroundChoice choice);
  // Replace with `picture`; an empty one is the built-in backdrop. False, and
  // nothing changes, for a picture of a size not allowed or whose pixels do not
  // match its size.
  bool ChooseReplacement(background::Picture picture);
  const background::Picture& replacement() const { return replacement_; }

  // Scales the replacement into the store now rather than in the next tick (it
  // takes a moment for a large photo).
  void Prepare(FrameStore& store);

  void Apply(FrameStore& store, bool outputIsFrame) override;

  // The soft mask of the last tick at picture size (255 the person), width*height
  // bytes in the store's row order; false before the stage has made one.
  bool PaintMask(FrameStore& store, uint8_t* mask);

 private:
  bool Bind(FrameStore& store);

  BackgroundChoice choice_ = BackgroundChoice::kAsIs;
  background::Picture replacement_;
  background::StageWork work_;
  background::MaskMemory memory_;
  uint32_t serial_ = 0;
  const FrameStore* bound_ = nullptr;
  bool fits_ = false;
  bool baseKnown_ = false;
  bool backdropReady_ = false;
  bool haveMask_ = false;
};

}  // namespace lumiflic
