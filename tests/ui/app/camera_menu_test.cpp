// The camera menu, switching, unplugging and a camera busy at start, on the real
// frame and view with in-process V4L2 devices (and the demo camera alone).
#include <gtest/gtest.h>
#include <linux/videodev2.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <wx/display.h>
#include <wx/menu.h>

#include "app_fixture.h"
#include "capture/hotplug/node_monitor.h"
#include "capture/v4l2/fake_v4l2.h"  // tests/capture/v4l2
#include "capture/v4l2/test_jpeg.h"  // tests/capture/v4l2
#include "capture/v4l2/v4l2_driver.h"
#include "fake_loopback.h"

namespace lumiflic::testing {
namespace {

std::vector<uint8_t> Bytes(const PictureBuffer& p) {
  return std::vector<uint8_t>(p.data(), p.data() + p.size());
}

class CameraMenuTest : public AppFixture {
 protected:
  void SetUp() override {
    fake.AddDevice("/dev/video0", FakeCamera("Small", "usb-1", V4L2_PIX_FMT_YUYV, 320, 240));
    fake.AddDevice("/dev/video2", FakeCamera("HD", "usb-2", V4L2_PIX_FMT_MJPEG, 1280, 720));
    fake.jpegs = {FlatJpeg(1280, 720, 90, 90)};
  }
  void StartOnFakes() { Start(std::make_unique<V4l2DriverSource>(fake, "/dev")); }

  // The camera menu as it shows when opened: "* name" for the checked item.
  std::vector<std::string> Menu() {
    wxMenu* menu = frame->CameraMenu();
    view->FillCameraMenu(*menu);
    std::vector<std::string> items;
    for (wxMenuItem* item : menu->GetMenuItems()) {
      items.push_back((item->IsChecked() ? "* " : "  ") + item->GetItemLabelText().utf8_string());
    }
    return items;
  }
  bool Choose(const std::string& name) {
    const std::vector<std::string> items = Menu();
    for (size_t i = 0; i < items.size(); ++i) {
      if (items[i].substr(2) == name) return MenuId(WxIdForCamera(static_cast<int>(i)));
    }
    ADD_FAILURE() << "no camera " << name << " in the menu";
    return false;
  }
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) {
      fake.Produce();
      Tick();
    }
  }
  std::string Running() const {
    return view->Session().Connection().driver() ? view->Session().Connection().driver()->Name()
                                                 : "";
  }

  FakeV4l2 fake;
  FakeLoopback loopback{/*realClock=*/true};  // outlives the frame, which writes to it
};

TEST_F(CameraMenuTest, TheDemoCameraAloneIsListedAndMarked) {
  Start();
  StopTicks();
  EXPECT_EQ(Menu(), (std::vector<std::string>{"* Demo Camera"}));
  // It sits in the settings, the menu bar keeps its four popups.
  EXPECT_EQ(frame->GetMenuBar()->GetMenuCount(), 4u);
  bool inSettings = false;
  for (wxMenuItem* item : frame->GetMenuBar()->GetMenu(2)->GetMenuItems()) {
    inSettings |= item->GetSubMenu() == frame->CameraMenu();
  }
  EXPECT_TRUE(inSettings);
  const int dialogs = answers.formatDialogs;
  EXPECT_TRUE(Choose("Demo Camera"));
  EXPECT_EQ(answers.formatDialogs, dialogs) << "the camera in use is not opened again";
}

