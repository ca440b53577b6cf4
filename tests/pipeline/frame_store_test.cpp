/*
 * Checks how a frame store is sized, cleared and addressed, and that a refused format leaves it
 * empty. Most tests configure a local store from a format and read its buffers and fields back;
 * one sums the buffers and compares the total with the size computed from the format alone. The
 * memory and region checks need no store and run from tables of limits and edges.
 */
#include "pipeline/frame_store.h"

#include <gtest/gtest.h>

#include <limits>

#include "pipeline/store_size.h"
#include "support/cycle_fixture.h"

namespace lumiflic {
namespace {

using testing::Bytes;

TEST(FrameStore, ConfigureSizesEveryPictureZeroedWithTheDefaultRegion) {
  FrameStore s;
  ASSERT_EQ(ConfigureFrameStore(s, MakeYuy2Format(320, 240)), ConfigureResult::kOk);
  EXPECT_EQ(s.width, 320);
  EXPECT_EQ(s.height, 240);
  EXPECT_EQ(s.region, (Region{0, 0, 319, 239}));
  EXPECT_EQ(s.frameCounter, 0);
  for (const PictureBuffer* p : {&s.current, &s.output, &s.base, &s.history[0], &s.history[1],
                                 &s.history[2], &s.history[3], &s.gray}) {
    ASSERT_EQ(p->size(), 320u * 240 * 3);
    EXPECT_EQ(Bytes(*p), std::vector<uint8_t>(p->size(), 0));
  }
  EXPECT_EQ(s.staging.size(), 320u * 240 * 2);
}

TEST(FrameStore, Bgr24HasNoStaging) {
  FrameStore s;
  ASSERT_EQ(ConfigureFrameStore(s, MakeBgr24Format(4, 2)), ConfigureResult::kOk);
  EXPECT_TRUE(s.staging.empty());
  ReleaseFrameStore(s);
  EXPECT_FALSE(s.configured());
  EXPECT_EQ(s.width, 0);
  ReleaseFrameStore(s);  // a second release frees nothing
}

TEST(FrameStore, RefusedGeometryLeavesTheStoreUnconfigured) {
  struct Case {
    int32_t w, h;
  };
  // Both dimensions have to lie in 1 to 65535. A negative height is refused like a negative width,
  // not taken as a picture stored the other way up.
  for (Case c :
       {Case{0, 10}, Case{10, 0}, Case{-4, 10}, Case{10, -240}, Case{65536, 2}, Case{2, 70000}}) {
    FrameStore s;
    EXPECT_EQ(ConfigureFrameStore(s, MakeBgr24Format(c.w, c.h)), ConfigureResult::kBadGeometry)
        << c.w << "x" << c.h;
    EXPECT_FALSE(s.configured());
    EXPECT_EQ(s.width, 0);
  }
}

// The estimate made before configuring is what configuring allocates.
TEST(FrameStore, SizeEstimateIsWhatIsAllocated) {
  for (const VideoFormat& f : {MakeBgr24Format(7, 5), MakeYuy2Format(8, 3), MakeBgr24Format(1, 1),
                               MakeYuy2Format(640, 480)}) {
    FrameStore s;
    ASSERT_EQ(ConfigureFrameStore(s, f), ConfigureResult::kOk);
    uint64_t allocated = s.current.size() + s.output.size() + s.base.size() + s.staging.size() +
                         s.gray.size() + s.backdrop.size() + s.stageWork.size();
    for (const auto& h : s.history) allocated += h.size();
    EXPECT_EQ(FrameStoreBytes(f), allocated) << f.width << "x" << f.height;
  }
  EXPECT_EQ(FrameStoreBytes(MakeBgr24Format(0, 5)), 0u);
  EXPECT_EQ(FrameStoreBytes(MakeBgr24Format(65536, 1)), 0u);
  // At 29 bytes a pixel, eight 3-byte pictures take 24 and the YUY2 staging 2, which leaves 3 for
  // the backdrop; the stage work is added on its own. The ull keeps the product, about 124.5
  // billion, in 64 bits.
  EXPECT_EQ(FrameStoreBytes(MakeYuy2Format(65535, 65535)),
            65535ull * 65535 * 29 + StageWorkBytes(65535, 65535));
}

TEST(FrameStore, MemoryFit) {
  struct Case {
    uint64_t need;
    MemoryLimits limits;
    MemoryFit fit;
  };
  // A limit of 0 means no limit, and a need equal to the limit still fits. When 101 exceeds both
  // limits of 100, the address space is the one reported.
  for (Case c : {Case{100, {0, 0}, MemoryFit::kFits}, Case{100, {100, 100}, MemoryFit::kFits},
                 Case{101, {100, 0}, MemoryFit::kExceedsPhysical},
                 Case{101, {0, 100}, MemoryFit::kExceedsAddressSpace},
                 Case{101, {100, 100}, MemoryFit::kExceedsAddressSpace},
                 Case{101, {1000, 100}, MemoryFit::kExceedsAddressSpace}}) {
    EXPECT_EQ(CheckMemoryFit(c.need, c.limits), c.fit) << c.need;
  }
}

TEST(FrameStore, PixelAddressingIsBottomUp) {
  FrameStore s;
  ConfigureFrameStore(s, MakeBgr24Format(320, 240));
  EXPECT_EQ(s.PixelOffset(0, 0), 229440u);   // 239 * 320 * 3
  EXPECT_EQ(s.PixelOffset(319, 239), 957u);  // 319 * 3
  EXPECT_EQ(s.Row(s.output, 239), s.output.data());
}

TEST(FrameStore, OffsetsDoNotOverflowOnTheLargestFrame) {
  FrameStore s;
  // The dimensions are set by hand because the offset depends on them alone, so no picture of this
  // size is allocated. The expected 12884312070 does not fit in 32 bits.
  s.width = 65535;
  s.height = 65535;
  EXPECT_EQ(s.PixelOffset(0, 0), size_t{65534} * 65535 * 3);
}

TEST(FrameStore, RegionBounds) {
  struct Case {
    Region r;
    bool ok;
  };
  // Right and bottom may equal the frame's size, so 40 passes in a width of 40 and 41 fails. The
  // order of the edges is not checked: {39, 29, 0, 0} passes although left lies beyond right.
  for (Case c :
       {Case{{0, 0, 40, 30}, true}, Case{{0, 0, 0, 0}, true}, Case{{39, 29, 0, 0}, true},
        Case{{-1, 0, 10, 10}, false}, Case{{0, -1, 10, 10}, false}, Case{{0, 0, 41, 10}, false},
        Case{{0, 0, 10, 31}, false}, Case{{41, 0, 0, 0}, false}, Case{{0, 0, -5, 10}, false}}) {
    EXPECT_EQ(RegionWithinFrame(c.r, 40, 30), c.ok)
        << c.r.left << "," << c.r.top << "," << c.r.right << "," << c.r.bottom;
  }
}

}  // namespace
}  // namespace lumiflic
