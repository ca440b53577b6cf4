// The window on a camera only PipeWire reaches: a test camera node of another
// process, inside the private session of tests/support/pipewire-session.sh.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <thread>

#include "app_fixture.h"
#include "capture/pipewire/pipewire_driver.h"
#include "capture/pipewire/test_camera_picture.h"  // tests/capture/pipewire
#include "fake_loopback.h"
#include "output/pipewire/pipewire_camera.h"
#include "pipeline/bgr_to_yuyv.h"
#include "pipewire_reader.h"  // tests/output/pipewire

// POSIX leaves this for the program to declare. TestNode hands it to posix_spawn, so the child
// inherits this process's environment.
extern char** environ;

namespace lumiflic::testing {
namespace {

// The expected text of the camera list test spells this size out as 96x64, so the two have to
// change together.
constexpr int kW = 96, kH = 64;

// Owns a camera process for as long as the object lives: the constructor spawns it and waits until
// PipeWire lists it, the destructor ends it. Destroying the object is therefore how a test unplugs
// the camera, and making another with the same name plugs it back in.
class TestNode {
 public:
  explicit TestNode(const char* name) {
    std::vector<std::string> args = {LUMIFLIC_TEST_CAMERA_NODE, name,
                                     "Window Camera",           "BGR",
                                     std::to_string(kW),        std::to_string(kH)};
    // posix_spawn takes mutable char pointers ended by a null one. They point into the strings of
    // args, which must stay alive and unchanged until the call returns.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
    // Waits at most about 3 seconds, 100 sleeps of 30 ms, then returns without reporting anything;
    // a node that never came shows up in the checks of the test.
    for (int i = 0; i < 100 && !Listed(name); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
  }
  ~TestNode() {
    // After a failed spawn pid_ is -1, and kill(-1) would signal every process this user may
    // signal.
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    // Reaps the child, so it leaves no zombie and has ended when the destructor returns.
    waitpid(pid_, nullptr, 0);
  }
  static bool Listed(const std::string& name) {
    for (const auto& n : ListPipeWireCameraNodes()) {
      // The name alone is not enough: a node listed without formats still counts as not there, and
      // the wait goes on.
      if (n.name == name && !n.formats.empty()) return true;
    }
    return false;
  }

 private:
  pid_t pid_ = -1;
};

// The store holds pictures bottom-up.
std::vector<uint8_t> StoredPicture() {
  const std::vector<uint8_t> topDown = PatchPicture(kW, kH);
  std::vector<uint8_t> stored(topDown.size());
  for (int y = 0; y < kH; ++y) {
    // Row y goes to row kH - 1 - y, 288 bytes at a time: the top row lands at byte 63 * 288 =
    // 18144, the bottom one at 0.
    std::copy_n(&topDown[size_t(y) * kW * 3], kW * 3, &stored[size_t(kH - 1 - y) * kW * 3]);
  }
  return stored;
}

// Ticks the session by hand, up to 300 times. The condition is checked before each tick, so none
// follows once it holds, and once more at the end to count the last tick.
bool TickUntil(AppFixture& app, CameraView* view, const std::function<bool()>& done) {
  for (int i = 0; i < 300; ++i) {
    if (done()) return true;
    view->Session().Tick();
    Pump(10);
  }
  (void)app;
  return done();
}

class PipeWireWindowTest : public AppFixture {};

TEST_F(PipeWireWindowTest, TheCameraRunsIsUnpluggedAndResumes) {
  auto node = std::make_unique<TestNode>("test-window");
  Start(std::make_unique<PipeWireDriverSource>());
  ASSERT_TRUE(frameRef) << "the window closed: no camera";
  ASSERT_TRUE(view->Session().Connection().driver());
  EXPECT_EQ(view->Session().Connection().driver()->Name(), "Window Camera (PipeWire)");
  StopTicks();
  const std::vector<uint8_t> expected = StoredPicture();
  auto current = [&] {
    return std::vector<uint8_t>(state.store.current.data(),
                                state.store.current.data() + state.store.current.size());
  };
  EXPECT_TRUE(TickUntil(*this, view, [&] { return current() == expected; }));

  node.reset();
  EXPECT_TRUE(TickUntil(*this, view, [&] { return view->Session().Connection().IsLost(); }));
  EXPECT_TRUE(view->Session().ReturnTimer().IsRunning());
  // Read after the loss, so that the wait is for a paint made since then and not for one that
  // still had the camera.
  const int paints = view->PaintCount();
  PumpUntil([&] { return view->PaintCount() > paints; });
  EXPECT_TRUE(view->LastPaintMarkedUnplugged());

  node = std::make_unique<TestNode>("test-window");
  view->Session().LookForCamera();
  ASSERT_FALSE(view->Session().Connection().IsLost());
  EXPECT_EQ(view->Session().Connection().driver()->Name(), "Window Camera (PipeWire)");
  StopTicks();
  // The store may still hold the picture from before the unplugging, which equals the expected
  // one. Cleared, it can match only when the new node's frames arrive.
  std::fill_n(state.store.current.data(), state.store.current.size(), 0);
  EXPECT_TRUE(TickUntil(*this, view, [&] { return current() == expected; }));
}

// Runs the built program itself and reads what it prints. The node is a local of the test, so it
// stays up until the program has ended; if popen fails, the output is empty and the text checks
// fail.
TEST(PipeWireCameraList, ListCamerasShowsTheNodeMarkedWithItsFormats) {
  TestNode node("test-listed");
  std::string out;
  if (FILE* p = popen(LUMIFLIC_BIN " --list-cameras", "r")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), p)) > 0) out.append(buffer, n);
    EXPECT_EQ(pclose(p), 0);
  }
  EXPECT_NE(out.find("pipewire:test-listed: Window Camera (PipeWire)\n"
                     "    BGR3  24-bit BGR: 96x64 (30 fps)\n"),
            std::string::npos)
      << out;
  // Before the demo camera, which stays last.
  EXPECT_LT(out.find("pipewire:test-listed"), out.find("demo: "));
}

}  // namespace
}  // namespace lumiflic::testing

