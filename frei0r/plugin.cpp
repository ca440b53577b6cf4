#include "frei0r/plugin.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>
#include <string>
#include <utility>

#include <sys/mman.h>
#include <unistd.h>

#include "effects/effects.h"
#include "frei0r/bgra_rows.h"
#include "picture_file/picture_file.h"
#include "pipeline/machine_memory.h"

namespace lumiflic::frei0r {

namespace {

constexpr ParamInfo kAmplitude = {
    Param::kAmplitude, "amplitude", ParamType::kDouble,
    "How far the rows sway: 0 is 10 pixels, 1 is 40 pixels, in steps of 5 (1/6 each)"};
constexpr ParamInfo kDirection = {Param::kDirection, "direction", ParamType::kDouble,
                                  "Which way the picture slides: 0 sideways, 0.5 downwards, "
                                  "1 diagonally"};
constexpr ParamInfo kStrength = {Param::kStrength, "strength", ParamType::kDouble,
                                 "Strength of the effect: 0 is 1, 1 is 5, in steps of 0.25"};
constexpr ParamInfo kRed = {Param::kRed, "red", ParamType::kBool,
                            "The R key held: the red channel stays (none held: gray)"};
constexpr ParamInfo kGreen = {Param::kGreen, "green", ParamType::kBool,
                              "The G key held: the green channel stays (none held: gray)"};
constexpr ParamInfo kBlue = {Param::kBlue, "blue", ParamType::kBool,
                             "The B key held: the blue channel stays (none held: gray)"};
constexpr ParamInfo kReregister = {
    Param::kReregister, "register background", ParamType::kBool,
    "register the background again: switched on, the background is taken afresh from the "
    "frames that follow"};
constexpr ParamInfo kBlur = {Param::kBlur, "blur", ParamType::kBool,
                             "Blur what is behind the person (the background registered from "
                             "the second frame)"};
constexpr ParamInfo kReplace = {Param::kReplace, "replace", ParamType::kBool,
                                "Replace what is behind the person with the picture (over blur)"};
constexpr ParamInfo kPicture = {Param::kPicture, "picture", ParamType::kString,
                                "The JPEG or PNG file put behind the person with replace; empty, "
                                "a soft built-in backdrop"};
constexpr ParamInfo kLeft = {
    Param::kLeft, "left", ParamType::kDouble,
    "Processing region, left edge: 0 is the first column, 1 the last (default 0)"};
constexpr ParamInfo kTop = {
    Param::kTop, "top", ParamType::kDouble,
    "Processing region, top edge: 0 is the first row, 1 the last (default 0)"};
constexpr ParamInfo kRight = {Param::kRight, "right", ParamType::kDouble,
                              "Processing region, right edge, not included: 0 is the first "
                              "column, 1 the last (default 1: all but the last column)"};
constexpr ParamInfo kBottom = {Param::kBottom, "bottom", ParamType::kDouble,
                               "Processing region, bottom edge, not included: 0 is the first row, "
                               "1 the last (default 1: all but the last row)"};

constexpr ParamInfo kRegionOnly[] = {kLeft, kTop, kRight, kBottom};
constexpr ParamInfo kColourSwitchParams[] = {kRed, kGreen, kBlue, kLeft, kTop, kRight, kBottom};
constexpr ParamInfo kSwayParams[] = {kAmplitude, kLeft, kTop, kRight, kBottom};
constexpr ParamInfo kSlideParams[] = {kDirection, kLeft, kTop, kRight, kBottom};
constexpr ParamInfo kInvisibleManParams[] = {kReregister, kLeft, kTop, kRight, kBottom};
constexpr ParamInfo kReliefParams[] = {kStrength, kLeft, kTop, kRight, kBottom};
constexpr ParamInfo kBackgroundParams[] = {kBlur, kReplace, kPicture, kReregister};

// What each plugin adds to its effect's row of the effect table: a line on what it
// does and its parameters.
struct PluginRow {
  EffectMode mode;
  const char* explanation;
  std::span<const ParamInfo> params;
};

constexpr PluginRow kRows[] = {
    // The plain picture ignores the region, so it has no parameters.
    {EffectMode::kPlain, "The picture unchanged, through the Lumiflic frame pipeline", {}},
    {EffectMode::kSepia, "A brownish monochrome picture", kRegionOnly},
    {EffectMode::kNegative, "The negative of the picture", kRegionOnly},
    {EffectMode::kGreen, "Red and green exchanged, so that red things turn green", kRegionOnly},
    {EffectMode::kBlue, "Red and blue exchanged, so that red things turn blue", kRegionOnly},
    {EffectMode::kColourSwitch,
     "Only the colour channels of the held R, G and B keys; none held, a gray picture",
     kColourSwitchParams},
    {EffectMode::kSway, "The picture sways from side to side", kSwayParams},
    {EffectMode::kSlide, "The picture scrolls 10 pixels a frame and wraps round", kSlideParams},
    {EffectMode::kInvisibleMan,
     "The live picture blended half and half with a background taken from the second frame",
     kInvisibleManParams},
    {EffectMode::kAfterimage, "Moving things leave a fading trail", kRegionOnly},
    {EffectMode::kWoodcut, "Light outlines on black", kReliefParams},
    {EffectMode::kEngraving, "Brightness changes as a relief, lit from the side", kReliefParams},
};
static_assert(std::size(kRows) == kEffectModeCount);

// The names from the effect table: "lumiflic_" and the filter's name with '_' for '-'
// (the frei0r name and the file's), and the English name as the title.
struct PluginTable {
  std::array<std::string, kEffectModeCount> names;
  std::array<PluginInfo, kEffectModeCount> plugins;

