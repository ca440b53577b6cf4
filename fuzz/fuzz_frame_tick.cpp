// One tick (or a few) of any mode on a small random frame, with a random region
// inside the frame and random effect state. Checks what every tick promises:
// history[0] equals output, the counter steps, and the pixels an effect's rule
// leaves alone keep what they held when the effect started.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "effects/colour.h"
#include "effects/effects.h"
#include "effects/relief.h"
#include "effects/trail.h"
#include "fuzz_check.h"
#include "pipeline/frame_cycle.h"
#include "pipeline/frame_store.h"
#include "pipeline/offered_frames.h"

namespace {

using namespace lumiflic;
using Bytes = std::vector<uint8_t>;

struct Rng {
  uint64_t s;
  uint8_t Next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return static_cast<uint8_t>(s >> 32);
  }
  void Fill(uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i) p[i] = Next();
  }
};

// Delivers the queued frame, if any, and keeps the pictures as the effect sees them.
struct TickCalls : OfferedFrames {
  FrameStore& store;
  Bytes output;   // output at the start of the effect
  Bytes current;  // current at the start of the effect
  Bytes base;     // base at the start of the effect
  Bytes history[kHistoryCount];

  explicit TickCalls(FrameStore& s) : OfferedFrames(s), store(s) {}
  void GrabFrame() override {
    OfferedFrames::GrabFrame();
    // An arrival that left output to the effect: the tick fills what the effect
    // does not write from current, so the effect starts from current's bytes.
    const PictureBuffer& start = store.outputPending ? store.current : store.output;
    output.assign(start.data(), start.data() + start.size());
    current.assign(store.current.data(), store.current.data() + store.current.size());
    base.assign(store.base.data(), store.base.data() + store.base.size());
    for (int i = 0; i < kHistoryCount; ++i) {
      history[i].assign(store.history[i].data(), store.history[i].data() + store.history[i].size());
    }
  }
};

