/*
 * Checks the helpers around V4L2 device nodes with literal names, structures and return values, so
 * no camera is needed. They cover picking and ordering node paths, choosing the capability bits to
 * trust, cutting text from fixed-size kernel fields, and repeating interrupted calls.
 */
#include "v4l2/video_node.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace lumiflic {
namespace {

TEST(VideoNodePaths, VideoAndADecimalNumberInNumberOrder) {
  const std::vector<std::string> names = {
      "video10",         "video2",  "video0",  "video123456789",  // long numbers are nodes too
      "video4294967295",                                          // the largest 32-bit number
      "video4294967296",                                          // past 32 bits
      "video",           "videox1", "video7x", "video-1",        "video+1",
      "video 1",         "vbi0",    "media0",  "Video3",
  };
  // Order is by number, not by text, which would put video10 before video2.
  EXPECT_EQ(VideoNodePaths(names, "/dev"),
            (std::vector<std::string>{"/dev/video0", "/dev/video2", "/dev/video10",
                                      "/dev/video123456789", "/dev/video4294967295"}));
  EXPECT_EQ(VideoNodePaths({"video1"}, "/tmp/devices/"),
            (std::vector<std::string>{"/tmp/devices/video1"}));
  EXPECT_TRUE(VideoNodePaths({}, "/dev").empty());
}

TEST(NodeCapabilities, TheNodesOwnWhereTheDriverReportsThem) {
  v4l2_capability cap{};
  cap.capabilities = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_META_CAPTURE | V4L2_CAP_STREAMING;
  cap.device_caps = V4L2_CAP_META_CAPTURE;
  EXPECT_EQ(NodeCapabilities(cap), cap.capabilities) << "no V4L2_CAP_DEVICE_CAPS: the device's";
  // The flag marks device_caps as filled in; from here on the node's own bits replace those of the
  // whole device.
  cap.capabilities |= V4L2_CAP_DEVICE_CAPS;
  EXPECT_EQ(NodeCapabilities(cap), uint32_t{V4L2_CAP_META_CAPTURE});
}

TEST(KernelText, UpToTheFirstNulOrTheWholeField) {
  const uint8_t card[8] = {'C', 'a', 'm', 0, 'x', 'y', 'z', 0};
  EXPECT_EQ(KernelText(card, sizeof card), "Cam");
  const uint8_t full[4] = {'a', 'b', 'c', 'd'};
  EXPECT_EQ(KernelText(full, sizeof full), "abcd");
}

// Calls one and two fail with EINTR and are repeated; the third returns 7. EBUSY is handed back
// after a single call.
TEST(RetryInterrupted, CallsAgainOnlyWhileASignalInterrupts) {
  int calls = 0;
  const int interrupted = RetryInterrupted([&] {
    errno = ++calls < 3 ? EINTR : 0;
    return calls < 3 ? -1 : 7;
  });
  EXPECT_EQ(interrupted, 7);
  EXPECT_EQ(calls, 3);
  calls = 0;
  const int failed = RetryInterrupted([&] {
    ++calls;
    errno = EBUSY;
    return -1;
  });
  EXPECT_EQ(failed, -1);
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace lumiflic
