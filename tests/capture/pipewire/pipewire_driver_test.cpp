// Cameras through PipeWire, against test camera nodes of another process inside
// the private session of tests/support/pipewire-session.sh.
#include "capture/pipewire/pipewire_driver.h"

#include <gtest/gtest.h>
#include <linux/videodev2.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "capture/camera_choices.h"
#include "output/pipewire/pipewire_camera.h"
#include "pipeline/bgr_to_yuyv.h"
#include "test_camera_picture.h"

// Reads frames through the PipeWire driver from camera nodes that separate processes publish, and
// compares them with the known patch picture. A test starts a TestNode, lets WaitForNode poll
// until the daemon lists it with its formats, and then builds a driver or a source; GrabWithin
// polls that driver until a frame has been copied. The node process has to stay alive while frames
// are wanted, except where its end is what the test is about. The portal tests expect opposite
// answers from the session's portal, so they cannot all hold in one session.
extern char** environ;

namespace lumiflic {
namespace {

using namespace std::chrono_literals;
using testing::kPatchColours;
using testing::PatchPicture;

// The patch centres fall on whole pixels (x 16, 48, 80 and y 16, 48), and both sizes are even, as
// the formats with halved chroma need.
constexpr int kW = 96, kH = 64;

// A test camera node in a process of its own, ended by its id.
class TestNode {
 public:
  // An empty v4l2 leaves the last argument out, and the node then names no V4L2 device.
  TestNode(const std::string& name, const std::string& format, const std::string& v4l2 = {}) {
    std::vector<std::string> args = {
        LUMIFLIC_TEST_CAMERA_NODE, name, "Test " + name, format, std::to_string(kW),
        std::to_string(kH)};
    if (!v4l2.empty()) args.push_back(v4l2);
    // posix_spawn wants a null-terminated array of mutable pointers. They point into the strings
    // of args, so args may not change once this is filled.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // After a failed spawn the id is not to be relied on; -1 makes End() do nothing.
    if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
  }
  ~TestNode() { End(); }
  // Returns once the process has exited and been reaped. Resetting the id lets the destructor
  // follow an explicit End() without signalling an id the system may have given to another
  // process. The daemon may still list the node for a moment, so tests wait for its absence as
  // well.
  void End() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

// With present set, returns the node once it has at least one format. With present false, an empty
// node means "no longer listed", so callers test only whether there is a value. No value means the
// time ran out.
std::optional<PipeWireCameraNode> WaitForNode(const std::string& name, bool present = true) {
  // A loaded test machine may take seconds to start the node's process.
  const auto end = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < end) {
    // Listed as soon as it is there; its formats may come a moment later.
    for (auto& n : ListPipeWireCameraNodes()) {
      if (n.name == name && present && !n.formats.empty()) return n;
    }
    if (!present) {
      bool found = false;
      for (auto& n : ListPipeWireCameraNodes()) found |= n.name == name;
      if (!found) return PipeWireCameraNode{};
    }
    std::this_thread::sleep_for(30ms);
  }
  return std::nullopt;
}

// Keeps its own copy of the bytes, so a test can compare them after OnFrame has returned.
struct Copy : FrameReceiver {
  std::vector<uint8_t> bytes;
  bool topDown = false;
  void OnFrame(const FrameView& v) override {
    bytes.assign(v.data, v.data + v.bufferLength);
    topDown = v.topDown;
  }
};

// A false from GrabFrame counts as "no frame yet" and is tried again until the limit, so a driver
// that never delivers fails the test instead of hanging it.
bool GrabWithin(CaptureDriver& driver, Copy& copy, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (driver.GrabFrame(copy)) return true;
    std::this_thread::sleep_for(5ms);
  }
  return false;
}

// The node string is used three ways: as the FORMAT argument of the node's process, in the node's
// name and as the name of the parameterised test.
struct FormatCase {
  const char* node;
  uint32_t fourcc;
  int tolerance;  // per channel at the patches' centres; 0: byte for byte
};

class PipeWireFormats : public ::testing::TestWithParam<FormatCase> {};

TEST_P(PipeWireFormats, TheFormatIsListedTakenAndDelivered) {
  const FormatCase c = GetParam();
  const std::string name = std::string("test-") + c.node;
  TestNode process(name, c.node);
  auto node = WaitForNode(name);
  ASSERT_TRUE(node);
  // The node announces exactly one fixed format, at 30/1 frames a second, which is listed as an
  // interval with denominator 30.
  ASSERT_EQ(node->formats.size(), 1u);
  EXPECT_EQ(node->formats[0].pixelFormat, c.fourcc);
  EXPECT_EQ(node->formats[0].width, uint32_t{kW});
  EXPECT_EQ(node->formats[0].intervalDenominator, 30u);

  PipeWireDriver driver(*node);
  EXPECT_EQ(driver.Name(), "Test " + name + " (PipeWire)");
  ASSERT_TRUE(driver.Connect());
  const VideoFormat f = driver.CurrentFormat();
  EXPECT_EQ(f.width, kW);
  EXPECT_EQ(f.height, kH);
  EXPECT_TRUE(IsAcceptedFormat(f));
  // The driver format keeps the node's own pixel format, while CurrentFormat() tells what
  // receivers get: YUYV stays as it is, and the other formats arrive as 24-bit BGR.
  EXPECT_EQ(driver.CurrentDriverFormat().pixelFormat, c.fourcc);
  Copy copy;
  ASSERT_TRUE(GrabWithin(driver, copy, 10s));
  EXPECT_TRUE(copy.topDown);
  const std::vector<uint8_t> bgr = PatchPicture(kW, kH);
  if (c.fourcc == V4L2_PIX_FMT_YUYV) {
    EXPECT_EQ(f.layout, PixelLayout::kYuy2);
    std::vector<uint8_t> bottomUp(bgr.size()), yuyv(size_t{kW} * kH * 2);
    for (int y = 0; y < kH; ++y) {
      // The converter takes its BGR rows bottom first and PatchPicture gives them top first, so
      // row 0 goes to row 63. The node prepares its picture the same way, which is why the bytes
      // can be compared exactly.
      std::copy_n(&bgr[size_t(y) * kW * 3], kW * 3, &bottomUp[size_t(kH - 1 - y) * kW * 3]);
    }
    ConvertBgrToYuyvPlain(bottomUp.data(), yuyv.data(), kW, kH);
    EXPECT_EQ(copy.bytes, yuyv);
    return;
  }
  EXPECT_EQ(f.layout, PixelLayout::kBgr24);
  ASSERT_EQ(copy.bytes.size(), bgr.size());
  if (c.tolerance == 0) {
    EXPECT_EQ(copy.bytes, bgr);
    return;
  }
  // Samples the centre of each patch, away from the edges where shared chroma or JPEG blocks mix
  // neighbouring colours. Patch 4 is column 1, row 1: x = 3 * 96 / 6 = 48, y = 3 * 64 / 4 = 48.
  for (int patch = 0; patch < 6; ++patch) {
    const int x = (patch % 3 * 2 + 1) * kW / 6, y = (patch / 3 * 2 + 1) * kH / 4;
    for (int ch = 0; ch < 3; ++ch) {
      EXPECT_NEAR(copy.bytes[(size_t(y) * kW + x) * 3 + ch], kPatchColours[patch][ch], c.tolerance)
          << "patch " << patch << " channel " << ch;
    }
  }
}

// Formats that only reorder or drop bytes must match exactly; those that go through YUV or JPEG
// get a few steps of room. V4L2's XBGR32 lies in memory as B, G, R, X despite its name, so it is
// the partner of BGRx.
INSTANTIATE_TEST_SUITE_P(Taken, PipeWireFormats,
                         ::testing::Values(FormatCase{"YUY2", V4L2_PIX_FMT_YUYV, 0},
                                           FormatCase{"BGR", V4L2_PIX_FMT_BGR24, 0},
                                           FormatCase{"RGB", V4L2_PIX_FMT_RGB24, 0},
                                           FormatCase{"BGRx", V4L2_PIX_FMT_XBGR32, 0},
                                           FormatCase{"RGBx", V4L2_PIX_FMT_RGBX32, 0},
                                           FormatCase{"I420", V4L2_PIX_FMT_YUV420, 3},
                                           FormatCase{"NV12", V4L2_PIX_FMT_NV12, 3},
                                           FormatCase{"MJPG", V4L2_PIX_FMT_MJPEG, 4}),
                         [](const auto& info) { return std::string(info.param.node); });

TEST(PipeWireCameras, OurOwnOutputAndListedV4l2DevicesAreNoCamerasToChoose) {
  PipeWireCamera output;
  ASSERT_TRUE(output.Start(64, 48, 30));
  TestNode other("test-other", "YUY2");
  TestNode monitored("test-monitored", "YUY2", "/dev/video7");
  TestNode unlisted("test-unlisted-v4l2", "YUY2", "/dev/video8");
  // All three must be listed before the source refreshes; otherwise a missing test-monitored could
  // just be late rather than filtered out.
  ASSERT_TRUE(WaitForNode("test-other"));
  ASSERT_TRUE(WaitForNode("test-monitored"));
  ASSERT_TRUE(WaitForNode("test-unlisted-v4l2"));
  PipeWireDriverSource source;
  // Only a node whose path is in this set is hidden. /dev/video8 is not in it, so that node has to
  // stay as the way to its camera.
  source.SetListedV4l2Paths([] { return std::set<std::string>{"/dev/video7"}; });
  source.Refresh();
  std::vector<std::string> names;
  for (const auto& n : source.Nodes()) names.push_back(n.name);
  EXPECT_EQ(std::count(names.begin(), names.end(), kPipeWireCameraNodeName), 0);
  EXPECT_EQ(std::count(names.begin(), names.end(), "test-monitored"), 0);
  EXPECT_EQ(std::count(names.begin(), names.end(), "test-other"), 1);
  EXPECT_EQ(std::count(names.begin(), names.end(), "test-unlisted-v4l2"), 1);
}

TEST(PipeWireCameras, ANodeThatGoesIsUnpluggedAndFoundAgainWhenItReturns) {
  auto process = std::make_unique<TestNode>("test-unplug", "BGR");
  ASSERT_TRUE(WaitForNode("test-unplug"));
  PipeWireDriverSource source;
  CameraChoices choices({&source});
  std::unique_ptr<CaptureDriver> driver;
  // The identity is built from the node's name, not from its process, which lets the same camera
  // be recognised after a restart.
  for (const CameraChoice& c : choices.Refresh("")) {
    if (c.identity == "pipewire:test-unplug") driver = choices.DriverFor(c);
  }
  ASSERT_TRUE(driver);
  ASSERT_TRUE(driver->Connect());
  Copy copy;
  ASSERT_TRUE(GrabWithin(*driver, copy, 10s));
  const std::string identity = driver->Identity();

  process->End();
  // The process is gone when End() returns, but the driver hears of it through the daemon, so it
  // gets up to 200 * 10 ms = 2 s.
  for (int i = 0; i < 200 && driver->Problem() != CameraProblem::kGone; ++i) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(driver->Problem(), CameraProblem::kGone);
  EXPECT_FALSE(driver->GrabFrame(copy));
  // FindAgain can only be expected to return null once the daemon has stopped listing the node.
  ASSERT_TRUE(WaitForNode("test-unplug", false));
  EXPECT_EQ(choices.FindAgain(identity), nullptr);

  // A new process under the old name: the saved identity must lead to it, through a fresh driver
  // that replaces the one whose node went.
  process = std::make_unique<TestNode>("test-unplug", "BGR");
  ASSERT_TRUE(WaitForNode("test-unplug"));
  driver = choices.FindAgain(identity);
  ASSERT_TRUE(driver);
  ASSERT_TRUE(driver->Connect());
  EXPECT_TRUE(GrabWithin(*driver, copy, 10s));
  EXPECT_EQ(copy.bytes, PatchPicture(kW, kH));
}

TEST(PipeWireCameras, ANodeGoneBeforeTheConnectIsMissing) {
  auto process = std::make_unique<TestNode>("test-early", "YUY2");
  auto node = WaitForNode("test-early");
  ASSERT_TRUE(node);
  process->End();
  // The description in node was taken while the process lived. Waiting here makes sure that
  // Connect() works from an outdated one.
  ASSERT_TRUE(WaitForNode("test-early", false));
  PipeWireDriver driver(*node);
  EXPECT_FALSE(driver.Connect());
  EXPECT_NE(driver.Problem(), CameraProblem::kNone);
  EXPECT_FALSE(driver.IsConnected());
}

TEST(PipeWireCameras, TheChosenFormatIsKeptForTheNextDriver) {
  TestNode process("test-keep", "YUY2");
  ASSERT_TRUE(WaitForNode("test-keep"));
  PipeWireDriverSource source;
  source.Refresh();
  // Other nodes may be listed too, so the index is looked up by name. It is used with no Refresh()
  // in between, so it still means the same node.
  int index = -1;
  for (size_t i = 0; i < source.Nodes().size(); ++i) {
    if (source.Nodes()[i].name == "test-keep") index = static_cast<int>(i);
  }
  ASSERT_GE(index, 0);
  auto first = source.DriverAt(index);
  // The first driver is never connected. The second comes from the same source and gets no
  // SetFormat() of its own.
  ASSERT_TRUE(first->SetFormat(first->Formats().at(0)));
  auto second = source.DriverAt(index);
  ASSERT_TRUE(second->Connect());
  EXPECT_EQ(second->CurrentDriverFormat().pixelFormat, first->Formats()[0].pixelFormat);
}

}  // namespace
}  // namespace lumiflic

