/*
 * Blurs or replaces what lies behind the person in store.output, one tick at a time. Apply reduces
 * the base and the live picture to cell means, updates the mask from them, then blends a blur or
 * the backdrop in row by row. Bind comes before any use of work_ and drops derived results when
 * the store or its serial differs. The flags record which results still hold, so base means and
 * backdrop are made again only when needed.
 */
#include "background/background_stage.h"

#include <utility>

#include "background/compose.h"

namespace lumiflic {

namespace {

struct ChoiceName {
  BackgroundChoice choice;
  const char* name;
};
constexpr ChoiceName kChoiceNames[] = {{BackgroundChoice::kAsIs, "as-is"},
                                       {BackgroundChoice::kBlur, "blur"},
                                       {BackgroundChoice::kReplace, "replace"}};

// Box passes of the blur: two make it a soft bell rather than a square.
constexpr int kBlurPasses = 2;

}  // namespace

const char* BackgroundChoiceName(BackgroundChoice choice) {
  for (const ChoiceName& c : kChoiceNames) {
    if (c.choice == choice) return c.name;
  }
  return "as-is";
}

std::optional<BackgroundChoice> BackgroundChoiceByName(std::string_view name) {
  for (const ChoiceName& c : kChoiceNames) {
    if (name == c.name) return c.choice;
  }
  return std::nullopt;
}

void BackgroundStage::Choose(BackgroundChoice choice) {
  if (choice != choice_) {
    // The scene may have changed while the stage was off: learn it afresh.
    baseKnown_ = false;
    haveMask_ = false;
  }
  choice_ = choice;
}

bool BackgroundStage::ChooseReplacement(background::Picture picture) {
  if (!picture.empty() && (!background::IsBackdropSizeAllowed(picture.width, picture.height) ||
                           picture.pixels.size() != size_t(picture.width) * picture.height * 3)) {
    return false;
  }
  replacement_ = std::move(picture);
  // Choose leaves this flag alone, so it is cleared here: a second picture must be scaled even
  // when replace was already on.
  backdropReady_ = false;
  Choose(BackgroundChoice::kReplace);
  return true;
}

bool BackgroundStage::Bind(FrameStore& store) {
  if (bound_ != &store || serial_ != store.serial) {
    bound_ = &store;
    serial_ = store.serial;
    // The answer is kept: a store that does not fit is not carved again until it or its serial
    // changes.
    fits_ = background::CarveStageWork(store, work_);
    baseKnown_ = false;
    backdropReady_ = false;
    haveMask_ = false;
  }
  return fits_;
}

void BackgroundStage::Prepare(FrameStore& store) {
  if (!Bind(store) || backdropReady_ || choice_ != BackgroundChoice::kReplace) return;
  if (replacement_.empty()) {
    background::PaintBuiltInBackdrop(store);
  } else {
    background::ScaleBackdrop(store, replacement_);
  }
  backdropReady_ = true;
}

void BackgroundStage::Apply(FrameStore& store, bool outputIsFrame) {
  if (choice_ == BackgroundChoice::kAsIs || !store.configured() || !Bind(store)) return;
  // No base yet in this registration: the picture stays as it is.
  if (store.frameCounter == 0) {
    baseKnown_ = false;
    haveMask_ = false;
    return;
  }
  background::StageWork& w = work_;
  // The base was registered in this tick's arrival, or the stage has not seen it.
  if (store.frameCounter == 1 || !baseKnown_) {
    background::CellMeans(w, store.base.data(), w.base);
    // Makes UpdateMask clear the old mask and leave no cells out of the gain estimate as person.
    memory_.fresh = true;
    memory_.noiseKnown = false;
    baseKnown_ = true;
  }
  // The mask compares the camera's picture with the base, so it is updated before the blur may
  // refill w.live from the output.
  background::CellMeans(w, store.current.data(), w.live);
  background::UpdateMask(w, memory_);
  haveMask_ = true;

  const size_t row = store.RowBytes();
  background::RowBlend blend;
  if (choice_ == BackgroundChoice::kReplace) {
    Prepare(store);
  } else {
    // The blur is of the effect's picture, not the camera's.
    if (!outputIsFrame) background::CellMeans(w, store.output.data(), w.live);
    background::BlurBackground(w, background::BlurRadius(w.width), kBlurPasses);
  }
  // Widened rows are remembered by cell row number alone; without this, the last tick's rows would
  // pass for this one's.
  background::StartRows(w);
  for (int y = 0; y < w.height; ++y) {
    if (!background::AlphaForRow(w, y, blend)) continue;
    const size_t at = size_t(y) * row;
    if (choice_ == BackgroundChoice::kReplace) {
      // The backdrop is already at frame size: with weight 0 on the second row each byte c comes
      // through unchanged, (16 * c + 8) >> 4 = c.
      blend.c0 = blend.c1 = store.backdrop.data() + at;
      blend.fc = 0;
    } else {
      background::ColourForRow(w, y, blend);
    }
    background::BlendRow(store.output.data() + at, blend, row);
  }
}

bool BackgroundStage::PaintMask(FrameStore& store, uint8_t* mask) {
  if (!haveMask_ || !Bind(store)) return false;
  background::PaintMask(work_, mask);
  return true;
}

}  // namespace lumiflic
