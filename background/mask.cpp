#include "background/mask.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "pipeline/store_size.h"

namespace lumiflic::background {

namespace {

constexpr int kCell = static_cast<int>(kStageCell);

// Noise thresholds, in x16 units of the three channels' summed difference: a
// cell turns person above kHigh, stays person above kLow.
uint32_t HighThreshold(uint32_t noise) {
  return noise * 5 / 2 + 48;
}
uint32_t LowThreshold(uint32_t noise) {
  return noise * 3 / 2 + 24;
}

// Enclosed background up to this share of the cells is taken as a hole in the
// person (a shirt the colour of the wall); more is a gap, between an arm and the
// body say.
constexpr size_t kHoleShare = 32;

// Two alpha values this close on consecutive ticks are the same edge seen through
// noise, and are averaged; farther apart, the person moved.
constexpr int kSteadyAlpha = 48;

// Cells set in at least 5 of the 3 x 3 around them (edges repeated) into out.
void Majority(const StageWork& w, const uint8_t* in, uint8_t* out, uint8_t* column) {
  const int cw = w.cw, ch = w.ch;
  for (int y = 0; y < ch; ++y) {
    const uint8_t* up = in + size_t(std::max(y - 1, 0)) * cw;
    const uint8_t* mid = in + size_t(y) * cw;
    const uint8_t* down = in + size_t(std::min(y + 1, ch - 1)) * cw;
    for (int x = 0; x < cw; ++x) column[x + 1] = uint8_t(up[x] + mid[x] + down[x]);
    column[0] = column[1];
    column[cw + 1] = column[cw];
    uint8_t* o = out + size_t(y) * cw;
    for (int x = 0; x < cw; ++x) o[x] = column[x] + column[x + 1] + column[x + 2] >= 5 ? 1 : 0;
  }
}

// Background regions that do not reach the picture's edge, up to `limit` cells,
// become person. `seen` is scratch. Only the person's bounding box (one cell
// wider) is searched: everything outside it is background that reaches the edge.
void FillHoles(const StageWork& w, uint8_t* person, uint8_t* seen, uint32_t* queue, size_t limit) {
  const int cw = w.cw, ch = w.ch;
  int x0 = cw, y0 = ch, x1 = -1, y1 = -1;
  for (int y = 0; y < ch; ++y) {
    const uint8_t* p = person + size_t(y) * cw;
    for (int x = 0; x < cw; ++x) {
      if (p[x] == 0) continue;
      x0 = std::min(x0, x), x1 = std::max(x1, x);
      y0 = std::min(y0, y), y1 = std::max(y1, y);
    }
  }
  if (x1 < 0) return;
  x0 = std::max(x0 - 1, 0), y0 = std::max(y0 - 1, 0);
  x1 = std::min(x1 + 1, cw - 1), y1 = std::min(y1 + 1, ch - 1);
  for (int y = y0; y <= y1; ++y) std::memset(seen + size_t(y) * cw + x0, 0, size_t(x1 - x0 + 1));
  // Queue entries are y << 16 | x: both are below 2^14.
  size_t head = 0, tail = 0;
  auto push = [&](int x, int y) {
    const size_t i = size_t(y) * cw + x;
    if (person[i] == 0 && seen[i] == 0) {
      seen[i] = 1;
      queue[tail++] = uint32_t(y) << 16 | uint32_t(x);
    }
  };
  auto spread = [&]() {
    while (head < tail) {
      const int x = int(queue[head] & 0xFFFF), y = int(queue[head] >> 16);
      ++head;
      if (x > x0) push(x - 1, y);
      if (x < x1) push(x + 1, y);
      if (y > y0) push(x, y - 1);
      if (y < y1) push(x, y + 1);
    }
  };
  for (int x = x0; x <= x1; ++x) push(x, y0), push(x, y1);
  for (int y = y0; y <= y1; ++y) push(x0, y), push(x1, y);
  spread();
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) {
      const size_t i = size_t(y) * cw + x;
      if (person[i] != 0 || seen[i] != 0) continue;
      head = tail = 0;
      push(x, y);
      spread();
      if (tail > limit) continue;
      for (size_t k = 0; k < tail; ++k) {
        person[size_t(queue[k] >> 16) * cw + (queue[k] & 0xFFFF)] = 1;
      }
    }
  }
}

// Cells darker than this (a mean of 16) say little about a gain.
constexpr uint16_t kGainFloor = 256;

