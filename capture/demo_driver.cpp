/*
 * Draws a synthetic test picture, a still scene with a bouncing ball, and offers it as a camera.
 * What is drawn follows from the format, the size and a frame index alone. With the clock running,
 * a grab renders the index the clock made ready; without it, each grab draws the next index by
 * itself. Format and index live in a state shared between a source and its drivers, so a later
 * driver goes on where the last one stopped.
 */
#include "capture/demo_driver.h"

#include <algorithm>
#include <cstring>

#include "pipeline/translatable.h"

namespace lumiflic {

namespace {

struct Colour {
  uint8_t b, g, r;
};

constexpr Colour kBars[8] = {
    {255, 255, 255}, {0, 255, 255}, {255, 255, 0}, {0, 255, 0},
    {255, 0, 255},   {0, 0, 255},   {255, 0, 0},   {0, 0, 0},
};
constexpr Colour kBall = {0, 140, 255};
constexpr Colour kBallRim = {20, 40, 90};

// 0, 1, ..., range, range - 1, ..., 1, 0, 1, ...
uint32_t Triangle(uint32_t t, uint32_t range) {
  if (range == 0) return 0;
  // One full swing takes 2 * range steps: for range 3, t = 4 gives p = 4, past the turn, and the
  // result is 6 - 4 = 2.
  const uint32_t p = t % (2 * range);
  return p <= range ? p : 2 * range - p;
}

// Positions are scaled to 0..1023, so the bands keep their share as the size changes: at 480 rows
// the bars take rows 0 to 179, the four ramps 180 to 329, and the checkerboard and stripes the
// rest.
Colour Background(uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
  const uint32_t u = x * 1024 / w;
  const uint32_t v = y * 1024 / h;
  if (v < 384) return kBars[u * 8 / 1024];
  if (v < 704) {
    // Divides by w - 1 so that the last column reaches the full 255; a picture one pixel wide
    // would divide by zero and gets 0 instead.
    const auto ramp = static_cast<uint8_t>(w > 1 ? x * 255 / (w - 1) : 0);
    switch ((v - 384) / 80) {
      case 0:
        return {ramp, ramp, ramp};
      case 1:
        return {0, 0, ramp};
      case 2:
        return {0, ramp, 0};
      default:
        return {ramp, 0, 0};
    }
  }
  if (x < w / 2) {
    const uint32_t square = std::max<uint32_t>(1, h / 24);
    return ((x / square + y / square) & 1) != 0 ? Colour{255, 255, 255} : Colour{0, 0, 0};
  }
  // Stripes 1, 2, 4 and 8 pixels wide, one width per quarter of the right half.
  const uint32_t c = x - w / 2;
  const uint32_t quarter = std::max<uint32_t>(1, (w - w / 2) / 4);
  // Capped at 3 because the quarter is rounded down: at w = 650 it is 81, and the last column, c =
  // 324, would give 4.
  const uint32_t shift = std::min<uint32_t>(3, c / quarter);
  return ((c >> shift) & 1) != 0 ? Colour{255, 255, 255} : Colour{0, 0, 0};
}

uint8_t Clamp8(int32_t v) {
  return static_cast<uint8_t>(std::clamp(v, 0, 255));
}

// Full-range BT.601, the inverse of the conversion the frame store applies, in
// 16-bit fixed point with rounding.
uint8_t LumaOf(const uint8_t* p) {
  return Clamp8((19595 * p[2] + 38470 * p[1] + 7471 * p[0] + 32768) >> 16);
}
uint8_t ChromaUOf(int32_t r, int32_t g, int32_t b) {
  // The weights add up to 0, so greys land on 128. Pure blue gives 128 + 128 = 256, which the
  // clamp brings to 255.
  return Clamp8(((-11059 * r - 21709 * g + 32768 * b + 32768) >> 16) + 128);
}
uint8_t ChromaVOf(int32_t r, int32_t g, int32_t b) {
  return Clamp8(((32768 * r - 27439 * g - 5329 * b + 32768) >> 16) + 128);
}

}  // namespace

namespace {

struct Ball {
  int32_t cx, cy, r, rim;
};

// The ball bounces across the whole picture, so it crosses every band.
Ball BallAt(uint32_t w, uint32_t h, uint32_t frameIndex) {
  // At 640x480 the radius is 60 and the centre starts at (60, 60), moving 16 columns and 13 rows a
  // frame. At frame 33 the column offset would be 528, past the range of 520, so it folds back to
  // 512.
  const auto r = static_cast<int32_t>(std::max<uint32_t>(2, h / 8));
  const uint32_t d = 2 * static_cast<uint32_t>(r);
  const uint32_t rangeX = w > d ? w - d : 0;
  const uint32_t rangeY = h > d ? h - d : 0;
  const auto dx =
      static_cast<int32_t>(Triangle(frameIndex * std::max<uint32_t>(1, w / 40), rangeX));
  const auto dy =
      static_cast<int32_t>(Triangle(frameIndex * std::max<uint32_t>(1, h / 36), rangeY));
  return {r + dx, r + dy, r, std::max(1, r / 6)};
}

// Columns x0 <= x < x1 of picture row y of the still scene, B,G,R, into `row`
// (indexed by x).
void BackgroundSpan(uint32_t w, uint32_t h, uint32_t y, uint32_t x0, uint32_t x1, uint8_t* row) {
  for (uint32_t x = x0; x < x1; ++x) {
    const Colour c = Background(x, y, w, h);
    row[x * 3 + 0] = c.b;
    row[x * 3 + 1] = c.g;
    row[x * 3 + 2] = c.r;
  }
}

// Whether the ball covers any pixel of row y.
bool BallOnRow(const Ball& ball, uint32_t y) {
  const int32_t dy = static_cast<int32_t>(y) - ball.cy;
  return dy >= -ball.r && dy <= ball.r;
}

// The ball's pixels of row y drawn over `row`, between columns x0 and x1.
void BallSpan(uint32_t w, const Ball& ball, uint32_t y, uint8_t* row) {
  const int32_t dy = static_cast<int32_t>(y) - ball.cy;
  if (dy < -ball.r || dy > ball.r) return;
  const int32_t inner = (ball.r - ball.rim) * (ball.r - ball.rim);
  const int32_t x0 = std::max(0, ball.cx - ball.r);
  const int32_t x1 = std::min(static_cast<int32_t>(w), ball.cx + ball.r + 1);
  for (int32_t x = x0; x < x1; ++x) {
    const int32_t d2 = (x - ball.cx) * (x - ball.cx) + dy * dy;
    if (d2 > ball.r * ball.r) continue;
    const Colour c = d2 >= inner ? kBallRim : kBall;
    row[x * 3 + 0] = c.b;
    row[x * 3 + 1] = c.g;
    row[x * 3 + 2] = c.r;
  }
}

// Picture row y of the scene, B,G,R, into `row` (w * 3 bytes).
void SceneRow(uint32_t w, uint32_t h, const Ball& ball, uint32_t y, uint8_t* row) {
  BackgroundSpan(w, h, y, 0, w, row);
  BallSpan(w, ball, y, row);
}

// Pairs x0 / 2 <= k < x1 / 2 of a B,G,R row (x0, x1 even) into YUYV.
void YuyvSpan(const uint8_t* bgr, uint32_t x0, uint32_t x1, uint8_t* dst) {
  // Two neighbours share one chroma pair, taken from their average, while each keeps its own luma.
  // A last column without a partner is not written.
  for (uint32_t x = x0; x + 1 < x1; x += 2) {
    const uint8_t* p0 = bgr + x * 3;
    const uint8_t* p1 = p0 + 3;
    const int32_t b = (p0[0] + p1[0] + 1) / 2;
    const int32_t g = (p0[1] + p1[1] + 1) / 2;
    const int32_t r = (p0[2] + p1[2] + 1) / 2;
    dst[x * 2 + 0] = LumaOf(p0);
    dst[x * 2 + 1] = ChromaUOf(r, g, b);
    dst[x * 2 + 2] = LumaOf(p1);
    dst[x * 2 + 3] = ChromaVOf(r, g, b);
  }
}

}  // namespace

void RenderDemoScene(uint32_t width, uint32_t height, uint32_t frameIndex,
                     std::vector<uint8_t>& bgr) {
  bgr.resize(size_t{width} * height * 3);
  const Ball ball = BallAt(width, height, frameIndex);
  for (uint32_t y = 0; y < height; ++y) {
    SceneRow(width, height, ball, y, bgr.data() + size_t{y} * width * 3);
  }
}

void RenderDemoFrame(const DriverFormat& format, uint32_t frameIndex, std::vector<uint8_t>& out,
                     std::vector<uint8_t>& rowScratch) {
  const uint32_t w = format.width;
  const uint32_t h = format.height;
  const Ball ball = BallAt(w, h, frameIndex);
  if (format.pixelFormat == kFourccYuyv) {
    out.resize(size_t{w} * h * 2);
    rowScratch.resize(size_t{w} * 3);
    for (uint32_t y = 0; y < h; ++y) {
      SceneRow(w, h, ball, y, rowScratch.data());
      YuyvSpan(rowScratch.data(), 0, w, out.data() + size_t{y} * w * 2);
    }
    return;
  }
  // BGR24, bottom-up as the format record says.
  out.resize(size_t{w} * h * 3);
  for (uint32_t y = 0; y < h; ++y) {
    SceneRow(w, h, ball, y, out.data() + size_t{h - 1 - y} * w * 3);
  }
}

void DemoScene::Render(const DriverFormat& format, uint32_t frameIndex, std::vector<uint8_t>& out) {
  const uint32_t w = format.width, h = format.height;
  const bool yuyv = format.pixelFormat == kFourccYuyv;
  if (!yuyv && format.pixelFormat != kFourccBgr3) {
    RenderDemoFrame(format, frameIndex, out, row_);
    return;
  }
  if (format != format_ || still_.empty()) {
    // The still scene in the format's own bytes: a frame without the ball.
    format_ = format;
    // Frame 0 is drawn in full, then the rows its ball covers are written again without it, which
    // leaves the bare background.
    RenderDemoFrame(format, 0, still_, row_);
    // The BGR branch of RenderDemoFrame leaves row_ untouched, so its size is set here.
    row_.resize(size_t{w} * 3);
    const Ball first = BallAt(w, h, 0);
    for (uint32_t y = 0; y < h; ++y) {
      if (!BallOnRow(first, y)) continue;
      BackgroundSpan(w, h, y, 0, w, row_.data());
      if (yuyv) {
        YuyvSpan(row_.data(), 0, w, still_.data() + size_t{y} * w * 2);
      } else {
        std::memcpy(still_.data() + size_t{h - 1 - y} * w * 3, row_.data(), size_t{w} * 3);
      }
    }
  }
  out.resize(still_.size());
  std::memcpy(out.data(), still_.data(), still_.size());
  // Only the ball's rows, and in them only the pairs it touches.
  const Ball ball = BallAt(w, h, frameIndex);
  // Rounded outwards to even columns, since YUYV is written in pairs: at 640x480, the ball of
  // frame 1 has its centre at 76 and covers columns 16 to 136, so x0 = 16 and x1 = 138.
  const uint32_t x0 = static_cast<uint32_t>(std::max(0, ball.cx - ball.r)) & ~1u;
  const uint32_t x1 =
      std::min(w, (static_cast<uint32_t>(std::max(0, ball.cx + ball.r + 1)) + 1) & ~1u);
  for (uint32_t y = 0; y < h; ++y) {
    if (!BallOnRow(ball, y)) continue;
    if (yuyv) {
      // row_ still holds the ball from the row before, and a pair at the ball's edge averages in a
      // background pixel, so the background is redrawn first.
      BackgroundSpan(w, h, y, x0, x1, row_.data());
      BallSpan(w, ball, y, row_.data());
      YuyvSpan(row_.data(), x0, x1, out.data() + size_t{y} * w * 2);
    } else {
      BallSpan(w, ball, y, out.data() + size_t{h - 1 - y} * w * 3);
    }
  }
}

std::vector<DriverFormat> DemoFormats() {
  std::vector<DriverFormat> formats;
  const uint32_t sizes[][3] = {{320, 240, 60}, {640, 480, 30}, {1280, 720, 30}};
  // YUYV comes first and so supplies the front entry, 320x240 at 60 fps, which a default
  // DemoDriverSource starts in.
  for (uint32_t fourcc : {kFourccYuyv, kFourccBgr3, kFourccMjpg}) {
    const char* description = fourcc == kFourccYuyv   ? "YUYV 4:2:2"
                              : fourcc == kFourccBgr3 ? "BGR 24-bit"
                                                      : "Motion-JPEG";
    for (const auto& s : sizes)
      formats.push_back({fourcc, s[0], s[1], false, description, 1, s[2]});
  }
  return formats;
}

VideoFormat DemoVideoFormat(const DriverFormat& f) {
  const auto w = static_cast<int32_t>(f.width);
  const auto h = static_cast<int32_t>(f.height);
  if (f.pixelFormat == kFourccYuyv) return MakeYuy2Format(w, h);
  // MJPEG arrives decoded, as from a V4L2 camera.
  return MakeBgr24Format(w, h);
}

DemoCaptureDriver::DemoCaptureDriver(std::shared_ptr<DemoCameraState> state)
    : state_(std::move(state)) {}

std::string DemoCaptureDriver::Name() const {
  // English like every device's card name; the window shows it through the catalogs.
  return N_("Demo Camera");
}

bool DemoCaptureDriver::Connect() {
  connected_ = true;
  return true;
}

void DemoCaptureDriver::Disconnect() {
  StopClock();
  connected_ = false;
}

std::vector<DriverFormat> DemoCaptureDriver::Formats() const {
  return DemoFormats();
}

bool DemoCaptureDriver::SetFormat(const DriverFormat& format) {
  for (const DriverFormat& f : DemoFormats()) {
    if (f.pixelFormat == format.pixelFormat && f.width == format.width &&
        f.height == format.height) {
      // Stores the table's entry rather than the caller's, so the interval and description are the
      // table's own.
      state_->format = f;
      if (clock_.Running()) StartClock();
      return true;
    }
  }
  return false;
}

VideoFormat DemoCaptureDriver::CurrentFormat() const {
  return DemoVideoFormat(state_->format);
}

void DemoCaptureDriver::SetFrameArrival(FrameArrival* arrival) {
  // Connect does not start the clock, so the arrival is to be set after it.
  arrival_ = arrival;
  if (arrival_ == nullptr) {
    StopClock();
  } else if (connected_ && !clock_.Running()) {
    StartClock();
  }
}

void DemoCaptureDriver::StartClock() {
  const DriverFormat& f = state_->format;
  constexpr int64_t kSecondNs = 1'000'000'000;
  // An interval of 1/60 gives 16,666,666 ns, rounded down; one with a 0 in it falls back to 30
  // frames a second.
  const int64_t periodNs = f.intervalNumerator != 0 && f.intervalDenominator != 0
                               ? kSecondNs * f.intervalNumerator / f.intervalDenominator
                               : kSecondNs / 30;
  frames_.SetListener(nullptr);
  clock_.Start(periodNs, state_->frameIndex, frames_);
  frames_.SetListener(arrival_);
}

void DemoCaptureDriver::StopClock() {
  // The listener goes first so that a frame finished while the clock stops wakes nobody. The last
  // Take discards a frame left ready, which the next run could otherwise hand out as new.
  frames_.SetListener(nullptr);
  clock_.Stop();
  frames_.Take();
}

bool DemoCaptureDriver::GrabFrame(FrameReceiver& receiver) {
  if (!connected_) return false;
  int64_t captureNs = 0;
  if (clock_.Running()) {
    // The frame the clock made ready, which woke the tick; those it replaced are
    // skipped, as a real camera's would be.
    const auto ready = frames_.Take();
    if (!ready) return false;
    // Taking over the clock's index keeps the picture in step with time when frames were skipped:
    // index 7 ready after 4 draws 7 and leaves 8 for the next grab or start.
    state_->frameIndex = ready->item;
    captureNs = ready->captureNs;
  } else {
    captureNs = MonotonicNowNs();
  }
  const DriverFormat& format = state_->format;
  if (format.pixelFormat == kFourccMjpg) {
    // What a webcam sends in this format, then what the V4L2 driver makes of it.
    RenderDemoScene(format.width, format.height, state_->frameIndex++, rowScratch_);
    const size_t sent = jpeg_.Encode(rowScratch_.data(), format.width, format.height, sent_);
    if (sent == 0 || !jpeg_.Decode(sent_.data(), sent, format.width, format.height, frame_)) {
      return false;
    }
  } else {
    scene_.Render(format, state_->frameIndex++, frame_);
  }
  FrameView header;
  header.captureNs = captureNs;
  // Points into frame_, which the next grab overwrites, so the receiver must copy what it keeps.
  header.data = frame_.data();
  header.bufferLength = static_cast<uint32_t>(frame_.size());
  header.whole = true;
  receiver.OnFrame(header);
  return true;
}

DemoDriverSource::DemoDriverSource() : DemoDriverSource(DemoFormats().front()) {}

DemoDriverSource::DemoDriverSource(const DriverFormat& initial)
    : state_(std::make_shared<DemoCameraState>()) {
  state_->format = initial;
}

std::unique_ptr<CaptureDriver> DemoDriverSource::DriverAt(int index) {
  if (index != 0) return nullptr;
  // Each call makes a new driver on the same shared state, so format and frame index outlive a
  // single driver.
  return std::make_unique<DemoCaptureDriver>(state_);
}

}  // namespace lumiflic
