/*
 * Drives the V4L2 camera driver and its device source against an in-memory fake of the system
 * calls; a few tests go through the real calls on nodes that are no cameras. A test describes a
 * FakeDevice, registers it with FakeV4l2 under a path, connects a V4l2Driver to it, lets the fake
 * finish frames with Produce, and calls GrabFrame, which passes the frame to a Recorder. Produce
 * needs a buffer queued by a connected driver, so connecting comes first. The fake's counters for
 * open descriptors, queued buffers, polls and calls show what the driver did and whether it gave
 * everything back.
 */
#include "capture/v4l2/v4l2_driver.h"

#include <gtest/gtest.h>
#include <linux/videodev2.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "fake_v4l2.h"
#include "support/arrival_counter.h"

namespace lumiflic {
namespace {

using testing::FakeDevice;
using testing::FakeFormat;
using testing::FakeV4l2;

// The fixture's driver is built with this path, so a device registered under it is the one that
// driver connects to.
constexpr char kCam[] = "/dev/video0";

// Keeps the last delivered frame and counts the deliveries. The count is not reset here, so a test
// that expects no delivery sets `frames` to 0 first or uses a new Recorder.
struct Recorder final : FrameReceiver {
  void OnFrame(const FrameView& h) override {
    ++frames;
    data = h.data;
    length = h.bufferLength;
    topDown = h.topDown;
    whole = h.whole;
    captureNs = h.captureNs;
    // Copied during the callback because the buffer goes back to the device within the same grab
    // and may then be overwritten. The tests read the content from `bytes` and use `data` for its
    // address.
    bytes.assign(h.data, h.data + h.bufferLength);
    // Runs last, so a hook that unplugs the device finds the frame already recorded. An empty
    // function tests false and is skipped.
    if (then) then();
  }
  int frames = 0;
  const uint8_t* data = nullptr;
  uint32_t length = 0;
  bool topDown = false;
  bool whole = false;
  int64_t captureNs = 0;
  std::vector<uint8_t> bytes;
  std::function<void()> then;
};

// `sizes` stays empty for a stepwise format, whose range is set on the result. Intervals are left
// as they are by default, so a format made here reports no frame rate until a test adds some.
FakeFormat Format(uint32_t fourcc, std::vector<std::pair<uint32_t, uint32_t>> sizes,
                  uint32_t flags = 0, std::string description = "") {
  FakeFormat f;
  f.fourcc = fourcc;
  f.sizes = std::move(sizes);
  f.flags = flags;
  f.description = description.empty() ? "format" : description;
  return f;
}

// Leaves the interval, the emulated flag and the description at their defaults. Passed to
// SetFormat it asks for a pixel format and a size without naming a rate; in a list of formats it
// stands for one whose rate is not reported.
DriverFormat Choice(uint32_t fourcc, uint32_t width, uint32_t height) {
  DriverFormat f;
  f.pixelFormat = fourcc;
  f.width = width;
  f.height = height;
  return f;
}

}  // namespace

// googletest finds this by argument-dependent lookup, which does not see into an unnamed
// namespace, so the unnamed namespace is closed before it and opened again after it. The pixel
// format is printed as its four characters: a fourcc has the first one in its lowest byte, so on a
// little-endian machine the bytes read in order, as in "YUYV".
void PrintTo(const DriverFormat& f, std::ostream* os) {
  *os << std::string(reinterpret_cast<const char*>(&f.pixelFormat), 4) << " " << f.width << "x"
      << f.height << (f.emulated ? " emulated" : "") << " \"" << f.description << "\" "
      << f.intervalNumerator << "/" << f.intervalDenominator;
}

namespace {

// Compares the raw bytes, including fields that a test does not name and any padding. A record
// that differs from the Make...Format one in a single byte counts as different.
bool SameRecord(const VideoFormat& a, const VideoFormat& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// One fake, one driver and one recorder for each test. The driver is constructed before the test
// has added a camera, so a missing device shows up at Connect, not at construction.
class V4l2DriverTest : public ::testing::Test {
 protected:
  // A 4-pixel-wide, 3-row camera keeps the byte checks readable.
  FakeDevice& AddCamera(std::vector<FakeFormat> formats, uint32_t rowPadding = 0) {
    // `rowPadding` is the number of unused bytes after each row's pixels. The returned reference
    // is to the device held by the fake, so a test can still change it after adding it.
    FakeDevice d;
    d.formats = std::move(formats);
    d.rowPadding = rowPadding;
    return fake.AddDevice(kCam, std::move(d));
  }
  V4l2Driver& Connected() {
    // EXPECT and not ASSERT, since googletest's fatal assertions return without a value and this
    // method has to return the driver. A test that cannot go on without a connection asserts
    // Connect itself.
    EXPECT_TRUE(driver.Connect());
    return driver;
  }
  // Declared before the driver, which uses it: members are destroyed in reverse order, so the
  // driver can still make its closing calls on a living fake.
  FakeV4l2 fake;
  V4l2Driver driver{kCam, fake};
  Recorder rec;
};

// --- the list of devices ----------------------------------------------------

TEST(V4l2SourceTest, ScanFindsEveryNodeInDeviceNumberOrderWithWhatItIs) {
  FakeV4l2 fake;
  // Registers one node and returns it, so that `busy` or `denied` can be set on the stored device
  // afterwards. The nodes are added out of order on purpose: sorting by text would put video10
  // before video2, while the expected list has 2, 3, 4, 5, 10, 12.
  auto node = [&](const std::string& name, uint32_t caps, uint32_t deviceCaps,
                  const std::string& card, const std::string& bus = "") -> FakeDevice& {
    FakeDevice d;
    d.capabilities = caps;
    d.deviceCaps = deviceCaps;
    d.card = card;
    d.busInfo = bus;
    return fake.AddDevice("/dev/" + name, d);
  };
  constexpr uint32_t kCapture = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
  // With V4L2_CAP_DEVICE_CAPS set, `capabilities` describes the whole physical device and
  // `deviceCaps` the single node. video2 and video3 share kAll, but the device caps of video3 have
  // no video capture, so it must be rejected even though its `capabilities` include that bit.
  constexpr uint32_t kAll = kCapture | V4L2_CAP_META_CAPTURE | V4L2_CAP_DEVICE_CAPS;
  node("video10", kCapture, 0, "ten", "usb-3");
  node("video2", kAll, kCapture, "two", "usb-1");
  node("video3", kAll, V4L2_CAP_META_CAPTURE | V4L2_CAP_STREAMING, "metadata", "usb-1");
  node("video0", kCapture, 0, "zero");
  node("video1", V4L2_CAP_VIDEO_OUTPUT | V4L2_CAP_STREAMING, 0, "output");
  node("video4", kCapture, 0, "busy").busy = true;
  node("video5", kCapture, 0, "locked").denied = true;
  node("video12", kCapture, 0, "twelve", "usb-4");  // no limit at ten
  // Names that a loose match on "video" would take: one has letters after a dash, one has a letter
  // after its number, and one has no number at all.
  fake.otherNames = {"video-extra", "vbi0", "video7x", "video"};

  // Holds the node fields under test, so that a whole scan can be compared in one step. The card
  // is empty and the identity falls back to the path for each node that was rejected or could not
  // be opened.
  struct Row {
    std::string path, card, identity;
    CameraProblem problem;
    bool operator==(const Row&) const = default;
  };
  std::vector<Row> rows;
  for (const V4l2Node& n : FindVideoNodes(fake, "/dev")) {
    rows.push_back({n.path, n.card, n.identity, n.problem});
  }
  const std::vector<Row> expected = {
      {"/dev/video0", "zero", "/dev/video0", CameraProblem::kNone},  // no bus info: the path
      {"/dev/video1", "", "/dev/video1", CameraProblem::kNotCamera},
      {"/dev/video2", "two", "usb-1", CameraProblem::kNone},
      {"/dev/video3", "", "/dev/video3", CameraProblem::kNotCamera},
      {"/dev/video4", "", "/dev/video4", CameraProblem::kBusy},
      {"/dev/video5", "", "/dev/video5", CameraProblem::kPermission},
      {"/dev/video10", "ten", "usb-3", CameraProblem::kNone},
      {"/dev/video12", "twelve", "usb-4", CameraProblem::kNone},
  };
  EXPECT_EQ(rows, expected);
  // The scan opens nodes to question them; each descriptor has to be closed again, also for the
  // nodes it rejects.
  EXPECT_EQ(fake.openFds, 0);

  // The probe's indices: every node that may be a camera.
  V4l2DriverSource source(fake, "/dev");
  // video1 and video3 are left out as no cameras, while the busy and the locked node stay, since
  // they may become usable. The indices below follow from this list: 2 is video4, 3 is video5 and
  // 5 is video12.
  std::vector<std::string> paths;
  for (const V4l2Node& n : source.Nodes()) paths.push_back(n.path);
  EXPECT_EQ(paths, (std::vector<std::string>{"/dev/video0", "/dev/video2", "/dev/video4",
                                             "/dev/video5", "/dev/video10", "/dev/video12"}));
  auto first = source.DriverAt(0);
  ASSERT_NE(first, nullptr);
  // The card name is known from the scan, before any connection. The busy node below is named by
  // its path alone, because the scan could not read its card.
  EXPECT_EQ(first->Name(), "/dev/video0: zero");
  EXPECT_FALSE(first->IsConnected());
  auto busy = source.DriverAt(2);
  EXPECT_FALSE(busy->Connect());
  EXPECT_EQ(busy->Problem(), CameraProblem::kBusy);
  EXPECT_EQ(busy->Name(), "/dev/video4");
  auto locked = source.DriverAt(3);
  EXPECT_FALSE(locked->Connect());
  EXPECT_EQ(locked->Problem(), CameraProblem::kPermission);
  EXPECT_NE(std::string(CameraProblemText(locked->Problem())).find("'video' group"),
            std::string::npos);
  // Six nodes give the indices 0 to 5; 6 and -1 lie just outside and yield null.
  ASSERT_NE(source.DriverAt(5), nullptr);
  EXPECT_EQ(source.DriverAt(6), nullptr);
  EXPECT_EQ(source.DriverAt(-1), nullptr);
}

TEST(V4l2SourceTest, ExplicitPathsAreTheIndicesInTheirOrder) {
  FakeV4l2 fake;
  fake.AddDevice("/dev/cam-b");
  // cam-a is not there, yet it keeps index 1 and gets a driver that reports kMissing. Given paths
  // are neither sorted nor filtered, so an index means the position in the given list.
  V4l2DriverSource source({"/dev/cam-b", "/dev/cam-a"}, fake);
  auto b = source.DriverAt(0);
  auto a = source.DriverAt(1);
  ASSERT_NE(b, nullptr);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(source.DriverAt(2), nullptr);
  EXPECT_EQ(source.Nodes()[1].problem, CameraProblem::kMissing);
  EXPECT_TRUE(b->Connect());
  EXPECT_EQ(b->Name(), "/dev/cam-b: Fake Camera");
  EXPECT_FALSE(a->Connect());
  EXPECT_EQ(a->Problem(), CameraProblem::kMissing);
}

// Unplugged and back, maybe as another node: found by its identity, with the
// format chosen for it; another device at the old path is another camera.
TEST(V4l2SourceTest, ADeviceThatComesBackIsFoundByItsIdentity) {
  FakeV4l2 fake;
  FakeDevice cam;
  cam.busInfo = "usb-0000:00:14.0-1";
  cam.formats = {Format(V4L2_PIX_FMT_YUYV, {{320, 240}, {640, 480}})};
  fake.AddDevice("/dev/video0", cam);
  V4l2DriverSource source(fake, "/dev");
  ASSERT_EQ(source.IndexOf("usb-0000:00:14.0-1"), 0);
  {
    auto d = source.DriverAt(0);
    ASSERT_TRUE(d->Connect());
    // 640x480 is not what this device starts in, which is 320x240, so a remembered choice can be
    // told from the device's own format later on.
    ASSERT_TRUE(d->SetFormat(Choice(V4L2_PIX_FMT_YUYV, 640, 480)));
    fake.Unplug("/dev/video0");
    Recorder r;
    // The driver learns of the unplugging from the failing grab, which also ends its connection.
    EXPECT_FALSE(d->GrabFrame(r));
    EXPECT_EQ(d->Problem(), CameraProblem::kGone);
    EXPECT_FALSE(d->IsConnected());
  }
  source.Rescan();
  EXPECT_EQ(source.IndexOf("usb-0000:00:14.0-1"), -1);

  // Back at another number (the old one was still held when it came back), in
  // the kernel's default format again.
  fake.AddDevice("/dev/video1", cam);
  source.Rescan();
  const int back = source.IndexOf("usb-0000:00:14.0-1");
  ASSERT_EQ(back, 0);
  EXPECT_EQ(source.Nodes()[0].path, "/dev/video1");
  auto again = source.DriverAt(back);
  EXPECT_EQ(again->Identity(), "usb-0000:00:14.0-1");  // known before it is connected
  ASSERT_TRUE(again->Connect());
  // The new node was added in its 320x240 start format, so 640 can only come from the choice the
  // source kept for this identity, made while the camera was at /dev/video0.
  EXPECT_EQ(again->CurrentDriverFormat().width, 640u);  // the choice made before

  // Another camera at the first path.
  again->Disconnect();
  // The same formats at the path where the first camera was chosen for, but with another bus info.
  // A choice stored by path or by index would give 640 here; stored by identity it leaves the
  // device at its 320.
  FakeDevice other = cam;
  other.busInfo = "usb-0000:00:14.0-2";
  fake.Unplug("/dev/video1");
  fake.AddDevice("/dev/video0", other);
  source.Rescan();
  EXPECT_EQ(source.IndexOf("usb-0000:00:14.0-1"), -1);
  auto stranger = source.DriverAt(source.IndexOf("usb-0000:00:14.0-2"));
  ASSERT_TRUE(stranger->Connect());
  EXPECT_EQ(stranger->CurrentDriverFormat().width, 320u);  // nothing chosen for it
  EXPECT_EQ(stranger->Identity(), "usb-0000:00:14.0-2");
}

// libv4l2 complains on stderr about every node it is given that is no camera;
// only cameras reach it.
TEST(V4l2SourceTest, NodesThatAreNoCamerasMakeNoNoise) {
  // The process id in the name keeps runs at the same time out of each other's folder. The two
  // entries are a link to a character device that is no camera and a regular file of one byte.
  const auto dir = std::filesystem::temp_directory_path() /
                   ("lumiflic-v4l2-noise-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::filesystem::create_symlink("/dev/null", dir / "video0");
  std::ofstream(dir / "video1").put('\0');
  ::testing::internal::CaptureStderr();
  // Both the scan and the connection use the real library calls and run while stderr is captured,
  // so a complaint from either ends up in `noise`.
  const std::vector<V4l2Node> nodes = FindVideoNodes(LibV4l2Syscalls(), dir.string());
  V4l2Driver driver((dir / "video0").string());
  const bool connected = driver.Connect();
  const std::string noise = ::testing::internal::GetCapturedStderr();
  // Cleaned up before the first assertion, because a failing ASSERT leaves the test at once and
  // would leave the folder behind.
  std::filesystem::remove_all(dir);
  ASSERT_EQ(nodes.size(), 2u);
  EXPECT_EQ(nodes[0].problem, CameraProblem::kNotCamera);
  EXPECT_EQ(nodes[1].problem, CameraProblem::kNotCamera);
  EXPECT_FALSE(connected);
  EXPECT_EQ(driver.Problem(), CameraProblem::kNotCamera);
  EXPECT_EQ(noise, "");
}

// --- connecting ---------------------------------------------------------------

TEST_F(V4l2DriverTest, DevicesThatDoNotAnswerAreNotConnected) {
  constexpr uint32_t kCapture = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
  // Each row spoils one thing and leaves the others in order, so the reported problem belongs to
  // that one cause. In the last row the device answers and streams, but NV12 and RGB24 are formats
  // the driver does not take.
  struct Case {
    const char* what;
    bool busy, denied;
    uint32_t caps;
    std::vector<FakeFormat> formats;
    CameraProblem problem;
  } cases[] = {
      {"busy at open", true, false, kCapture, {FakeFormat{}}, CameraProblem::kBusy},
      {"permission denied", false, true, kCapture, {FakeFormat{}}, CameraProblem::kPermission},
      {"not a capture device",
       false,
       false,
       V4L2_CAP_VIDEO_OUTPUT | V4L2_CAP_STREAMING,
       {FakeFormat{}},
       CameraProblem::kNotCamera},
      {"no streaming",
       false,
       false,
       V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_READWRITE,
       {FakeFormat{}},
       CameraProblem::kNotCamera},
      {"no format to take",
       false,
       false,
       kCapture,
       {Format(V4L2_PIX_FMT_NV12, {{4, 4}}), Format(V4L2_PIX_FMT_RGB24, {{4, 4}})},
       CameraProblem::kNoFormat},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeV4l2 f;
    FakeDevice d;
    d.busy = c.busy;
    d.denied = c.denied;
    d.capabilities = c.caps;
    d.formats = c.formats;
    f.AddDevice(kCam, d);
    V4l2Driver drv(kCam, f);
    EXPECT_FALSE(drv.Connect());
    EXPECT_FALSE(drv.IsConnected());
    EXPECT_EQ(drv.Problem(), c.problem);
    // A failed Connect has to close what it opened: the capability and format rows fail after the
    // node has been opened.
    EXPECT_EQ(f.openFds, 0);
    EXPECT_EQ(f.BufferCount(), 0u);  // nothing was streamed
  }
  // The fixture's fake has no devices in this test, so the path is simply absent.
  V4l2Driver absent("/dev/video9", fake);
  EXPECT_FALSE(absent.Connect());
  EXPECT_EQ(absent.Problem(), CameraProblem::kMissing);
}

TEST_F(V4l2DriverTest, ANodeThatDoesNotOpenGetsItsOwnReason) {
  // The same EACCES leads to two answers, depending on what the node is: a character device with
  // major 81, the number of video devices, gives kPermission, while a regular file or major 10
  // gives kNotCamera. Telling a user to join a group would not help with those. The other errors
  // are named by their errno.
  const struct {
    const char* what;
    int error;
    mode_t type;
    unsigned major;
    CameraProblem problem;
  } cases[] = {
      // Only a video device's refusal is a matter of the 'video' group.
      {"a video device the user may not open", EACCES, S_IFCHR, 81, CameraProblem::kPermission},
      {"a 0644 file given as --device", EACCES, S_IFREG, 0, CameraProblem::kNotCamera},
      {"/dev/kvm", EACCES, S_IFCHR, 10, CameraProblem::kNotCamera},
      {"a node with no device behind it", ENXIO, S_IFCHR, 81, CameraProblem::kNoDevice},
      {"a loop of symbolic links", ELOOP, S_IFCHR, 81, CameraProblem::kBadPath},
      {"a file where a folder should be", ENOTDIR, S_IFCHR, 81, CameraProblem::kBadPath},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeV4l2 f;
    FakeDevice d;
    d.openError = c.error;
    d.nodeType = c.type;
    d.nodeMajor = c.major;
    f.AddDevice(kCam, d);
    V4l2Driver drv(kCam, f);
    EXPECT_FALSE(drv.Connect());
    EXPECT_EQ(drv.Problem(), c.problem);
    // Every reason is worded, none is the catch-all.
    EXPECT_STRNE(CameraProblemText(drv.Problem()), CameraProblemText(CameraProblem::kFailed));
  }
}

TEST_F(V4l2DriverTest, CameraStreamingForAnotherProgramIsNotConnected) {
  AddCamera({Format(V4L2_PIX_FMT_YUYV, {{4, 3}})});
  ASSERT_TRUE(driver.Connect());
  V4l2Driver second(kCam, fake);
  EXPECT_EQ(second.Describe().problem, CameraProblem::kBusy);  // without taking it
  EXPECT_FALSE(second.Connect());                              // REQBUFS answers EBUSY
  EXPECT_EQ(second.Problem(), CameraProblem::kBusy);
  // The descriptor that is left belongs to the first driver, so both Describe and the failed
  // Connect have closed theirs.
  EXPECT_EQ(fake.openFds, 1);
  fake.Produce();
  EXPECT_TRUE(driver.GrabFrame(rec));  // the first is undisturbed
}

TEST_F(V4l2DriverTest, ConnectStreamsAndDisconnectGivesEverythingBack) {
  AddCamera({Format(V4L2_PIX_FMT_YUYV, {{4, 3}})});
  ASSERT_TRUE(driver.Connect());
  EXPECT_TRUE(driver.IsConnected());
  EXPECT_EQ(driver.Name(), "/dev/video0: Fake Camera");
  EXPECT_EQ(fake.BufferCount(), V4l2Driver::kBufferCount);
  // All buffers are queued as soon as Connect returns; without that the device would have nowhere
  // to put its first frames.
  EXPECT_EQ(fake.Queued(), V4l2Driver::kBufferCount);
  driver.Disconnect();
  EXPECT_FALSE(driver.IsConnected());
  EXPECT_EQ(fake.openFds, 0);
  EXPECT_EQ(fake.BufferCount(), 0u);
  // A grab without a connection is allowed and reports that it has nothing.
  EXPECT_FALSE(driver.GrabFrame(rec));
}

// --- which frame a grab delivers ---------------------------------------------

TEST_F(V4l2DriverTest, GrabDeliversTheNewestFinishedFrameAndRequeuesTheRest) {
  AddCamera({Format(V4L2_PIX_FMT_YUYV, {{4, 3}})});
  Connected();
  // Fewer finished than there are buffers: the device kept capturing, so the
  // last one is the newest there is.
  for (uint32_t finished = 1; finished < V4l2Driver::kBufferCount; ++finished) {
    SCOPED_TRACE(finished);
    for (uint32_t i = 0; i < finished; ++i) ASSERT_TRUE(fake.Produce());
    // Remembers how many polls were made before this grab, so that the count below covers this
    // grab alone. Polls with timeout 0 merely ask; one with another timeout would mean that the
    // grab waited although a frame was ready.
    const size_t polls = fake.pollTimeouts.size();
    ASSERT_TRUE(driver.GrabFrame(rec));
    // Sequence numbers start at 0, so after n produced frames the newest is n - 1. The fake writes
    // the low byte of that number into the frame, so the next check shows that the content belongs
    // to that frame as well as its sequence number.
    EXPECT_EQ(driver.LastFrame().sequence, fake.Produced() - 1);
    EXPECT_EQ(rec.bytes.front(), (fake.Produced() - 1) & 0xff);
    EXPECT_EQ(std::count_if(fake.pollTimeouts.begin() + polls, fake.pollTimeouts.end(),
                            [](int t) { return t != 0; }),
              0);  // no waiting
    EXPECT_EQ(fake.Queued(), V4l2Driver::kBufferCount);
  }
}

TEST_F(V4l2DriverTest, WhenEveryBufferIsFinishedTheGrabWaitsForAFreshFrame) {
  AddCamera({Format(V4L2_PIX_FMT_YUYV, {{4, 3}})});
  Connected();
  // The ticks stopped for a while: the queue filled up long ago.
  for (uint32_t i = 0; i < V4l2Driver::kBufferCount; ++i) ASSERT_TRUE(fake.Produce());
  EXPECT_FALSE(fake.Produce());  // nowhere to put a new frame
  // Lets one frame finish while the driver waits in poll. For that the grab must first give
  // buffers back, since at this point none is queued to receive it.
  fake.framesDuringPoll = 1;
  ASSERT_TRUE(driver.GrabFrame(rec));
  // The buffers held the frames 0 to kBufferCount - 1, and the failed Produce used up no number.
  // The fresh frame is therefore number kBufferCount; a smaller number would be one of the stale
  // ones.
  EXPECT_EQ(driver.LastFrame().sequence, V4l2Driver::kBufferCount);  // the fresh one
  EXPECT_EQ(fake.Queued(), V4l2Driver::kBufferCount);

  // No fresh frame within the wait: nothing rather than a stale one.
  for (uint32_t i = 0; i < V4l2Driver::kBufferCount; ++i) ASSERT_TRUE(fake.Produce());
  rec.frames = 0;
  EXPECT_FALSE(driver.GrabFrame(rec));
  EXPECT_EQ(rec.frames, 0);
  // The stale frames go back to the device even though nothing was delivered; otherwise it would
  // stay out of buffers and the next grab would find the same old frames.
  EXPECT_EQ(fake.Queued(), V4l2Driver::kBufferCount);
}

TEST_F(V4l2DriverTest, NothingReadyWaitsABoundedTime) {
  AddCamera({Format(V4L2_PIX_FMT_YUYV, {{4, 3}})});
  Connected();
  EXPECT_FALSE(driver.GrabFrame(rec));
  // Two polls and no more: the first asks without waiting, the second waits once for kGrabWaitMs.
  // A retry loop would add entries here and lengthen the time a grab can take.
  EXPECT_EQ(fake.pollTimeouts, (std::vector<int>{0, V4l2Driver::kGrabWaitMs}));
  EXPECT_GT(V4l2Driver::kGrabWaitMs, 0);
  EXPECT_LE(V4l2Driver::kGrabWaitMs, 100);

  fake.framesDuringPoll = 1;
  ASSERT_TRUE(driver.GrabFrame(rec));
  EXPECT_EQ(rec.frames, 1);
  EXPECT_EQ(driver.LastFrame().sequence, 0u);
}

// The age of the delivered frame, counted in frames behind the newest the device
// has finished, over a run with an irregular camera: always 0.
TEST_F(V4l2DriverTest, DeliveredFrameIsNeverBehindTheNewest) {
  AddCamera({Format(V4L2_PIX_FMT_YUYV, {{4, 3}})});
  Connected();
  // The fixed seed gives the same sequence of ticks in each run, so a failure can be repeated.
  std::mt19937 random(7);
  int delivered = 0;
  uint32_t worstAge = 0;
  for (int tick = 0; tick < 500; ++tick) {
    const int frames = static_cast<int>(random() % 7);  // 0..6 frames between ticks
    for (int i = 0; i < frames; ++i) fake.Produce();
    fake.framesDuringPoll = random() % 2;
    // A tick may rightly get nothing, when no frame was finished or all buffers were stale and
    // none arrived during the wait. Such ticks have no age to measure.
    if (!driver.GrabFrame(rec)) continue;
    ++delivered;
    // With 10 frames produced the newest is number 9: delivering 9 gives age 0, delivering 7 gives
    // age 2. The count is read after the grab, so a frame that finished during its poll is
    // included.
    worstAge = std::max(worstAge, fake.Produced() - 1 - driver.LastFrame().sequence);
  }
  // Guards against a run that passes because hardly any frame was delivered, which would leave the
  // worst age at 0 without proving anything.
  EXPECT_GT(delivered, 300);
  EXPECT_EQ(worstAge, 0u);
  EXPECT_EQ(fake.emptyDequeues, 0u);  // readiness is asked first
  RecordProperty("worst_frame_age_frames", static_cast<int>(worstAge));
}

// --- what a frame looks like --------------------------------------------------

TEST_F(V4l2DriverTest, YuyvIsHandedOutAsTheDeviceWroteIt) {
  AddCamera({Format(V4L2_PIX_FMT_YUYV, {{4, 3}}, 0, "YUYV 4:2:2")});
  Connected();
  EXPECT_TRUE(SameRecord(driver.CurrentFormat(), MakeYuy2Format(4, 3)));
  EXPECT_TRUE(IsAcceptedFormat(driver.CurrentFormat()));
  EXPECT_EQ(driver.CurrentDriverFormat(),
            (DriverFormat{V4L2_PIX_FMT_YUYV, 4, 3, false, "YUYV 4:2:2"}));
  fake.fill = [](uint8_t* data, const v4l2_pix_format& pix, uint32_t) {
    // The frame has 24 bytes, so the values run from 0 to 23 * 7 = 161 without wrapping and each
    // byte is different. A swapped, shifted or repeated byte is noticed.
    for (uint32_t i = 0; i < pix.sizeimage; ++i) data[i] = static_cast<uint8_t>(i * 7);
  };
  fake.Produce();
  ASSERT_TRUE(driver.GrabFrame(rec));
  EXPECT_EQ(rec.length, 4u * 3 * 2);
  // The address seen in the callback must be that of one of the fake's buffers; equal bytes alone
  // would not rule out a copy.
  bool inBuffer = false;
  for (uint32_t i = 0; i < fake.BufferCount(); ++i) inBuffer |= rec.data == fake.BufferData(i);
  EXPECT_TRUE(inBuffer);  // no copy
  for (uint32_t i = 0; i < rec.length; ++i) ASSERT_EQ(rec.bytes[i], static_cast<uint8_t>(i * 7));
}

// Rows of 4 pixels + padding, row y pixel x holding (y, x, channel) in its bytes.
void FillRows(uint8_t* data, const v4l2_pix_format& pix, uint32_t bpp) {
  // The largest pixel byte in these tests is in row 2, byte 11: 2 * 64 + 11 = 139. That stays
  // below 0xEE, which is 238, so a padding byte can't be mistaken for a pixel.
  std::memset(data, 0xEE, pix.sizeimage);  // padding shows up if it leaks
  for (uint32_t y = 0; y < pix.height; ++y) {
    for (uint32_t x = 0; x < pix.width * bpp; ++x) {
      data[y * pix.bytesperline + x] = static_cast<uint8_t>(y * 64 + x);
    }
  }
}

TEST_F(V4l2DriverTest, Bgr24IsHandedOverTopDownAndPacked) {
  // The packed rows are 4 * 3 = 12 bytes, so these paddings make strides of 12, 16 and 25 bytes:
  // no padding, a common alignment and an odd stride that fits none.
  for (uint32_t padding : {0u, 4u, 13u}) {
    SCOPED_TRACE(padding);
    FakeV4l2 f;
    FakeDevice d;
    d.formats = {Format(V4L2_PIX_FMT_BGR24, {{4, 3}})};
    d.rowPadding = padding;
    f.AddDevice(kCam, d);
    V4l2Driver drv(kCam, f);
    ASSERT_TRUE(drv.Connect());
    EXPECT_TRUE(SameRecord(drv.CurrentFormat(), MakeBgr24Format(4, 3)));
    f.fill = [](uint8_t* data, const v4l2_pix_format& pix, uint32_t) { FillRows(data, pix, 3); };
    // Repeated so that later frames are packed correctly too, not just the first one after
    // connecting.
    for (int grab = 0; grab < 3; ++grab) {
      f.Produce();
      Recorder r;
      ASSERT_TRUE(drv.GrabFrame(r));
      ASSERT_EQ(r.length, 4u * 3 * 3);
      EXPECT_TRUE(r.topDown) << "the store flips the rows as it copies them";
      EXPECT_TRUE(r.whole) << "short buffers are dropped before the hand-off";
      for (uint32_t y = 0; y < 3; ++y) {
        for (uint32_t x = 0; x < 12; ++x) {
          ASSERT_EQ(r.bytes[y * 12 + x], static_cast<uint8_t>(y * 64 + x)) << y << "," << x;
        }
      }
    }
  }
}

TEST_F(V4l2DriverTest, PaddedYuyvRowsArePackedInTheirOrder) {
  AddCamera({Format(V4L2_PIX_FMT_YUYV, {{4, 3}})}, 8);
  Connected();
  // The format record describes the packed picture, so padding on the device's side doesn't show
  // in it.
  EXPECT_TRUE(SameRecord(driver.CurrentFormat(), MakeYuy2Format(4, 3)));
  fake.fill = [](uint8_t* data, const v4l2_pix_format& pix, uint32_t) { FillRows(data, pix, 2); };
  fake.Produce();
  ASSERT_TRUE(driver.GrabFrame(rec));
  // 24 bytes, where the device's buffer has three rows of 8 + 8 bytes, 48 in all. The length must
  // be that of the packed frame, not of the buffer.
  ASSERT_EQ(rec.length, 4u * 3 * 2);
  for (uint32_t y = 0; y < 3; ++y) {
    for (uint32_t x = 0; x < 8; ++x) {
      ASSERT_EQ(rec.bytes[y * 8 + x], static_cast<uint8_t>(y * 64 + x));
    }
  }
}

// --- the format dialog's list and a choice -------------------------------------

TEST_F(V4l2DriverTest, FormatsListWhatCanBeTakenFirstAndLeaveOutTheRest) {
  FakeFormat stepwise = Format(V4L2_PIX_FMT_YUYV, {}, 0, "YUYV");
  stepwise.stepwise = true;
  // The order is lowest, highest and step, first for the width and then for the height. 352x288
  // fits because 352 = 320 + 2 * 16 and 288 = 240 + 6 * 8; 1280x720 lies outside.
  stepwise.range = {320, 800, 16, 240, 600, 8};
  // 2/30 is deliberately not reduced: the list has to show the interval as the device gave it, not
  // as 1/15.
  const v4l2_fract k30 = {1, 30}, k10 = {1, 10}, k15 = {2, 30};
  FakeFormat mjpeg = Format(V4L2_PIX_FMT_MJPEG, {{640, 480}, {1280, 720}}, 0, "Motion-JPEG");
  // The shortest interval, 1/30, stands between two longer ones, so taking the first or the last
  // of them would give the wrong rate.
  mjpeg.intervals = {{{1280, 720}, {{1, 5}, k30, k10}}, {{640, 480}, {k15}}};
  AddCamera({
      Format(V4L2_PIX_FMT_NV12, {{640, 480}}, 0, "NV12"),  // cannot be taken: left out
      mjpeg,
      // The library's conversions: left out where the device sends a usable format.
      Format(V4L2_PIX_FMT_BGR24, {{640, 480}, {1280, 720}, {1920, 1080}}, V4L2_FMT_FLAG_EMULATED,
             "BGR3"),
      Format(V4L2_PIX_FMT_RGB24, {{1920, 1080}}, V4L2_FMT_FLAG_EMULATED, "RGB3"),
      stepwise,
  });
  Connected();
  const std::vector<DriverFormat> expected = {
      // The common sizes inside 320..800 step 16 by 240..600 step 8.
      {V4L2_PIX_FMT_YUYV, 320, 240, false, "YUYV"},
      {V4L2_PIX_FMT_YUYV, 352, 288, false, "YUYV"},
      {V4L2_PIX_FMT_YUYV, 640, 360, false, "YUYV"},
      {V4L2_PIX_FMT_YUYV, 640, 480, false, "YUYV"},
      {V4L2_PIX_FMT_YUYV, 800, 600, false, "YUYV"},
      {V4L2_PIX_FMT_MJPEG, 640, 480, false, "Motion-JPEG", 2, 30},
      {V4L2_PIX_FMT_MJPEG, 1280, 720, false, "Motion-JPEG", 1, 30},  // the shortest interval
      {V4L2_PIX_FMT_BGR24, 1920, 1080, true, "BGR3"},
  };
  // The order matters as well: YUYV comes before MJPEG although the device lists MJPEG first, and
  // the conversion comes last. BGR24 survives at 1920x1080 because no format of the device itself
  // has that size, while RGB24 at the same size is left out.
  EXPECT_EQ(driver.Formats(), expected);
  EXPECT_EQ(driver.Describe().formats, expected);
  // The largest size with at least 15 frames a second; it was applied at connect.
  EXPECT_EQ(DefaultFormat(expected), expected[6]);
  // Two views of one choice: the driver format names what the device sends, MJPEG, while the
  // record below names what a receiver gets, BGR24, because the driver decodes each frame.
  EXPECT_EQ(driver.CurrentDriverFormat().pixelFormat, V4L2_PIX_FMT_MJPEG);
  EXPECT_EQ(driver.CurrentDriverFormat().width, 1280u);
  EXPECT_TRUE(SameRecord(driver.CurrentFormat(), MakeBgr24Format(1280, 720)));
}

TEST(V4l2FormatTest, DefaultIsTheLargestSizeAtThirtyElseTheFastest) {
  // The interval is seconds for a frame, so the rate is denominator over numerator: 1/10 is 10 fps
  // and 1001/30000 is about 29.97 fps.
  auto f = [](uint32_t fourcc, uint32_t w, uint32_t h, uint32_t num, uint32_t den) {
    DriverFormat d = Choice(fourcc, w, h);
    d.intervalNumerator = num;
    d.intervalDenominator = den;
    return d;
  };
  const DriverFormat yuyv720at10 = f(V4L2_PIX_FMT_YUYV, 1280, 720, 1, 10);
  const DriverFormat yuyv480at30 = f(V4L2_PIX_FMT_YUYV, 640, 480, 1, 30);
  const DriverFormat yuyv480at60 = f(V4L2_PIX_FMT_YUYV, 640, 480, 1, 60);
  const DriverFormat mjpeg720at30 = f(V4L2_PIX_FMT_MJPEG, 1280, 720, 1, 30);
  const DriverFormat mjpeg1080at15 = f(V4L2_PIX_FMT_MJPEG, 1920, 1080, 1, 15);
  // 29.97 fps, as NTSC-derived devices report it.
  const DriverFormat mjpeg1080atNtsc = f(V4L2_PIX_FMT_MJPEG, 1920, 1080, 1001, 30000);
  const DriverFormat yuyv240at15 = f(V4L2_PIX_FMT_YUYV, 320, 240, 1, 15);
  const DriverFormat unreported = Choice(V4L2_PIX_FMT_YUYV, 3840, 2160);
  // The rule has two stages. If a format reaches 30 fps, the largest of those wins, so 640x480 at
  // 30 beats 1920x1080 at 15. If none does, the highest rate wins and size settles a tie: of 15,
  // 15 and 10 fps the 1920x1080 one is taken. A list without any reported rate yields an empty
  // DriverFormat, which is no choice at all.
  struct Case {
    const char* what;
    std::vector<DriverFormat> formats;
    DriverFormat expected;
  } cases[] = {
      {"a webcam on USB 2", {yuyv480at30, yuyv720at10, mjpeg720at30}, mjpeg720at30},
      {"15 fps is not enough when 30 is there", {yuyv480at30, mjpeg1080at15}, yuyv480at30},
      {"just under 30 is not", {yuyv480at30, mjpeg1080atNtsc}, yuyv480at30},
      {"60 fps counts as 30", {yuyv480at60, yuyv720at10}, yuyv480at60},
      {"the first of equal sizes",
       {mjpeg720at30, f(V4L2_PIX_FMT_YUYV, 1280, 720, 1, 30)},
       mjpeg720at30},
      {"none at 30: the fastest", {yuyv720at10, mjpeg1080at15, mjpeg1080atNtsc}, mjpeg1080atNtsc},
      {"the larger of the fastest", {yuyv240at15, mjpeg1080at15, yuyv720at10}, mjpeg1080at15},
      {"no rate reported", {unreported}, DriverFormat{}},
      {"nothing", {}, DriverFormat{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(DefaultFormat(c.formats), c.expected);
  }
}

TEST_F(V4l2DriverTest, SetFormatReadsBackWhatTheDeviceTook) {
  AddCamera({Format(V4L2_PIX_FMT_YUYV, {{320, 240}, {640, 480}}),
             Format(V4L2_PIX_FMT_BGR24, {{320, 240}, {640, 480}})});
  Connected();
  // Leaves a finished YUYV frame in the queue while the format changes. The first grab after the
  // change must have the BGR24 length, so the old frame may not slip through.
  fake.Produce();
  // The device streams; it takes a new format only once streaming has stopped.
  EXPECT_TRUE(driver.SetFormat(Choice(V4L2_PIX_FMT_BGR24, 700, 500)));
  EXPECT_EQ(driver.CurrentDriverFormat().pixelFormat, V4L2_PIX_FMT_BGR24);
  // 700x500 is not offered; the device settles on 640x480. The driver has to describe that size,
  // since frames of 640 * 480 * 3 bytes would not fit a record made from the request.
  EXPECT_EQ(driver.CurrentDriverFormat().width, 640u);
  EXPECT_EQ(driver.CurrentDriverFormat().height, 480u);
  EXPECT_TRUE(SameRecord(driver.CurrentFormat(), MakeBgr24Format(640, 480)));
  EXPECT_EQ(fake.Queued(), V4l2Driver::kBufferCount);
  fake.Produce();
  ASSERT_TRUE(driver.GrabFrame(rec));
  EXPECT_EQ(rec.length, 640u * 480 * 3);

  EXPECT_TRUE(driver.SetFormat(Choice(V4L2_PIX_FMT_YUYV, 300, 200)));
  EXPECT_TRUE(SameRecord(driver.CurrentFormat(), MakeYuy2Format(320, 240)));
  fake.Produce();
  ASSERT_TRUE(driver.GrabFrame(rec));
  EXPECT_EQ(rec.length, 320u * 240 * 2);
}

TEST_F(V4l2DriverTest, AChoiceOutlivesTheDriverThatMadeIt) {
  // The connection connects a new driver of the same device on every rebuild.
  AddCamera({Format(V4L2_PIX_FMT_YUYV, {{640, 480}, {1280, 720}}),
             Format(V4L2_PIX_FMT_BGR24, {{640, 480}, {1280, 720}}, V4L2_FMT_FLAG_EMULATED)});
  fake.Device(kCam).formats[0].sizes = {{640, 480}};  // BGR24 1280x720 only by conversion
  V4l2DriverSource source({kCam}, fake);
  {
    auto first = source.DriverAt(0);
    ASSERT_TRUE(first->Connect());
    ASSERT_TRUE(first->SetFormat(Choice(V4L2_PIX_FMT_BGR24, 1280, 720)));
    EXPECT_TRUE(first->CurrentDriverFormat().emulated);
    first->Disconnect();
  }
  // The device itself is back in YUYV, so the second driver can't learn the choice from it. The
  // size and the conversion reach it through the source that made both drivers.
  EXPECT_EQ(fake.Device(kCam).pix.pixelformat, V4L2_PIX_FMT_YUYV);  // the conversion ended
  auto second = source.DriverAt(0);
  ASSERT_TRUE(second->Connect());
  EXPECT_TRUE(SameRecord(second->CurrentFormat(), MakeBgr24Format(1280, 720)));
  EXPECT_TRUE(second->CurrentDriverFormat().emulated);
  fake.Produce();
  ASSERT_TRUE(second->GrabFrame(rec));
  EXPECT_EQ(rec.length, 1280u * 720 * 3);
}

// A format change on a device that refuses it once buffers have been mapped
// (v4l2loopback under libv4l2): the change is made on a fresh descriptor.
TEST_F(V4l2DriverTest, AFormatChangeIsMadeOnAFreshDescriptor) {
  FakeDevice& d = AddCamera({Format(V4L2_PIX_FMT_YUYV, {{320, 240}, {640, 480}}),
                             Format(V4L2_PIX_FMT_BGR24, {{320, 240}, {640, 480}})});
  // Set through the reference, on the device held by the fake and before connecting, so it holds
  // from the first mapping on.
  d.stickyMapping = true;
  Connected();
  fake.Produce();
  ASSERT_TRUE(driver.GrabFrame(rec));
  // Each change follows a stream that had its buffers mapped, in both directions, so reopening has
  // to work again and again and not just once.
  for (int round = 0; round < 3; ++round) {
    ASSERT_TRUE(driver.SetFormat(Choice(V4L2_PIX_FMT_BGR24, 640, 480)));
    EXPECT_TRUE(SameRecord(driver.CurrentFormat(), MakeBgr24Format(640, 480)));
    fake.Produce();
    ASSERT_TRUE(driver.GrabFrame(rec));
    EXPECT_EQ(rec.length, 640u * 480 * 3);
    ASSERT_TRUE(driver.SetFormat(Choice(V4L2_PIX_FMT_YUYV, 320, 240)));
    fake.Produce();
    ASSERT_TRUE(driver.GrabFrame(rec));
    EXPECT_EQ(rec.length, 320u * 240 * 2);
  }
  // Each change opened a new descriptor; a single one left means that the old ones were closed.
  EXPECT_EQ(fake.openFds, 1);
}

// A format that cannot be delivered is never streamed: the one before it stays.
TEST_F(V4l2DriverTest, AChoiceThatCannotBeDeliveredKeepsTheFormatBefore) {
  AddCamera({Format(V4L2_PIX_FMT_YUYV, {{320, 240}}), Format(V4L2_PIX_FMT_NV12, {{640, 480}})});
  Connected();
  // The device would accept NV12, since it lists it; the refusal comes from the driver, which
  // can't deliver it. The checks below show that the device was left in YUYV and still streams.
  EXPECT_FALSE(driver.SetFormat(Choice(V4L2_PIX_FMT_NV12, 640, 480)));
  EXPECT_EQ(fake.Device(kCam).pix.pixelformat, V4L2_PIX_FMT_YUYV);
  EXPECT_TRUE(SameRecord(driver.CurrentFormat(), MakeYuy2Format(320, 240)));
  fake.Produce();
  ASSERT_TRUE(driver.GrabFrame(rec));
  EXPECT_EQ(rec.length, 320u * 240 * 2);
}

// --- MJPEG --------------------------------------------------------------------

// A picture of w x h, top-down BGR, different for each `seed`.
std::vector<uint8_t> Picture(int w, int h, int seed) {
  // Blue rises from left to right and green from top to bottom, so a mirrored or upside-down
  // picture differs clearly. Red tells the seeds apart: it is seed * 60 plus 0 or 40 in a
  // checkerboard of 8-pixel squares, so seed 0 gives 0 and 40, seed 3 gives 180 and 220.
  std::vector<uint8_t> p(size_t(w) * h * 3);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint8_t* px = &p[(size_t(y) * w + x) * 3];
      px[0] = static_cast<uint8_t>(x * 255 / w);
      px[1] = static_cast<uint8_t>(y * 255 / h);
      px[2] = static_cast<uint8_t>((seed * 60 + ((x / 8 + y / 8) % 2) * 40) & 0xff);
    }
  }
  return p;
}

// Compresses at quality 95, so that the loss stays small against the tolerance used when the
// decoded frame is compared, and checks that the encoder succeeded.
std::vector<uint8_t> Jpeg(const std::vector<uint8_t>& bgr, int w, int h) {
  tjhandle tj = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  EXPECT_EQ(tjCompress2(tj, bgr.data(), w, w * 3, h, TJPF_BGR, &out, &size, TJSAMP_422, 95, 0), 0);
  // `out` was null, so the library allocated the buffer itself. The bytes are copied before tjFree
  // gives it back.
  std::vector<uint8_t> jpeg(out, out + size);
  tjFree(out);
  tjDestroy(tj);
  return jpeg;
}

// Largest difference of any byte between a delivered bottom-up frame and the
// top-down picture it was made from.
int WorstDifference(const std::vector<uint8_t>& bottomUp, const std::vector<uint8_t>& topDown,
                    int w, int h) {
  int worst = 0;
  for (int y = 0; y < h; ++y) {
    for (int i = 0; i < w * 3; ++i) {
      // Row y of the source is row h - 1 - y of the delivered frame: with 48 rows, row 0 is
      // compared with row 47. Both values are widened to int, so 10 against 250 counts as 240 and
      // does not wrap.
      const int a = bottomUp[size_t(h - 1 - y) * w * 3 + i];
      const int b = topDown[size_t(y) * w * 3 + i];
      worst = std::max(worst, std::abs(a - b));
    }
  }
  return worst;
}

class V4l2MjpegTest : public V4l2DriverTest {
 protected:
  static constexpr int kW = 64, kH = 48;
  // Adds the camera but does not connect, so a test can still change the formats or the frames.
  // The conversion to BGR24 is offered at the same size as MJPEG, which makes the driver's
  // preference between the two visible.
  void SetUp() override {
    AddCamera({Format(V4L2_PIX_FMT_MJPEG, {{kW, kH}}, 0, "Motion-JPEG"),
               Format(V4L2_PIX_FMT_BGR24, {{kW, kH}}, V4L2_FMT_FLAG_EMULATED, "BGR3")});
    for (int seed = 0; seed < 4; ++seed) {
      pictures.push_back(Picture(kW, kH, seed));
      // The fake goes through these in turn, so frame n carries picture n % 4.
      fake.jpegs.push_back(Jpeg(pictures.back(), kW, kH));
    }
  }
  std::vector<std::vector<uint8_t>> pictures;
};

TEST_F(V4l2MjpegTest, TheNewestFrameIsDecodedBottomUp) {
  Connected();
  EXPECT_EQ(fake.Device(kCam).pix.pixelformat, V4L2_PIX_FMT_MJPEG);  // from the device itself
  EXPECT_TRUE(SameRecord(driver.CurrentFormat(), MakeBgr24Format(kW, kH)));
  EXPECT_TRUE(IsAcceptedFormat(driver.CurrentFormat()));
  EXPECT_EQ(driver.Formats(),
            (std::vector<DriverFormat>{{V4L2_PIX_FMT_MJPEG, kW, kH, false, "Motion-JPEG"}}));
  // The frames add up to 1, 4 and 6, so the newest ones are numbers 0, 3 and 5, which carry the
  // pictures 0, 3 and 1. Each grab thus expects another picture than the one before.
  for (int finished : {1, 3, 2}) {
    SCOPED_TRACE(finished);
    for (int i = 0; i < finished; ++i) ASSERT_TRUE(fake.Produce());
    ASSERT_TRUE(driver.GrabFrame(rec));
    const uint32_t newest = fake.Produced() - 1;
    EXPECT_EQ(driver.LastFrame().sequence, newest);
    ASSERT_EQ(rec.length, uint32_t{kW} * kH * 3);
    // The decoder has already written the rows bottom-up. This differs from raw BGR24, which is
    // handed over top-down and marked as such.
    EXPECT_FALSE(rec.topDown);
    // JPEG is lossy, so the bytes can't be compared for equality. The next picture differs by at
    // least 60 in red at each pixel before compression, far more than the 12 allowed here.
    EXPECT_LE(WorstDifference(rec.bytes, pictures[newest % 4], kW, kH), 12);
    // The others are too far off to pass for it.
    EXPECT_GT(WorstDifference(rec.bytes, pictures[(newest + 1) % 4], kW, kH), 40);
    EXPECT_EQ(fake.Queued(), V4l2Driver::kBufferCount);
  }
}

// Chosen as the library's BGR24 (as the dialog offered it once), taken as MJPEG.
TEST_F(V4l2MjpegTest, TheLibraryConversionIsTakenAsMjpeg) {
  // The second size lets the driver move away from 64x48 first, so that coming back through the
  // conversion is a real change.
  fake.Device(kCam).formats[0].sizes = {{kW, kH}, {32, 24}};
  Connected();
  ASSERT_TRUE(driver.SetFormat(Choice(V4L2_PIX_FMT_YUYV, 1, 1)));  // adjusted to MJPEG 32x24
  EXPECT_TRUE(SameRecord(driver.CurrentFormat(), MakeBgr24Format(32, 24)));
  // The request names BGR24 by conversion, but the device sends MJPEG at that size itself. The
  // driver maps the one to the other and decodes the frames on its own.
  DriverFormat converted = Choice(V4L2_PIX_FMT_BGR24, kW, kH);
  converted.emulated = true;
  ASSERT_TRUE(driver.SetFormat(converted));
  EXPECT_EQ(fake.Device(kCam).pix.pixelformat, V4L2_PIX_FMT_MJPEG);
  EXPECT_TRUE(SameRecord(driver.CurrentFormat(), MakeBgr24Format(kW, kH)));
  fake.Produce();
  ASSERT_TRUE(driver.GrabFrame(rec));
  EXPECT_LE(WorstDifference(rec.bytes, pictures[0], kW, kH), 12);
}

TEST_F(V4l2MjpegTest, FramesThatDoNotDecodeToTheSizeDeliverNothing) {
  const std::vector<uint8_t> good = fake.jpegs[0];
  // The first half still has the headers with the right size, so decoding starts and the missing
  // part is filled in by the decoder. This is why it counts as delivered, unlike the other rows.
  std::vector<uint8_t> truncated(good.begin(), good.begin() + good.size() / 2);
  std::vector<uint8_t> garbage(good.size(), 0x5a);
  // Two bytes are just the marker that opens each JPEG; there is no header from which a size could
  // be read.
  std::vector<uint8_t> headerOnly(good.begin(), good.begin() + 2);
  struct Case {
    const char* what;
    std::vector<uint8_t> frame;
    bool delivered;
  } cases[] = {
      {"another size", Jpeg(Picture(32, 24, 0), 32, 24), false},
      {"not a JPEG", garbage, false},
      {"start marker only", headerOnly, false},
      {"cut short: what arrived, as decoders show it", truncated, true},
  };
  Connected();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fake.jpegs = {c.frame};
    ASSERT_TRUE(fake.Produce());
    rec.frames = 0;
    EXPECT_EQ(driver.GrabFrame(rec), c.delivered);
    EXPECT_EQ(rec.frames, c.delivered ? 1 : 0);
    EXPECT_EQ(fake.Queued(), V4l2Driver::kBufferCount);
  }
  // One more good frame, to show that the failed decodes leave nothing behind that spoils a later
  // one.
  fake.jpegs = {good};
  fake.Produce();
  ASSERT_TRUE(driver.GrabFrame(rec));
  EXPECT_LE(WorstDifference(rec.bytes, pictures[0], kW, kH), 12);
}

// --- broken frames and a camera that goes away ----------------------------------

TEST_F(V4l2DriverTest, ShortOrBrokenBuffersDeliverNothing) {
  // A full frame here is 4 * 3 * 2 = 24 bytes, so the first row is one byte short of it. In the
  // last row the error flag alone must be enough to reject the buffer.
  const struct {
    const char* what;
    uint32_t bytesUsed;
    bool error;
  } cases[] = {
      {"short", 4 * 3 * 2 - 1, false},
      {"empty", 0, false},
      {"error flag", UINT32_MAX, true},
  };
  AddCamera({Format(V4L2_PIX_FMT_YUYV, {{4, 3}})});
  Connected();
  for (auto c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(fake.Produce(c.bytesUsed, c.error));
    rec.frames = 0;
    EXPECT_FALSE(driver.GrabFrame(rec));
    EXPECT_EQ(rec.frames, 0);
    EXPECT_EQ(fake.Queued(), V4l2Driver::kBufferCount);  // given back to the device
  }
  {
    SCOPED_TRACE("buffer smaller than the frame it claims");
    FakeV4l2 f;
    FakeDevice d;
    d.formats = {Format(V4L2_PIX_FMT_BGR24, {{4, 3}})};
    // Each buffer is one byte too small for the 36-byte frame. Connecting still succeeds, so the
    // length has to be checked for each frame, or a receiver would read past the end of the
    // buffer.
    d.bufferShortfall = 1;
    f.AddDevice(kCam, d);
    V4l2Driver drv(kCam, f);
    ASSERT_TRUE(drv.Connect());
    ASSERT_TRUE(f.Produce());
    Recorder r;
    EXPECT_FALSE(drv.GrabFrame(r));
    EXPECT_EQ(r.frames, 0);
  }
  // A sound frame before a broken one is still delivered.
  fake.Produce();
  fake.Produce(0, true);
  ASSERT_TRUE(driver.GrabFrame(rec));
  // The broken frame is the newest, number Produced() - 1, so the sound one is at Produced() - 2.
  // The grab falls back to it and does not return empty-handed.
  EXPECT_EQ(driver.LastFrame().sequence, fake.Produced() - 2);
}

// --- the camera's own pace ------------------------------------------------

// Waits until the capture thread has taken every finished buffer off the queue.
void WaitUntilTaken(const FakeV4l2& fake) {
  // The driver's thread runs on its own, so the state is polled each millisecond. The two-second
  // limit turns a thread that takes nothing into a failed test and not a hanging one.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (fake.Finished() != 0 && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(fake.Finished(), 0u);
}

TEST_F(V4l2DriverTest, EachNewFrameWakesOneTickWhichGetsThatFrame) {
  fake.pollWaits = true;
  AddCamera({Format(V4L2_PIX_FMT_YUYV, {{4, 3}})});
  Connected();
  ASSERT_TRUE(driver.DeliversOnItsOwn());
  testing::ArrivalCounter arrivals;
  // From here on the driver takes finished frames by itself and calls the counter when one is
  // there; GrabFrame then hands out what was taken.
  driver.SetFrameArrival(&arrivals);
  constexpr int kFrames = 6;
  for (int i = 0; i < kFrames; ++i) {
    SCOPED_TRACE(i);
    // Taken before the frame is finished, as the lower bound for its stamp. The check allows 1000
    // ns less, because V4L2 stamps count whole microseconds and rounding down can lose almost one
    // of them.
    const int64_t before = MonotonicNowNs();
    ASSERT_TRUE(fake.Produce());
    // Waits for the total number of wakes so far, not for one more. Without the wait the grab
    // could come before the driver's thread has taken the frame.
    ASSERT_TRUE(arrivals.WaitFor(i + 1));
    ASSERT_TRUE(driver.GrabFrame(rec));
    EXPECT_EQ(rec.frames, i + 1);
    EXPECT_EQ(rec.bytes.front(), i);
    EXPECT_EQ(driver.LastFrame().sequence, static_cast<uint32_t>(i));
    // The buffer's own stamp, taken as the device finished it.
    EXPECT_GE(rec.captureNs, before - 1000);
    EXPECT_LE(rec.captureNs, MonotonicNowNs());
  }
  EXPECT_EQ(arrivals.Wakes(), kFrames);
  EXPECT_EQ(driver.DroppedFrames(), 0u);
  // Ends the taking of frames. Buffers that the driver still held have to go back, which the count
  // of queued buffers below confirms.
  driver.SetFrameArrival(nullptr);
  EXPECT_EQ(fake.Queued(), V4l2Driver::kBufferCount);  // every buffer back with the device
}

TEST_F(V4l2DriverTest, ATickThatFallsBehindGetsTheNewestFrameAndOlderOnesAreDropped) {
  fake.pollWaits = true;
  AddCamera({Format(V4L2_PIX_FMT_YUYV, {{4, 3}})});
  Connected();
  testing::ArrivalCounter arrivals;
  driver.SetFrameArrival(&arrivals);
  // Three times the buffers, with no grab: the device never runs out of buffers.
  constexpr uint32_t kFrames = 3 * V4l2Driver::kBufferCount;
  for (uint32_t i = 0; i < kFrames; ++i) {
    ASSERT_TRUE(fake.Produce()) << i;
    // Gives the driver time to take each frame before the next one is produced. Without this the
    // frames could fill the queue and Produce would fail for want of a buffer, which is not what
    // is tested here.
    WaitUntilTaken(fake);
  }
  EXPECT_EQ(arrivals.Wakes(), 1);  // one tick pending, not twelve
  ASSERT_TRUE(driver.GrabFrame(rec));
  EXPECT_EQ(driver.LastFrame().sequence, kFrames - 1);
  // One frame is delivered and the others count as dropped: of 12 frames, 11. They were dropped
  // while no grab took place, as newer ones replaced them.
  EXPECT_EQ(driver.DroppedFrames(), kFrames - 1);
  // Nothing queued behind it: a second grab has nothing, and does not wait.
  const auto start = std::chrono::steady_clock::now();
  // A grab in this mode returns at once when nothing is there, since a wake announces the next
  // frame. Waiting in it, as the polled mode does, would delay the tick for nothing.
  EXPECT_FALSE(driver.GrabFrame(rec));
  EXPECT_LT(std::chrono::steady_clock::now() - start,
            std::chrono::milliseconds(V4l2Driver::kGrabWaitMs));
  EXPECT_EQ(rec.frames, 1);
  // The next frame wakes again.
  ASSERT_TRUE(fake.Produce());
  ASSERT_TRUE(arrivals.WaitFor(2));
  ASSERT_TRUE(driver.GrabFrame(rec));
  EXPECT_EQ(driver.LastFrame().sequence, kFrames);
}

TEST_F(V4l2DriverTest, WithoutAnArrivalTheGrabsTakeFramesAsBefore) {
  fake.pollWaits = true;
  AddCamera({Format(V4L2_PIX_FMT_YUYV, {{4, 3}})});
  Connected();
  testing::ArrivalCounter arrivals;
  driver.SetFrameArrival(&arrivals);
  ASSERT_TRUE(fake.Produce());
  ASSERT_TRUE(arrivals.WaitFor(1));
  // Stopped with a frame waiting: it goes back to the device unseen.
  driver.SetFrameArrival(nullptr);
  // Frame 0 had been taken by the driver but not grabbed; its buffer must be queued again or the
  // device would be one short from here on.
  EXPECT_EQ(fake.Queued(), V4l2Driver::kBufferCount);
  ASSERT_TRUE(fake.Produce());
  ASSERT_TRUE(driver.GrabFrame(rec));
  // Frame 0 went back unseen, so the next one is number 1. It arrives by the grab's own polling,
  // and the wake count below therefore stays at 1.
  EXPECT_EQ(driver.LastFrame().sequence, 1u);
  EXPECT_EQ(arrivals.Wakes(), 1);
}

TEST_F(V4l2DriverTest, AnUnplugWhileCameraPacedWakesATickThatFindsItGone) {
  fake.pollWaits = true;
  AddCamera({Format(V4L2_PIX_FMT_YUYV, {{4, 3}})});
  Connected();
  testing::ArrivalCounter arrivals;
  driver.SetFrameArrival(&arrivals);
  fake.Unplug();
  // No frame comes any more, so without this wake a loop that runs on arrivals would not run again
  // and the loss would stay unnoticed.
  ASSERT_TRUE(arrivals.WaitFor(1));
  EXPECT_FALSE(driver.GrabFrame(rec));
  EXPECT_EQ(driver.Problem(), CameraProblem::kGone);
  driver.Disconnect();
  EXPECT_EQ(fake.openFds, 0);
}

TEST_F(V4l2DriverTest, TheBestRateAtTheChosenSizeIsAskedForAndReadBack) {
  FakeFormat yuyv = Format(V4L2_PIX_FMT_YUYV, {{320, 240}, {640, 480}});
  // The better rate stands last, so the driver has to compare the intervals: 1/60 is the shorter
  // one and gives 60 fps.
  yuyv.intervals[{640, 480}] = {{1, 30}, {1, 60}};
  yuyv.intervals[{320, 240}] = {{1, 30}};
  AddCamera({yuyv});
  Connected();
  // It starts at the largest size giving 30 fps, at the best rate there.
  DriverFormat current = driver.CurrentDriverFormat();
  EXPECT_EQ(current.width, 640u);
  EXPECT_EQ(FramesPerSecond(current), 60u);
  DriverFormat small = Choice(V4L2_PIX_FMT_YUYV, 320, 240);
  small.intervalNumerator = 1;
  small.intervalDenominator = 30;
  ASSERT_TRUE(driver.SetFormat(small));
  // Read back from the device after the change; the 60 fps of the larger size may not stay in
  // force.
  EXPECT_EQ(FramesPerSecond(driver.CurrentDriverFormat()), 30u);
  // A device that cannot tell its rate says none.
  FakeV4l2 other;
  // A device with default settings lists no intervals, and its rate is reported as 0.
  other.AddDevice(kCam, FakeDevice{});
  V4l2Driver plain(kCam, other);
  ASSERT_TRUE(plain.Connect());
  EXPECT_EQ(FramesPerSecond(plain.CurrentDriverFormat()), 0u);
}

TEST_F(V4l2DriverTest, UnpluggedCameraIsLeftAloneAfterTheFirstFailure) {
  // The unplugging hits the driver at three points: while it looks for a frame, with a finished
  // frame waiting, and between handing a frame out and giving its buffer back.
  const struct {
    const char* what;
    bool frameReady;
    bool inCallback;  // unplugged while the frame is being used
  } cases[] = {
      {"nothing ready", false, false},
      {"frame ready", true, false},
      {"during the callback", true, true},
  };
  for (auto c : cases) {
    SCOPED_TRACE(c.what);
    FakeV4l2 f;
    FakeDevice d;
    d.formats = {Format(V4L2_PIX_FMT_YUYV, {{4, 3}})};
    f.AddDevice(kCam, d);
    V4l2Driver drv(kCam, f);
    ASSERT_TRUE(drv.Connect());
    Recorder r;
    if (c.frameReady) f.Produce();
    if (c.inCallback) {
      // The frame was already being delivered, so this grab still counts as a success. The driver
      // notices the loss in the remainder of the same grab, which is why it is gone right after
      // it.
      r.then = [&] { f.Unplug(); };
      EXPECT_TRUE(drv.GrabFrame(r));
    } else {
      f.Unplug();
      EXPECT_FALSE(drv.GrabFrame(r));
    }
    EXPECT_TRUE(drv.IsGone());
    EXPECT_FALSE(drv.IsConnected());
    // Taken after the first failure. The thousand grabs, the list of formats and the attempt to
    // set one must leave this count unchanged, so a lost camera costs nothing for each tick.
    const size_t calls = f.calls;
    for (int i = 0; i < 1000; ++i) EXPECT_FALSE(drv.GrabFrame(r));
    EXPECT_EQ(f.calls, calls);  // not one more system call
    EXPECT_TRUE(drv.Formats().empty());
    EXPECT_FALSE(drv.SetFormat(Choice(V4L2_PIX_FMT_YUYV, 4, 3)));
    EXPECT_EQ(f.calls, calls);
    // Counted apart from the other calls, because Disconnect still has to unmap and close: the
    // descriptor stays open until then.
    const size_t ioctls = f.ioctls.size();
    drv.Disconnect();
    EXPECT_EQ(f.ioctls.size(), ioctls);  // only unmapping and closing
    EXPECT_EQ(f.openFds, 0);
  }
}

// What a user may give as --device that is no device at all, through the real calls:
// each one is named as not a capture device.
TEST(V4l2Paths, ThoseThatAreNoDevicesAreNotCaptureDevices) {
  const auto dir = std::filesystem::temp_directory_path() / "lumiflic-not-a-camera";
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "file").put('x');
  // A folder, a regular file and a character device that is no camera. The last is spelled as a
  // std::string because all elements of the braced list must have one type.
  for (const std::string& path :
       {dir.string(), (dir / "file").string(), std::string("/dev/null")}) {
    V4l2Driver driver(path);
    EXPECT_FALSE(driver.Connect()) << path;
    EXPECT_EQ(driver.Problem(), CameraProblem::kNotCamera) << path;
  }
  // The folder exists and the entry does not, so this is a missing device and not a bad path.
  V4l2Driver missing((dir / "video9").string());
  EXPECT_FALSE(missing.Connect());
  EXPECT_EQ(missing.Problem(), CameraProblem::kMissing);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace lumiflic
