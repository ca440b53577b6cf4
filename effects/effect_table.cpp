#include "effects/effects.h"

#include "pipeline/translatable.h"

namespace lumiflic {

namespace {

void RunSepia(FrameStore& s, EffectState&) {
  ApplySepia(s);
}
void RunNegative(FrameStore& s, EffectState&) {
  ApplyNegative(s);
}
void RunGreen(FrameStore& s, EffectState&) {
  ApplyGreen(s);
}
void RunBlue(FrameStore& s, EffectState&) {
  ApplyBlue(s);
}
void RunColourSwitch(FrameStore& s, EffectState& e) {
  ApplyColourSwitch(s, e);
}
void RunSway(FrameStore& s, EffectState& e) {
  ApplySway(s, e);
}
void RunSlide(FrameStore& s, EffectState& e) {
  ApplySlide(s, e);
}
void RunInvisibleMan(FrameStore& s, EffectState&) {
  ApplyInvisibleMan(s);
}
void RunAfterimage(FrameStore& s, EffectState&) {
  ApplyAfterimage(s);
}
void RunWoodcut(FrameStore& s, EffectState& e) {
  ApplyWoodcut(s, e.woodcutStrength);
}
void RunEngraving(FrameStore& s, EffectState& e) {
  ApplyEngraving(s, e.engraveStrength);
}

bool Always(const FrameStore&, const EffectState&) {
  return true;
}
// Held keys mask output in place.
bool WithoutKeys(const FrameStore&, const EffectState& e) {
  return e.redKeyDown == 0 && e.greenKeyDown == 0 && e.blueKeyDown == 0;
}
// Before the base is registered the invisible man writes nothing.
bool OnceBased(const FrameStore& s, const EffectState&) {
  return s.frameCounter != 0;
}
// The afterimage blends only once the history is full.
bool HistoryFull(const FrameStore& s, const EffectState&) {
  return s.frameCounter >= kFrameCounterMax;
}

// The key hints the view paints beside an effect's name.
constexpr const char* kHintColourKeys = N_("R, G, B keys switch colours");
constexpr const char* kHintSway = N_("←, → keys change the sway");
constexpr const char* kHintSlide = N_("←, → keys change the direction");
constexpr const char* kHintStrength = N_("←, → keys change the strength");

}  // namespace

// The one place of the effects' names. CMake reads this table too
// (effects/effect_names.cmake) for the plugin files and the man pages, so each row
// keeps its mode, filter name and N_("Name") first, in that order.
const EffectTable kEffectTable = {{
    {EffectMode::kPlain, "plain", N_("Plain"), nullptr, nullptr, nullptr, false},
    {EffectMode::kSepia, "sepia", N_("Sepia"), nullptr, RunSepia, Always, false},
    {EffectMode::kNegative, "negative", N_("Negative"), nullptr, RunNegative, Always, false},
    {EffectMode::kGreen, "green", N_("Green"), nullptr, RunGreen, Always, false},
    {EffectMode::kBlue, "blue", N_("Blue"), nullptr, RunBlue, Always, false},
    {EffectMode::kColourSwitch, "colour-switch", N_("Colour Switch"), kHintColourKeys,
     RunColourSwitch, WithoutKeys, false},
    {EffectMode::kSway, "sway", N_("Sway"), kHintSway, RunSway, nullptr, false},
    {EffectMode::kSlide, "slide", N_("Slide"), kHintSlide, RunSlide, nullptr, false},
    {EffectMode::kInvisibleMan, "invisible-man", N_("Invisible Man"), nullptr, RunInvisibleMan,
     OnceBased, false},
    {EffectMode::kAfterimage, "afterimage", N_("Afterimage"), nullptr, RunAfterimage, HistoryFull},
    {EffectMode::kWoodcut, "woodcut", N_("Woodcut"), kHintStrength, RunWoodcut, nullptr, false},
    {EffectMode::kEngraving, "engraving", N_("Engraving"), kHintStrength, RunEngraving, nullptr,
     false},
}};

const EffectInfo* FindEffect(EffectMode mode) {
  return IsKnownMode(mode) ? &kEffectTable[static_cast<size_t>(mode)] : nullptr;
}

}  // namespace lumiflic