  PluginTable() {
    for (size_t i = 0; i < names.size(); ++i) {
      const EffectInfo& effect = kEffectTable[i];
      names[i] = std::string("lumiflic_") + effect.cliName;
      std::replace(names[i].begin(), names[i].end(), '-', '_');
      plugins[i] = {kRows[i].mode, names[i].c_str(), effect.name, kRows[i].explanation,
                    kRows[i].params};
    }
  }
};

const PluginTable& Table() {
  static const PluginTable table;
  return table;
}

const PluginInfo kBackground = {EffectMode::kPlain, "lumiflic_background", "Background",
                                "What is behind the person blurred or replaced by a picture, the "
                                "person told from the background registered from the second frame",
                                kBackgroundParams};

int Round(double v) {
  return static_cast<int>(std::floor(v + 0.5));
}

// A fraction of the columns (or rows) as a pixel edge: 0 the first, 1 the last.
int32_t Edge(double f, uint16_t size) {
  return Round(f * (size - 1));
}

bool On(double v) {
  return v >= 0.5;
}

// Zero again without touching pages: the whole pages inside go back to the kernel,
// which hands out zero pages when they are next used (and a big picture an effect
// does not use stays free); only the ends are written.
void Clear(PictureBuffer& p) {
  if (p.empty()) return;
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t begin = reinterpret_cast<uintptr_t>(p.data());
  const uintptr_t end = begin + p.size();
  const uintptr_t first = (begin + page - 1) / page * page, last = end / page * page;
  if (page == 0 || last <= first ||
      madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED) != 0) {
    std::memset(p.data(), 0, p.size());
    return;
  }
  std::memset(p.data(), 0, first - begin);
  std::memset(reinterpret_cast<void*>(last), 0, end - last);
}

}  // namespace

std::span<const PluginInfo> Plugins() {
  return Table().plugins;
}

const PluginInfo& PluginOf(EffectMode mode) {
  return Table().plugins[static_cast<size_t>(mode)];
}

const PluginInfo& BackgroundPlugin() {
  return kBackground;
}

double DefaultValue(EffectMode mode, Param id) {
  const EffectState fresh;
  switch (id) {
    case Param::kAmplitude:
      return (fresh.swayAmplitude - 10) / 30.0;
    case Param::kDirection:
      return fresh.slideDirection / 2.0;
    case Param::kStrength:
      return ((mode == EffectMode::kWoodcut ? fresh.woodcutStrength : fresh.engraveStrength) - 1) /
             4.0;
    case Param::kRight:
    case Param::kBottom:
      return 1;
    case Param::kBlur:
      // The plugin is there to change the background: blurred from the start.
      return 1;
    default:
      return 0;
  }
}

