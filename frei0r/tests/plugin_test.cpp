// The plugins through their C entry points, as a host loads them: names and
// parameters, every effect against the filter on the same frames, and the state
// rules (instances of their own, seeks back, odd sizes).
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "effects/effects.h"
#include "frei0r/bgra_rows.h"
#include "frei0r/plugin.h"
#include "frei0r/tests/plugin_api.h"
#include "tools/filter_options.h"

namespace lumiflic {
// Parameterised tests name their effect.
void PrintTo(EffectMode mode, std::ostream* os) {
  *os << frei0r::PluginOf(mode).name;
}
}  // namespace lumiflic

namespace lumiflic::frei0r::test {
namespace {

using Bytes = std::vector<uint8_t>;

// Each plugin is opened on first use and kept, a failed open included. A map's elements stay where
// they are when others are added, so references handed out earlier remain valid.
const PluginApi& Api(EffectMode mode) {
  static std::map<EffectMode, PluginApi> apis;
  auto it = apis.find(mode);
  if (it == apis.end()) it = apis.emplace(mode, OpenPlugin(PluginOf(mode).name)).first;
  return it->second;
}

Bytes RandomBytes(std::mt19937& rng, size_t n) {
  Bytes v(n);
  for (auto& b : v) b = static_cast<uint8_t>(rng());
  return v;
}

// Frames of B,G,R rows top-down: noise over a block that moves, so that the trail,
// the background and the relief all have something to work on.
std::vector<Bytes> MakeClip(int w, int h, int frames, unsigned seed) {
  // A fixed seed makes the clip repeatable, so two runs can be compared byte for byte. The block
  // starts at column f * 3 modulo the width, is a third of the width wide and is cut at the right
  // edge: at 65x41, frame 2 has it in columns 6 to 26, rows 10 to 19. Below three columns there is
  // no block, only noise.
  std::mt19937 rng(seed);
  std::vector<Bytes> clip;
  for (int f = 0; f < frames; ++f) {
    Bytes frame = RandomBytes(rng, size_t(w) * h * 3);
    for (int y = h / 4; y < h / 2; ++y) {
      for (int x = (f * 3) % w; x < std::min(w, (f * 3) % w + w / 3); ++x) {
        for (int c = 0; c < 3; ++c) frame[(size_t(y) * w + x) * 3 + c] = uint8_t(40 * c + 20);
      }
    }
    clip.push_back(std::move(frame));
  }
  return clip;
}

// The filter's pictures for the clip: bgr24 rows top-down, all frames one after the other.
Bytes FilterRun(EffectMode mode, int w, int h, const std::vector<Bytes>& clip,
                std::optional<Region> region, const std::string& script) {
  // The expected pictures come from the filter run in this process. An empty script means no event
  // list at all, and an empty region leaves that option unset.
  Bytes input;
  for (const Bytes& f : clip) input.insert(input.end(), f.begin(), f.end());
  filter::Options options;
  options.width = uint16_t(w);
  options.height = uint16_t(h);
  options.effect = mode;
  options.region = region;
  std::vector<filter::Event> events;
  if (!script.empty()) {
    std::string text = script;
    // A script that names no tick gets one per frame after its text, so its key presses take
    // effect before the first frame. A script with ticks of its own must place one for each frame
    // of the clip.
    if (text.find("tick") == std::string::npos) {
      for (size_t i = 0; i < clip.size(); ++i) text += "\ntick";
    }
    const auto error = filter::ParseScript(text, options, events);
    EXPECT_FALSE(error) << *error;
  }
  // The filter works on descriptors: the clip and the result go through temporary files.
  std::FILE* in = std::tmpfile();
  std::FILE* out = std::tmpfile();
  std::fwrite(input.data(), 1, input.size(), in);
  // The bytes must leave the stdio buffer before the filter reads the descriptor, and the offset
  // must be back at the start.
  std::fflush(in);
  std::rewind(in);
  const int status = filter::RunFilter(options, script.empty() ? nullptr : &events, fileno(in),
                                       fileno(out), stderr);
  EXPECT_EQ(status, 0);
  Bytes result;
  // The size is taken from the file rather than assumed, so a run with too few or too many frames
  // reaches FirstDifferentFrame as such.
  std::fseek(out, 0, SEEK_END);
  result.resize(static_cast<size_t>(std::ftell(out)));
  std::rewind(out);
  EXPECT_EQ(std::fread(result.data(), 1, result.size(), out), result.size());
  std::fclose(in);
  std::fclose(out);
  return result;
}

// A B,G,R,A frame from a B,G,R one, with alpha varying from pixel to pixel.
Bytes ToBgra(const Bytes& bgr) {
  Bytes bgra(bgr.size() / 3 * 4);
  for (size_t i = 0; i < bgr.size() / 3; ++i) {
    for (int c = 0; c < 3; ++c) bgra[4 * i + c] = bgr[3 * i + c];
    // The sum wraps at 256: pixel 0 has alpha 3, pixel 1 has 10, pixel 36 has 255 and pixel 37 has
    // 6. As pixel 0 is not opaque, no frame made here is opaque throughout, and the pass back has
    // to carry real alpha values.
    bgra[4 * i + 3] = uint8_t(i * 7 + 3);
  }
  return bgra;
}

// One host frame through an instance; returns the B,G,R of the output and checks
// that alpha is the input's.
Bytes UpdateFrame(const PluginApi& api, f0r_instance_t instance, double time, const Bytes& bgr,
                  bool inPlace = false) {
  const Bytes in = ToBgra(bgr);
  // The host buffers as a host allocates them: 32-bit words.
  std::vector<uint32_t> inWords(in.size() / 4), outWords(in.size() / 4, 0xDEADBEEF);
  std::memcpy(inWords.data(), in.data(), in.size());
  if (inPlace) {
    api.update(instance, time, inWords.data(), inWords.data());
    outWords = inWords;
  } else {
    api.update(instance, time, inWords.data(), outWords.data());
  }
  Bytes out(in.size());
  std::memcpy(out.data(), outWords.data(), out.size());
  Bytes result(bgr.size());
  for (size_t i = 0; i < bgr.size() / 3; ++i) {
    for (int c = 0; c < 3; ++c) result[3 * i + c] = out[4 * i + c];
    // Compared with the copy made before the call, so the check also holds in place, where the
    // plugin has overwritten its own input.
    EXPECT_EQ(out[4 * i + 3], in[4 * i + 3]) << "alpha of pixel " << i;
  }
  return result;
}

struct ParamValue {
  // The parameter's place in the plugin's list, not its Param value.
  int index;
  double value;
};

Bytes PluginRun(EffectMode mode, int w, int h, const std::vector<Bytes>& clip,
                const std::vector<ParamValue>& params = {}) {
  const PluginApi& api = Api(mode);
  f0r_instance_t instance = api.construct(unsigned(w), unsigned(h));
  EXPECT_NE(instance, nullptr);
  // An empty result makes the caller's comparison fail instead of passing a null instance on to
  // the plugin.
  if (instance == nullptr) return {};
  for (const ParamValue& p : params) api.Set(instance, p.index, p.value);
  Bytes result;
  for (size_t f = 0; f < clip.size(); ++f) {
    // Times rise by 1/25, so the instance never takes a frame for a seek back. Parameters were set
    // before the first frame and hold for the whole run.
    const Bytes out = UpdateFrame(api, instance, double(f) / 25, clip[f]);
    result.insert(result.end(), out.begin(), out.end());
  }
  api.destruct(instance);
  return result;
}

// The frame (0-based) where two runs first differ, or -1.
int FirstDifferentFrame(const Bytes& a, const Bytes& b, int w, int h) {
  // A frame that one run lacks, or has only in part, counts as different: three frames against the
  // same first two give 2. Two empty runs give -1.
  const size_t frame = size_t(w) * h * 3;
  for (size_t i = 0; i < std::max(a.size(), b.size()); i += frame) {
    if (i + frame > a.size() || i + frame > b.size() ||
        std::memcmp(a.data() + i, b.data() + i, frame) != 0) {
      return int(i / frame);
    }
  }
  return -1;
}

std::vector<EffectMode> AllModes() {
  // Relies on the effect modes being numbered from 0 without gaps.
  std::vector<EffectMode> modes;
  for (int m = 0; m < kEffectModeCount; ++m) modes.push_back(EffectMode(m));
  return modes;
}

TEST(Plugins, DescribeThemselvesAsFilterNamedAfterTheirFile) {
  for (const EffectMode param : AllModes()) {
    SCOPED_TRACE(PluginOf(param).name);
    ASSERT_TRUE(Api(param).ok()) << Api(param).error;
    const PluginApi& api = Api(param);
    const PluginInfo& plugin = PluginOf(param);
    // A frei0r f0r_init returns 1 for success.
    EXPECT_EQ(api.init(), 1);
    f0r_plugin_info_t info{};
    api.getPluginInfo(&info);
    EXPECT_STREQ(info.name, plugin.name);
    EXPECT_EQ(info.plugin_type, F0R_PLUGIN_TYPE_FILTER);
    EXPECT_EQ(info.color_model, F0R_COLOR_MODEL_BGRA8888);
    EXPECT_EQ(info.frei0r_version, FREI0R_MAJOR_VERSION);
    EXPECT_EQ(size_t(info.num_params), plugin.params.size());
    EXPECT_NE(info.explanation, nullptr);
    for (int i = 0; i < info.num_params; ++i) {
      f0r_param_info_t p{};
      api.getParamInfo(&p, i);
      ASSERT_NE(p.name, nullptr);
      // The effects' own plugins have no string parameters, which lets the tests here go through
      // the double-valued Set and Get for each index.
      EXPECT_TRUE(p.type == F0R_PARAM_BOOL || p.type == F0R_PARAM_DOUBLE) << p.name;
      EXPECT_NE(p.explanation, nullptr) << p.name;
    }
    api.deinit();
  }
}

TEST(Plugins, NameIsTheFiltersEffectNameWithUnderscores) {
  for (const EffectMode param : AllModes()) {
    SCOPED_TRACE(PluginOf(param).name);
    ASSERT_TRUE(Api(param).ok()) << Api(param).error;
    // The table is indexed by the mode's number. The filter's names use dashes and the plugins'
    // underscores, so a name such as invisible-man becomes lumiflic_invisible_man.
    std::string cli = kEffectTable[size_t(param)].cliName;
    for (char& c : cli) {
      if (c == '-') c = '_';
    }
    EXPECT_EQ(std::string(PluginOf(param).name), "lumiflic_" + cli);
  }
}

TEST(Plugins, StartWithTheProgramsDefaultsAndClampWhatTheyAreGiven) {
  for (const EffectMode param : AllModes()) {
    SCOPED_TRACE(PluginOf(param).name);
    ASSERT_TRUE(Api(param).ok()) << Api(param).error;
    const PluginApi& api = Api(param);
    f0r_instance_t instance = api.construct(64, 48);
    ASSERT_NE(instance, nullptr);
    const auto& params = PluginOf(param).params;
    // The starting values are read before anything is set, so a value written by the loop below
    // cannot be mistaken for a default.
    for (size_t i = 0; i < params.size(); ++i) {
      EXPECT_EQ(api.Get(instance, int(i)), DefaultValue(param, params[i].id)) << params[i].name;
    }
    for (size_t i = 0; i < params.size(); ++i) {
      // Both ends are tried on switches as well as on numbers: 7 reads back as 1 and -3 as 0.
      api.Set(instance, int(i), 7);
      EXPECT_EQ(api.Get(instance, int(i)), 1) << params[i].name;
      api.Set(instance, int(i), -3);
      EXPECT_EQ(api.Get(instance, int(i)), 0) << params[i].name;
    }
    // Out-of-range indexes are ignored.
    api.Set(instance, int(params.size()), 0.5);
    // The two indexes tried are the nearest ones outside the list, one past the end and one before
    // the start. Nothing is compared: the calls only have to return.
    api.Set(instance, -1, 0.5);
    api.destruct(instance);
  }
}

TEST(Plugins, GiveTheFiltersPicturesOnTheSameFrames) {
  for (const EffectMode param : AllModes()) {
    SCOPED_TRACE(PluginOf(param).name);
    ASSERT_TRUE(Api(param).ok()) << Api(param).error;
    const EffectMode mode = param;
    struct Size {
      int w, h;
    };
    // Odd widths, a single pixel and frames too narrow for the moving block are all in the list.
    // The seed depends on the width, so each size has noise of its own.
    for (const Size s : {Size{65, 41}, Size{1, 1}, Size{7, 5}, Size{2, 3}, Size{40, 8}}) {
      const auto clip = MakeClip(s.w, s.h, 7, 11 + s.w);
      const Bytes want = FilterRun(mode, s.w, s.h, clip, std::nullopt, "");
      const Bytes got = PluginRun(mode, s.w, s.h, clip);
      EXPECT_EQ(FirstDifferentFrame(want, got, s.w, s.h), -1) << s.w << "x" << s.h;
    }
  }
}

TEST(Plugins, TakeTheRegionAsFractionsOfTheFrame) {
  for (const EffectMode param : AllModes()) {
    SCOPED_TRACE(PluginOf(param).name);
    ASSERT_TRUE(Api(param).ok()) << Api(param).error;
    const EffectMode mode = param;
    // Without this the subtraction of 4 below would wrap around for an empty parameter list.
    if (PluginOf(mode).params.empty()) continue;  // the plain picture has no region
    // 65x41: fractions of 64 and 40 land on whole pixels.
    const int w = 65, h = 41;
    const auto clip = MakeClip(w, h, 6, 5);
    // The region's left, top, right and bottom end each list, whatever the effect puts before
    // them. With one parameter of its own, an effect has them at 1 to 4.
    const size_t first = PluginOf(mode).params.size() - 4;
    const std::vector<ParamValue> params = {
        {int(first), 0.25}, {int(first + 1), 0.1}, {int(first + 2), 0.75}, {int(first + 3), 0.9}};
    // Fractions are of the last column and row: 0.25 and 0.75 of 64 are 16 and 48, 0.1 and 0.9 of
    // 40 are 4 and 36.
    const Bytes want = FilterRun(mode, w, h, clip, Region{16, 4, 48, 36}, "");
    EXPECT_EQ(FirstDifferentFrame(want, PluginRun(mode, w, h, clip, params), w, h), -1);
    // Right and left crossed: an empty region, as in the program.
    const Bytes empty = FilterRun(mode, w, h, clip, Region{48, 0, 16, 40}, "");
    EXPECT_EQ(
        FirstDifferentFrame(
            empty, PluginRun(mode, w, h, clip, {{int(first), 0.75}, {int(first + 2), 0.25}}), w, h),
        -1);
  }
}

// Parameter values against the key presses that give the same effect state.
struct ParamCase {
  // The scripts hold no tick, so FilterRun adds the ticks after them and the keys act from the
  // first frame, as do parameters set before it.
  EffectMode mode;
  std::vector<ParamValue> params;
  const char* script;
};

TEST(PluginParams, MatchTheKeysOfTheFilter) {
  // Numbers are rounded to the steps the keys make. The sway has six and starts at the top: 0.5 is
  // three presses down, 0 is six, and 0.9 is one, as 5.4 rounds to 5. The slide takes two presses
  // to reach 1 and the engraving four, so 0.75 is three. The woodcut starts in the middle, two
  // presses from either end. Switches turn on from 0.5: 0.7 is on, 0.4 is off.
  const ParamCase cases[] = {
      {EffectMode::kColourSwitch, {{0, 1}}, "key-down R"},
      {EffectMode::kColourSwitch, {{1, 1}, {2, 1}}, "key-down G\nkey-down B"},
      {EffectMode::kColourSwitch, {{0, 1}, {1, 1}, {2, 0.7}}, "key-down R\nkey-down G\nkey-down B"},
      {EffectMode::kColourSwitch, {{0, 0.4}}, "# below 0.5 is off"},
      {EffectMode::kSway, {{0, 0.5}}, "key-down RIGHT\nkey-down RIGHT\nkey-down RIGHT"},
      {EffectMode::kSway,
       {{0, 0}},
       "key-down RIGHT\nkey-down RIGHT\nkey-down RIGHT\n"
       "key-down RIGHT\nkey-down RIGHT\nkey-down RIGHT"},
      {EffectMode::kSway, {{0, 0.9}}, "key-down RIGHT  # 0.9 * 6 rounds to 5: 35 pixels"},
      {EffectMode::kSlide, {{0, 0.5}}, "key-down RIGHT"},
      {EffectMode::kSlide, {{0, 1}}, "key-down RIGHT\nkey-down RIGHT"},
      {EffectMode::kWoodcut, {{0, 1}}, "key-down RIGHT\nkey-down RIGHT"},
      {EffectMode::kWoodcut, {{0, 0}}, "key-down LEFT\nkey-down LEFT"},
      {EffectMode::kEngraving, {{0, 0.75}}, "key-down RIGHT\nkey-down RIGHT\nkey-down RIGHT"},
      {EffectMode::kEngraving,
       {{0, 1}},
       "key-down RIGHT\nkey-down RIGHT\nkey-down RIGHT\n"
       "key-down RIGHT"},
  };
  const int w = 50, h = 37;
  const auto clip = MakeClip(w, h, 8, 3);
  for (const ParamCase& c : cases) {
    ASSERT_TRUE(Api(c.mode).ok());
    const Bytes want = FilterRun(c.mode, w, h, clip, std::nullopt, c.script);
    EXPECT_EQ(FirstDifferentFrame(want, PluginRun(c.mode, w, h, clip, c.params), w, h), -1)
        << PluginOf(c.mode).name << " " << c.script;
  }
}

// A run of frames through one instance, with parameter changes before some of them.
struct Step {
  // Time and frame are given separately, so a step can go back in time, repeat a time or show an
  // earlier frame again.
  double time;
  int frame;
  std::vector<ParamValue> params = {};
};

Bytes Steps(EffectMode mode, int w, int h, const std::vector<Bytes>& clip,
            const std::vector<Step>& steps, f0r_instance_t instance = nullptr) {
  const PluginApi& api = Api(mode);
  // An instance passed in is neither constructed nor destroyed here, so its state carries on from
  // before the call. Without one, the run starts from a fresh instance.
  const bool own = instance == nullptr;
  if (own) instance = api.construct(unsigned(w), unsigned(h));
  Bytes result;
  for (const Step& s : steps) {
    // Set before the update, so the change already acts on this step's frame.
    for (const ParamValue& p : s.params) api.Set(instance, p.index, p.value);
    const Bytes out = UpdateFrame(api, instance, s.time, clip[size_t(s.frame)]);
    result.insert(result.end(), out.begin(), out.end());
  }
  if (own) api.destruct(instance);
  return result;
}

TEST(PluginState, RegisteringTheBackgroundAgainIsASwitchTurnedOn) {
  const EffectMode mode = EffectMode::kInvisibleMan;
  ASSERT_TRUE(Api(mode).ok());
  const int w = 33, h = 20;
  const auto clip = MakeClip(w, h, 10, 9);
  // Off to on after frame 3 registers again; on staying on does nothing; off and on
  // again registers once more.
  const Bytes got = Steps(mode, w, h, clip,
                          {{0, 0},
                           {1, 1},
                           {2, 2},
                           {3, 3, {{0, 1}}},
                           {4, 4},
                           {5, 5, {{0, 1}}},
                           {6, 6, {{0, 0}}},
                           {7, 7, {{0, 1}}},
                           {8, 8},
                           {9, 9}});
  // The script has ten ticks for ten frames. The first reregister comes before the tick of frame 3
  // and the second before that of frame 7, where the switch goes from off to on. Setting it to on
  // again at frame 5, and to off at frame 6, has no event here.
  const Bytes want = FilterRun(mode, w, h, clip, std::nullopt,
                               "tick\ntick\ntick\nreregister\ntick\ntick\ntick\ntick\n"
                               "reregister\ntick\ntick\ntick");
  EXPECT_EQ(FirstDifferentFrame(want, got, w, h), -1);
  // On from the start is the registration at the start.
  EXPECT_EQ(FirstDifferentFrame(FilterRun(mode, w, h, clip, std::nullopt, ""),
                                PluginRun(mode, w, h, clip, {{0, 1}}), w, h),
            -1);
}

TEST(PluginState, ASeekBackStartsAfreshAsAtConstruction) {
  for (const EffectMode param : AllModes()) {
    SCOPED_TRACE(PluginOf(param).name);
    ASSERT_TRUE(Api(param).ok()) << Api(param).error;
    const EffectMode mode = param;
    const int w = 31, h = 17;
    const auto clip = MakeClip(w, h, 8, 21);
    const size_t frame = size_t(w) * h * 3;
    // Frames 0..5, then back to 2 (a time below the last) and on to 5.
    const Bytes got = Steps(mode, w, h, clip,
                            {{0.0, 0},
                             {0.04, 1},
                             {0.08, 2},
                             {0.12, 3},
                             {0.16, 4},
                             {0.2, 5},
                             {0.08, 2},
                             {0.12, 3},
                             {0.16, 4},
                             {0.2, 5}});
    const Bytes fresh = Steps(mode, w, h, clip, {{0.08, 2}, {0.12, 3}, {0.16, 4}, {0.2, 5}});
    // Asserted before the slice below, which would reach outside a shorter result.
    ASSERT_EQ(got.size(), 10 * frame);
    EXPECT_EQ(Bytes(got.begin() + 6 * frame, got.end()), fresh);
    // The same time again, and a jump forward, are frames like any other: the host's
    // time is only looked at for going back.
    const Bytes counted = Steps(mode, w, h, clip, {{5, 0}, {5, 1}, {5, 2}, {900, 3}, {901, 4}});
    // The filter has no clock, so its first five pictures stand for frames that follow each other
    // whatever their times.
    const Bytes plain = FilterRun(mode, w, h, {clip.begin(), clip.begin() + 5}, std::nullopt, "");
    EXPECT_EQ(FirstDifferentFrame(plain, counted, w, h), -1);
  }
}

TEST(PluginState, InstancesKeepStateOfTheirOwn) {
  for (const EffectMode param : AllModes()) {
    SCOPED_TRACE(PluginOf(param).name);
    ASSERT_TRUE(Api(param).ok()) << Api(param).error;
    const EffectMode mode = param;
    const PluginApi& api = Api(mode);
    const int w = 23, h = 14;
    const auto a = MakeClip(w, h, 6, 1), b = MakeClip(w, h, 6, 2);
    // Each clip is first run through an instance of its own with nothing else alive, as the
    // reference for the interleaved runs.
    const Bytes aloneA = PluginRun(mode, w, h, a), aloneB = PluginRun(mode, w, h, b);
    // Two at once, frames interleaved, as a host with two uses of the effect runs them.
    f0r_instance_t x = api.construct(w, h), y = api.construct(w, h);
    ASSERT_NE(x, nullptr);
    ASSERT_NE(y, nullptr);
    Bytes gotA, gotB;
    for (size_t f = 0; f < a.size(); ++f) {
      const Bytes oa = UpdateFrame(api, x, double(f), a[f]);
      const Bytes ob = UpdateFrame(api, y, double(f), b[f]);
      gotA.insert(gotA.end(), oa.begin(), oa.end());
      gotB.insert(gotB.end(), ob.begin(), ob.end());
    }
    api.destruct(x);
    api.destruct(y);
    EXPECT_EQ(gotA, aloneA);
    EXPECT_EQ(gotB, aloneB);
    // Constructed again after one was destroyed: the same pictures once more.
    EXPECT_EQ(PluginRun(mode, w, h, a), aloneA);
  }
}

TEST(PluginState, WorkInPlace) {
  for (const EffectMode param : AllModes()) {
    SCOPED_TRACE(PluginOf(param).name);
    ASSERT_TRUE(Api(param).ok()) << Api(param).error;
    const EffectMode mode = param;
    const PluginApi& api = Api(mode);
    const int w = 29, h = 9;
    const auto clip = MakeClip(w, h, 6, 4);
    f0r_instance_t instance = api.construct(w, h);
    Bytes got;
    for (size_t f = 0; f < clip.size(); ++f) {
      // Times are whole seconds here and 1/25 apart in PluginRun. Both only rise, so they cannot
      // make the pictures differ, and what is left to compare is one buffer against two.
      const Bytes out = UpdateFrame(api, instance, double(f), clip[f], true);
      got.insert(got.end(), out.begin(), out.end());
    }
    api.destruct(instance);
    EXPECT_EQ(got, PluginRun(mode, w, h, clip));
  }
}

TEST(PluginState, RefuseSizesTheStoreCannotHold) {
  for (const EffectMode param : AllModes()) {
    SCOPED_TRACE(PluginOf(param).name);
    ASSERT_TRUE(Api(param).ok()) << Api(param).error;
    const PluginApi& api = Api(param);
    // The limits are tried on each side separately: 0 and 65536 are refused for width and height
    // alike, while 65535, the largest size allowed, must work.
    EXPECT_EQ(api.construct(0, 5), nullptr);
    EXPECT_EQ(api.construct(5, 0), nullptr);
    EXPECT_EQ(api.construct(65536, 1), nullptr);
    EXPECT_EQ(api.construct(1, 65536), nullptr);
    f0r_instance_t wide = api.construct(65535, 1);
    ASSERT_NE(wide, nullptr);
    api.destruct(wide);
    // Null pointers from a confused host do nothing.
    api.update(nullptr, 0, nullptr, nullptr);
    api.destruct(nullptr);
  }
}

TEST(PluginState, RefusePicturesTheMemoryCannotHold) {
  constexpr uint64_t kGiB = uint64_t{1} << 30;
  // 8000x8000 takes 1.43 GiB of pictures.
  const struct {
    unsigned w, h;
    // A second limit of 0 refuses nothing, as the 2 GiB case shows. With 1.43 GiB needed, either
    // limit at 1 GiB is too small. At 65535x65535 one picture of three bytes a pixel is already
    // about 12 GiB, and the whole set passes 64 GiB.
    MemoryLimits limits;
    bool made;
  } cases[] = {
      {8000, 8000, {1 * kGiB, 0}, false},  // a 1 GiB container
      {8000, 8000, {2 * kGiB, 0}, true},         {8000, 8000, {0, 1 * kGiB}, false},  // ulimit -v
      {8000, 8000, {64 * kGiB, 2 * kGiB}, true}, {65535, 65535, {64 * kGiB, 0}, false},
      {640, 480, {64 << 20, 0}, true},
  };
  for (const auto& c : cases) {
    // Calls Create directly, since the C entry point takes a width and a height but no limits.
    const auto instance = Instance::Create(PluginOf(EffectMode::kSepia), c.w, c.h, c.limits);
    EXPECT_EQ(instance != nullptr, c.made)
        << c.w << "x" << c.h << " in " << c.limits.physical << "/" << c.limits.addressSpace;
  }
}

// Pages of `p` in memory now.
size_t ResidentPages(const PictureBuffer& p) {
  // mincore wants an address on a page boundary, so the start is rounded down and the length grows
  // to match. With 4096-byte pages, a buffer of 8192 bytes that begins 16 bytes into a page gives
  // a length of 8208 and three pages. The low bit of each result byte tells whether that page is
  // in memory. A failed call returns SIZE_MAX, which fails the at-most checks below.
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t begin = reinterpret_cast<uintptr_t>(p.data()) / page * page;
  const size_t length = reinterpret_cast<uintptr_t>(p.data()) + p.size() - begin;
  std::vector<unsigned char> in((length + page - 1) / page);
  if (mincore(reinterpret_cast<void*>(begin), length, in.data()) != 0) return SIZE_MAX;
  return size_t(std::count_if(in.begin(), in.end(), [](unsigned char v) { return v & 1; }));
}

TEST(PluginState, PicturesCostNothingUntilAnEffectUsesThem) {
  // Pictures above the allocator's largest heap block, so that each has pages of
  // its own.
  const unsigned w = 4096, h = 3072;
  auto instance = Instance::Create(PluginOf(EffectMode::kSway), w, h, MemoryLimits{});
  ASSERT_NE(instance, nullptr);
  const FrameStore& s = instance->store();
  const PictureBuffer* all[] = {&s.current,    &s.output,     &s.base,
                                &s.history[0], &s.history[1], &s.history[2],
                                &s.history[3], &s.spare,      &s.gray};
  // At most the allocator's own page at the start of each.
  for (const PictureBuffer* p : all) EXPECT_LE(ResidentPages(*p), 1u);

  // One buffer serves as input and output. Its colour bytes are not zero, so the check for zeros
  // after the restart has something to detect.
  std::vector<uint32_t> frame(size_t(w) * h, 0xFF204060u);
  instance->Update(0, frame.data(), frame.data());
  // Asks for more than half of the picture's 4096-byte pages, to show that the counter does see
  // memory once it is used. Otherwise the small counts around it would prove little.
  EXPECT_GT(ResidentPages(s.current), s.current.size() / 4096 / 2);
  // The sway works in the store but keeps no trail and no relief.
  for (const PictureBuffer* p : {&s.history[1], &s.history[2], &s.history[3], &s.gray}) {
    EXPECT_LE(ResidentPages(*p), 1u);
  }
  // Starting afresh (a seek back): every picture zero again, the pages given back
  // but the two ends.
  instance->Restart();
  // (Reading maps pages, and pictures may share bytes: every count comes first.)
  for (const PictureBuffer* p : all) EXPECT_LE(ResidentPages(*p), 2u);
  for (const PictureBuffer* p : all) {
    EXPECT_EQ(std::count(p->data(), p->data() + p->size(), 0), std::ptrdiff_t(p->size()));
  }
}

TEST(PluginEffectFiles, NameEachPluginsGStreamerElement) {
  for (const PluginInfo& plugin : lumiflic::frei0r::Plugins()) {
    std::ifstream file(std::string(LUMIFLIC_FREI0R_EFFECT_DIR) + "/" + plugin.name + ".effect");
    ASSERT_TRUE(file) << plugin.name;
    std::stringstream text;
    text << file.rdbuf();
    // Element names have dashes where file names have underscores: lumiflic_colour_switch becomes
    // frei0r-filter-lumiflic-colour-switch. The file is compared as a whole, so line order and the
    // final newline matter too.
    std::string element = std::string("frei0r-filter-") + plugin.name;
    std::replace(element.begin(), element.end(), '_', '-');
    EXPECT_EQ(text.str(), std::string("[Effect]\nName=Lumiflic ") + plugin.title + "\nComment=" +
                              plugin.explanation + "\nPipelineDescription=" + element + "\n");
  }
}

// The two passes' fast forms against their plain forms, on random rows of every
// width up to a few blocks and at offsets off any alignment.
TEST(BgraRows, FastFormsMatchThePlainOnes) {
  std::mt19937 rng(7);
  // Starts at 0, so empty rows are covered: nothing may be read or written, and the forms must
  // still agree on what they return.
  for (size_t count = 0; count < 80; ++count) {
    for (size_t offset : {0, 1, 3}) {
      const Bytes bgra = RandomBytes(rng, count * 4 + offset);
      const Bytes bgr = RandomBytes(rng, count * 3 + offset);
      // Exactly the row, no slack: a read or write past it shows under a sanitizer.
      Bytes fast(count * 3), plain(count * 3);
      // The return value tells whether the row is opaque: 255 when each alpha is 255, something
      // else as soon as one is not. Both it and the colours must match.
      EXPECT_EQ(BgraToBgrRow(bgra.data() + offset, fast.data(), count),
                BgraToBgrRowReference(bgra.data() + offset, plain.data(), count))
          << count;
      EXPECT_EQ(fast, plain) << count;
      Bytes fastCopy(count * 3), plainCopy(count * 3);
      EXPECT_EQ(
          BgraToTwoBgrRows(bgra.data() + offset, fast.data(), fastCopy.data(), count),
          BgraToTwoBgrRowsReference(bgra.data() + offset, plain.data(), plainCopy.data(), count))
          << count;
      EXPECT_EQ(fast, plain) << count;
      EXPECT_EQ(fastCopy, plain) << count;
      EXPECT_EQ(plainCopy, plain) << count;
      // Opaque rows, and rows where one pixel anywhere is not.
      Bytes opaque = bgra;
      for (size_t i = 0; i < count; ++i) opaque[offset + 4 * i + 3] = 255;
      // An empty row counts as opaque too, since count 0 is also expected to give 255.
      EXPECT_EQ(BgraToBgrRow(opaque.data() + offset, fast.data(), count), 255) << count;
      for (size_t at = 0; at < count; ++at) {
        // Clears a single bit of one alpha, a different bit from pixel to pixel: 254 at pixel 0,
        // 253 at pixel 1, 127 at pixel 7. A test that looked at some of the bits or some of the
        // pixels would miss one of these.
        opaque[offset + 4 * at + 3] = uint8_t(0xFF ^ (1 << (at % 8)));
        EXPECT_EQ(BgraToBgrRow(opaque.data() + offset, fast.data(), count),
                  BgraToBgrRowReference(opaque.data() + offset, plain.data(), count))
            << count << " " << at;
        EXPECT_NE(BgraToBgrRow(opaque.data() + offset, fast.data(), count), 255);
        // Put back, so that just one pixel at a time is not opaque and the row is fully opaque
        // again after the loop.
        opaque[offset + 4 * at + 3] = 255;
      }
      // Starts as noise, so the alpha of 255 has to be written. The expected row comes from the
      // general form, which takes its alpha from the row made opaque above.
      Bytes fastOpaque = RandomBytes(rng, count * 4), plainOpaque(count * 4);
      BgrToOpaqueBgraRow(bgr.data() + offset, fastOpaque.data(), count);
      BgrToBgraRowReference(bgr.data() + offset, opaque.data() + offset, plainOpaque.data(), count);
      EXPECT_EQ(fastOpaque, plainOpaque) << count;
      BgrToOpaqueBgraRowReference(bgr.data() + offset, fastOpaque.data(), count);
      EXPECT_EQ(fastOpaque, plainOpaque) << count;

      Bytes fast4 = RandomBytes(rng, count * 4), plain4 = fast4;
      BgrToBgraRow(bgr.data() + offset, bgra.data() + offset, fast4.data(), count);
      BgrToBgraRowReference(bgr.data() + offset, bgra.data() + offset, plain4.data(), count);
      EXPECT_EQ(fast4, plain4) << count;

      // Alpha read from the row being written.
      Bytes inPlace(bgra.begin() + long(offset), bgra.end());
      BgrToBgraRow(bgr.data() + offset, inPlace.data(), inPlace.data(), count);
      EXPECT_EQ(inPlace, plain4) << count;

      for (BgraColour e : {BgraColour::kNegative, BgraColour::kGreen, BgraColour::kBlue,
                           BgraColour::kSepia, BgraColour::kGray}) {
        Bytes fastColour(count * 4), plainColour(count * 4);
        BgraColourRow(e, bgra.data() + offset, fastColour.data(), count);
        BgraColourRowReference(e, bgra.data() + offset, plainColour.data(), count);
        EXPECT_EQ(fastColour, plainColour) << count << " effect " << int(e);
        // Source and destination are the same row: a fast form that wrote a block before it had
        // read all it needs from it would differ here.
        Bytes same(bgra.begin() + long(offset), bgra.end());
        BgraColourRow(e, same.data(), same.data(), count);
        EXPECT_EQ(same, plainColour) << count << " in place, effect " << int(e);
      }
      Bytes fastBlend(count * 4), plainBlend(count * 4);
      BgraBlendHalfRow(bgra.data() + offset, bgr.data() + offset, fastBlend.data(), count);
      BgraBlendHalfRowReference(bgra.data() + offset, bgr.data() + offset, plainBlend.data(),
                                count);
      EXPECT_EQ(fastBlend, plainBlend) << count;
      Bytes sameBlend(bgra.begin() + long(offset), bgra.end());
      BgraBlendHalfRow(sameBlend.data(), bgr.data() + offset, sameBlend.data(), count);
      EXPECT_EQ(sameBlend, plainBlend) << count << " in place";
      // No shift, one pixel, half the row and all but one: 0, 1, 3 and 6 for a count of 7. For a
      // count of 0, count - 1 wraps to the largest size_t, and the check below skips it like any
      // other shift outside the row.
      for (size_t shift : {size_t{0}, size_t{1}, count / 2, count - 1}) {
        if (shift >= count) continue;
        Bytes fastTurn(count * 4), plainTurn(count * 4);
        BgraRotateRowLeft(bgra.data() + offset, fastTurn.data(), count, shift);
        BgraRotateRowLeftReference(bgra.data() + offset, plainTurn.data(), count, shift);
        EXPECT_EQ(fastTurn, plainTurn) << count << " shift " << shift;
      }
      // Bit 0 is blue, bit 1 green and bit 2 red, so 5 keeps blue and red. The loop starts at 1,
      // which leaves out the case with no key down.
      for (int keys = 1; keys < 8; ++keys) {
        const bool blue = keys & 1, green = keys & 2, red = keys & 4;
        Bytes fastMask(count * 4), plainMask(count * 4);
        BgraMaskRow(bgra.data() + offset, fastMask.data(), count, blue, green, red);
        BgraMaskRowReference(bgra.data() + offset, plainMask.data(), count, blue, green, red);
        EXPECT_EQ(fastMask, plainMask) << count << " keys " << keys;
        Bytes same(bgra.begin() + long(offset), bgra.end());
        BgraMaskRow(same.data(), same.data(), count, blue, green, red);
        EXPECT_EQ(same, plainMask) << count << " in place, keys " << keys;
      }
    }
  }
}

// The gray level's division and the tone's three products, for every colour.
TEST(BgraRows, FastGrayAndSepiaMatchThePlainFormsOnEveryColour) {
  Bytes row(256 * 4), fast(256 * 4), plain(256 * 4);
  // Each pass fixes red and green and fills the row with the 256 blues, so 65536 passes cover all
  // 16777216 colours.
  for (int rg = 0; rg < 256 * 256; ++rg) {
    for (int b = 0; b < 256; ++b) {
      row[4 * b] = uint8_t(b);
      row[4 * b + 1] = uint8_t(rg & 0xFF);
      row[4 * b + 2] = uint8_t(rg >> 8);
      // Alpha changes along the row as well, so a form that let it leak into the sums, or failed
      // to carry it over, would differ.
      row[4 * b + 3] = uint8_t(b ^ rg);
    }
    for (BgraColour e : {BgraColour::kSepia, BgraColour::kGray}) {
      BgraColourRow(e, row.data(), fast.data(), 256);
      BgraColourRowReference(e, row.data(), plain.data(), 256);
      // Asserts rather than expects, so a wrong form stops at its first colour instead of
      // reporting thousands of rows.
      ASSERT_EQ(fast, plain) << "red " << (rg >> 8) << " green " << (rg & 0xFF) << " effect "
                             << int(e);
    }
  }
}

TEST(BgraRows, PlainFormsMoveTheChannels) {
  // The plain forms are the measure for the fast ones, so they are checked here against values
  // worked out by hand. The alphas 4 and 8 must come through each four-byte form unchanged.
  const Bytes bgra = {1, 2, 3, 4, 5, 6, 7, 8};
  Bytes colour4(8);
  BgraColourRowReference(BgraColour::kNegative, bgra.data(), colour4.data(), 2);
  // Each colour is taken from 255: 1, 2, 3 becomes 254, 253, 252.
  EXPECT_EQ(colour4, (Bytes{254, 253, 252, 4, 250, 249, 248, 8}));
  BgraColourRowReference(BgraColour::kGreen, bgra.data(), colour4.data(), 2);
  // The green effect swaps green and red, and the blue one below swaps blue and red.
  EXPECT_EQ(colour4, (Bytes{1, 3, 2, 4, 5, 7, 6, 8}));
  BgraColourRowReference(BgraColour::kBlue, bgra.data(), colour4.data(), 2);
  EXPECT_EQ(colour4, (Bytes{3, 2, 1, 4, 7, 6, 5, 8}));
  // Gray (30 R + 59 G + 11 B) / 100: 2 and 6; sepia tones 145, 200 and 240 / 255 of it.
  BgraColourRowReference(BgraColour::kGray, bgra.data(), colour4.data(), 2);
  // 90 + 118 + 11 is 219, which divided by 100 gives 2, and 210 + 354 + 55 is 619, which gives 6:
  // the division drops the remainder.
  EXPECT_EQ(colour4, (Bytes{2, 2, 2, 4, 6, 6, 6, 8}));
  // The gray level is (7500 + 5900 + 2200) / 100 = 156. Blue, green and red then become 88, 122
  // and 146, each rounded down.
  const Bytes bright = {200, 100, 250, 0};
  Bytes sepia(4);
  BgraColourRowReference(BgraColour::kSepia, bright.data(), sepia.data(), 1);
  EXPECT_EQ(sepia, (Bytes{156 * 145 / 255, 156 * 200 / 255, 156 * 240 / 255, 0}));
  const Bytes base = {3, 0, 255, 8, 9, 10};
  BgraBlendHalfRowReference(bgra.data(), base.data(), colour4.data(), 2);
  // Each colour is the mean with the second row, rounded down: 3 and 255 give 129, 5 and 8 give 6.
  EXPECT_EQ(colour4, (Bytes{2, 1, 129, 4, 6, 7, 8, 8}));
  BgraMaskRowReference(bgra.data(), colour4.data(), 2, true, false, true);
  EXPECT_EQ(colour4, (Bytes{1, 0, 3, 4, 5, 0, 7, 8}));
  // Colour moves one pixel left, alpha stays.
  BgraRotateRowLeftReference(bgra.data(), colour4.data(), 2, 1);
  // The colour that leaves on the left comes back at the right end, while the alphas 4 and 8 keep
  // their places.
  EXPECT_EQ(colour4, (Bytes{5, 6, 7, 4, 1, 2, 3, 8}));
  Bytes bgr(6);
  BgraToBgrRowReference(bgra.data(), bgr.data(), 2);
  EXPECT_EQ(bgr, (Bytes{1, 2, 3, 5, 6, 7}));
  const Bytes colour = {10, 20, 30, 40, 50, 60};
  Bytes out(8);
  BgrToBgraRowReference(colour.data(), bgra.data(), out.data(), 2);
  // Colours come from the first row and alpha from the second, whose own colours are not used.
  EXPECT_EQ(out, (Bytes{10, 20, 30, 4, 40, 50, 60, 8}));
}

}  // namespace
}  // namespace lumiflic::frei0r::test
