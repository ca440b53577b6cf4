// Runs inside the test machine as its init's payload: the loopback writer against
// the real v4l2loopback module (loaded with exclusive_caps=1 as /dev/video9). A
// reader in the same machine reads the frames back. Prints one line a check and a
// verdict line that the host script looks for.
#include <fcntl.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "output/loopback/loopback_writer.h"
#include "pipeline/bgr_to_yuyv.h"

namespace {

using namespace lumiflic;

constexpr char kPath[] = "/dev/video9";
constexpr uint16_t kWidth = 320, kHeight = 240;
int failures = 0;

void Check(bool ok, const std::string& what) {
  std::printf("%s: %s\n", ok ? "ok" : "FAIL", what.c_str());
  std::fflush(stdout);
  if (!ok) ++failures;
}

// The node's capture and output capabilities as a reader sees them.
std::string Sides() {
  const int fd = ::open(kPath, O_RDWR | O_NONBLOCK);
  if (fd < 0) return "unopenable";
  v4l2_capability cap{};
  const int r = ::ioctl(fd, VIDIOC_QUERYCAP, &cap);
  ::close(fd);
  if (r != 0) return "no QUERYCAP";
  const uint32_t caps = cap.device_caps;
  std::string s;
  if (caps & V4L2_CAP_VIDEO_CAPTURE) s += "CAPTURE";
  if (caps & V4L2_CAP_VIDEO_OUTPUT) s += s.empty() ? "OUTPUT" : "+OUTPUT";
  return s.empty() ? "neither" : s;
}

void CheckSides(const std::string& expected, const std::string& label) {
  const std::string sides = Sides();
  Check(sides == expected, label + sides);
}

std::vector<uint8_t> Picture(int seed) {
  std::vector<uint8_t> p(size_t{kWidth} * kHeight * 3);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      uint8_t* px = &p[(size_t{static_cast<size_t>(y)} * kWidth + x) * 3];
      px[0] = static_cast<uint8_t>(x + seed * 40);
      px[1] = static_cast<uint8_t>(y * 2 + seed * 17);
      px[2] = static_cast<uint8_t>((x ^ y) + seed * 90);
    }
  }
  return p;
}

// Reads `count` frames with read(); each waits at most two seconds.
std::vector<std::vector<uint8_t>> ReadFrames(int fd, int count, size_t frameBytes) {
  std::vector<std::vector<uint8_t>> frames;
  std::vector<uint8_t> buffer(frameBytes + 4096);
  for (int i = 0; i < count; ++i) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 2000) <= 0) break;
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n <= 0) break;
    frames.emplace_back(buffer.begin(), buffer.begin() + n);
  }
  return frames;
}