namespace lumiflic {
namespace {

TEST(PipeWireAccess, WithoutACameraPortalTheDaemonIsAskedDirectly) {
  TestNode process("test-direct", "YUY2");
  ASSERT_TRUE(WaitForNode("test-direct"));
  // Starts as a value other than the expected one, so a listing that left it untouched would fail
  // the test.
  CameraAccess access = CameraAccess::kRefused;
  ListPipeWireCameraNodes(&access);
  EXPECT_EQ(access, CameraAccess::kDirect);
}

// Inside a session whose portal has the camera allowed (--portal yes).
TEST(PortalGranted, CamerasComeThroughThePortal) {
  TestNode process("test-portal", "BGR");
  auto node = WaitForNode("test-portal");
  ASSERT_TRUE(node);
  CameraAccess access = CameraAccess::kDirect;
  ListPipeWireCameraNodes(&access);
  EXPECT_EQ(access, CameraAccess::kPortal);
  PipeWireDriver driver(*node);
  ASSERT_TRUE(driver.Connect());
  EXPECT_EQ(driver.Access(), CameraAccess::kPortal);
  Copy copy;
  ASSERT_TRUE(GrabWithin(driver, copy, 10s));
  EXPECT_EQ(copy.bytes, PatchPicture(kW, kH));
}

// Inside a session whose portal has the camera refused (--portal no).
TEST(PortalRefused, TheRefusalIsTheCamerasEntryAndSaysWhatToDo) {
  TestNode process("test-refused", "YUY2");
  PipeWireDriverSource source;
  source.Refresh();
  EXPECT_EQ(source.Access(), CameraAccess::kRefused);
  EXPECT_TRUE(source.Nodes().empty());
  // With access refused there are no nodes, yet index 0 gives a driver standing for the refusal,
  // so the user finds an entry that explains it. It is the only one: index 1 gives null.
  auto stand_in = source.DriverAt(0);
  ASSERT_TRUE(stand_in);
  EXPECT_EQ(source.DriverAt(1), nullptr);
  EXPECT_EQ(stand_in->Name(), kPortalCamerasName);
  EXPECT_FALSE(stand_in->Connect());
  EXPECT_EQ(stand_in->Problem(), CameraProblem::kRefused);
  EXPECT_NE(std::string(CameraProblemText(CameraProblem::kRefused)).find("privacy settings"),
            std::string::npos);
}

}  // namespace
}  // namespace lumiflic

