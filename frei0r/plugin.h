#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "background/background_stage.h"
#include "pipeline/effect_state.h"
#include "pipeline/frame_cycle.h"
#include "pipeline/frame_store.h"
#include "pipeline/offered_frames.h"
#include "pipeline/store_size.h"

namespace lumiflic::frei0r {

// Every parameter any of the plugins has. Each plugin lists the ones of its effect,
// the effect's own first and the region's four last, and hosts address them by
// their place in that list.
enum class Param {
  kAmplitude,
  kDirection,
  kStrength,
  kRed,
  kGreen,
  kBlue,
  kReregister,
  kBlur,
  kReplace,
  kPicture,
  kLeft,
  kTop,
  kRight,
  kBottom,
};

enum class ParamType { kBool, kDouble, kString };

struct ParamInfo {
  Param id;
  const char* name;
  ParamType type;
  const char* explanation;
};

// One plugin: its effect, its names and its parameters.
struct PluginInfo {
  EffectMode mode;
  const char* name;         // lumiflic_<effect>: the file name without .so, and the frei0r name
  const char* title;        // English name, for the desktop's effect lists
  const char* explanation;  // one line on what the effect does
  std::span<const ParamInfo> params;
};

// The twelve plugins in menu order.
std::span<const PluginInfo> Plugins();
const PluginInfo& PluginOf(EffectMode mode);
// lumiflic_background: the picture as it is, with the background stage's choices.
const PluginInfo& BackgroundPlugin();

// The value a parameter starts with in `mode`'s plugin: the program's defaults.
double DefaultValue(EffectMode mode, Param id);

// One plugin instance: a frame store and effect state of its own at one frame size.
// Each Update is one tick of the frame pipeline on a host frame.
class Instance final : private OfferedFrames {
 public:
  // nullptr for a size the store cannot hold (0, or above 65535), pictures that do
  // not fit in `limits` (the machine's, by default) or out of memory. The pictures'
  // pages are touched only when an effect uses them.
  static std::unique_ptr<Instance> Create(EffectMode mode, unsigned width, unsigned height);
  static std::unique_ptr<Instance> Create(const PluginInfo& plugin, unsigned width,
                                          unsigned height);
  static std::unique_ptr<Instance> Create(const PluginInfo& plugin, unsigned width, unsigned height,
                                          const MemoryLimits& limits);

  // Parameters by their place in the plugin's list; other indexes are ignored (set)
  // or read as 0 (get). Values are clamped to 0..1; bools are on from 0.5.
  void SetParam(int index, double value);
  double GetParam(int index) const;
  // String parameters: the replacement picture's file. A file that cannot be used
  // is told on standard error once, and the background stays as it is until
  // another is given.
  void SetStringParam(int index, const char* value);
  const char* GetStringParam(int index) const;

  // One tick: `in` into the store, the effect, the painted picture into `out` with
  // `in`'s alpha. Both are width x height B,G,R,A pixels, rows top first; `out` may
  // be `in`. A time below the last one (a seek back) first starts afresh.
  void Update(double time, const uint32_t* in, uint32_t* out);

  // Back to the state of a fresh instance; the parameters stay as set.
  void Restart();

  const FrameStore& store() const { return store_; }
  const EffectState& state() const { return state_; }
  const BackgroundStage& stage() const { return stage_; }

 private:
  explicit Instance(const PluginInfo& plugin);

  void ApplyParams();
  void ResetState();
  // The whole frame in one pass for the effects that allow it; false for the rest.
  bool UpdateInOnePass(const uint8_t* in, uint8_t* out);
  bool SwayInOnePass(const uint8_t* in, uint8_t* out);
  void ApplyBackground();

  // The pipeline's outward calls: the grab converts the host's frame into `current`
  // (and `output`, where the arrival would copy it there) before an empty delivery
  // runs the rest of the arrival, and the repaint is the pass back into the host's
  // frame.
  void GrabFrame() override;
  void RepaintNow() override;

  const PluginInfo& info_;
  FrameStore store_;
  EffectState state_;
  BackgroundStage stage_;
  double values_[static_cast<size_t>(Param::kBottom) + 1] = {};
  std::string picture_;
  // The picture file read last, and whether it could be used.
  std::string pictureRead_;
  bool pictureUsable_ = true;
  bool haveTime_ = false;
  double lastTime_ = 0;
  const uint8_t* in_ = nullptr;
  uint8_t* out_ = nullptr;
  // Every input pixel has alpha 255: the pass back need not read alpha.
  bool opaque_ = false;
};

}  // namespace lumiflic::frei0r
