// Runs inside the test machine (run_v4l2_vm.sh) with v4l2loopback and vivid loaded:
//   probe mjpeg   an MJPEG-only loopback camera fed by a feeder in this machine,
//                 through libv4l2 in the program's own order (connect, then the
//                 dialog's format), by the driver and through the connection into
//                 the store: the pictures delivered are the feeder's.
//   probe unplug  vivid's device removed while the connection grabs: it ends in the
//                 unplugged state; after a reload the camera is found again by its
//                 identity and taken up in the format chosen for it.
// Prints one line a check and a verdict line the host script looks for.
#include <fcntl.h>
#include <linux/videodev2.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "capture/camera_choices.h"
#include "capture/camera_connection.h"
#include "capture/v4l2/v4l2_driver.h"
#include "pipeline/frame_cycle.h"
#include "tests/capture/v4l2/test_jpeg.h"
#include "tests/capture/v4l2/vm_probe.h"

namespace {

using namespace lumiflic;
using namespace lumiflic::vm_probe;

constexpr int kW = 640, kH = 480, kPictures = 6;
constexpr char kLoopCard[] = "LumiflicLoop";

// Picture i, top-down BGR: each far from the others in every channel's mean.
std::vector<uint8_t> Picture(int i) {
  std::vector<uint8_t> p(size_t(kW) * kH * 3);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      uint8_t* px = &p[(size_t(y) * kW + x) * 3];
      px[0] = static_cast<uint8_t>(20 + 40 * i + x * 20 / kW);
      px[1] = static_cast<uint8_t>(y * 200 / kH);
      px[2] = static_cast<uint8_t>(((x / 32 + y / 32 + i) % 2) * 120 + 60);
    }
  }
  return p;
}

// The writer side of the loopback: MJPEG frames at 30 a second, picture n % 6 as
// frame n, until killed.
[[noreturn]] void Feed(const std::string& path, const std::vector<std::vector<uint8_t>>& jpegs) {
  const int fd = ::open(path.c_str(), O_RDWR);
  v4l2_format f{};
  f.type = V4L2_BUF_TYPE_VIDEO_OUTPUT;
  f.fmt.pix.width = kW;
  f.fmt.pix.height = kH;
  f.fmt.pix.pixelformat = V4L2_PIX_FMT_MJPEG;
  f.fmt.pix.field = V4L2_FIELD_NONE;
  if (fd < 0 || ::ioctl(fd, VIDIOC_S_FMT, &f) != 0) {
    std::printf("feeder: cannot set the output format\n");
    _exit(1);
  }
  // 0.12.7 marks an opener as the writer only on STREAMON.
  int type = V4L2_BUF_TYPE_VIDEO_OUTPUT;
  ::ioctl(fd, VIDIOC_STREAMON, &type);
  for (size_t n = 0;; ++n) {
    const auto& j = jpegs[n % jpegs.size()];
    if (::write(fd, j.data(), j.size()) < 0) _exit(1);
    SleepMs(33);
  }
}

// The feeder's picture nearest a delivered bottom-up frame, and how near.
struct Match {
  int picture = -1;
  double mean = 1e9;    // mean byte difference to it
  double second = 1e9;  // to the next nearest
};
Match Nearest(const uint8_t* bottomUp, const std::vector<std::vector<uint8_t>>& pictures) {
  Match m;
  for (int i = 0; i < static_cast<int>(pictures.size()); ++i) {
    uint64_t sum = 0;
    for (int y = 0; y < kH; ++y) {
      const uint8_t* a = bottomUp + size_t(kH - 1 - y) * kW * 3;
      const uint8_t* b = pictures[i].data() + size_t(y) * kW * 3;
      for (int k = 0; k < kW * 3; ++k) sum += static_cast<uint64_t>(std::abs(a[k] - b[k]));
    }
    const double mean = static_cast<double>(sum) / (double(kW) * kH * 3);
    if (mean < m.mean) {
      m.second = m.mean;
      m.mean = mean;
      m.picture = i;
    } else {
      m.second = std::min(m.second, mean);
    }
  }
  return m;
}

struct Keeper final : FrameReceiver {
  void OnFrame(const FrameView& h) override {
    ++frames;
    length = h.bufferLength;
    bytes.assign(h.data, h.data + h.bufferLength);
  }
  int frames = 0;
  uint32_t length = 0;
  std::vector<uint8_t> bytes;
};

// Everything libv4l2 writes on stderr meanwhile goes to a file.
struct StderrToFile {
  explicit StderrToFile(const char* path) {
    std::fflush(stderr);
    saved = ::dup(2);
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, 2);
    ::close(fd);
  }
  ~StderrToFile() {
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
  }
  int saved = -1;
};