// One session: the writer sends three pictures in turn, a reader reads 12 frames.
// With `readerLeavesFirst` the reader closes before the writer stops.
void Session(int number, bool readerLeavesFirst) {
  std::printf("--- session %d\n", number);
  LoopbackWriter writer(KernelLoopbackSyscalls());
  CheckSides("OUTPUT", "before: ");
  const bool started = writer.Start(kPath, kWidth, kHeight, 30);
  Check(started, "writer started" + (writer.Fault() ? ": " + DescribeLoopbackFault(*writer.Fault())
                                                    : std::string()));
  if (!started) return;
  CheckSides("CAPTURE", "during: ");

  std::vector<std::vector<uint8_t>> pictures, expected;
  for (int i = 0; i < 3; ++i) {
    pictures.push_back(Picture(number * 3 + i));
    expected.emplace_back(size_t{kWidth} * 2 * kHeight);
    ConvertBgrToYuyvPlain(pictures.back().data(), expected.back().data(), kWidth, kHeight);
  }
  writer.Submit(pictures[0].data(), kWidth, kHeight);

  const int reader = ::open(kPath, O_RDWR);
  v4l2_format fmt{};
  fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  const bool gotFormat = reader >= 0 && ::ioctl(reader, VIDIOC_G_FMT, &fmt) == 0;
  Check(gotFormat && fmt.fmt.pix.width == kWidth && fmt.fmt.pix.height == kHeight &&
            fmt.fmt.pix.pixelformat == V4L2_PIX_FMT_YUYV,
        "reader sees " + std::to_string(fmt.fmt.pix.width) + "x" +
            std::to_string(fmt.fmt.pix.height) + " YUYV");
  // The module answers poll only for an opener marked as a reader.
  int captureType = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  Check(::ioctl(reader, VIDIOC_STREAMON, &captureType) == 0, "reader STREAMON");
  std::atomic<bool> done{false};
  std::thread ticks([&] {
    // The program's tick, faster than the declared rate and not in step with it.
    for (int t = 1; !done; ++t) {
      std::this_thread::sleep_for(std::chrono::milliseconds(45));
      writer.Submit(pictures[t % 3].data(), kWidth, kHeight);
    }
  });
  const auto frames = ReadFrames(reader, 12, expected[0].size());
  done = true;
  ticks.join();

  Check(frames.size() == 12, std::to_string(frames.size()) + " frames read");
  int exact = 0;
  int seen[3] = {};
  for (size_t i = 1; i < frames.size(); ++i) {
    for (int k = 0; k < 3; ++k) {
      if (frames[i] == expected[k]) {
        ++exact;
        ++seen[k];
        break;
      }
    }
  }
  Check(frames.size() > 1 && exact == static_cast<int>(frames.size()) - 1,
        "frames after the first equal a sent picture's YUYV: " + std::to_string(exact) + " of " +
            std::to_string(frames.size() > 0 ? frames.size() - 1 : 0) + " (pictures " +
            std::to_string(seen[0]) + "/" + std::to_string(seen[1]) + "/" +
            std::to_string(seen[2]) + ")");
  Check(writer.Running() && !writer.Fault(), "no fault");
  std::printf("frames written %llu\n", static_cast<unsigned long long>(writer.FramesWritten()));

  if (readerLeavesFirst) {
    ::close(reader);
    writer.Stop();
  } else {
    writer.Stop();
    CheckSides("CAPTURE+OUTPUT", "writer gone, reader still there: ");
    ::close(reader);
  }
  CheckSides("OUTPUT", "after: ");
}

}  // namespace

int main() {
  const auto found = FindLoopbackDevice(KernelLoopbackSyscalls());
  Check(found && found->path == kPath, "lookup finds " + (found ? found->path : "nothing"));
  if (found) Check(found->card == "Lumiflic Camera", "card \"" + found->card + "\"");
  const auto start = std::chrono::steady_clock::now();
  Session(1, true);
  Session(2, false);
  Session(3, true);
  // Ten short sessions in a row; a reader still finds the device as a camera.
  LoopbackWriter writer(KernelLoopbackSyscalls());
  const auto picture = Picture(7);
  int started = 0;
  for (int i = 0; i < 10; ++i) {
    if (writer.Start(kPath, kWidth, kHeight, 30)) ++started;
    writer.Submit(picture.data(), kWidth, kHeight);
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    writer.Stop();
  }
  Check(started == 10, std::to_string(started) + " of 10 sessions started");
  const bool eleventh = writer.Start(kPath, kWidth, kHeight, 30);
  const std::string sides = Sides();
  Check(eleventh && sides == "CAPTURE", "eleventh session offers a camera: " + sides);
  writer.Stop();

  // Last, as it leaves the module unusable until reloaded: a writer that only
  // writes (no STREAMON) leaves neither side, and Start says so.
  {
    const int raw = ::open(kPath, O_RDWR);
    v4l2_format f{};
    f.type = V4L2_BUF_TYPE_VIDEO_OUTPUT;
    f.fmt.pix.width = kWidth;
    f.fmt.pix.height = kHeight;
    f.fmt.pix.pixelformat = V4L2_PIX_FMT_YUYV;
    ::ioctl(raw, VIDIOC_S_FMT, &f);
    const std::vector<uint8_t> frame(size_t{kWidth} * 2 * kHeight);
    Check(::write(raw, frame.data(), frame.size()) == static_cast<ssize_t>(frame.size()),
          "write-only writer wrote");
    ::close(raw);
  }
  CheckSides("neither", "after a write-only writer: ");
  const bool refused = !writer.Start(kPath, kWidth, kHeight, 30);
  Check(refused && writer.Fault() && writer.Fault()->kind == LoopbackFaultKind::kStuck,
        "then refused: " + (writer.Fault() ? DescribeLoopbackFault(*writer.Fault()) : "started"));
  std::printf("probe took %.1f s\n",
              std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  std::printf("LUMIFLIC-VM loopback: %s\n", failures == 0 ? "PASS" : "FAIL");
  return failures == 0 ? 0 : 1;
}
