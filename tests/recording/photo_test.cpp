/*
 * Saves painted pictures as JPEG files and decodes them with TurboJPEG to compare size,
 * orientation and content. SavePhoto is tested directly with an encoder that is reused between
 * calls, including the faults that must leave no file. PhotoSaver is tested through its callback,
 * which runs on the saver's thread: Reports collects the results under a mutex and lets the test
 * wait for them. The saver has to copy the picture in Take, because the store is painted over
 * right after it.
 */
#include "recording/photo.h"

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <condition_variable>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>

#include "pipeline/video_format.h"
#include "recording/dated_file.h"
#include "recording_fixture.h"

namespace lumiflic {
namespace {

using testing::Bgr24Store;
using testing::FilesIn;
using testing::FileSizeLimit;
using testing::kShotTime;
using testing::MakePicture;
using testing::Psnr;
using testing::ReadOnlyFolder;
using testing::ScratchFolder;

// A decoded photo in the store's layout. An empty bottomUpBgr means that decoding failed, even if
// the size was read.
struct Decoded {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> bottomUpBgr;
};

// Reads the header first to learn the size, then decodes into a buffer made for it. Failures are
// not reported apart: they leave the picture empty, and the callers' checks of its size catch
// that.
Decoded DecodeJpeg(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<unsigned char> jpeg((std::istreambuf_iterator<char>(in)), {});
  Decoded d;
  tjhandle h = tjInitDecompress();
  int subsampling = 0, colourspace = 0;
  if (tjDecompressHeader3(h, jpeg.data(), jpeg.size(), &d.width, &d.height, &subsampling,
                          &colourspace) == 0) {
    d.bottomUpBgr.resize(static_cast<size_t>(d.width) * d.height * 3);
    // TJFLAG_BOTTOMUP puts the last row first, as in the store, so the two buffers can be compared
    // byte for byte in the same order.
    if (tjDecompress2(h, jpeg.data(), jpeg.size(), d.bottomUpBgr.data(), d.width, d.width * 3,
                      d.height, TJPF_BGR, TJFLAG_BOTTOMUP) != 0) {
      d.bottomUpBgr.clear();
    }
  }
  tjDestroy(h);
  return d;
}

FrameStore PaintedStore(int width, int height) {
  FrameStore store = Bgr24Store(width, height);
  const std::vector<uint8_t> picture = MakePicture(width, height);
  std::memcpy(store.output.data(), picture.data(), picture.size());
  return store;
}

// Saves and decodes three sizes. 321x243 is there for its odd width and height: its rows are 963
// bytes, not a multiple of four, and its edges do not fill whole JPEG blocks.
TEST(PhotoTest, DecodesToThePaintedPictureAtTheCamerasSize) {
  struct Size {
    int width, height;
  };
  for (const Size s : {Size{640, 480}, Size{1280, 720}, Size{321, 243}}) {
    ScratchFolder scratch;
    const FrameStore store = PaintedStore(s.width, s.height);
    JpegEncoder encoder;
    const PhotoResult result = SavePhoto(encoder, store.output.data(), s.width, s.height,
                                         scratch.path() / "Pictures/Lumiflic", kShotTime);
    ASSERT_FALSE(result.error) << DescribeRecordingError(result.error);
    // The folders Pictures and Lumiflic do not exist in the new scratch folder, so SavePhoto has
    // to create them.
    EXPECT_EQ(result.path, scratch.path() / "Pictures/Lumiflic/2026-12-22-134501.jpg");
    const Decoded d = DecodeJpeg(result.path);
    ASSERT_EQ(d.width, s.width);
    ASSERT_EQ(d.height, s.height);
    // Guards the comparison below, which reads PictureBytes() from both buffers.
    ASSERT_EQ(d.bottomUpBgr.size(), store.PictureBytes());
    // Both bottom-up, so a picture stored upside down would fail here.
    EXPECT_GE(Psnr(d.bottomUpBgr.data(), store.output.data(), store.PictureBytes()), 40.0)
        << s.width << "x" << s.height;
  }
}

// Decodes without the bottom-up flag, as an ordinary viewer would. The test above flips the rows
// while decoding; this one checks the row order in the file itself.
TEST(PhotoTest, TopRowOfTheFileIsTheTopRowOfThePicture) {
  ScratchFolder scratch;
  FrameStore store = PaintedStore(64, 48);
  // Top half white, bottom half black in the store's bottom-up rows.
  for (int y = 0; y < 48; ++y) std::memset(store.Row(store.output, y), y < 24 ? 255 : 0, 64 * 3);
  JpegEncoder encoder;
  const PhotoResult result =
      SavePhoto(encoder, store.output.data(), 64, 48, scratch.path(), kShotTime);
  ASSERT_FALSE(result.error);
  tjhandle h = tjInitDecompress();
  std::ifstream in(result.path, std::ios::binary);
  std::vector<unsigned char> jpeg((std::istreambuf_iterator<char>(in)), {});
  std::vector<uint8_t> topDown(64 * 48 * 3);
  ASSERT_EQ(tjDecompress2(h, jpeg.data(), jpeg.size(), topDown.data(), 64, 64 * 3, 48, TJPF_BGR, 0),
            0);
  tjDestroy(h);
  // The bounds leave room for JPEG loss around 255 and 0.
  EXPECT_GT(topDown[0], 240);                  // first row in the file: white
  EXPECT_LT(topDown[topDown.size() - 1], 15);  // last: black
}

// Goes through a folder that cannot be written, a disk that fills up while writing, and a missing
// picture. The same encoder serves all three, so a fault may not spoil it for the next call.
TEST(PhotoTest, FaultsLeaveNoFileAndSayWhy) {
  const FrameStore store = PaintedStore(640, 480);
  JpegEncoder encoder;
  {
    ScratchFolder scratch;
    ReadOnlyFolder readOnly(scratch.path());
    const PhotoResult r =
        SavePhoto(encoder, store.output.data(), 640, 480, scratch.path(), kShotTime);
    EXPECT_EQ(r.error.fault, RecordingFault::kFolder);
    EXPECT_TRUE(r.path.empty());
  }
  {
    ScratchFolder scratch;
    PhotoResult r;
    {
      // 4096 bytes are too few for this photo, so the file is created and the write then fails
      // with EFBIG.
      FileSizeLimit limit(4096);
      r = SavePhoto(encoder, store.output.data(), 640, 480, scratch.path(), kShotTime);
    }
    EXPECT_EQ(r.error.fault, RecordingFault::kDiskFull);
    EXPECT_EQ(r.error.errnum, EFBIG);
    EXPECT_TRUE(FilesIn(scratch.path()).empty()) << "a partial photo is removed";
  }
  {
    ScratchFolder scratch;
    // Size and folder are valid here; the null picture alone causes the fault.
    const PhotoResult r = SavePhoto(encoder, nullptr, 640, 480, scratch.path(), kShotTime);
    EXPECT_EQ(r.error.fault, RecordingFault::kNoPicture);
  }
}

// Collects what the saver's thread reports.
struct Reports {
  // Runs on the saver's thread. The result is copied under the lock, so it outlasts the callback.
  void Add(const PhotoResult& r) {
    std::lock_guard lock(mutex);
    results.push_back(r);
    changed.notify_all();
  }
  // Returns as soon as at least n results are in, also if they came before the call. After 20
  // seconds it gives up and returns false, so a lost report fails the test and does not hang it.
  bool WaitFor(size_t n) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(20), [&] { return results.size() >= n; });
  }
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<PhotoResult> results;
};