TEST_F(CameraMenuTest, SwitchingFitsTheWindowToEachCameraAndAsksForTheBase) {
  StartOnFakes();
  StopTicks();
  EXPECT_EQ(Menu(), (std::vector<std::string>{"* /dev/video0: Small", "  /dev/video2: HD",
                                              "  Demo Camera"}));
  struct Step {
    const char* camera;
    int width, height;
  } steps[] = {{"/dev/video2: HD", 1280, 720}, {"/dev/video0: Small", 320, 240}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.camera);
    const int dialogs = answers.formatDialogs;
    const int prompts = answers.Count(res::kBaseShotMessage);
    ASSERT_TRUE(Choose(s.camera));
    EXPECT_EQ(Running(), s.camera);
    EXPECT_EQ(answers.formatDialogs, dialogs + 1);
    EXPECT_EQ(answers.Count(res::kBaseShotMessage), prompts + 1);
    EXPECT_EQ(state.store.width, s.width);
    EXPECT_EQ(state.store.height, s.height);
    // The camera's own size where the screen holds it (320 x 240), else the largest
    // that fits (1280 x 720 on a 1280-pixel screen), in the camera's shape.
    const wxSize client = frame->GetClientSize();
    if (s.width == 320) {
      EXPECT_EQ(client, wxSize(s.width + res::kFrameClientExtraWidth,
                               s.height + res::kFrameClientExtraHeight));
    }
    EXPECT_LE(client.x, s.width + res::kFrameClientExtraWidth);
    EXPECT_EQ(client.y, (client.x - res::kFrameClientExtraWidth) * s.height / s.width +
                            res::kFrameClientExtraHeight);
    EXPECT_TRUE(wxDisplay(0u).GetClientArea().Contains(frame->GetRect()));
    EXPECT_TRUE(view->Session().TickTimer().IsRunning());
    EXPECT_EQ(Menu()[s.width == 320 ? 0 : 1], std::string("* ") + s.camera);
    EXPECT_EQ(fake.openFds, 1);
    StopTicks();
    Ticks(3);
    EXPECT_TRUE(view->LastPaintDrewPicture());
  }
}

// With the separate window open, a switch to a larger camera places it beside the main
// window again, at the new shape.
TEST_F(CameraMenuTest, SwitchingKeepsTheSeparateWindowBesideTheMainOne) {
  StartOnFakes();
  StopTicks();
  ASSERT_TRUE(Command(kIdSeparateWindow));
  ASSERT_TRUE(Choose("/dev/video2: HD"));
  ASSERT_NE(view->Source(), nullptr);
  const wxRect area = wxDisplay(0u).GetClientArea();
  const wxRect main = frame->GetRect();
  const wxRect source = view->Source()->GetRect();
  EXPECT_FALSE(source.Intersects(main));
  EXPECT_TRUE(area.Contains(source));
  EXPECT_TRUE(area.Contains(main));
  const wxSize client = frame->GetClientSize();
  EXPECT_EQ(client.y,
            (client.x - res::kFrameClientExtraWidth) * 720 / 1280 + res::kFrameClientExtraHeight);
}

TEST_F(CameraMenuTest, ACameraThatWillNotOpenLeavesTheCurrentOneRunning) {
  StartOnFakes();
  fake.Device("/dev/video2").busy = true;
  answers.boxes.clear();
  EXPECT_TRUE(Choose("/dev/video2"));  // named by its path: it could not be asked
  ASSERT_EQ(answers.boxes.size(), 1u);
  EXPECT_EQ(answers.boxes[0].text,
            "/dev/video2 could not be opened: another program is using it.\n"
            "The camera in use stays.");
  EXPECT_EQ(Running(), "/dev/video0: Small");
  EXPECT_TRUE(view->Session().TickTimer().IsRunning());
  EXPECT_EQ(state.store.width, 320);
}

TEST_F(CameraMenuTest, ABusyCameraAtStartIsNamedAndTheNextOneTaken) {
  fake.Device("/dev/video0").busy = true;
  StartOnFakes();
  ASSERT_GE(answers.boxes.size(), 1u);
  EXPECT_EQ(answers.boxes[0].text,
            "/dev/video0 could not be opened: another program is using it.\n"
            "Using /dev/video2: HD.");
  EXPECT_EQ(Running(), "/dev/video2: HD");
  EXPECT_EQ(state.store.width, 1280);
}

TEST_F(CameraMenuTest, WhenNoCameraOpensOneBoxSaysWhyAndTheProgramEnds) {
  fake.Device("/dev/video0").busy = true;
  fake.Device("/dev/video2").denied = true;
  Start(std::make_unique<V4l2DriverSource>(fake, "/dev"), /*settle=*/false);
  ASSERT_EQ(answers.boxes.size(), 1u);
  EXPECT_EQ(answers.boxes[0].text,
            "No camera could be used.\n"
            "/dev/video0 could not be opened: another program is using it.\n"
            "/dev/video2 could not be opened: permission denied (add your user to the 'video' "
            "group, then log in again).\n"
            "\nTo try Lumiflic without a camera: lumiflic --camera demo\n"
            "The application will now close.");
  EXPECT_EQ(state.exitStatus, 1);
  EXPECT_TRUE(PumpUntil([&] { return !frameRef; }));
}

