#include "capture/camera_list.h"

#include "capture/camera_choices.h"
#include "capture/demo_driver.h"

#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include "capture/v4l2/v4l2_driver.h"
#include "fake_v4l2.h"

namespace lumiflic {
namespace {

using testing::FakeDevice;
using testing::FakeFormat;
using testing::FakeV4l2;

FakeFormat Format(uint32_t fourcc, std::vector<std::pair<uint32_t, uint32_t>> sizes,
                  std::string description, uint32_t flags = 0) {
  FakeFormat f;
  f.fourcc = fourcc;
  f.sizes = std::move(sizes);
  f.description = std::move(description);
  f.flags = flags;
  return f;
}

// What `lumiflic --list-cameras` prints for a machine with an HD webcam (and its
// metadata node), a camera in use elsewhere, one the user may not open, and an
// MJPEG-only one that libv4l2 also offers converted.
TEST(CameraListTest, EveryNodeWithItsFormatsOrWhyNot) {
  FakeV4l2 fake;
  FakeDevice webcam;
  webcam.card = "HD Webcam";
  webcam.busInfo = "usb-0000:00:14.0-1";
  FakeFormat yuyv = Format(V4L2_PIX_FMT_YUYV, {{640, 480}, {1280, 720}}, "YUYV 4:2:2");
  yuyv.intervals = {{{640, 480}, {{1, 30}}}, {{1280, 720}, {{1, 10}}}};
  FakeFormat mjpeg = Format(V4L2_PIX_FMT_MJPEG, {{1280, 720}}, "Motion-JPEG");
  mjpeg.intervals = {{{1280, 720}, {{1, 30}, {1, 15}}}};
  webcam.formats = {
      mjpeg, yuyv,
      Format(V4L2_PIX_FMT_BGR24, {{640, 480}, {1280, 720}}, "BGR3", V4L2_FMT_FLAG_EMULATED)};
  fake.AddDevice("/dev/video0", webcam);
  FakeDevice meta;
  meta.capabilities = V4L2_CAP_META_CAPTURE | V4L2_CAP_STREAMING;
  fake.AddDevice("/dev/video1", meta);
  FakeDevice other;
  other.card = "Other";
  other.formats = {Format(V4L2_PIX_FMT_YUYV, {{320, 240}}, "YUYV 4:2:2")};
  fake.AddDevice("/dev/video2", other);
  FakeDevice locked;
  locked.denied = true;
  fake.AddDevice("/dev/video3", locked);
  FakeDevice loop;
  loop.card = "Loopback";
  loop.formats = {
      Format(V4L2_PIX_FMT_MJPEG, {{1920, 1080}}, "Motion-JPEG"),
      Format(V4L2_PIX_FMT_BGR24, {{1920, 1080}, {960, 540}}, "BGR3", V4L2_FMT_FLAG_EMULATED)};
  fake.AddDevice("/dev/video10", loop);

  V4l2Driver elsewhere("/dev/video2", fake);  // another program streams from it
  ASSERT_TRUE(elsewhere.Connect());

  const std::vector<CameraEntry> cameras = ListV4l2Cameras(fake, "/dev");
  ASSERT_EQ(cameras.size(), 5u);
  EXPECT_EQ(cameras[0].preferred.pixelFormat, V4L2_PIX_FMT_MJPEG);  // 720p at 30, not at 10
  EXPECT_EQ(cameras[2].problem, CameraProblem::kBusy);
  EXPECT_EQ(fake.openFds, 1);  // only the other program's
  EXPECT_EQ(DescribeCameraList(cameras, DemoCameraEntry(), "/dev"),
            "/dev/video0: HD Webcam [usb-0000:00:14.0-1]\n"
            "    YUYV  YUYV 4:2:2: 640x480 (30 fps), 1280x720 (10 fps)\n"
            "    MJPG  Motion-JPEG: 1280x720 (30 fps)\n"
            "    starts in MJPG 1280x720 (30 fps)\n"
            "/dev/video1 - it is not a video capture device\n"
            "/dev/video2: Other - another program is using it\n"
            "    YUYV  YUYV 4:2:2: 320x240\n"
            "/dev/video3 - permission denied (add your user to the 'video' group, then log in "
            "again)\n"
            "/dev/video10: Loopback\n"
            "    MJPG  Motion-JPEG: 1920x1080\n"
            "    BGR3  BGR3 (converted by libv4l2): 960x540\n"
            "demo: Demo Camera (--camera demo)\n"
            "    YUYV  YUYV 4:2:2: 320x240 (60 fps), 640x480 (30 fps), 1280x720 (30 fps)\n"
            "    BGR3  BGR 24-bit: 320x240 (60 fps), 640x480 (30 fps), 1280x720 (30 fps)\n"
            "    MJPG  Motion-JPEG: 320x240 (60 fps), 640x480 (30 fps), 1280x720 (30 fps)\n");
}

TEST(CameraListTest, ALineSaysWhenNoCameraCanBeUsed) {
  FakeV4l2 fake;
  const CameraEntry demo = DemoCameraEntry();
  const std::string none = DescribeCameraList(ListV4l2Cameras(fake, "/dev"), demo, "/dev");
  EXPECT_EQ(none.substr(0, none.find('\n')), "No V4L2 camera found: /dev has no video devices.");

  FakeDevice locked;
  locked.denied = true;
  fake.AddDevice("/dev/video0", locked);
  const std::string denied = DescribeCameraList(ListV4l2Cameras(fake, "/dev"), demo, "/dev");
  EXPECT_NE(denied.find("/dev/video0 - permission denied"), std::string::npos);
  EXPECT_NE(denied.find("No V4L2 camera can be used (the reasons are above).\ndemo: "),
            std::string::npos);

  // Given paths are listed as given, there or not.
  const auto given = ListV4l2Cameras(fake, "/dev", {"/dev/video7"});
  ASSERT_EQ(given.size(), 1u);
  EXPECT_EQ(given[0].problem, CameraProblem::kMissing);
  // The demo camera alone, when V4L2 was not asked for.
  EXPECT_EQ(DescribeCameraList({}, demo, "").rfind("demo: ", 0), 0u);
}

TEST(CameraListTest, NamesFromDriversAndTheCommandLineStayOnTheirLine) {
  FakeV4l2 fake;
  FakeDevice odd;
  // A driver's card name and format text with ESC sequences, a line break and a
  // byte of another encoding.
  odd.card = "Cam\x1b]0;owned\x07\nroot# ";
  odd.busInfo = "usb-\xff";
  odd.formats = {Format(V4L2_PIX_FMT_YUYV, {{320, 240}}, "YUYV\x1b[31m")};
  fake.AddDevice("/dev/video0", odd);
  const std::string text =
      DescribeCameraList(ListV4l2Cameras(fake, "/dev"), DemoCameraEntry(), "/dev");
  EXPECT_EQ(text.substr(0, text.find("demo: ")),
            "/dev/video0: Cam\\x1B]0;owned\\x07\\x0Aroot#  [usb-\\xFF]\n"
            "    YUYV  YUYV\\x1B[31m: 320x240\n");
  // A path given with --device, as the terminal would have received it.
  const std::string given = DescribeCameraList(ListV4l2Cameras(fake, "/dev", {"/dev/vid\x1b[2Jeo"}),
                                               DemoCameraEntry(), "--device");
  EXPECT_EQ(given.substr(0, given.find(" - ")), "/dev/vid\\x1B[2Jeo");
}

// The camera menu's list: asked again each time, the current camera marked, and
// an unplugged camera found again only by its own identity.
TEST(CameraChoicesTest, TheListFollowsTheDevicesThatComeAndGo) {
  FakeV4l2 fake;
  FakeDevice a;
  a.card = "A";
  a.busInfo = "usb-1";
  FakeDevice b;
  b.card = "B";
  b.busInfo = "usb-2";
  fake.AddDevice("/dev/video0", a);
  fake.AddDevice("/dev/video2", b);
  V4l2DriverSource v4l2(fake, "/dev");
  DemoDriverSource demo;
  CameraChoices choices({&v4l2, &demo});

  auto names = [&](const std::string& current) {
    std::vector<std::string> out;
    for (const CameraChoice& c : choices.Refresh(current)) {
      out.push_back((c.current ? "* " : "  ") + c.name);
    }
    return out;
  };
  EXPECT_EQ(names("usb-2"),
            (std::vector<std::string>{"  /dev/video0: A", "* /dev/video2: B", "  Demo Camera"}));
  auto driver = choices.DriverFor(choices.Choices()[1]);
  ASSERT_TRUE(driver->Connect());
  EXPECT_EQ(driver->Identity(), "usb-2");

  fake.Unplug("/dev/video2");
  EXPECT_EQ(names("usb-2"), (std::vector<std::string>{"  /dev/video0: A", "  Demo Camera"}));
  EXPECT_EQ(choices.FindAgain("usb-2"), nullptr);
  FakeDevice stranger = b;
  stranger.busInfo = "usb-3";
  fake.AddDevice("/dev/video3", stranger);
  EXPECT_EQ(choices.FindAgain("usb-2"), nullptr);  // another camera is not this one
  fake.AddDevice("/dev/video4", b);
  auto back = choices.FindAgain("usb-2");
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->Name(), "/dev/video4: B");
  driver.reset();  // the dead descriptor goes
  EXPECT_TRUE(back->Connect());
  EXPECT_EQ(names(""), (std::vector<std::string>{"  /dev/video0: A", "  /dev/video3: B",
                                                 "  /dev/video4: B", "  Demo Camera"}));
}

}  // namespace
}  // namespace lumiflic
