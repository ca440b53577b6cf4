// Runs inside the test machine as its init's payload: the V4L2 driver against the
// kernel's virtual camera (vivid). Prints one line a check and a verdict line that
// the host script looks for.
#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "capture/v4l2/v4l2_driver.h"
#include "tests/capture/v4l2/vm_probe.h"

namespace {

using namespace lumiflic;
using namespace lumiflic::vm_probe;

// V4L2 packs the first character of a pixel format code into the lowest byte, so the bytes are
// taken from the low end up and V4L2_PIX_FMT_YUYV prints as "YUYV".
std::string Fourcc(uint32_t f) {
  return {static_cast<char>(f), static_cast<char>(f >> 8), static_cast<char>(f >> 16),
          static_cast<char>(f >> 24)};
}

// Remembers the delivered frame's length, whether it has any picture in it and
// how old it is against the device's own time stamp.
struct Receiver final : FrameReceiver {
  // The picture figures start afresh with each frame, so after several grabs they describe the
  // last one delivered, while the frame count runs on.
  void OnFrame(const FrameView& h) override {
    ++frames;
    length = h.bufferLength;
    distinct = 0;
    nonZero = false;
    bool seen[256] = {};
    // Sampling every 97th byte is enough to tell a picture from a flat buffer: a 614400-byte YUYV
    // frame gives 6334 samples. As 97 is a multiple of neither 2 nor 3, the samples move through
    // the byte positions of a pixel in both layouts tested.
    for (uint32_t i = 0; i < h.bufferLength; i += 97) {
      if (!seen[h.data[i]]) ++distinct;
      seen[h.data[i]] = true;
      nonZero |= h.data[i] != 0;
    }
  }
  int frames = 0;
  uint32_t length = 0;
  int distinct = 0;
  bool nonZero = false;
};

// The device's frame interval, read beside the driver (which leaves it as it is).
void PrintInterval(const std::string& path) {
  // A second descriptor on the same node, used for a query that changes nothing and closed again
  // before the grabs start. If opening or asking fails, nothing is printed and no check is
  // counted.
  const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK);
  v4l2_streamparm p{};
  p.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  if (fd >= 0 && ::ioctl(fd, VIDIOC_G_PARM, &p) == 0) {
    std::printf("frame interval %u/%u s\n", p.parm.capture.timeperframe.numerator,
                p.parm.capture.timeperframe.denominator);
  }
  if (fd >= 0) ::close(fd);
}

// NowMs reads CLOCK_MONOTONIC, so the age means something only for time stamps taken on that
// clock. Both sides are in milliseconds: a stamp of 12 s and 345678 us becomes 12345.678.
double AgeMs(const V4l2Driver& d) {
  const auto& s = d.LastFrame();
  return NowMs() - (s.timestamp.tv_sec * 1e3 + s.timestamp.tv_usec / 1e3);
}