std::string ReadFile(const char* path) {
  std::string s;
  if (FILE* f = std::fopen(path, "r")) {
    char buf[512];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    std::fclose(f);
  }
  return s;
}

// The program's own start-up questions: the dialog takes the entry it offers
// first (or `want`), the base prompt is answered.
struct FirstOffered final : CameraPrompter {
  bool ChooseFormat(CaptureDriver& driver) override {
    const std::vector<DriverFormat> offered = driver.Formats();
    if (want.pixelFormat != 0) {
      driver.SetFormat(want);
    } else if (!offered.empty()) {
      driver.SetFormat(offered.front());
    }
    return true;
  }
  DriverFormat want;  // instead of the first offered
  void TellUnsupportedFormat() override { ++unsupported; }
  void PromptBaseShot() override {}
  int unsupported = 0;
};
struct NoTimer final : TickTimer {
  void Start(uint32_t) override {}
  void Stop() override {}
  void TickSoon() override {}
};
struct NoCalls final : FrameCycleCalls {
  void GrabFrame() override {}
  void NotifyBaseRegistered() override {}
  void RepaintNow() override {}
};

void RunMjpeg() {
  std::vector<std::vector<uint8_t>> pictures, jpegs;
  for (int i = 0; i < kPictures; ++i) {
    pictures.push_back(Picture(i));
    jpegs.push_back(testing::EncodeJpeg(pictures.back().data(), kW, kH, 90));
  }
  std::string loop;
  for (const V4l2Node& n : FindVideoNodes(KernelSyscalls())) {
    if (n.card == kLoopCard) loop = n.path;
  }
  Check(!loop.empty(), "the loopback camera is there: " + loop);
  if (loop.empty()) return;
  const pid_t feeder = fork();
  if (feeder == 0) Feed(loop, jpegs);
  SleepMs(500);

  std::vector<V4l2Node> nodes;
  {
    StderrToFile quiet("/tmp/scan-noise");
    nodes = FindVideoNodes(LibV4l2Syscalls());
  }
  const std::string noise = ReadFile("/tmp/scan-noise");
  Check(noise.empty(), "no word from libv4l2 on the nodes that are no cameras" +
                           (noise.empty() ? std::string() : ": " + noise));
  for (const V4l2Node& n : nodes) {
    std::printf("node %s: %s [%s] %s\n", n.path.c_str(), n.card.c_str(), n.identity.c_str(),
                CameraProblemText(n.problem));
  }

  // The program's order: connect, then the format the dialog offers first at the
  // camera's size (the emulated BGR24 was once the only usable entry: it too).
  V4l2Driver driver(loop, LibV4l2Syscalls());
  Check(driver.Connect(), "connect " + driver.Name());
  const std::vector<DriverFormat> formats = driver.Formats();
  for (const DriverFormat& f : formats) {
    std::printf("offered %.4s %ux%u%s\n", reinterpret_cast<const char*>(&f.pixelFormat), f.width,
                f.height, f.emulated ? " (emulated)" : "");
  }
  Check(!formats.empty() && formats[0].pixelFormat == V4L2_PIX_FMT_MJPEG &&
            formats[0].width == kW && formats[0].height == kH,
        "MJPEG at the camera's size offered first");
  DriverFormat converted;
  converted.pixelFormat = V4L2_PIX_FMT_BGR24;
  converted.width = kW;
  converted.height = kH;
  converted.emulated = true;
  const DriverFormat choices[] = {formats.empty() ? DriverFormat{} : formats[0], converted};
  for (const DriverFormat& choice : choices) {
    const std::string name = choice.emulated ? "the library's BGR24" : "MJPEG";
    Check(driver.SetFormat(choice), "dialog's format set: " + name);
    const VideoFormat vf = driver.CurrentFormat();
    Check(IsAcceptedFormat(vf) && vf.width == kW && vf.height == kH,
          "opened at the camera's size as 24-bit BGR");
    Keeper k;
    int matched = 0, delivered = 0;
    double worst = 0, longest = 0, total = 0;
    for (int tick = 0; tick < 12; ++tick) {
      SleepMs(100);
      const double start = NowMs();
      const bool got = driver.GrabFrame(k);
      const double took = NowMs() - start;
      longest = std::max(longest, took);
      if (!got) continue;
      ++delivered;
      total += took;
      const Match m = Nearest(k.bytes.data(), pictures);
      worst = std::max(worst, m.mean);
      if (m.mean <= 4.0 && m.second >= 10.0) ++matched;
    }
    std::printf(
        "%s: %d of 12 grabs delivered, %d matched a feeder picture, worst mean "
        "difference %.2f, grab %.1f ms on average, longest %.1f ms\n",
        name.c_str(), delivered, matched, worst, delivered ? total / delivered : 0.0, longest);
    Check(delivered >= 10 && matched == delivered,
          name + ": every delivered picture is a feeder's picture within JPEG tolerance");
  }
  driver.Disconnect();

  // The same through the connection, into the store: the program's start-up.
  {
    V4l2DriverSource source(std::vector<std::string>{loop}, LibV4l2Syscalls());
    FrameStore store;
    EffectState effects;
    NoCalls calls;
    NoTimer timer;
    FirstOffered prompter;
    CameraConnection connection(store, effects, calls, timer);
    Check(connection.OpenFirstCamera(source, prompter) == OpenOutcome::kRunning &&
              prompter.unsupported == 0,
          "the connection runs on the loopback camera");
    Check(store.width == kW && store.height == kH, "the store is the camera's size");
    int matched = 0, arrived = 0;
    for (int tick = 0; tick < 8 && store.configured(); ++tick) {
      SleepMs(100);
      if (!connection.GrabFrame()) continue;
      ++arrived;
      const Match m = Nearest(store.current.data(), pictures);
      if (m.mean <= 4.0 && m.second >= 10.0) ++matched;
    }
    std::printf("through the connection: %d of 8 frames arrived, %d matched\n", arrived, matched);
    Check(arrived >= 6 && matched == arrived,
          "every picture in the store is a feeder's picture within JPEG tolerance");
    connection.Close();
  }
  kill(feeder, SIGKILL);
  waitpid(feeder, nullptr, 0);
}