TEST(PhotoSaverTest, SavesACopyTakenAtTheCommandOnItsOwnThread) {
  ScratchFolder scratch;
  FrameStore store = PaintedStore(640, 480);
  // A copy for the comparison at the end, because the store is cleared below.
  const std::vector<uint8_t> taken(store.output.data(), store.output.data() + store.PictureBytes());
  Reports reports;
  // Declared after reports and therefore destroyed before it, since the callback refers to
  // reports.
  PhotoSaver saver([&](const PhotoResult& r) { reports.Add(r); });
  const auto folder = scratch.path() / "Lumiflic";

  ASSERT_TRUE(saver.Take(store, folder, kShotTime));
  // The next tick paints over the picture at once; the photo keeps what was taken.
  std::memset(store.output.data(), 0, store.PictureBytes());
  ASSERT_TRUE(reports.WaitFor(1));
  while (saver.busy()) std::this_thread::yield();
  // The report can arrive while the saver is still busy, hence the wait before this second Take.
  // Folder and time are the same as before, so this photo gets the suffix (1).
  ASSERT_TRUE(saver.Take(store, folder, kShotTime));
  ASSERT_TRUE(reports.WaitFor(2));

  ASSERT_FALSE(reports.results[0].error) << DescribeRecordingError(reports.results[0].error);
  EXPECT_EQ(reports.results[0].path.filename(), "2026-12-22-134501.jpg");
  EXPECT_EQ(reports.results[1].path.filename(), "2026-12-22-134501 (1).jpg");
  const Decoded d = DecodeJpeg(reports.results[0].path);
  ASSERT_EQ(d.bottomUpBgr.size(), taken.size());
  EXPECT_GE(Psnr(d.bottomUpBgr.data(), taken.data(), taken.size()), 40.0);
}

// A store that was not configured has no picture to copy. Take refuses at once through its return
// value and error, and no work is started, so busy() stays false.
TEST(PhotoSaverTest, NoPictureBeforeTheFirstTick) {
  FrameStore unconfigured;
  Reports reports;
  PhotoSaver saver([&](const PhotoResult& r) { reports.Add(r); });
  RecordingError error;
  EXPECT_FALSE(saver.Take(unconfigured, "/nonexistent", kShotTime, &error));
  EXPECT_EQ(error.fault, RecordingFault::kNoPicture);
  EXPECT_FALSE(saver.busy());
}

}  // namespace
}  // namespace lumiflic