void Run(V4l2Syscalls& calls, const char* label) {
  std::printf("--- %s\n", label);
  V4l2DriverSource source(calls);
  const auto& nodes = source.Nodes();
  for (const auto& n : nodes) std::printf("capture node %s: %s\n", n.path.c_str(), n.card.c_str());
  Check(nodes.size() == 1, "one capture node among vivid's nodes");
  // A failed Check only counts and carries on, so the empty list needs its own return before
  // nodes[0] is read.
  if (nodes.empty()) return;
  Check(nodes[0].card.find("vivid") != std::string::npos, "it is vivid");

  auto base = source.DriverAt(0);
  // The cast reaches the members used below, such as Path, LastFrame and IsGone. The pointer is
  // borrowed: base keeps the driver alive until Run returns.
  auto* driver = static_cast<V4l2Driver*>(base.get());
  Check(driver->Connect(), "connect " + driver->Name());
  const auto formats = driver->Formats();
  std::printf("%zu format entries\n", formats.size());
  auto find = [&](uint32_t fourcc) {
    return std::find_if(formats.begin(), formats.end(), [&](const DriverFormat& f) {
      return f.pixelFormat == fourcc && f.width == 640 && f.height == 480;
    });
  };
  Check(find(V4L2_PIX_FMT_YUYV) != formats.end(), "YUYV 640x480 offered");
  Check(find(V4L2_PIX_FMT_BGR24) != formats.end(), "BGR24 640x480 offered");
  int emulated = 0;
  for (const DriverFormat& f : formats) emulated += f.emulated ? 1 : 0;
  std::printf("%d entries converted by the library\n", emulated);

  const struct {
    uint32_t fourcc;
    uint32_t bytesPerPixel;
  } layouts[] = {{V4L2_PIX_FMT_YUYV, 2}, {V4L2_PIX_FMT_BGR24, 3}};
  for (auto l : layouts) {
    DriverFormat want;
    want.pixelFormat = l.fourcc;
    want.width = 640;
    want.height = 480;
    Check(driver->SetFormat(want), "set " + Fourcc(l.fourcc) + " 640x480");
    // A V4L2 device may adjust the format it is asked for, so what it settled on is read back and
    // compared with the request.
    const DriverFormat got = driver->CurrentDriverFormat();
    Check(got.pixelFormat == l.fourcc && got.width == 640 && got.height == 480,
          "device took " + Fourcc(got.pixelFormat) + " " + std::to_string(got.width) + "x" +
              std::to_string(got.height));
    Check(IsAcceptedFormat(driver->CurrentFormat()), "format record accepted");
    std::printf("%s emulated: %s\n", Fourcc(l.fourcc).c_str(), got.emulated ? "yes" : "no");
    PrintInterval(driver->Path());
    Receiver r;
    // The program's own tick.
    int delivered = 0;
    // The start values lie outside any real age, so the first frame replaces both. If no frame
    // arrives they are printed as they are.
    double youngest = 1e9, oldest = -1e9, longest = 0;
    for (int tick = 0; tick < 10; ++tick) {
      SleepMs(250);
      const double start = NowMs();
      const bool got = driver->GrabFrame(r);
      // Timed before the result is looked at, so a grab that brings no frame counts towards the
      // longest too.
      longest = std::max(longest, NowMs() - start);
      if (got) {
        ++delivered;
        youngest = std::min(youngest, AgeMs(*driver));
        oldest = std::max(oldest, AgeMs(*driver));
      }
    }
    // One empty tick in ten is tolerated.
    Check(delivered >= 9, Fourcc(l.fourcc) + " frames delivered at 250 ms ticks: " +
                              std::to_string(delivered) + " of 10");
    // A full frame without row padding: 640 x 480 x 2 = 614400 bytes for YUYV and 640 x 480 x 3 =
    // 921600 for BGR24.
    Check(r.length == 640u * 480 * l.bytesPerPixel, "frame length " + std::to_string(r.length));
    Check(r.distinct >= 2 && r.nonZero,
          "frame has a picture (" + std::to_string(r.distinct) + " values)");
    std::printf(
        "%s at 250 ms ticks: frame age by device time stamp %.1f to %.1f ms, "
        "longest grab %.1f ms\n",
        Fourcc(l.fourcc).c_str(), youngest, oldest, longest);

    // After a pause long enough to fill every buffer, what is handed out is a frame
    // taken after the pause, not one of those queued at its start. vivid numbers
    // frames by time, counting those it had nowhere to put.
    for (int pause : {1000, 3000}) {
      const uint32_t before = driver->LastFrame().sequence;
      SleepMs(pause);
      const double start = NowMs();
      bool got = false;
      int grabs = 0;
      // Up to three grabs are allowed, since the first one after a pause may come back without a
      // frame.
      while (!got && grabs < 3) {
        ++grabs;
        got = driver->GrabFrame(r);
      }
      const uint32_t after = driver->LastFrame().sequence;
      std::printf(
          "after a %d ms pause: %s in %d grab(s), %.1f ms, sequence %u -> %u, "
          "time stamp age %.1f ms\n",
          pause, got ? "frame" : "none", grabs, NowMs() - start, before, after, AgeMs(*driver));
      // Frames queued when the pause began can carry at most the next kBufferCount numbers. If
      // that count were 4 and the last frame before the pause were 100, then 101 to 104 could be
      // old and 105 is the first that passes.
      Check(got && after > before + V4l2Driver::kBufferCount,
            "a frame from after the " + std::to_string(pause) + " ms pause");
    }
  }

  Check(PressDisconnect(driver->Path()), "vivid disconnect pressed");
  Receiver r;
  const bool grabbed = driver->GrabFrame(r);
  // The first grab may end either way: it passes if it hands out no frame, or if the driver has
  // already marked the device as gone. After the second grab that mark is required.
  Check(!grabbed || driver->IsGone(), "grab after disconnect");
  driver->GrabFrame(r);
  Check(driver->IsGone(), "driver knows the device has gone");
  const double before = NowMs();
  int any = 0;
  for (int i = 0; i < 100000; ++i) any += driver->GrabFrame(r) ? 1 : 0;
  const double took = NowMs() - before;
  std::printf("100000 grabs after disconnect: %.2f ms\n", took);
  // The limit of 200 ms for 100000 grabs is 2 microseconds each on average, which leaves no room
  // for a wait inside a grab.
  Check(any == 0 && took < 200, "later grabs fail at once");
  driver->Disconnect();
}

}  // namespace

int main(int argc, char** argv) {
  const std::string which = argc > 1 ? argv[1] : "libv4l2";
  // Any argument but "kernel" takes the libv4l2 route, while the label and verdict line show the
  // argument as given.
  Run(which == "kernel" ? KernelSyscalls() : LibV4l2Syscalls(), which.c_str());
  std::printf("LUMIFLIC-VM %s: %s (%d failed)\n", which.c_str(), failures == 0 ? "PASS" : "FAIL",
              failures);
  return failures == 0 ? 0 : 1;
}
