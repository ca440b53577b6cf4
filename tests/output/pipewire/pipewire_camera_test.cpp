// The PipeWire camera against a real daemon: run inside the private session of
// tests/support/pipewire-session.sh.
#include "output/pipewire/pipewire_camera.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

#include "pipeline/bgr_to_yuyv.h"
#include "pipewire_reader.h"

namespace lumiflic {
namespace {

using namespace std::chrono_literals;
using testing::ListPipeWireNodes;
using testing::PipeWireReader;

struct Picture {
  uint16_t width = 0, height = 0;
  std::vector<uint8_t> bgr;
  std::vector<uint8_t> yuyv;  // what readers must get
};

// Every byte value in every channel, so a wrong coefficient, range or row order shows.
Picture MakePicture(uint16_t width, uint16_t height, uint8_t seed) {
  Picture p{width, height, std::vector<uint8_t>(size_t{width} * height * 3), {}};
  // The multiplication spreads neighbouring seeds far apart. This and the steps below overflow on
  // purpose: unsigned arithmetic wraps at 32 bits.
  uint32_t x = seed * 2654435761u + 1;
  for (uint8_t& v : p.bgr) {
    x = x * 1103515245u + 12345u;
    // Bits 16 to 23 are used because the low bits of such a generator repeat after a few steps.
    v = static_cast<uint8_t>(x >> 16);
  }
  p.yuyv.resize(size_t{width & ~1u} * 2 * height);
  ConvertBgrToYuyvPlain(p.bgr.data(), p.yuyv.data(), width, height);
  return p;
}

// Submits the current picture 30 times a second, as the window's ticks do with a
// 30 fps camera; a paused ticker is a stalled camera.
class Ticker {
 public:
  // The thread starts in the body, when the other members are ready. Camera and pictures are held
  // by address, so they have to outlive the ticker: the tests declare them before it.
  Ticker(PipeWireCamera& camera, const Picture& first) : camera_(camera), picture_(&first) {
    thread_ = std::thread([this] {
      auto next = std::chrono::steady_clock::now();
      while (!stop_) {
        if (!paused_) {
          // Held through Submit, so once Show has returned no older picture can still be on its
          // way into the camera.
          std::lock_guard<std::mutex> lock(mutex_);
          camera_.Submit(picture_->bgr.data(), picture_->width, picture_->height);
        }
        // Deadlines are counted from the one before, not from now, so the time Submit takes does
        // not slow the rate.
        next += std::chrono::nanoseconds(1'000'000'000 / 30);
        std::this_thread::sleep_until(next);
      }
    });
  }
  // Takes no lock, so a tick that has already passed the check may still submit one picture.
  void Pause() { paused_ = true; }
  ~Ticker() {
    // The flag has to be set before the join. The thread sees it after its current sleep, about 33
    // ms at most.
    stop_ = true;
    thread_.join();
  }
  void Show(const Picture& p) {
    std::lock_guard<std::mutex> lock(mutex_);
    picture_ = &p;
  }

 private:
  PipeWireCamera& camera_;
  std::mutex mutex_;
  const Picture* picture_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> paused_{false};
  std::thread thread_;
};

size_t NodesNamed(const char* name) {
  return ListPipeWireNodes().count(name);
}

// Up to 100 rounds with 50 ms sleeps, about five seconds plus the listing itself. A count of 0
// waits for the node to go away.
bool WaitForNodes(const char* name, size_t count) {
  for (int i = 0; i < 100; ++i) {
    if (NodesNamed(name) == count) return true;
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

// The rate a reader sees on a loaded test machine: never above the declared rate,
// and frames keep coming. The rate itself is measured in a quiet run (bench/).
void ExpectPaced(double fps, double declared) {
  // A tenth of slack for jitter: a declared 30 allows up to 33.
  EXPECT_LE(fps, declared * 1.1);
  EXPECT_GE(fps, 2.0);
}

// Divides gaps by time, not frames by time: 50 frames from index 5 are 44 gaps. `from` has to lie
// before the last frame, or there is no span to divide by.
double FramesPerSecond(const std::vector<PipeWireReader::Frame>& frames, size_t from) {
  const auto span = frames.back().arrived - frames[from].arrived;
  return static_cast<double>(frames.size() - 1 - from) /
         std::chrono::duration<double>(span).count();
}

TEST(PipeWireCamera, PublishesACameraNodeThatBrowsersList) {
  PipeWireCamera camera;
  ASSERT_TRUE(camera.Start(64, 48, 30));
  ASSERT_TRUE(WaitForNodes(kPipeWireCameraNodeName, 1));
  // A copy, because the list it comes from is a temporary that is gone after this line.
  auto props = ListPipeWireNodes().find(kPipeWireCameraNodeName)->second;
  EXPECT_EQ(props["media.class"], "Video/Source");
  EXPECT_EQ(props["media.role"], "Camera");
  EXPECT_EQ(props["node.description"], "Lumiflic Camera");
  EXPECT_NE(camera.NodeId(), 0u);
}

TEST(PipeWireCamera, ReadersGetExactlyTheConvertedPicturesInOrder) {
  // An odd width: the last column is dropped, as on the loopback device.
  const Picture first = MakePicture(65, 48, 1), second = MakePicture(65, 48, 2);
  PipeWireCamera camera;
  ASSERT_TRUE(camera.Start(65, 48, 30));
  Ticker ticker(camera, first);
  PipeWireReader reader;
  ASSERT_TRUE(reader.Start(kPipeWireCameraNodeName));
  ASSERT_TRUE(reader.WaitForFrames(5, 5s));
  ticker.Show(second);
  // Frames of the first picture may still be under way when Show returns, so ten more are awaited
  // to be sure of reaching the second.
  ASSERT_TRUE(reader.WaitForFrames(reader.FrameCount() + 10, 5s));
  bool sawSecond = false;
  for (const auto& f : reader.Frames()) {
    EXPECT_EQ(f.width, 64u);
    EXPECT_EQ(f.height, 48u);
    if (f.yuyv == second.yuyv) {
      sawSecond = true;
    } else {
      EXPECT_FALSE(sawSecond) << "an older picture after a newer one";
      EXPECT_EQ(f.yuyv, first.yuyv);
    }
  }
  EXPECT_TRUE(sawSecond);
}

TEST(PipeWireCamera, TwoReadersAtOnceBothGetThePicturesPaceAndTheRateWhenTheyStall) {
  const Picture p = MakePicture(160, 120, 3);
  PipeWireCamera camera;
  ASSERT_TRUE(camera.Start(160, 120, 30));
  Ticker ticker(camera, p);
  PipeWireReader a, b;
  ASSERT_TRUE(a.Start(kPipeWireCameraNodeName));
  ASSERT_TRUE(b.Start(kPipeWireCameraNodeName));
  // The first frames come while the graph settles; the rate is taken after them.
  ASSERT_TRUE(a.WaitForFrames(50, 10s));
  ASSERT_TRUE(b.WaitForFrames(50, 10s));
  for (PipeWireReader* r : {&a, &b}) {
    const auto frames = r->Frames();
    ExpectPaced(FramesPerSecond(frames, 5), 30.0);
    EXPECT_EQ(frames.back().yuyv, p.yuyv);
  }
  // No new pictures: the latest goes on at the declared rate.
  ticker.Pause();
  const size_t paused = a.FrameCount();
  ASSERT_TRUE(a.WaitForFrames(paused + 40, 10s));
  // Skips five frames around the pause, which may still follow the ticker. At least 34 gaps are
  // left to measure.
  ExpectPaced(FramesPerSecond(a.Frames(), paused + 5), 30.0);
}

TEST(PipeWireCamera, ASizeChangeRenegotiatesWithTheSameNode) {
  const Picture large = MakePicture(64, 48, 4), small = MakePicture(32, 24, 5);
  PipeWireCamera camera;
  ASSERT_TRUE(camera.Start(64, 48, 30));
  Ticker ticker(camera, large);
  PipeWireReader reader;
  ASSERT_TRUE(reader.Start(kPipeWireCameraNodeName));
  ASSERT_TRUE(reader.WaitForFrames(3, 5s));
  const uint32_t node = camera.NodeId();
  // From here the ticker submits 32 x 24 without a new Start: the camera has to take the change
  // from Submit itself.
  ticker.Show(small);
  bool sawSmall = false;
  for (int i = 0; i < 100 && !sawSmall; ++i) {
    // The result is ignored because frames may pause while the format changes. The loop bounds the
    // wait.
    reader.WaitForFrames(reader.FrameCount() + 1, 1s);
    const auto frames = reader.Frames();
    const auto& f = frames.back();
    sawSmall = f.width == 32 && f.height == 24 && f.yuyv == small.yuyv;
  }
  EXPECT_TRUE(sawSmall);
  EXPECT_EQ(camera.NodeId(), node);
  EXPECT_TRUE(camera.Running());
}

TEST(PipeWireCamera, TheNodeGoesWithTheOutput) {
  PipeWireCamera camera;
  ASSERT_TRUE(camera.Start(64, 48, 30));
  ASSERT_TRUE(WaitForNodes(kPipeWireCameraNodeName, 1));
  camera.Stop();
  // Polled, as the daemon's list may lag a little behind Stop.
  EXPECT_TRUE(WaitForNodes(kPipeWireCameraNodeName, 0));
  EXPECT_FALSE(camera.Running());
  // And comes back with it.
  ASSERT_TRUE(camera.Start(64, 48, 30));
  EXPECT_TRUE(WaitForNodes(kPipeWireCameraNodeName, 1));
}

TEST(PipeWireCamera, GStreamersReaderGetsTheConvertedPicture) {
  const Picture p = MakePicture(64, 48, 6);
  PipeWireCamera camera;
  ASSERT_TRUE(camera.Start(64, 48, 30));
  Ticker ticker(camera, p);
  ASSERT_TRUE(WaitForNodes(kPipeWireCameraNodeName, 1));
  const std::string out = ::testing::TempDir() + "pipewiresrc.yuyv";
  const std::string command =
      "gst-launch-1.0 -q pipewiresrc target-object=" + std::string(kPipeWireCameraNodeName) +
      " 'stream-properties=props,media.type=Video,media.category=Capture,media.role=Camera'"
      " num-buffers=5 ! video/x-raw,format=YUY2,width=64,height=48 ! filesink location=" +
      out;
  // With `timeout`, a reader that gets no frames ends with a non-zero status after 20 seconds
  // instead of hanging the test.
  ASSERT_EQ(std::system(("timeout 20 " + command).c_str()), 0);
  std::ifstream file(out, std::ios::binary);
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
  // Five frames of 64 * 48 * 2 = 6144 bytes make 30,720, with nothing between them, so frame i
  // starts at i * 6144.
  ASSERT_EQ(bytes.size(), 5 * p.yuyv.size());
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_TRUE(std::equal(p.yuyv.begin(), p.yuyv.end(), bytes.begin() + i * p.yuyv.size()))
        << "frame " << i;
  }
  std::remove(out.c_str());
}

TEST(PipeWireCamera, WithoutADaemonItStaysOffAndSaysSo) {
  ::setenv("PIPEWIRE_REMOTE", "lumiflic-test-no-such-daemon", 1);
  PipeWireCamera camera;
  const bool started = camera.Start(64, 48, 30);
  // Both answers are stored and checked after the variable is removed, so a failed check cannot
  // leave it set for later tests.
  const bool answers = PipeWireCamera::DaemonAnswers();
  ::unsetenv("PIPEWIRE_REMOTE");
  EXPECT_FALSE(started);
  EXPECT_FALSE(answers);
  ASSERT_TRUE(camera.Fault());
  EXPECT_EQ(camera.Fault()->kind, PipeWireFaultKind::kNoDaemon);
  EXPECT_NE(DescribePipeWireFault(*camera.Fault()).find("start PipeWire"), std::string::npos);
  // A null picture will do here, since a camera that did not start refuses before it needs the
  // bytes.
  EXPECT_FALSE(camera.Submit(nullptr, 64, 48));
  // The daemon is found again as soon as the variable is gone, so the earlier failure is not
  // remembered.
  EXPECT_TRUE(PipeWireCamera::DaemonAnswers());
}

}  // namespace
}  // namespace lumiflic