std::unique_ptr<Instance> Instance::Create(EffectMode mode, unsigned width, unsigned height) {
  if (!IsKnownMode(mode)) return nullptr;
  return Create(PluginOf(mode), width, height);
}

std::unique_ptr<Instance> Instance::Create(const PluginInfo& plugin, unsigned width,
                                           unsigned height) {
  return Create(plugin, width, height, QueryMemoryLimits());
}

std::unique_ptr<Instance> Instance::Create(const PluginInfo& plugin, unsigned width,
                                           unsigned height, const MemoryLimits& limits) {
  const EffectMode mode = plugin.mode;
  if (width < 1 || width > 0xFFFF || height < 1 || height > 0xFFFF) return nullptr;
  const VideoFormat format =
      MakeBgr24Format(static_cast<int32_t>(width), static_cast<int32_t>(height));
  // Refused here, the host reports a failed filter; allocated regardless, it would
  // be killed when the pictures are first written.
  if (CheckMemoryFit(FrameStoreBytes(format), limits) != MemoryFit::kFits) return nullptr;
  std::unique_ptr<Instance> instance(new (std::nothrow) Instance(plugin));
  if (!instance) return nullptr;
  // The store's pictures come zeroed and untouched.
  if (ConfigureFrameStore(instance->store_, format) != ConfigureResult::kOk) return nullptr;
  instance->store_.outputArrived = true;
  for (size_t i = 0; i < std::size(instance->values_); ++i) {
    instance->values_[i] = DefaultValue(mode, static_cast<Param>(i));
  }
  instance->ResetState();
  instance->ApplyBackground();
  return instance;
}

void Instance::SetParam(int index, double value) {
  if (index < 0 || static_cast<size_t>(index) >= info_.params.size()) return;
  const Param id = info_.params[static_cast<size_t>(index)].id;
  // NaN goes to 0 with the rest below 0.
  value = value >= 0 ? std::min(value, 1.0) : 0.0;
  double& slot = values_[static_cast<size_t>(id)];
  // A press of the menu command: off to on registers again, on staying on does not
  // (hosts such as MLT set every parameter before every frame).
  if (id == Param::kReregister && On(value) && !On(slot)) RestartBaseRegistration(store_);
  slot = value;
  ApplyParams();
  if (id == Param::kBlur || id == Param::kReplace) ApplyBackground();
}

void Instance::SetStringParam(int index, const char* value) {
  if (index < 0 || static_cast<size_t>(index) >= info_.params.size() || value == nullptr) return;
  if (info_.params[static_cast<size_t>(index)].id != Param::kPicture) return;
  picture_ = value;
  ApplyBackground();
}

const char* Instance::GetStringParam(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= info_.params.size()) return "";
  return info_.params[static_cast<size_t>(index)].id == Param::kPicture ? picture_.c_str() : "";
}

void Instance::ApplyBackground() {
  if (info_.params.empty() || &info_ != &kBackground) return;
  // Hosts set every parameter before every frame: a file is read when it changes.
  if (picture_ != pictureRead_) {
    pictureRead_ = picture_;
    pictureUsable_ = true;
    background::Picture picture;
    if (!picture_.empty()) {
      if (auto fault = ReadPictureFile(picture_, picture)) {
        std::fprintf(stderr, "%s: picture '%s': %s\n", info_.name, picture_.c_str(),
                     DescribePictureFileFault(*fault).c_str());
        pictureUsable_ = false;
      }
    }
    if (pictureUsable_) stage_.ChooseReplacement(std::move(picture));
  }
  auto on = [&](Param id) { return On(values_[static_cast<size_t>(id)]); };
  if (on(Param::kReplace)) {
    stage_.Choose(pictureUsable_ ? BackgroundChoice::kReplace : BackgroundChoice::kAsIs);
  } else {
    stage_.Choose(on(Param::kBlur) ? BackgroundChoice::kBlur : BackgroundChoice::kAsIs);
  }
}

