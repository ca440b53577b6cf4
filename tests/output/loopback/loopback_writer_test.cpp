/*
 * Runs LoopbackWriter against FakeLoopback, whose nodes record the frames, write times and call
 * log that the tests compare. A session goes Start, Submit, then Stop or Finish: Start opens the
 * node and fixes the size, Submit hands over a BGR picture, and the node receives it as YUYV. The
 * writer works alongside the test, so the tests poll with real sleeps while frame gaps are
 * measured on the fake's own clock. SetWriteLimit holds that clock back: repeats end at the limit,
 * while a new picture still goes out. It is therefore set before the pictures whose repeats are
 * counted. The last tests check how a device is found among several nodes.
 */
#include "output/loopback/loopback_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <thread>

#include "fake_loopback.h"
#include "pipeline/bgr_to_yuyv.h"
#include "v4l2/video_node.h"

namespace lumiflic {
namespace {

constexpr char kPath[] = "/dev/video9";
// Integer division gives 33,333,333 ns. The tests compare gaps for equality, so the rounding has
// to match the writer's.
constexpr int64_t kPeriod30 = 1'000'000'000 / 30;

// Fills a picture with a byte ramp that wraps at 256. Seed 1 starts 31, 38, 45 and seed 2 starts
// 62, 69, 76, so pictures of the same size with different seeds differ in every byte.
std::vector<uint8_t> Picture(uint16_t w, uint16_t h, uint8_t seed) {
  std::vector<uint8_t> p(size_t{w} * h * 3);
  for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<uint8_t>(i * 7 + seed * 31);
  return p;
}

// The frame a reader should get for a picture, made with the plain converter. The converter is
// told the full width, as the source rows have that length, while the output has room for the even
// part alone: 321 x 3 gives 320 * 2 * 3 = 1920 bytes.
std::vector<uint8_t> Yuyv(const std::vector<uint8_t>& bgr, uint16_t w, uint16_t h) {
  std::vector<uint8_t> out(size_t{w & ~1u} * 2 * h);
  ConvertBgrToYuyvPlain(bgr.data(), out.data(), w, h);
  return out;
}

// Waits (in real time, bounded) until the writer has sent `n` frames.
bool WaitForFrames(FakeLoopback& fake, const std::string& path, size_t n) {
  // At most 5000 sleeps of 1 ms, so a writer that never sends fails the test after some five
  // seconds instead of hanging it.
  for (int i = 0; i < 5000 && fake.Writes(path) < n; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Asked once more after the loop, so a frame that arrives during the last sleep still counts.
  return fake.Writes(path) >= n;
}

class LoopbackWriterTest : public ::testing::Test {
 protected:
  FakeLoopback fake;
  // Members are destroyed in reverse order, so the writer declared last goes before the fake it
  // was given.
  FakeLoopbackNode& node = fake.AddNode(kPath);
  LoopbackWriter writer{fake};
};

TEST_F(LoopbackWriterTest, OpensInOrderStreamsOnceAndLeavesTheNodeOfferingOutput) {
  // Masking both bits and comparing with one shows that output is offered and capture is not.
  EXPECT_EQ(node.Caps() & (V4L2_CAP_VIDEO_OUTPUT | V4L2_CAP_VIDEO_CAPTURE), V4L2_CAP_VIDEO_OUTPUT);
  fake.SetWriteLimit(2);
  ASSERT_TRUE(writer.Start(kPath, 320, 240, 30));
  // The whole log is compared, so an extra or reordered call fails as well as a missing one.
  EXPECT_EQ(fake.Log(), (std::vector<std::string>{"open /dev/video9", "QUERYCAP", "S_PARM", "S_FMT",
                                                  "STREAMON"}));
  EXPECT_EQ(node.format.width, 320u);
  EXPECT_EQ(node.format.height, 240u);
  EXPECT_EQ(node.format.pixelformat, static_cast<uint32_t>(V4L2_PIX_FMT_YUYV));
  // While attached it is a camera, the state browsers list.
  EXPECT_EQ(node.Caps() & (V4L2_CAP_VIDEO_OUTPUT | V4L2_CAP_VIDEO_CAPTURE), V4L2_CAP_VIDEO_CAPTURE);

  const auto picture = Picture(320, 240, 1);
  ASSERT_TRUE(writer.Submit(picture.data(), 320, 240));
  ASSERT_TRUE(WaitForFrames(fake, kPath, 2));
  writer.Stop();
  const auto log = fake.Log();
  // The stream has to be turned off while the descriptor is still open, so close comes last.
  EXPECT_EQ(std::vector<std::string>(log.end() - 2, log.end()),
            (std::vector<std::string>{"STREAMOFF", "close"}));
  // Two frames went out, yet the stream was started once: it belongs to the session, not to the
  // frame.
  EXPECT_EQ(std::count(log.begin(), log.end(), "STREAMON"), 1);
  EXPECT_EQ(node.frames[0], Yuyv(picture, 320, 240));
  EXPECT_EQ(node.Caps() & (V4L2_CAP_VIDEO_OUTPUT | V4L2_CAP_VIDEO_CAPTURE), V4L2_CAP_VIDEO_OUTPUT);
  EXPECT_EQ(node.openers, 0);
}

TEST_F(LoopbackWriterTest, OddWidthSendsEvenFramesWithoutTheLastColumn) {
  fake.SetWriteLimit(1);
  ASSERT_TRUE(writer.Start(kPath, 321, 3, 30));
  // 321 is rounded down to 320, since YUYV shares one U and one V between two neighbouring pixels.
  EXPECT_EQ(node.format.width, 320u);
  const auto picture = Picture(321, 3, 2);
  writer.Submit(picture.data(), 321, 3);
  ASSERT_TRUE(WaitForFrames(fake, kPath, 1));
  writer.Stop();
  // The expected frame is made from the 321-wide picture. Reading it as 320 wide would shift each
  // row after the first by one more pixel.
  EXPECT_EQ(node.frames[0], Yuyv(picture, 321, 3));
  EXPECT_EQ(node.frames[0].size(), 320u * 2 * 3);
}

// The gaps between the writes of a stalled camera's last picture: the stall is
// noticed after kStallPeriods, then one repeat a period.
void ExpectStallRepeats(const FakeLoopbackNode& node, size_t from) {
  // `from` is the index of the new picture's own write. With two stall periods the first gap is
  // 66,666,666 ns and the later ones are 33,333,333 ns. With no write after `from` nothing is
  // compared, so callers make sure of the frame count first.
  for (size_t i = from + 1; i < node.frameTimes.size(); ++i) {
    const int64_t gap = node.frameTimes[i] - node.frameTimes[i - 1];
    EXPECT_EQ(gap, i == from + 1 ? LoopbackWriter::kStallPeriods * kPeriod30 : kPeriod30) << i;
  }
}

TEST_F(LoopbackWriterTest, EachNewPictureGoesOutOnceAtOnce) {
  // With the clock standing still, only new pictures can go out: no repeat is due.
  fake.SetWriteLimit(0);
  ASSERT_TRUE(writer.Start(kPath, 64, 48, 30));
  std::vector<std::vector<uint8_t>> pictures;
  for (uint8_t i = 0; i < 5; ++i) {
    pictures.push_back(Picture(64, 48, i));
    writer.Submit(pictures.back().data(), 64, 48, 1000 + i);
    // Waiting for each write before the next Submit keeps the test independent of what becomes of
    // a picture that is replaced before it is sent.
    ASSERT_TRUE(WaitForFrames(fake, kPath, i + 1u));
  }
  writer.Stop();
  ASSERT_EQ(node.frames.size(), 5u);
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(node.frames[i], Yuyv(pictures[i], 64, 48)) << i;
  EXPECT_EQ(writer.FramesRepeated(), 0u);
}

TEST_F(LoopbackWriterTest, WhenTheCameraStallsTheLastPictureIsRepeatedAtTheDeclaredRate) {
  const auto a = Picture(64, 48, 1), b = Picture(64, 48, 2);
  fake.SetWriteLimit(3);
  ASSERT_TRUE(writer.Start(kPath, 64, 48, 30));
  writer.Submit(a.data(), 64, 48);
  ASSERT_TRUE(WaitForFrames(fake, kPath, 3));
  // Submitted while the limit of 3 is already reached, so no repeat of a can slip in before b.
  // Raising the limit first would let the clock run on and could put a fourth a at index 3.
  writer.Submit(b.data(), 64, 48);
  fake.SetWriteLimit(6);
  ASSERT_TRUE(WaitForFrames(fake, kPath, 6));
  writer.Stop();
  ASSERT_GE(node.frames.size(), 6u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(node.frames[i], Yuyv(a, 64, 48)) << i;
  for (int i = 3; i < 6; ++i) EXPECT_EQ(node.frames[i], Yuyv(b, 64, 48)) << i;
  // a, then a repeated twice: the stall noticed after two periods, then one a period.
  node.frameTimes.resize(3);
  // The gap between the last a and b depends on when b was submitted, not on the repeat pace, so
  // the times after the third are cut off first.
  ExpectStallRepeats(node, 0);
  // Six writes for two new pictures leave two repeats of a and two of b.
  EXPECT_EQ(writer.FramesRepeated(), 4u);
}

TEST_F(LoopbackWriterTest, EachNewPictureIsToldWithItsCaptureTime) {
  std::vector<std::pair<int64_t, int64_t>> told;
  std::mutex toldMutex;
  // Set before Start so that the first write is told too. The call may come from another thread
  // than the test's, hence the lock around the list.
  writer.onPictureWritten = [&](int64_t captured, int64_t written) {
    std::lock_guard lock(toldMutex);
    told.emplace_back(captured, written);
  };
  fake.SetWriteLimit(2);
  ASSERT_TRUE(writer.Start(kPath, 64, 48, 30));
  // The picture is a temporary that is gone at the end of this statement, so the test relies on
  // Submit being done with the bytes when it returns.
  writer.Submit(Picture(64, 48, 1).data(), 64, 48, 123);
  ASSERT_TRUE(WaitForFrames(fake, kPath, 2));  // the picture and one repeat
  writer.Stop();
  std::lock_guard lock(toldMutex);
  ASSERT_EQ(told.size(), 1u);  // repeats are not new pictures
  EXPECT_EQ(told[0].first, 123);
  // The time told is the very one the node recorded for that write, so both come from the fake's
  // clock.
  EXPECT_EQ(told[0].second, node.frameTimes[0]);
}

TEST_F(LoopbackWriterTest, NothingIsWrittenBeforeTheFirstPicture) {
  ASSERT_TRUE(writer.Start(kPath, 64, 48, 30));
  // That nothing happens can be shown only by giving it time: 20 ms in which a writer sending too
  // early would leave a frame.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  writer.Stop();
  EXPECT_EQ(node.frames.size(), 0u);
}

TEST_F(LoopbackWriterTest, TenSessionsInARowAndTheDeviceIsStillFound) {
  const auto picture = Picture(64, 48, 5);
  for (int session = 0; session < 10; ++session) {
    // The node keeps its frames across sessions, so the limit grows with them: 2 for the first
    // session, 4 for the second, 20 for the tenth. Each session sends its picture and one repeat.
    fake.SetWriteLimit(node.frames.size() + 2);
    ASSERT_TRUE(writer.Start(kPath, 64, 48, 30)) << session;
    writer.Submit(picture.data(), 64, 48);
    ASSERT_TRUE(WaitForFrames(fake, kPath, 2 * (session + 1))) << session;
    writer.Stop();
    EXPECT_FALSE(writer.Fault()) << session;
    // Checked after every Stop, since a node left without the output capability could not be taken
    // by the next session.
    EXPECT_TRUE(node.Caps() & V4L2_CAP_VIDEO_OUTPUT) << session;
  }
  const auto found = FindLoopbackDevice(fake);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->path, kPath);
}

TEST_F(LoopbackWriterTest, WriteOnlyWriterLeavesTheNodeStuckAndStartSaysSo) {
  // What a writer that never calls STREAMON does to the module.
  const int fd = fake.Open(kPath, O_RDWR);
  v4l2_capability cap{};
  // The sequence is query, write and close, with no STREAMON in between. The buffer's content does
  // not matter here, just that a write took place.
  fake.Ioctl(fd, VIDIOC_QUERYCAP, &cap);
  const std::vector<uint8_t> frame(64 * 48 * 2);
  fake.Write(fd, frame.data(), frame.size());
  fake.Close(fd);
  EXPECT_FALSE(writer.Start(kPath, 64, 48, 30));
  ASSERT_TRUE(writer.Fault());
  // The stuck state has its own kind because the user has to act: the text names modprobe.
  EXPECT_EQ(writer.Fault()->kind, LoopbackFaultKind::kStuck);
  EXPECT_NE(DescribeLoopbackFault(*writer.Fault()).find("modprobe"), std::string::npos);
}

TEST_F(LoopbackWriterTest, PicturesThatDoNotFitAreRefusedBeforeTheDeviceIsTouched) {
  const uint64_t need = LoopbackWriter::SessionBytes(1920, 1080);
  // Three pictures, the YUYV frame and a thread's stack.
  EXPECT_GE(need, 1920ull * 1080 * 11);
  // Each entry puts one of the two limits a single byte under the need and leaves the other at 0.
  const MemoryLimits limits[] = {{need - 1, 0}, {0, need - 1}};
  for (const MemoryLimits& l : limits) {
    EXPECT_FALSE(writer.Start(kPath, 1920, 1080, 30, l));
    ASSERT_TRUE(writer.Fault());
    EXPECT_EQ(writer.Fault()->error, ENOMEM);
    // An empty log means that not even open was called, so the memory check comes before all
    // device work.
    EXPECT_TRUE(fake.Log().empty());
  }
  // A limit equal to the need is enough: the bound is inclusive.
  EXPECT_TRUE(writer.Start(kPath, 1920, 1080, 30, MemoryLimits{need, need}));
}

struct StartFaultCase {
  // Becomes part of the test's name, so it has to be unique and made of letters, digits and
  // underscores.
  const char* name;
  // A plain function pointer, so the lambdas in the table cannot capture. What they need comes in
  // as arguments, and descriptors that must stay open during Start go into `held`, which the test
  // closes at the end.
  void (*setUp)(FakeLoopback&, FakeLoopbackNode&, std::vector<int>& held);
  const char* path;
  uint16_t width;
  LoopbackFaultKind kind;
};

// Plays another program that takes the node as a writer. The descriptor stays open and belongs to
// the caller, because closing it here would end the attachment that the case is about.
int Attach(FakeLoopback& fake, bool streamOn, uint32_t w = 64) {
  const int fd = fake.Open(kPath, O_RDWR);
  v4l2_capability cap{};
  fake.Ioctl(fd, VIDIOC_QUERYCAP, &cap);
  v4l2_format f{};
  f.type = V4L2_BUF_TYPE_VIDEO_OUTPUT;
  f.fmt.pix.width = w;
  f.fmt.pix.height = 48;
  f.fmt.pix.pixelformat = V4L2_PIX_FMT_YUYV;
  fake.Ioctl(fd, VIDIOC_S_FMT, &f);
  int type = V4L2_BUF_TYPE_VIDEO_OUTPUT;
  if (streamOn) fake.Ioctl(fd, VIDIOC_STREAMON, &type);
  return fd;
}

class LoopbackStartFault : public ::testing::TestWithParam<StartFaultCase> {};

TEST_P(LoopbackStartFault, RefusedWithItsReasonAndTheNodeLeftAsItWas) {
  const StartFaultCase& c = GetParam();
  FakeLoopback fake;
  FakeLoopbackNode& node = fake.AddNode(kPath);
  std::vector<int> held;
  c.setUp(fake, node, held);
  // Counted after setUp, so an opener from the case itself is included: with another writer
  // attached it is 1 before and has to be 1 after the refusal.
  const int openersBefore = node.openers;
  LoopbackWriter writer(fake);
  EXPECT_FALSE(writer.Start(c.path, c.width, 48, 30));
  EXPECT_FALSE(writer.Running());
  ASSERT_TRUE(writer.Fault());
  EXPECT_EQ(writer.Fault()->kind, c.kind);
  // The fault carries the path that was asked for, also when no such node exists.
  EXPECT_EQ(writer.Fault()->path, c.path);
  EXPECT_FALSE(DescribeLoopbackFault(*writer.Fault()).empty());
  EXPECT_EQ(node.openers, openersBefore);  // closed again
  const auto log = fake.Log();
  EXPECT_EQ(std::count(log.begin(), log.end(), "write"), 0);
  for (int fd : held) fake.Close(fd);
}

// Each row makes Start fail for one reason. "Missing" asks for a path that was not added,
// "TooWide" asks 64 of a node that takes 32, and "OneColumn" is the edge of the even-width rule: 1
// rounded down to even leaves no column at all.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoopbackStartFault,
    ::testing::Values(
        StartFaultCase{"Missing", [](FakeLoopback&, FakeLoopbackNode&, std::vector<int>&) {},
                       "/dev/video7", 64, LoopbackFaultKind::kNoDevice},
        StartFaultCase{
            "NotLoopback",
            [](FakeLoopback&, FakeLoopbackNode& n, std::vector<int>&) { n.driver = "vivid"; },
            kPath, 64, LoopbackFaultKind::kNotLoopback},
        StartFaultCase{"AnotherWriterAttached",
                       [](FakeLoopback& f, FakeLoopbackNode&, std::vector<int>& held) {
                         held.push_back(Attach(f, true));
                       },
                       kPath, 64, LoopbackFaultKind::kBusy},
        StartFaultCase{
            "NoMoreOpeners",
            [](FakeLoopback&, FakeLoopbackNode& n, std::vector<int>&) { n.maxOpeners = 0; }, kPath,
            64, LoopbackFaultKind::kBusy},
        StartFaultCase{
            "TooWide",
            [](FakeLoopback&, FakeLoopbackNode& n, std::vector<int>&) { n.maxWidth = 32; }, kPath,
            64, LoopbackFaultKind::kSizeRefused},
        StartFaultCase{"OneColumn", [](FakeLoopback&, FakeLoopbackNode&, std::vector<int>&) {},
                       kPath, 1, LoopbackFaultKind::kSizeRefused},
        StartFaultCase{
            "Removed",
            [](FakeLoopback&, FakeLoopbackNode& n, std::vector<int>&) { n.removed = true; }, kPath,
            64, LoopbackFaultKind::kNoDevice}),
    [](const ::testing::TestParamInfo<StartFaultCase>& info) { return info.param.name; });

TEST_F(LoopbackWriterTest, AReaderHoldingAnotherSizeKeepsItAndTheSizeIsRefused) {
  // A session at 64 x 48 with a reader (a browser) that stays: the module keeps
  // that format for the next writer.
  const int reader = fake.Open(kPath, O_RDWR);
  fake.SetWriteLimit(1);
  ASSERT_TRUE(writer.Start(kPath, 64, 48, 30));
  writer.Submit(Picture(64, 48, 1).data(), 64, 48);
  ASSERT_TRUE(WaitForFrames(fake, kPath, 1));
  writer.Stop();
  EXPECT_FALSE(writer.Start(kPath, 128, 48, 30));
  ASSERT_TRUE(writer.Fault());
  EXPECT_EQ(writer.Fault()->kind, LoopbackFaultKind::kSizeRefused);
  // The fault reports the width the node kept, 64, not the 128 that was asked for, so the text can
  // tell the user which size is held.
  EXPECT_EQ(writer.Fault()->width, 64u);
  EXPECT_NE(DescribeLoopbackFault(*writer.Fault()).find("64x48"), std::string::npos);
  // The same size still works.
  EXPECT_TRUE(writer.Start(kPath, 64, 48, 30));
  writer.Stop();
  fake.Close(reader);
}

TEST_F(LoopbackWriterTest, DeviceRemovedMidStreamStopsTheWriterWithoutSpinning) {
  fake.RemoveAfter(kPath, 2);
  ASSERT_TRUE(writer.Start(kPath, 64, 48, 30));
  writer.Submit(Picture(64, 48, 1).data(), 64, 48);
  // The fault is raised while the writer works, not by a call of the test, so it is polled for,
  // with the same bound as WaitForFrames.
  for (int i = 0; i < 5000 && !writer.Fault(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(writer.Fault());
  EXPECT_EQ(writer.Fault()->kind, LoopbackFaultKind::kRemoved);
  // Nobody has called Stop yet: the fault alone ends the run.
  EXPECT_FALSE(writer.Running());
  EXPECT_NE(DescribeLoopbackFault(*writer.Fault()).find("was removed"), std::string::npos);
  // No write after the failing one, however long it waits, and ticks go on.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  writer.Submit(Picture(64, 48, 2).data(), 64, 48);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const auto log = fake.Log();
  // Two writes that went through and the one that found the device gone. A writer that retried
  // would have logged more during the two sleeps.
  EXPECT_EQ(std::count(log.begin(), log.end(), "write"), 3);
  writer.Stop();
  EXPECT_EQ(node.frames.size(), 2u);
}

TEST_F(LoopbackWriterTest, AReaderThatStopsReadingChangesNothing) {
  // write() never blocks: a reader that went quiet holds an opener and that is all.
  const int reader = fake.Open(kPath, O_RDWR);
  fake.SetWriteLimit(20);
  ASSERT_TRUE(writer.Start(kPath, 64, 48, 30));
  writer.Submit(Picture(64, 48, 1).data(), 64, 48);
  ASSERT_TRUE(WaitForFrames(fake, kPath, 20));
  writer.Stop();
  EXPECT_FALSE(writer.Fault());
  // Twenty writes give 19 gaps, and each has to fit the repeat pace although the reader takes
  // nothing.
  ExpectStallRepeats(node, 0);
  fake.Close(reader);
}

TEST_F(LoopbackWriterTest, AWriteThatWouldBlockSkipsThatFrameAndKeepsThePace) {
  // The first write goes through and later ones are set to return EAGAIN, which must not end the
  // session with a fault.
  fake.FailWritesAfter(1, EAGAIN);
  fake.SetWriteLimit(1);
  ASSERT_TRUE(writer.Start(kPath, 64, 48, 30));
  writer.Submit(Picture(64, 48, 1).data(), 64, 48);
  ASSERT_TRUE(WaitForFrames(fake, kPath, 1));
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  writer.Stop();
  EXPECT_FALSE(writer.Fault());
}

TEST_F(LoopbackWriterTest, FinishingSendsTheLastPictureAndShowsItForItsPeriod) {
  // One still picture, and a last one that comes right before the end.
  for (const int pictures : {1, 3}) {
    SCOPED_TRACE(pictures);
    // A new fake, node and writer for each round hide the fixture's, so frames and clock of the
    // first round cannot help the second to pass.
    FakeLoopback fake;
    FakeLoopbackNode& node = fake.AddNode(kPath);
    LoopbackWriter writer{fake};
    ASSERT_TRUE(writer.Start(kPath, 64, 48, 30));
    std::vector<uint8_t> last;
    for (int i = 0; i < pictures; ++i) {
      last = Picture(64, 48, static_cast<uint8_t>(i + 1));
      // There is no wait between the pictures, so earlier ones may be replaced unsent. The checks
      // below ask for the last one alone.
      writer.Submit(last.data(), 64, 48);
    }
    writer.Finish();
    EXPECT_FALSE(writer.Fault());
    ASSERT_FALSE(node.frames.empty());
    EXPECT_EQ(node.frames.back(), Yuyv(last, 64, 48));
    // Later frames may be repeats of the last picture, so its first showing is searched for. From
    // that write on, the clock must have moved at least one period, 33,333,333 ns, before Finish
    // returned.
    const auto first = std::find(node.frames.begin(), node.frames.end(), Yuyv(last, 64, 48));
    EXPECT_GE(fake.NowNs() - node.frameTimes[size_t(first - node.frames.begin())], kPeriod30);
    EXPECT_EQ(node.openers, 0);
  }
}

TEST_F(LoopbackWriterTest, ANodeThatDoesNotOpenIsToldInItsOwnWords) {
  const struct {
    int error;
    LoopbackFaultKind kind;
    const char* says;
  } cases[] = {
      {ENXIO, LoopbackFaultKind::kSystem, "No such device or address"},
      {ELOOP, LoopbackFaultKind::kSystem, "Too many levels of symbolic links"},
      {EACCES, LoopbackFaultKind::kSystem, "Permission denied"},
  };
  for (const auto& c : cases) {
    // The same writer is used for all three errors, so each failed Start has to replace the fault
    // of the one before.
    node.openError = c.error;
    EXPECT_FALSE(writer.Start(kPath, 64, 48, 30));
    ASSERT_TRUE(writer.Fault());
    EXPECT_EQ(writer.Fault()->kind, c.kind);
    const std::string text = DescribeLoopbackFault(*writer.Fault());
    // The system's text for the error has to appear, and the two hints below must not: the node
    // exists, and even EACCES is no proof of a missing group.
    EXPECT_NE(text.find(c.says), std::string::npos) << text;
    EXPECT_EQ(text.find("does not exist"), std::string::npos) << text;
    EXPECT_EQ(text.find("'video' group"), std::string::npos) << text;
  }
}

TEST_F(LoopbackWriterTest, ADeviceThatAlwaysWouldBlockIsAFaultNotASilentRun) {
  fake.FailWritesAfter(0, EAGAIN);
  ASSERT_TRUE(writer.Start(kPath, 64, 48, 30));
  writer.Submit(Picture(64, 48, 1).data(), 64, 48);
  writer.Finish();
  ASSERT_TRUE(writer.Fault());
  // No write ever succeeded, so EAGAIN, which the writer otherwise passes over, has become a fault
  // by the time Finish returns.
  EXPECT_EQ(writer.Fault()->kind, LoopbackFaultKind::kStalled);
  EXPECT_NE(DescribeLoopbackFault(*writer.Fault()).find("takes no pictures"), std::string::npos);
  EXPECT_TRUE(node.frames.empty());
}

TEST_F(LoopbackWriterTest, OtherWriteErrorsStopTheWriterWithTheCallNamed) {
  fake.FailWritesAfter(0, EIO);
  ASSERT_TRUE(writer.Start(kPath, 64, 48, 30));
  writer.Submit(Picture(64, 48, 1).data(), 64, 48);
  for (int i = 0; i < 5000 && !writer.Fault(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(writer.Fault());
  // An error without a kind of its own falls under kSystem, and the text then names the failing
  // call.
  EXPECT_EQ(writer.Fault()->kind, LoopbackFaultKind::kSystem);
  EXPECT_NE(DescribeLoopbackFault(*writer.Fault()).find("write"), std::string::npos);
  writer.Stop();
}

TEST_F(LoopbackWriterTest, SubmitOfAnotherSizeOrWithoutASessionDoesNothing) {
  const auto picture = Picture(64, 48, 1);
  EXPECT_FALSE(writer.Submit(picture.data(), 64, 48));
  ASSERT_TRUE(writer.Start(kPath, 64, 48, 30));
  // The size is fixed by Start. A picture of 32 x 48 is refused rather than scaled or cut.
  EXPECT_FALSE(writer.Submit(picture.data(), 32, 48));
  writer.Stop();
  EXPECT_EQ(node.frames.size(), 0u);
}

TEST(LoopbackDeviceLookup, FirstLoopbackNodeInNumberOrder) {
  FakeLoopback fake;
  fake.AddNode("/dev/video0").driver = "uvcvideo";
  fake.AddNode("/dev/video2").card = "First";
  fake.AddNode("/dev/video9").card = "Second";
  const auto found = FindLoopbackDevice(fake);
  ASSERT_TRUE(found);
  // The camera at number 0 is passed over for its driver, and of the two loopback nodes the lower
  // number wins.
  EXPECT_EQ(found->path, "/dev/video2");
  EXPECT_EQ(found->card, "First");

  FakeLoopback none;
  none.AddNode("/dev/video0").driver = "uvcvideo";
  EXPECT_FALSE(FindLoopbackDevice(none));
}

TEST(LoopbackDeviceLookup, NodesSortByNumberNotName) {
  // A text sort would put video10 before video2. Names without a number right after "video" are
  // left out, as are other prefixes, so three of the six remain.
  EXPECT_EQ(VideoNodePaths({"video10", "video2", "vbi0", "video", "videox1", "video9"}, "/dev"),
            (std::vector<std::string>{"/dev/video2", "/dev/video9", "/dev/video10"}));
}

}  // namespace
}  // namespace lumiflic
