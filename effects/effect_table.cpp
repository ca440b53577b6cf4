#include "effects/effects.h"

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

constexpr const char* kHintColourKeys = "R,G,Bキーで色切替";
constexpr const char* kHintSway = "←,→キーでゆれ具合変化";
constexpr const char* kHintSlide = "←,→キーで方向変化";
constexpr const char* kHintStrength = "←,→キーで効果の強さ変化";

}  // namespace

const EffectTable kEffectTable = {{
    {EffectMode::kPlain, "plain", "元画像", nullptr, nullptr, nullptr, false},
    {EffectMode::kSepia, "sepia", "セピア色", nullptr, RunSepia, Always, false},
    {EffectMode::kNegative, "negative", "ネガ", nullptr, RunNegative, Always, false},
    {EffectMode::kGreen, "green", "みどりー", nullptr, RunGreen, Always, false},
    {EffectMode::kBlue, "blue", "あおー", nullptr, RunBlue, Always, false},
    {EffectMode::kColourSwitch, "colour-switch", "色切替", kHintColourKeys, RunColourSwitch,
     WithoutKeys, false},
    {EffectMode::kSway, "sway", "ゆらゆら", kHintSway, RunSway, nullptr, false},
    {EffectMode::kSlide, "slide", "スライド", kHintSlide, RunSlide, nullptr, false},
    {EffectMode::kInvisibleMan, "invisible-man", "透明人間", nullptr, RunInvisibleMan, OnceBased,
     false},
    {EffectMode::kAfterimage, "afterimage", "残像", nullptr, RunAfterimage, HistoryFull},
    {EffectMode::kWoodcut, "woodcut", "版画風", kHintStrength, RunWoodcut, nullptr, false},
    {EffectMode::kEngraving, "engraving", "彫刻風", kHintStrength, RunEngraving, nullptr, false},
}};

const EffectInfo* FindEffect(EffectMode mode) {
  return IsKnownMode(mode) ? &kEffectTable[static_cast<size_t>(mode)] : nullptr;
}

}  // namespace lumiflic