double Instance::GetParam(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= info_.params.size()) return 0;
  return values_[static_cast<size_t>(info_.params[static_cast<size_t>(index)].id)];
}

void Instance::ApplyParams() {
  auto value = [&](Param id) { return values_[static_cast<size_t>(id)]; };
  state_.swayAmplitude = static_cast<uint8_t>(10 + 5 * Round(value(Param::kAmplitude) * 6));
  state_.slideDirection = static_cast<int8_t>(Round(value(Param::kDirection) * 2));
  const auto strength = static_cast<int8_t>(1 + Round(value(Param::kStrength) * 4));
  if (info_.mode == EffectMode::kWoodcut) state_.woodcutStrength = strength;
  if (info_.mode == EffectMode::kEngraving) state_.engraveStrength = strength;
  state_.redKeyDown = On(value(Param::kRed)) ? 1 : 0;
  state_.greenKeyDown = On(value(Param::kGreen)) ? 1 : 0;
  state_.blueKeyDown = On(value(Param::kBlue)) ? 1 : 0;
  // Edges within 0..size - 1 always lie inside the frame.
  if (info_.params.empty()) return;
  store_.region =
      Region{Edge(value(Param::kLeft), store_.width), Edge(value(Param::kTop), store_.height),
             Edge(value(Param::kRight), store_.width), Edge(value(Param::kBottom), store_.height)};
}

void Instance::Restart() {
  FrameStore& s = store_;
  for (PictureBuffer* p : {&s.current, &s.output, &s.base, &s.history[0], &s.history[1],
                           &s.history[2], &s.history[3], &s.spare, &s.gray}) {
    Clear(*p);
  }
  ResetState();
}

void Instance::ResetState() {
  FrameStore& s = store_;
  s.frameCounter = 0;
  s.tickRunning = false;
  state_ = EffectState{};
  state_.mode = info_.mode;
  ApplyParams();
}

void Instance::Update(double time, const uint32_t* in, uint32_t* out) {
  if (!std::isnan(time)) {
    if (haveTime_ && time < lastTime_) Restart();
    haveTime_ = true;
    lastTime_ = time;
  }
  if (in == nullptr || out == nullptr) return;
  if (UpdateInOnePass(reinterpret_cast<const uint8_t*>(in), reinterpret_cast<uint8_t*>(out))) {
    return;
  }
  in_ = reinterpret_cast<const uint8_t*>(in);
  out_ = reinterpret_cast<uint8_t*>(out);
  RunFrameTick(store_, state_, *this, kEffectTable, &stage_);
  in_ = nullptr;
  out_ = nullptr;
}

bool Instance::UpdateInOnePass(const uint8_t* in, uint8_t* out) {
  // The background plugin's stage works on the store.
  if (&info_ == &kBackground) return false;
  if (info_.mode == EffectMode::kSway) return SwayInOnePass(in, out);
  const bool blue = state_.blueKeyDown != 0, green = state_.greenKeyDown != 0,
             red = state_.redKeyDown != 0;
  BgraColour effect = BgraColour::kNegative;
  bool mask = false, blend = false;
  switch (info_.mode) {
    case EffectMode::kPlain:
      // The frame as it came.
      if (in != out) std::memcpy(out, in, store_.PictureBytes() / 3 * 4);
      if (store_.frameCounter < kFrameCounterMax) ++store_.frameCounter;
      return true;
    case EffectMode::kNegative:
      effect = BgraColour::kNegative;
      break;
    case EffectMode::kGreen:
      effect = BgraColour::kGreen;
      break;
    case EffectMode::kBlue:
      effect = BgraColour::kBlue;
      break;
    case EffectMode::kSepia:
      effect = BgraColour::kSepia;
      break;
    case EffectMode::kInvisibleMan:
      // Once the base is registered (in the arrival of the tick that counted 1), the
      // picture is the frame and the base alone: no picture of the store is read
      // but the base, and none is needed by a later frame (a new registration starts
      // with a frame written whole into current and output).
      if (store_.frameCounter < 2) return false;
      blend = true;
      break;
    case EffectMode::kColourSwitch:
      // Every frame comes with the plugin's tick, so the keys' mask falls on the
      // frame itself, as it does on the filter's copy of it.
      mask = blue || green || red;
      effect = BgraColour::kGray;
      break;
    default:
      return false;
  }
  // The tick's picture, the effect inside the region and the frame outside it,
  // without the store's other pictures: nothing of these effects is read by a later
  // frame.
  const Region& r = store_.region;
  const size_t width = store_.width, stride = width * 4;
  const size_t left = r.empty() ? width : static_cast<size_t>(r.left);
  const size_t right = r.empty() ? width : static_cast<size_t>(r.right);
  for (int32_t y = 0; y < store_.height; ++y) {
    const uint8_t* s = in + static_cast<size_t>(y) * stride;
    uint8_t* d = out + static_cast<size_t>(y) * stride;
    if (r.empty() || y < r.top || y >= r.bottom) {
      if (s != d) std::memcpy(d, s, stride);
      continue;
    }
    if (s != d) std::memcpy(d, s, left * 4);
    if (blend) {
      BgraBlendHalfRow(s + left * 4, store_.Row(store_.base, y) + left * 3, d + left * 4,
                       right - left);
    } else if (mask) {
      BgraMaskRow(s + left * 4, d + left * 4, right - left, blue, green, red);
    } else {
      BgraColourRow(effect, s + left * 4, d + left * 4, right - left);
    }
    if (s != d) std::memcpy(d + right * 4, s + right * 4, (width - right) * 4);
  }
  if (store_.frameCounter < kFrameCounterMax) ++store_.frameCounter;
  return true;
}