void RunUnplug() {
  // The program's order: the start-up on the first camera (vivid's capture node),
  // BGR24 640x480 chosen in its dialog, then ticks.
  V4l2DriverSource source(LibV4l2Syscalls());
  CameraChoices choices({&source});
  FrameStore store;
  EffectState effects;
  NoCalls calls;
  NoTimer timer;
  FirstOffered prompter;
  prompter.want.pixelFormat = V4L2_PIX_FMT_BGR24;
  prompter.want.width = 640;
  prompter.want.height = 480;
  CameraConnection connection(store, effects, calls, timer);
  Check(connection.OpenFirstCamera(source, prompter) == OpenOutcome::kRunning, "start-up");
  if (!connection.IsOpen()) return;
  const std::string identity = connection.driver()->Identity();
  const std::string path = static_cast<V4l2Driver*>(connection.driver())->Path();
  std::printf("running on %s [%s]\n", connection.driver()->Name().c_str(), identity.c_str());
  Check(connection.driver()->Name().find("vivid") != std::string::npos && store.width == 640 &&
            store.height == 480,
        "vivid in BGR24 640x480");
  int before = 0;
  for (int i = 0; i < 5; ++i) {
    SleepMs(100);
    before += connection.GrabFrame() ? 1 : 0;
  }
  Check(before >= 4, "frames before the removal: " + std::to_string(before));
  const std::vector<uint8_t> last(store.current.data(),
                                  store.current.data() + store.current.size());

  Check(PressDisconnect(path), "vivid's device removed");
  bool lost = false;
  for (int i = 0; i < 3 && !lost; ++i) {
    connection.GrabFrame();
    lost = connection.CheckLost();
  }
  Check(lost && connection.IsLost(), "the connection is in the unplugged state");
  Check(store.configured() && std::equal(last.begin(), last.end(), store.current.data()),
        "the last picture stays");
  const double start = NowMs();
  for (int i = 0; i < 10000; ++i) connection.GrabFrame();
  Check(NowMs() - start < 50, "ticks on the dead device cost nothing");

  // The module again: the same identity comes back, taken up without a prompt.
  Check(std::system("rmmod vivid && insmod /lib/modules/vivid.ko") == 0, "vivid reloaded");
  bool resumed = false;
  for (int i = 0; i < 20 && !resumed; ++i) {
    if (i > 0) SleepMs(100);
    std::unique_ptr<CaptureDriver> back = choices.FindAgain(identity);
    resumed = back && back->Connect() && connection.Resume(std::move(back));
  }
  Check(resumed, "reconnected by its identity, in the format chosen before");
  int after = 0;
  for (int i = 0; i < 5; ++i) {
    SleepMs(100);
    after += connection.GrabFrame() ? 1 : 0;
  }
  Check(after >= 4, "frames after the reload: " + std::to_string(after));
  connection.Close();
}

}  // namespace

int main(int argc, char** argv) {
  const std::string which = argc > 1 ? argv[1] : "mjpeg";
  if (which == "mjpeg") {
    RunMjpeg();
  } else {
    RunUnplug();
  }
  std::printf("LUMIFLIC-VM %s: %s (%d failed)\n", which.c_str(), failures == 0 ? "PASS" : "FAIL",
              failures);
  return failures == 0 ? 0 : 1;
}