// Per-channel gains from base to live (4096 = 1) over the cells not in `skip`
// (all when null): the median ratio, found as the median of the logarithms, then
// refined as the ratio of the sums over the cells within about 1 % of it. A
// person, or anything else that moved, does not pull it while it covers less than
// half of the cells counted. Every fourth cell is plenty for it.
void Gains(const StageWork& w, const uint8_t* skip, MaskMemory& m) {
  const size_t cells = w.cells();
  for (auto& r : m.ratios) std::fill(r, r + 512, 0);
  size_t counted = 0;
  auto bin = [&](size_t i, int c) {
    const int d = int(m.log2Of[w.live[i * 3 + c]]) - int(m.log2Of[w.base[i * 3 + c]]);
    return std::clamp(d + 256, 0, 511);
  };
  constexpr size_t kEvery = 4;
  for (size_t i = 0; i < cells; i += kEvery) {
    if (skip != nullptr && skip[i] != 0) continue;
    const uint16_t* b = w.base + i * 3;
    if (b[0] < kGainFloor || b[1] < kGainFloor || b[2] < kGainFloor) continue;
    for (int c = 0; c < 3; ++c) ++m.ratios[c][bin(i, c)];
    ++counted;
  }
  if (counted == 0) return;
  int median[3] = {};
  for (int c = 0; c < 3; ++c) {
    size_t below = 0;
    while (median[c] < 511 && (below + m.ratios[c][median[c]]) * 2 <= counted) {
      below += m.ratios[c][median[c]++];
    }
  }
  uint64_t sumLive[3] = {}, sumBase[3] = {};
  for (size_t i = 0; i < cells; i += kEvery) {
    if (skip != nullptr && skip[i] != 0) continue;
    const uint16_t* b = w.base + i * 3;
    if (b[0] < kGainFloor || b[1] < kGainFloor || b[2] < kGainFloor) continue;
    for (int c = 0; c < 3; ++c) {
      if (std::abs(bin(i, c) - median[c]) > 4) continue;
      sumLive[c] += w.live[i * 3 + c];
      sumBase[c] += b[c];
    }
  }
  for (int c = 0; c < 3; ++c) {
    // Sums of up to 2^28 cells of at most 4080, times 4096, fit 64 bits.
    if (sumBase[c] == 0) continue;
    const uint64_t g = (sumLive[c] * 4096 + sumBase[c] / 2) / sumBase[c];
    m.gain[c] = static_cast<uint32_t>(std::clamp<uint64_t>(g, 2048, 8192));
  }
}

// work.diff: the three channels' summed difference of live from the base scaled
// by the gains.
void Differences(StageWork& w, const uint32_t gain[3]) {
  const size_t cells = w.cells();
  for (size_t i = 0; i < cells; ++i) {
    uint32_t e = 0;
    for (int c = 0; c < 3; ++c) {
      const int expected = static_cast<int>((gain[c] * w.base[i * 3 + c] + 2048) >> 12);
      e += static_cast<uint32_t>(std::abs(static_cast<int>(w.live[i * 3 + c]) - expected));
    }
    w.diff[i] = static_cast<uint16_t>(std::min<uint32_t>(e, 0xFFFF));
  }
}

// The noise level from the cells not in `skip` (all when null): the lower
// quarter of their differences, scaled to where the median of noise alone lies.
// What moved does not raise it while it covers less than three quarters.
uint32_t NoiseOf(const StageWork& w, const uint8_t* skip, uint32_t histogram[1024]) {
  std::fill(histogram, histogram + 1024, 0);
  const size_t cells = w.cells();
  size_t counted = 0;
  for (size_t i = 0; i < cells; ++i) {
    if (skip != nullptr && skip[i] != 0) continue;
    ++histogram[std::min<uint32_t>(w.diff[i], 1023)];
    ++counted;
  }
  size_t below = 0;
  for (uint32_t v = 0; v < 1024; ++v) {
    below += histogram[v];
    if (below * 4 > counted) return v * 3 / 2;
  }
  return 1023 * 3 / 2;
}

}  // namespace

MaskMemory::MaskMemory() {
  log2Of[0] = 0;
  for (int v = 1; v < 4096; ++v) log2Of[v] = static_cast<uint16_t>(std::lround(256 * std::log2(v)));
  std::fill(&ratios[0][0], &ratios[0][0] + 3 * 512, 0);
  std::fill(histogram, histogram + 1024, 0);
}