// The sway moves only the frame's own rows; in place a row would be overwritten
// before it is read, so that goes through the store.
bool Instance::SwayInOnePass(const uint8_t* in, uint8_t* out) {
  if (in == out) return false;
  StepSway(state_);
  SwayRows rows(state_, store_.width);
  // The band's rows whole, whatever left and right.
  const Region& r = store_.region;
  const size_t width = store_.width, stride = width * 4;
  for (int32_t y = 0; y < store_.height; ++y) {
    const uint8_t* s = in + static_cast<size_t>(y) * stride;
    uint8_t* d = out + static_cast<size_t>(y) * stride;
    if (y < r.top || y >= r.bottom) {
      std::memcpy(d, s, stride);
    } else {
      BgraRotateRowLeft(s, d, width, static_cast<size_t>(rows.Next()));
    }
  }
  if (store_.frameCounter < kFrameCounterMax) ++store_.frameCounter;
  return true;
}

// The grab puts the frame into the store; an empty delivery runs the rest of the
// arrival (the background registration) on it.
Instance::Instance(const PluginInfo& plugin) : OfferedFrames(store_), info_(plugin) {
  OfferEveryGrab(nullptr, 0);
}

void Instance::GrabFrame() {
  if (in_ != nullptr) {
    // The frame's arrival: one pass from the host's layout into the store's. output
    // is written where history[0] no longer shares it.
    if (store_.keepHistory) SeparateHistory(store_, false);
    const bool withOutput = !store_.outputFromEffect;
    const size_t width = store_.width, stride = width * 4;
    uint8_t alpha = 255;
    for (int32_t y = 0; y < store_.height; ++y) {
      const uint8_t* row = in_ + static_cast<size_t>(y) * stride;
      alpha &= withOutput ? BgraToTwoBgrRows(row, store_.Row(store_.current, y),
                                             store_.Row(store_.output, y), width)
                          : BgraToBgrRow(row, store_.Row(store_.current, y), width);
    }
    opaque_ = alpha == 255;
  }
  OfferedFrames::GrabFrame();
}

void Instance::RepaintNow() {
  if (out_ == nullptr) return;
  const size_t width = store_.width, stride = width * 4;
  for (int32_t y = 0; y < store_.height; ++y) {
    const size_t at = static_cast<size_t>(y) * stride;
    if (opaque_) {
      BgrToOpaqueBgraRow(store_.Row(store_.output, y), out_ + at, width);
    } else {
      BgrToBgraRow(store_.Row(store_.output, y), in_ + at, out_ + at, width);
    }
  }
}

}  // namespace lumiflic::frei0r