// The loopback device the picture goes out to is not offered as a camera.
TEST_F(CameraMenuTest, TheVirtualCameraIsNoCameraToChoose) {
  state.loopback = &loopback;
  loopback.AddNode("/dev/video9");
  fake.AddDevice("/dev/video9",
                 FakeCamera("Lumiflic", "platform:v4l2loopback-000", V4L2_PIX_FMT_YUYV, 320, 240));
  StartOnFakes();
  StopTicks();
  EXPECT_EQ(Menu(), (std::vector<std::string>{"* /dev/video0: Small", "  /dev/video2: HD",
                                              "  /dev/video9: Lumiflic", "  Demo Camera"}));
  ASSERT_TRUE(Command(kIdVirtualCamera));
  ASSERT_TRUE(Checked(kIdVirtualCamera));
  EXPECT_EQ(Menu(), (std::vector<std::string>{"* /dev/video0: Small", "  /dev/video2: HD",
                                              "  Demo Camera"}));
}

// Node events as udev sends them: Announce makes the descriptor readable, and the
// events taken say a node came or went (or, with `nodeChange` false, something else).
class FakeNodeMonitor final : public NodeMonitor {
 public:
  FakeNodeMonitor() : fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
  ~FakeNodeMonitor() override { close(fd_); }
  int Fd() const override { return fd_; }
  bool ReadEvents() override {
    uint64_t count = 0;
    ++takes;
    return read(fd_, &count, sizeof count) == sizeof count && nodeChange;
  }
  void Announce(bool change = true) {
    nodeChange = change;
    const uint64_t one = 1;
    ASSERT_EQ(write(fd_, &one, sizeof one), static_cast<ssize_t>(sizeof one));
  }
  int takes = 0;
  bool nodeChange = true;

 private:
  int fd_;
};

// With the kernel's node events, an unplugged camera waits for them instead of a
// timer that opens every node each second: other events and another camera leave
// it lost, its own return brings it back as it was.
TEST_F(CameraMenuTest, UnpluggedTheCameraComesBackWhenTheNodeEventsSaySo) {
  auto monitor = std::make_shared<FakeNodeMonitor>();
  state.nodeMonitor = monitor;
  StartOnFakes();
  StopTicks();
  Ticks(4);
  const std::vector<uint8_t> base = Bytes(state.store.base);
  fake.Unplug("/dev/video0");
  Tick();
  ASSERT_TRUE(view->Session().Connection().IsLost());
  EXPECT_TRUE(view->Session().WaitsForNodeEvents());
  EXPECT_FALSE(view->Session().ReturnTimer().IsRunning());
  EXPECT_FALSE(view->Session().TickTimer().IsRunning());

  // The device is back, but no event has said so yet: nothing looks.
  fake.AddDevice("/dev/video3", FakeCamera("Small", "usb-1", V4L2_PIX_FMT_YUYV, 320, 240));
  Pump(50);
  EXPECT_TRUE(view->Session().Connection().IsLost());
  monitor->Announce(/*change=*/false);
  ASSERT_TRUE(PumpUntil([&] { return monitor->takes == 1; }));
  EXPECT_TRUE(view->Session().Connection().IsLost()) << "an event of no node";

  const size_t boxes = answers.boxes.size();
  const int dialogs = answers.formatDialogs;
  monitor->Announce();
  ASSERT_TRUE(PumpUntil([&] { return !view->Session().Connection().IsLost(); }));
  EXPECT_EQ(Running(), "/dev/video3: Small");
  EXPECT_FALSE(view->Session().WaitsForNodeEvents());
  EXPECT_TRUE(view->Session().TickTimer().IsRunning());
  EXPECT_EQ(answers.boxes.size(), boxes);
  EXPECT_EQ(answers.formatDialogs, dialogs);
  EXPECT_EQ(Bytes(state.store.base), base);
}