namespace lumiflic {
namespace {

// Atomic because the count rises while the test's thread sleeps, so the calls come from another
// thread.
struct Wakes : FrameArrival {
  std::atomic<int> count{0};
  void FrameReady() override { ++count; }
};

TEST(PipeWireCameras, EachFrameWakesTheTickWhichTakesItWithItsCaptureTime) {
  TestNode process("test-pace", "YUY2");
  auto node = WaitForNode("test-pace");
  ASSERT_TRUE(node);
  PipeWireDriver driver(*node);
  EXPECT_TRUE(driver.DeliversOnItsOwn());
  Wakes wakes;
  // Set before Connect() so that the wake for the very first frame is counted.
  driver.SetFrameArrival(&wakes);
  ASSERT_TRUE(driver.Connect());
  for (int i = 0; i < 300 && wakes.count == 0; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_GT(wakes.count, 0);
  struct Stamp : FrameReceiver {
    int64_t captureNs = 0;
    bool whole = false;
    void OnFrame(const FrameView& v) override {
      captureNs = v.captureNs;
      whole = v.whole;
    }
  } stamp;
  ASSERT_TRUE(driver.GrabFrame(stamp));
  EXPECT_GT(stamp.captureNs, 0);
  // The capture time must be on the monotonic clock: wall-clock nanoseconds since 1970 would be
  // far above this bound.
  EXPECT_LE(stamp.captureNs, MonotonicNowNs());
  EXPECT_TRUE(stamp.whole);
  // Woken again by the next frame, and never once the arrival is taken away.
  const int before = wakes.count;
  for (int i = 0; i < 300 && wakes.count == before; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_GT(wakes.count, before);
  driver.SetFrameArrival(nullptr);
  driver.GrabFrame(stamp);
  const int after = wakes.count;
  // At 30 frames a second about six frames fall into 200 ms, and none of them may raise the count.
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(wakes.count, after);
}

}  // namespace
}  // namespace lumiflic