void CellMeans(const StageWork& w, const uint8_t* picture, uint16_t* cells) {
  const size_t row = size_t(w.width) * 3;
  const int whole = w.width / kCell;
  const int cut = w.width - whole * kCell;
  for (int cy = 0; cy < w.ch; ++cy) {
    const int y0 = cy * kCell;
    const int rows = std::min(kCell, w.height - y0);
    const uint8_t* p = picture + size_t(y0) * row;
    uint16_t* sum = w.rowSum;
    if (rows == kCell) {
      const uint8_t *p1 = p + row, *p2 = p1 + row, *p3 = p2 + row;
      for (size_t i = 0; i < row; ++i) sum[i] = uint16_t(p[i] + p1[i] + p2[i] + p3[i]);
    } else {
      for (size_t i = 0; i < row; ++i) sum[i] = p[i];
      for (int r = 1; r < rows; ++r) {
        const uint8_t* q = p + size_t(r) * row;
        for (size_t i = 0; i < row; ++i) sum[i] = uint16_t(sum[i] + q[i]);
      }
    }
    uint16_t* out = cells + size_t(cy) * w.cw * 3;
    // A whole cell's sum is at most 16 * 255 = 4080.
    for (int cx = 0; cx < whole; ++cx) {
      const uint16_t* s = sum + size_t(cx) * kCell * 3;
      uint16_t* o = out + size_t(cx) * 3;
      o[0] = uint16_t(s[0] + s[3] + s[6] + s[9]);
      o[1] = uint16_t(s[1] + s[4] + s[7] + s[10]);
      o[2] = uint16_t(s[2] + s[5] + s[8] + s[11]);
    }
    if (rows < kCell) {
      const uint32_t n = uint32_t(rows * kCell);
      for (int k = 0; k < whole * 3; ++k) out[k] = uint16_t((out[k] * 16u + n / 2) / n);
    }
    if (cut > 0) {
      const uint16_t* s = sum + size_t(whole) * kCell * 3;
      const uint32_t n = uint32_t(rows * cut);
      for (int c = 0; c < 3; ++c) {
        uint32_t v = 0;
        for (int k = 0; k < cut; ++k) v += s[k * 3 + c];
        out[size_t(whole) * 3 + c] = uint16_t((v * 16 + n / 2) / n);
      }
    }
  }
}

void UpdateMask(StageWork& w, MaskMemory& m) {
  const size_t cells = w.cells();
  if (m.fresh) {
    std::memset(w.held, 0, cells);
    std::memset(w.person, 0, cells);
    std::memset(w.alpha, 0, cells);
  }

  const uint8_t* last = m.fresh ? nullptr : w.person;
  Gains(w, last, m);
  Differences(w, m.gain);
  // The base's own picture shows no noise at all.
  if (!m.fresh) {
    const uint32_t noise = NoiseOf(w, last, m.histogram);
    m.noise = m.noiseKnown ? (m.noise * 3 + noise + 2) / 4 : noise;
    m.noiseKnown = true;
  }
  const uint32_t high = HighThreshold(m.noise), low = LowThreshold(m.noise);
  for (size_t i = 0; i < cells; ++i) w.held[i] = w.diff[i] > (w.held[i] != 0 ? low : high) ? 1 : 0;

  // The hole fill's queue is free until then: the column sums go there.
  uint8_t* column = reinterpret_cast<uint8_t*>(w.queue);
  Majority(w, w.held, w.scratch, column);
  Majority(w, w.scratch, w.person, column);
  FillHoles(w, w.person, w.scratch, w.queue, cells / kHoleShare);

  const int cw = w.cw, ch = w.ch;
  for (int y = 0; y < ch; ++y) {
    for (int x = 0; x < cw; ++x) {
      const size_t i = size_t(y) * cw + x;
      int a = 0;
      if (w.person[i] != 0) {
        a = 255;
        const bool edge = (x > 0 && w.person[i - 1] == 0) || (x + 1 < cw && w.person[i + 1] == 0) ||
                          (y > 0 && w.person[i - cw] == 0) || (y + 1 < ch && w.person[i + cw] == 0);
        if (edge) {
          uint32_t ref = 0;
          for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
              const int nx = x + dx, ny = y + dy;
              if (nx < 0 || ny < 0 || nx >= cw || ny >= ch) continue;
              const size_t n = size_t(ny) * cw + nx;
              if (w.person[n] != 0) ref = std::max<uint32_t>(ref, w.diff[n]);
            }
          }
          if (ref > high && ref > m.noise) {
            const int64_t num = int64_t(w.diff[i]) - m.noise;
            a = static_cast<int>(std::clamp<int64_t>(num * 255 / (ref - m.noise), 0, 255));
          }
        }
      }
      const int before = w.alpha[i];
      if (!m.fresh && std::abs(a - before) < kSteadyAlpha) a = (a + before + 1) / 2;
      w.alpha[i] = static_cast<uint8_t>(a);
    }
  }
  m.fresh = false;
}

}  // namespace lumiflic::background
