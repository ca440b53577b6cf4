// lumiflic-filter --virtual-camera pipewire, inside the private session.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "output/pipewire/pipewire_camera.h"
#include "pipeline/bgr_to_yuyv.h"
#include "pipewire_reader.h"

namespace lumiflic {
namespace {

using namespace std::chrono_literals;
using testing::ListPipeWireNodes;
using testing::PipeWireReader;

// The commands below spell this size out as 32x24, so both have to change together.
constexpr int kW = 32, kH = 24;

// A top-down bgr24 frame as the filter reads it, and the YUYV readers must get:
// stored bottom-up, then converted.
struct Frame {
  std::vector<uint8_t> topDown, yuyv;
};

// The i / 7 term keeps the bytes from repeating every 256, so a shifted or swapped row does not
// pass for the right one.
Frame MakeFrame(uint8_t seed) {
  Frame f;
  f.topDown.resize(size_t{kW} * kH * 3);
  for (size_t i = 0; i < f.topDown.size(); ++i)
    f.topDown[i] = static_cast<uint8_t>(i * seed + i / 7);
  std::vector<uint8_t> stored(f.topDown.size());
  for (int y = 0; y < kH; ++y) {
    // Row y goes to row kH - 1 - y: the top row lands at byte 23 * 96 = 2208, the start of the
    // last row.
    std::copy_n(&f.topDown[size_t{static_cast<size_t>(y)} * kW * 3], kW * 3,
                &stored[size_t{static_cast<size_t>(kH - 1 - y)} * kW * 3]);
  }
  f.yuyv.resize(size_t{kW} * kH * 2);
  ConvertBgrToYuyvPlain(stored.data(), f.yuyv.data(), kW, kH);
  return f;
}

TEST(FilterToPipeWire, PublishesTheNodeWhileItRunsWithThePicturesOfTheInput) {
  const Frame a = MakeFrame(3), b = MakeFrame(5);
  const std::string input = ::testing::TempDir() + "filter-pipewire.bgr";
  {
    std::ofstream file(input, std::ios::binary);
    // Two seconds of each picture at 30 frames a second.
    for (const Frame* f : {&a, &b}) {
      // 120 frames in all make the input last about four seconds at --fps 30, which leaves a
      // reader time to attach during the first picture.
      for (int i = 0; i < 60; ++i) {
        file.write(reinterpret_cast<const char*>(f->topDown.data()),
                   static_cast<std::streamsize>(f->topDown.size()));
      }
    }
  }
  const std::string command = std::string(LUMIFLIC_FILTER_BIN) +
                              " --size 32x24 --virtual-camera pipewire --fps 30 < " + input;
  int status = -1;
  // std::system returns when the filter has ended, so it gets a thread while the test looks for
  // the node. `status` is read after the join.
  std::thread filter([&] { status = std::system(command.c_str()); });
  bool listed = false;
  for (int i = 0; i < 100 && !listed; ++i) {
    listed = ListPipeWireNodes().count(kPipeWireCameraNodeName) == 1;
    if (!listed) std::this_thread::sleep_for(20ms);
  }
  PipeWireReader reader;
  const bool reading = listed && reader.Start(kPipeWireCameraNodeName);
  filter.join();
  reader.Stop();
  std::remove(input.c_str());
  // The checks wait until here because an early return with the thread still joinable would end
  // the whole test program.
  ASSERT_TRUE(listed);
  ASSERT_TRUE(reading);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(ListPipeWireNodes().count(kPipeWireCameraNodeName), 0u);
  const auto frames = reader.Frames();
  ASSERT_GT(frames.size(), 30u);
  bool sawB = false;
  for (const auto& f : frames) {
    // Once b has been seen, an a is out of order. A frame that is neither fails the comparison
    // with a.
    if (f.yuyv == b.yuyv) {
      sawB = true;
    } else {
      EXPECT_FALSE(sawB) << "the first picture after the second";
      EXPECT_EQ(f.yuyv, a.yuyv);
    }
  }
  EXPECT_TRUE(sawB);
}

TEST(FilterToPipeWire, WithoutADaemonItExitsOneSayingSo) {
  const std::string out = ::testing::TempDir() + "filter-pipewire.err";
  // The variable points this one command at a daemon name that does not exist, and leaves the
  // test's own environment alone.
  const std::string command = "PIPEWIRE_REMOTE=lumiflic-test-none " +
                              std::string(LUMIFLIC_FILTER_BIN) +
                              " --size 32x24 --virtual-camera pipewire < /dev/null 2> " + out;
  const int status = std::system(command.c_str());
  std::ifstream file(out);
  const std::string text{std::istreambuf_iterator<char>(file), {}};
  std::remove(out.c_str());
  // The exit code means something only if the process ended by itself and not by a signal.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_NE(text.find("start PipeWire"), std::string::npos) << text;
}

}  // namespace
}  // namespace lumiflic