namespace lumiflic::testing {
namespace {

size_t OutputNodes() {
  size_t n = 0;
  for (const auto& [name, props] : ListPipeWireNodes()) n += name == kPipeWireCameraNodeName;
  return n;
}

// Nodes come and go some time after the command, so this polls for about 3 seconds and then counts
// afresh. A count of 0 waits for the node to disappear.
bool WaitForOutputNodes(size_t count) {
  for (int i = 0; i < 100 && OutputNodes() != count; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  return OutputNodes() == count;
}

// The virtual camera command on the demo camera with a fake loopback module, a
// PipeWire daemon answering (the suite's session).
class BothOutputsTest : public AppFixture {
 protected:
  // Runs before the test body calls Start, so the window starts with the fake module already in
  // place.
  void SetUp() override { state.loopback = &fake; }
  bool On() { return Checked(kIdVirtualCamera); }
  std::string StatusText() { return view->Outputs().Notice().utf8_string(); }
  FakeLoopback fake{/*realClock=*/true};
};

TEST_F(BothOutputsTest, TheCommandTurnsOnEveryOutputThatCanRunAndSaysWhich) {
  fake.AddNode("/dev/video9");
  Start();
  ASSERT_TRUE(Command(kIdVirtualCamera));
  EXPECT_TRUE(On());
  EXPECT_EQ(StatusText(), "Virtual camera: PipeWire, /dev/video9");
  EXPECT_TRUE(WaitForOutputNodes(1));
  // The node carries the painted picture.
  PipeWireReader reader;
  ASSERT_TRUE(reader.Start(kPipeWireCameraNodeName));
  StopTicks();
  for (int i = 0; i < 100 && reader.FrameCount() == 0; ++i) {
    Tick();
    Pump(10);
  }
  ASSERT_GT(reader.FrameCount(), 0u);
  // No more ticks: the node repeats the last picture, the store's output.
  ASSERT_TRUE(reader.WaitForFrames(reader.FrameCount() + 3, std::chrono::seconds(3)));
  // YUYV takes two bytes a pixel and shares colour between two neighbours, so an odd width loses
  // its last column: 321 would give rows of 640 bytes.
  std::vector<uint8_t> yuyv(size_t{state.store.width & ~1u} * 2 * state.store.height);
  ConvertBgrToYuyvPlain(state.store.output.data(), yuyv.data(), state.store.width,
                        state.store.height);
  EXPECT_EQ(reader.Frames().back().yuyv, yuyv);
  EXPECT_EQ(answers.setupDialogs, 0);
  Command(kIdVirtualCamera);
  EXPECT_FALSE(On());
  EXPECT_EQ(StatusText(), "");
  EXPECT_TRUE(WaitForOutputNodes(0));
}

TEST_F(BothOutputsTest, WithoutALoopbackDevicePipeWireAloneRunsAndNoSetupShows) {
  Start();
  ASSERT_TRUE(Command(kIdVirtualCamera));
  EXPECT_TRUE(On());
  EXPECT_EQ(StatusText(), "Virtual camera: PipeWire");
  EXPECT_EQ(answers.setupDialogs, 0);
  EXPECT_TRUE(WaitForOutputNodes(1));
}

// PIPEWIRE_REMOTE names the daemon a client connects to. With a name that nothing serves and no
// device added to the fake module, both outputs are out of reach.
TEST_F(BothOutputsTest, WhenNeitherCanRunTheSetupShows) {
  ::setenv("PIPEWIRE_REMOTE", "lumiflic-test-no-such-daemon", 1);
  Start();
  Command(kIdVirtualCamera);
  ::unsetenv("PIPEWIRE_REMOTE");
  EXPECT_FALSE(On());
  EXPECT_EQ(answers.setupDialogs, 1);
  EXPECT_EQ(StatusText(), "");
}

}  // namespace
}  // namespace lumiflic::testing