// With the node events the camera menu opens no device until one comes or goes.
TEST_F(CameraMenuTest, WithNodeEventsTheMenuAsksTheDevicesOnlyAfterAChange) {
  auto monitor = std::make_shared<FakeNodeMonitor>();
  state.nodeMonitor = monitor;
  Start(
      std::make_unique<NodeEventSource>(std::make_unique<V4l2DriverSource>(fake, "/dev"), monitor));
  StopTicks();
  const std::vector<std::string> both = {"* /dev/video0: Small", "  /dev/video2: HD",
                                         "  Demo Camera"};
  EXPECT_EQ(Menu(), both);
  const size_t calls = fake.calls;
  EXPECT_EQ(Menu(), both);
  EXPECT_EQ(fake.calls, calls) << "no device asked again";

  fake.AddDevice("/dev/video4", FakeCamera("New", "usb-4", V4L2_PIX_FMT_YUYV, 320, 240));
  monitor->Announce();
  ASSERT_TRUE(PumpUntil([&] { return monitor->takes == 1; }));
  EXPECT_EQ(Menu(), (std::vector<std::string>{"* /dev/video0: Small", "  /dev/video2: HD",
                                              "  /dev/video4: New", "  Demo Camera"}));
}

// Unplugged: the last picture stays, marked, the ticks stop and, without the node
// events, only a slow timer looks for the camera; another camera at its place is not it; back with
// its own identity it runs on in its format, base and all, without a question.
TEST_F(CameraMenuTest, UnpluggedTheCameraIsMarkedAndComesBackByItsIdentity) {
  StartOnFakes();
  StopTicks();
  Ticks(4);
  const std::vector<uint8_t> base = Bytes(state.store.base);
  const std::vector<uint8_t> picture = Bytes(state.store.output);
  fake.Unplug("/dev/video0");
  const int paints = view->PaintCount();
  Tick();
  ASSERT_TRUE(view->Session().Connection().IsLost());
  EXPECT_FALSE(view->Session().TickTimer().IsRunning());
  EXPECT_TRUE(view->Session().ReturnTimer().IsRunning());
  EXPECT_EQ(view->Session().ReturnTimer().GetInterval(), CameraSession::kReturnPollMs);
  EXPECT_EQ(fake.openFds, 0);
  PumpUntil([&] { return view->PaintCount() > paints; });
  EXPECT_TRUE(view->LastPaintMarkedUnplugged());
  EXPECT_TRUE(view->LastPaintDrewPicture());
  EXPECT_EQ(Bytes(state.store.output), picture);
  EXPECT_EQ(Menu(), (std::vector<std::string>{"  /dev/video2: HD", "  Demo Camera"}));

  fake.AddDevice("/dev/video0", FakeCamera("Small", "usb-7", V4L2_PIX_FMT_YUYV, 320, 240));
  view->Session().LookForCamera();
  EXPECT_TRUE(view->Session().Connection().IsLost()) << "another camera is not the one unplugged";

  const size_t boxes = answers.boxes.size();
  const int dialogs = answers.formatDialogs;
  fake.AddDevice("/dev/video3", FakeCamera("Small", "usb-1", V4L2_PIX_FMT_YUYV, 320, 240));
  view->Session().LookForCamera();
  ASSERT_FALSE(view->Session().Connection().IsLost());
  EXPECT_EQ(Running(), "/dev/video3: Small");
  EXPECT_FALSE(view->Session().ReturnTimer().IsRunning());
  EXPECT_TRUE(view->Session().TickTimer().IsRunning());
  EXPECT_EQ(answers.boxes.size(), boxes);
  EXPECT_EQ(answers.formatDialogs, dialogs);
  EXPECT_EQ(Bytes(state.store.base), base);
  StopTicks();
  const int after = view->PaintCount();
  Ticks(2);
  PumpUntil([&] { return view->PaintCount() > after; });
  EXPECT_FALSE(view->LastPaintMarkedUnplugged());
}

}  // namespace
}  // namespace lumiflic::testing