bool Inside(const Region& r, int x, int y) {
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

bool SamePixel(const FrameStore& s, const uint8_t* a, const uint8_t* b, int x, int y) {
  const size_t o = s.PixelOffset(x, y);
  return std::memcmp(a + o, b + o, 3) == 0;
}

// Row y of `out` is row y of `src` rotated by some amount.
bool RowIsRotation(const FrameStore& s, const uint8_t* out, const uint8_t* src, int y) {
  const size_t row = static_cast<size_t>(s.height - 1 - y) * s.RowBytes();
  for (int shift = 0; shift < s.width; ++shift) {
    bool same = true;
    for (int x = 0; x < s.width && same; ++x) {
      same = std::memcmp(out + row + x * 3, src + row + ((x + shift) % s.width) * 3, 3) == 0;
    }
    if (same) return true;
  }
  return false;
}

// Column x of `out` is column x of `src` rotated by some amount.
bool ColumnIsRotation(const FrameStore& s, const uint8_t* out, const uint8_t* src, int x) {
  for (int shift = 0; shift < s.height; ++shift) {
    bool same = true;
    for (int y = 0; y < s.height && same; ++y) {
      same = std::memcmp(out + s.PixelOffset(x, y), src + s.PixelOffset(x, (y + shift) % s.height),
                         3) == 0;
    }
    if (same) return true;
  }
  return false;
}

// The offset a direction uses steps by 10 and goes back to 0 at the frame size;
// the other one only grows, as far as 32 bits allow.
void CheckSlideOffsets(const FrameStore& s, const EffectState& before, const EffectState& after) {
  const int d = before.slideDirection;
  auto used = [](int32_t was, int32_t now, int32_t size) {
    const int64_t next = int64_t{was} + 10;
    return now == (next >= size ? 0 : next);
  };
  auto unused = [](int32_t was, int32_t now) { return now >= was; };
  FUZZ_CHECK(d == 1 ? unused(before.slideX, after.slideX)
                    : used(before.slideX, after.slideX, s.width));
  FUZZ_CHECK(d == 0 ? unused(before.slideY, after.slideY)
                    : used(before.slideY, after.slideY, s.height));
}

// What the plain forms give for the effect of `mode`, from the pictures as the
// effect found them; the fast row kernels the tick ran must give the same bytes.
void CheckAgainstReference(const FrameStore& s, const EffectState& e, const TickCalls& calls,
                           uint8_t counter) {
  const int mode = static_cast<int>(e.mode);
  const Region& r = s.region;
  const size_t rowBytes = s.RowBytes();
  Bytes expected = calls.output;
  auto at = [&](Bytes& picture, int y) {
    return picture.data() + static_cast<size_t>(s.height - 1 - y) * rowBytes + r.left * 3;
  };
  auto cat = [&](const Bytes& picture, int y) {
    return picture.data() + static_cast<size_t>(s.height - 1 - y) * rowBytes + r.left * 3;
  };
  const int32_t count = r.right - r.left;
  const bool any = !r.empty();
  using RowFn = void (*)(const uint8_t*, uint8_t*, int32_t);
  RowFn row = nullptr;
  switch (mode) {
    case 1:
      row = SepiaRowReference;
      break;
    case 2:
      row = NegativeRowReference;
      break;
    case 3:
      row = GreenRowReference;
      break;
    case 4:
      row = BlueRowReference;
      break;
    default:
      break;
  }
  if (row != nullptr) {
    for (int y = r.top; any && y < r.bottom; ++y)
      row(cat(calls.current, y), at(expected, y), count);
  } else if (mode == 5) {
    const bool keys = e.redKeyDown != 0 || e.greenKeyDown != 0 || e.blueKeyDown != 0;
    for (int y = r.top; any && y < r.bottom; ++y) {
      if (keys) {
        ColourMaskRowReference(at(expected, y), count, e.blueKeyDown != 0, e.greenKeyDown != 0,
                               e.redKeyDown != 0);
      } else {
        GrayRowReference(cat(calls.current, y), at(expected, y), count);
      }
    }
  } else if (mode == 8) {
    for (int y = r.top; any && counter != 0 && y < r.bottom; ++y) {
      BlendHalfRowReference(cat(calls.current, y), cat(calls.base, y), at(expected, y),
                            static_cast<size_t>(count) * 3);
    }
  } else if (mode == 9) {
    const Bytes* h = calls.history;
    for (int y = r.top; any && counter == 4 && y < r.bottom; ++y) {
      BlendAfterimageRowReference(cat(calls.current, y), cat(h[0], y), cat(h[1], y), cat(h[2], y),
                                  cat(h[3], y), at(expected, y), static_cast<size_t>(count) * 3);
    }
    // The history moves one slot older for every slot the counter says is filled.
    const int shifts = counter >= 3 ? 3 : counter;
    for (int i = 1; i < kHistoryCount; ++i) {
      const Bytes& want = i <= shifts ? h[i - 1] : h[i];
      FUZZ_CHECK(std::memcmp(s.history[i].data(), want.data(), want.size()) == 0);
    }
  } else if (mode == 10 || mode == 11) {
    FrameStore copy;
    FUZZ_CHECK(ConfigureFrameStore(copy, s.captureFormat) == ConfigureResult::kOk);
    std::memcpy(copy.current.data(), calls.current.data(), calls.current.size());
    std::memcpy(copy.output.data(), calls.output.data(), calls.output.size());
    copy.region = r;
    if (mode == 10) {
      ApplyWoodcutReference(copy, e.woodcutStrength);
    } else {
      ApplyEngravingReference(copy, e.engraveStrength);
    }
    FUZZ_CHECK(std::memcmp(copy.current.data(), s.current.data(), s.current.size()) == 0);
    expected.assign(copy.output.data(), copy.output.data() + copy.output.size());
  } else {
    return;
  }
  FUZZ_CHECK(std::memcmp(expected.data(), s.output.data(), expected.size()) == 0);
}

void CheckTick(const FrameStore& s, const EffectState& before, const EffectState& after,
               const TickCalls& calls, uint8_t counterBefore) {
  const uint8_t* out = s.output.data();
  const uint8_t* start = calls.output.data();
  const uint8_t* cam = calls.current.data();
  const Region& r = s.region;
  const size_t picture = s.PictureBytes();

  FUZZ_CHECK(std::memcmp(s.history[0].data(), out, picture) == 0);
  FUZZ_CHECK(s.frameCounter == (counterBefore < 4 ? counterBefore + 1 : 4));
  FUZZ_CHECK(!s.tickRunning);
  FUZZ_CHECK(calls.grabs == 1 && calls.repaints == 1);
  FUZZ_CHECK(after.mode == before.mode);

  CheckAgainstReference(s, before, calls, counterBefore);
  const int mode = static_cast<int>(before.mode);
  switch (mode) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 8:
    case 9:
      for (int y = 0; y < s.height; ++y) {
        for (int x = 0; x < s.width; ++x) {
          if (!Inside(r, x, y)) FUZZ_CHECK(SamePixel(s, out, start, x, y));
        }
      }
      FUZZ_CHECK(std::memcmp(s.current.data(), cam, picture) == 0);
      break;
    case 10:
    case 11: {
      // Only the region's interior is written; current takes output's pixels.
      const Region in{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
      for (int y = 0; y < s.height; ++y) {
        for (int x = 0; x < s.width; ++x) {
          if (Inside(in, x, y)) continue;
          FUZZ_CHECK(SamePixel(s, out, start, x, y));
          FUZZ_CHECK(SamePixel(s, s.current.data(), start, x, y) ||
                     SamePixel(s, s.current.data(), cam, x, y));
        }
      }
      FUZZ_CHECK(after.woodcutStrength == before.woodcutStrength);
      FUZZ_CHECK(after.engraveStrength == before.engraveStrength);
      break;
    }
    case 6:
      // Whole rows of the band move; the rows above and below it do not.
      for (int y = 0; y < s.height; ++y) {
        const size_t row = static_cast<size_t>(s.height - 1 - y) * s.RowBytes();
        const bool same = std::memcmp(out + row, start + row, s.RowBytes()) == 0;
        if (y < r.top || y >= r.bottom) {
          FUZZ_CHECK(same);
        } else {
          FUZZ_CHECK(same || RowIsRotation(s, out, cam, y));
        }
      }
      FUZZ_CHECK(std::memcmp(s.current.data(), cam, picture) == 0);
      FUZZ_CHECK(after.swayAmplitude == before.swayAmplitude);
      FUZZ_CHECK(after.swayOffset >= -after.swayAmplitude &&
                 after.swayOffset <= after.swayAmplitude);
      FUZZ_CHECK(after.swayForward == 0 || after.swayForward == 1);
      break;
    case 7:
      if (before.slideDirection == 0) {
        for (int y = 0; y < s.height; ++y) {
          const size_t row = static_cast<size_t>(s.height - 1 - y) * s.RowBytes();
          const bool same = std::memcmp(out + row, start + row, s.RowBytes()) == 0;
          if (y < r.top || y >= r.bottom) {
            FUZZ_CHECK(same);
          } else {
            FUZZ_CHECK(same || RowIsRotation(s, out, cam, y));
          }
        }
      } else if (before.slideDirection == 1) {
        for (int x = 0; x < s.width; ++x) {
          bool same = true;
          for (int y = 0; y < s.height && same; ++y) same = SamePixel(s, out, start, x, y);
          if (x < r.left || x >= r.right) {
            FUZZ_CHECK(same);
          } else {
            FUZZ_CHECK(same || ColumnIsRotation(s, out, cam, x));
          }
        }
      }
      FUZZ_CHECK(std::memcmp(s.current.data(), cam, picture) == 0);
      FUZZ_CHECK(after.slideDirection == before.slideDirection);
      CheckSlideOffsets(s, before, after);
      break;
    default:
      // Plain, and any value outside the table, runs no effect.
      FUZZ_CHECK(std::memcmp(out, start, picture) == 0);
      FUZZ_CHECK(std::memcmp(s.current.data(), cam, picture) == 0);
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const bool yuy2 = in.ConsumeBool();
  const int width = in.ConsumeIntegralInRange(1, 64);
  const int height = in.ConsumeIntegralInRange(1, 48);
  FrameStore s;
  const VideoFormat format = yuy2 ? MakeYuy2Format(width, height) : MakeBgr24Format(width, height);
  FUZZ_CHECK(ConfigureFrameStore(s, format) == ConfigureResult::kOk);

  Rng rng{in.ConsumeIntegral<uint64_t>() | 1};
  for (PictureBuffer* p : {&s.current, &s.output, &s.base, &s.history[0], &s.history[1],
                           &s.history[2], &s.history[3]}) {
    rng.Fill(p->data(), p->size());
  }
  if (!s.staging.empty()) rng.Fill(s.staging.data(), s.staging.size());

  EffectState e;
  const int ticks = in.ConsumeIntegralInRange(1, 3);
  static constexpr uint8_t kAmplitudes[] = {10, 15, 20, 25, 30, 35, 40};
  e.swayAmplitude = in.PickValueInArray(kAmplitudes);
  e.swayOffset =
      static_cast<int8_t>(in.ConsumeIntegralInRange(-int{e.swayAmplitude}, int{e.swayAmplitude}));
  e.swayForward = in.ConsumeBool();
  // The offset a direction does not use grows by 10 a tick for as long as the run lasts.
  e.slideX = 10 * in.ConsumeIntegralInRange<int32_t>(0, INT32_MAX / 10);
  e.slideY = 10 * in.ConsumeIntegralInRange<int32_t>(0, INT32_MAX / 10);
  e.slideDirection = static_cast<int8_t>(in.ConsumeIntegralInRange(0, 2));
  e.woodcutStrength = static_cast<int8_t>(in.ConsumeIntegralInRange(1, 5));
  e.engraveStrength = static_cast<int8_t>(in.ConsumeIntegralInRange(1, 5));
  e.redKeyDown = in.ConsumeBool();
  e.greenKeyDown = in.ConsumeBool();
  e.blueKeyDown = in.ConsumeBool();
  s.frameCounter = static_cast<uint8_t>(in.ConsumeIntegralInRange(0, 4));

  for (int t = 0; t < ticks && in.remaining_bytes() > 0; ++t) {
    // Any 8-bit mode, but mostly the twelve.
    e.mode = in.ConsumeBool() ? static_cast<EffectMode>(in.ConsumeIntegralInRange(0, 11))
                              : static_cast<EffectMode>(in.ConsumeIntegral<int8_t>());
    s.region.left = in.ConsumeIntegralInRange(0, width);
    s.region.right = in.ConsumeIntegralInRange(0, width);
    s.region.top = in.ConsumeIntegralInRange(0, height);
    s.region.bottom = in.ConsumeIntegralInRange(0, height);

    Bytes frame;
    TickCalls calls(s);
    if (in.ConsumeBool()) {
      const size_t full = yuy2 ? s.staging.size() : s.current.size();
      frame.resize(in.ConsumeIntegralInRange<size_t>(0, full + full / 2));
      rng.Fill(frame.data(), frame.size());
      calls.Offer(frame);
    }
    const EffectState before = e;
    const uint8_t counter = s.frameCounter;
    RunFrameTick(s, e, calls, kEffectTable);
    CheckTick(s, before, e, calls, counter);
  }
  ReleaseFrameStore(s);
  return 0;
}
