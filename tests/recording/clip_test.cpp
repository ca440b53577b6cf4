/*
 * Drives ClipRecorder through Start, Submit and Stop with painted pictures, then reads the
 * finished file back with ProbeClip and compares frame count, times, duration and content. Tick
 * times are passed in as arguments, so a clip of many seconds is made without waiting for them.
 * Pictures are encoded on another thread, so tests that need all of them retry a dropped one,
 * while the queue test submits directly to provoke drops. The other tests cover faults at the
 * start, during the clip and at the stop, and check which of them leave a playable file and which
 * leave none.
 */
#include "recording/clip_recorder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "clip_probe.h"
#include "pipeline/video_format.h"
#include "recording_fixture.h"

namespace lumiflic {
namespace {

using std::chrono::milliseconds;
using testing::Bgr24Store;
using testing::FilesIn;
using testing::FileSizeLimit;
using testing::kShotTime;
using testing::MakePicture;
using testing::ProbeClip;
using testing::Psnr;
using testing::ReadOnlyFolder;
using testing::ScratchFolder;
using Clock = std::chrono::steady_clock;

// Copies the whole picture without a size check, so it must be no larger than the store's output.
void Paint(FrameStore& store, const std::vector<uint8_t>& picture) {
  std::memcpy(store.output.data(), picture.data(), picture.size());
}

// Submits until the queue takes the picture, so a slow machine drops nothing.
SubmitResult SubmitWithoutDrop(ClipRecorder& recorder, const FrameStore& store,
                               Clock::time_point t) {
  // Only a drop is retried, with the same time stamp. kStopped is returned like kQueued, so a
  // recorder that failed cannot keep the loop running.
  for (;;) {
    const SubmitResult r = recorder.Submit(store, t);
    if (r != SubmitResult::kDropped) return r;
    std::this_thread::sleep_for(milliseconds(2));
  }
}

// Checks that a clip opens, holds at least minFrames pictures and has strictly rising times. The
// ASSERT leaves this helper but not the calling test, which goes on with its next line.
void ExpectPlayable(const std::filesystem::path& path, size_t minFrames) {
  const testing::ClipProbe probe = ProbeClip(path);
  ASSERT_TRUE(probe.opened) << path;
  EXPECT_EQ(probe.codec, "vp8");
  EXPECT_GE(probe.pictures.size(), minFrames);
  for (size_t i = 1; i < probe.ptsMs.size(); ++i) EXPECT_GT(probe.ptsMs[i], probe.ptsMs[i - 1]);
}

// Runs each list of ticks through a whole recording. Frame times count from the first tick, and
// the stop time decides how long the last picture lasts.
TEST(ClipRecorderTest, EveryTickIsOneFrameStampedWithItsTime) {
  const Clock::time_point t0 = Clock::now();
  struct Case {
    const char* name;
    std::vector<Clock::duration> ticks;  // from the first tick
    std::vector<int64_t> expectedPtsMs;
  };
  // Times are cut to whole milliseconds, not rounded: 66'666'667 ns becomes 66 and 166'666'667 ns
  // becomes 166. In the last case the tick at 701.3 ms would also become 701, which is taken, so
  // 702 is expected.
  const Case cases[] = {
      {"250 ms",
       {milliseconds(0), milliseconds(250), milliseconds(500), milliseconds(750),
        milliseconds(1000), milliseconds(1250)},
       {0, 250, 500, 750, 1000, 1250}},
      {"66 ms",
       {milliseconds(0), milliseconds(66), milliseconds(132), milliseconds(198)},
       {0, 66, 132, 198}},
      // At the camera's pace: each picture at its frame's capture time, 30 fps with
      // the fourth frame skipped by a slow tick; the clip keeps real time.
      {"camera frames at 30 fps",
       {std::chrono::nanoseconds(0), std::chrono::nanoseconds(33'333'333),
        std::chrono::nanoseconds(66'666'667), std::chrono::nanoseconds(133'333'333),
        std::chrono::nanoseconds(166'666'667)},
       {0, 33, 66, 133, 166}},
      // A late tick keeps its own time; two within a millisecond still increase.
      {"uneven",
       {milliseconds(0), milliseconds(66), milliseconds(700), milliseconds(701),
        milliseconds(701) + std::chrono::microseconds(300)},
       {0, 66, 700, 701, 702}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each case: all of them use kShotTime, and a second clip in the same folder
    // would get a suffix and fail the path check below.
    ScratchFolder scratch;
    const int w = 320, h = 240;
    FrameStore store = Bgr24Store(w, h);
    ClipRecorder recorder;
    const RecordingError started =
        recorder.Start(scratch.path() / "Videos/Lumiflic", kShotTime, w, h);
    ASSERT_FALSE(started) << DescribeRecordingError(started);
    EXPECT_TRUE(recorder.recording());
    EXPECT_EQ(recorder.path(), scratch.path() / "Videos/Lumiflic/2026-12-22-134501.webm");

    std::vector<std::vector<uint8_t>> painted;
    for (size_t i = 0; i < c.ticks.size(); ++i) {
      // The painted pictures are kept because the store is painted over at the next tick, and
      // decoded frame i is compared with picture i at the end.
      painted.push_back(MakePicture(w, h, static_cast<int>(i)));
      Paint(store, painted.back());
      ASSERT_EQ(SubmitWithoutDrop(recorder, store, t0 + c.ticks[i]), SubmitResult::kQueued);
    }
    // Stopped before the next tick would have come: the last picture was shown
    // until then, 40 ms.
    const ClipSummary summary = recorder.Stop(t0 + c.ticks.back() + milliseconds(40));
    EXPECT_FALSE(recorder.recording());
    ASSERT_FALSE(summary.error) << DescribeRecordingError(summary.error);
    EXPECT_EQ(summary.frames, static_cast<int64_t>(c.ticks.size()));
    EXPECT_EQ(summary.dropped, 0);
    // The summary's duration ends at the last picture's time, while the file's duration includes
    // the 40 ms it was shown. In the uneven case that is 702 here and 741 in the file, 701.3 cut
    // to 701 plus 40.
    EXPECT_EQ(summary.durationMs, c.expectedPtsMs.back());

    const testing::ClipProbe probe = ProbeClip(summary.path);
    ASSERT_TRUE(probe.opened);
    EXPECT_NE(probe.format.find("webm"), std::string::npos) << probe.format;
    EXPECT_EQ(probe.codec, "vp8");
    EXPECT_EQ(probe.width, w);
    EXPECT_EQ(probe.height, h);
    EXPECT_EQ(probe.decodeErrors, 0);
    EXPECT_EQ(probe.ptsMs, c.expectedPtsMs);
    // The last picture lasts as long as it was shown.
    EXPECT_EQ(probe.durationMs,
              std::chrono::duration_cast<milliseconds>(c.ticks.back()).count() + 40);
    // An ASSERT, because the loop below indexes both lists by the same i.
    ASSERT_EQ(probe.pictures.size(), painted.size());
    for (size_t i = 0; i < painted.size(); ++i) {
      // VP8 is lossy, so the pictures are compared by signal-to-noise ratio in decibels and not
      // byte by byte. A swapped, flipped or repeated frame would fall well below the bound.
      EXPECT_GE(Psnr(probe.pictures[i].data(), painted[i].data(), painted[i].size()), 30.0)
          << "frame " << i;
    }
  }
}

// Camera sizes get the encoder's real-time settings for their size (token
// partitions, the rate of the area): the clip still plays, at its frame times.
TEST(ClipRecorderTest, CameraSizedClipsPlayAtTheirFrameTimes) {
  const struct { int w, h; } sizes[] = {{640, 480}, {1280, 720}, {1920, 1080}};
  const Clock::time_point t0 = Clock::now();
  for (const auto& size : sizes) {
    SCOPED_TRACE(std::to_string(size.w) + "x" + std::to_string(size.h));
    ScratchFolder scratch;
    FrameStore store = Bgr24Store(size.w, size.h);
    ClipRecorder recorder;
    const RecordingError started =
        recorder.Start(scratch.path() / "Videos/Lumiflic", kShotTime, size.w, size.h);
    ASSERT_FALSE(started) << DescribeRecordingError(started);
    std::vector<std::vector<uint8_t>> painted;
    // Whole milliseconds counted from the first tick, so the times read back must equal the ones
    // submitted.
    const std::vector<int64_t> ptsMs = {0, 33, 66, 100};
    for (int64_t pts : ptsMs) {
      // The index is taken from the list's size before the push, so the four pictures are made
      // with 0, 1, 2 and 3.
      painted.push_back(MakePicture(size.w, size.h, static_cast<int>(painted.size())));
      Paint(store, painted.back());
      ASSERT_EQ(SubmitWithoutDrop(recorder, store, t0 + milliseconds(pts)), SubmitResult::kQueued);
    }
    // The stop comes 33 ms after the last tick, about one frame at this pace.
    const ClipSummary summary = recorder.Stop(t0 + milliseconds(133));
    ASSERT_FALSE(summary.error) << DescribeRecordingError(summary.error);
    EXPECT_EQ(summary.dropped, 0);

    const testing::ClipProbe probe = ProbeClip(summary.path);
    ASSERT_TRUE(probe.opened);
    EXPECT_EQ(probe.width, size.w);
    EXPECT_EQ(probe.height, size.h);
    EXPECT_EQ(probe.decodeErrors, 0);
    EXPECT_EQ(probe.ptsMs, ptsMs);
    ASSERT_EQ(probe.pictures.size(), painted.size());
    for (size_t i = 0; i < painted.size(); ++i) {
      EXPECT_GE(Psnr(probe.pictures[i].data(), painted[i].data(), painted[i].size()), 30.0)
          << "frame " << i;
    }
  }
}

// Overruns the queue on purpose and then balances the books: what Submit answered at each tick
// must match the summary's counts and the number of pictures in the file.
TEST(ClipRecorderTest, FullQueueDropsTheTicksPictureAndCountsIt) {
  ScratchFolder scratch;
  const int w = 1280, h = 720;
  FrameStore store = Bgr24Store(w, h);
  Paint(store, MakePicture(w, h));
  ClipRecorder recorder;
  ClipSettings settings;
  // With room for one waiting picture of 1280x720, ticks without a pause between them get ahead of
  // the encoder.
  settings.queueFrames = 1;
  ASSERT_FALSE(recorder.Start(scratch.path(), kShotTime, w, h, settings));
  int queued = 0, dropped = 0;
  const Clock::time_point t0 = Clock::now();
  // Faster than any encoder: the ticks come back to back.
  for (int i = 0; i < 40; ++i) {
    // Submit is called directly, since SubmitWithoutDrop would repeat a refused picture until it
    // is taken.
    const SubmitResult r = recorder.Submit(store, t0 + milliseconds(66 * i));
    // With kStopped ruled out here, whatever is not kQueued below must be a drop.
    ASSERT_NE(r, SubmitResult::kStopped);
    (r == SubmitResult::kQueued ? queued : dropped)++;
  }
  const ClipSummary summary = recorder.Stop();
  ASSERT_FALSE(summary.error) << DescribeRecordingError(summary.error);
  EXPECT_GT(dropped, 0);
  EXPECT_EQ(summary.dropped, dropped);
  // Pictures still waiting when Stop is called count too, so Stop has to finish the queue before
  // it closes the file.
  EXPECT_EQ(summary.frames, queued);
  const testing::ClipProbe probe = ProbeClip(summary.path);
  EXPECT_EQ(probe.pictures.size(), static_cast<size_t>(queued));
}

// Tries a name that no encoder has and one that FFmpeg knows but whose codec WebM does not hold.
// Both must give the same fault at Start and leave no file.
TEST(ClipRecorderTest, MissingEncoderLeavesNothingBehind) {
  for (const char* name : {"no-such-encoder", "mjpeg"}) {
    ScratchFolder scratch;
    ClipRecorder recorder;
    ClipSettings settings;
    settings.encoder = name;
    const RecordingError error =
        recorder.Start(scratch.path() / "Videos/Lumiflic", kShotTime, 320, 240, settings);
    EXPECT_EQ(error.fault, RecordingFault::kEncoderMissing) << name;
    EXPECT_FALSE(recorder.recording());
    EXPECT_TRUE(FilesIn(scratch.path()).empty()) << name;
    FrameStore store = Bgr24Store(320, 240);
    // After a failed Start the recorder behaves as if it had not been started: Submit refuses the
    // picture, and Stop reports no error because there is no clip to end.
    EXPECT_EQ(recorder.Submit(store, Clock::now()), SubmitResult::kStopped);
    EXPECT_FALSE(recorder.Stop().error);
  }
}

TEST(ClipRecorderTest, FolderNotWritableIsToldAtTheStart) {
  ScratchFolder scratch;
  ClipRecorder recorder;
  RecordingError error;
  {
    // The folder is read-only just for the call to Start. The recorder has to create Lumiflic
    // inside it, which the system refuses with EACCES.
    ReadOnlyFolder readOnly(scratch.path());
    error = recorder.Start(scratch.path() / "Lumiflic", kShotTime, 320, 240);
  }
  EXPECT_EQ(error.fault, RecordingFault::kFolder);
  EXPECT_EQ(error.errnum, EACCES);
  EXPECT_FALSE(recorder.recording());
  EXPECT_TRUE(FilesIn(scratch.path()).empty());
}

// A limit on the file size stands in for a full disk: writes beyond it fail with EFBIG, which must
// be reported as kDiskFull. The error comes up on the recorder's thread, so the test submits until
// failed() or Submit tells of it.
TEST(ClipRecorderTest, DiskFullStopsTheRecordingAndKeepsWhatWasWrittenPlayable) {
  ScratchFolder scratch;
  const int w = 320, h = 240;
  FrameStore store = Bgr24Store(w, h);
  // 122880 bytes, enough for the header and at least the five pictures that must play at the end.
  constexpr rlim_t kLimit = 120 * 1024;
  ClipRecorder recorder;
  ClipSummary summary;
  int submitted = 0;
  {
    FileSizeLimit limit(kLimit);
    ASSERT_FALSE(recorder.Start(scratch.path(), kShotTime, w, h));
    const Clock::time_point t0 = Clock::now();
    // The cap of 3000 pictures bounds the loop should the limit not be reached; the check after
    // the scope tells the two endings apart.
    for (; submitted < 3000 && !recorder.failed(); ++submitted) {
      Paint(store, MakePicture(w, h, submitted));
      if (SubmitWithoutDrop(recorder, store, t0 + milliseconds(100 * submitted)) ==
          SubmitResult::kStopped) {
        break;
      }
    }
    // The thread may fail between the check and here; either way Submit now refuses.
    while (!recorder.failed()) std::this_thread::sleep_for(milliseconds(1));
    EXPECT_EQ(recorder.Submit(store, t0 + milliseconds(100 * submitted)), SubmitResult::kStopped);
    EXPECT_TRUE(recorder.recording()) << "recording until the window stops it";
    // Stopped while the limit still holds, so whatever Stop writes to finish the clip has to fit
    // under it as well.
    summary = recorder.Stop();
  }
  ASSERT_LT(submitted, 3000) << "the limit was never reached";
  EXPECT_EQ(summary.error.fault, RecordingFault::kDiskFull);
  EXPECT_EQ(summary.error.errnum, EFBIG);
  ASSERT_FALSE(summary.path.empty());
  EXPECT_LE(std::filesystem::file_size(summary.path), kLimit);
  ExpectPlayable(summary.path, 5);
}

// The encoder is set up for one picture size, so a store of another size is a fault that ends the
// clip. The pictures queued before it must still reach the file.
TEST(ClipRecorderTest, ChangedPictureSizeEndsTheClipAtTheLastGoodFrame) {
  ScratchFolder scratch;
  FrameStore store = Bgr24Store(320, 240);
  ClipRecorder recorder;
  ASSERT_FALSE(recorder.Start(scratch.path(), kShotTime, 320, 240));
  const Clock::time_point t0 = Clock::now();
  for (int i = 0; i < 3; ++i) {
    Paint(store, MakePicture(320, 240, i));
    ASSERT_EQ(SubmitWithoutDrop(recorder, store, t0 + milliseconds(250 * i)),
              SubmitResult::kQueued);
  }
  FrameStore bigger = Bgr24Store(640, 480);
  EXPECT_EQ(recorder.Submit(bigger, t0 + milliseconds(750)), SubmitResult::kStopped);
  // A picture of the right size is refused too: once the fault has occurred, the recorder takes
  // nothing more until it is stopped.
  EXPECT_EQ(recorder.Submit(store, t0 + milliseconds(1000)), SubmitResult::kStopped);
  const ClipSummary summary = recorder.Stop();
  EXPECT_EQ(summary.error.fault, RecordingFault::kNoPicture);
  EXPECT_EQ(summary.frames, 3);
  ExpectPlayable(summary.path, 3);
}

// Stop on an idle recorder gives an empty summary without an error, and one recorder can make
// several clips in a row.
TEST(ClipRecorderTest, StopWithoutStartAndStartAfterStop) {
  ScratchFolder scratch;
  ClipRecorder recorder;
  const ClipSummary none = recorder.Stop();
  EXPECT_TRUE(none.path.empty());
  EXPECT_FALSE(none.error);

  FrameStore store = Bgr24Store(160, 120);
  Paint(store, MakePicture(160, 120));
  // Both rounds start with the same kShotTime in the same folder, so the second clip has to take
  // the suffix (1).
  for (int round = 0; round < 2; ++round) {
    ASSERT_FALSE(recorder.Start(scratch.path(), kShotTime, 160, 120));
    ASSERT_EQ(SubmitWithoutDrop(recorder, store, Clock::now()), SubmitResult::kQueued);
    EXPECT_EQ(recorder.Stop().frames, 1);
  }
  const auto files = FilesIn(scratch.path());
  ASSERT_EQ(files.size(), 2u);
  // In byte order a space, 0x20, comes before a dot, 0x2E, so the later clip with the suffix is
  // listed first.
  EXPECT_EQ(files[1].filename(), "2026-12-22-134501.webm");
  EXPECT_EQ(files[0].filename(), "2026-12-22-134501 (1).webm");
  for (const auto& f : files) ExpectPlayable(f, 1);
}

TEST(ClipRecorderTest, ALastPictureWithoutAStopTimeAfterItLastsAsTheGapBeforeIt) {
  // A stop stamped before the last picture (ticks stamped ahead of the clock)
  // cannot shorten it; a lone one still lasts.
  const struct {
    std::vector<int> ticksMs;
    // With no usable stop time the last picture lasts as long as the gap before it: 500 + (500 -
    // 250) = 750. A single picture has no gap and gets 1 ms.
    int64_t durationMs;
  } cases[] = {{{0, 250, 500}, 750}, {{0}, 1}};
  for (const auto& c : cases) {
    ScratchFolder scratch;
    // The store is left unpainted, since this test looks at the duration and not at the content.
    FrameStore store = Bgr24Store(160, 120);
    ClipRecorder recorder;
    ASSERT_FALSE(recorder.Start(scratch.path(), kShotTime, 160, 120));
    const Clock::time_point t0 = Clock::now() + std::chrono::hours(1);
    for (int ms : c.ticksMs) {
      ASSERT_EQ(SubmitWithoutDrop(recorder, store, t0 + milliseconds(ms)), SubmitResult::kQueued);
    }
    // One millisecond before the first tick, so the stop lies before the last picture in both
    // cases.
    const ClipSummary summary = recorder.Stop(t0 - milliseconds(1));
    ASSERT_FALSE(summary.error) << DescribeRecordingError(summary.error);
    EXPECT_EQ(ProbeClip(summary.path).durationMs, c.durationMs) << c.ticksMs.size();
  }
}

// The stop time alone gives this clip its length: 2500 ms, where a stop before the picture would
// leave the 1 ms expected in the test above.
TEST(ClipRecorderTest, AOnePictureClipLastsUntilTheStop) {
  ScratchFolder scratch;
  FrameStore store = Bgr24Store(160, 120);
  Paint(store, MakePicture(160, 120));
  ClipRecorder recorder;
  ASSERT_FALSE(recorder.Start(scratch.path(), kShotTime, 160, 120));
  const Clock::time_point t0 = Clock::now();
  ASSERT_EQ(SubmitWithoutDrop(recorder, store, t0), SubmitResult::kQueued);
  const ClipSummary summary = recorder.Stop(t0 + milliseconds(2500));
  ASSERT_FALSE(summary.error) << DescribeRecordingError(summary.error);
  EXPECT_EQ(summary.frames, 1);
  const testing::ClipProbe probe = ProbeClip(summary.path);
  EXPECT_EQ(probe.pictures.size(), 1u);
  EXPECT_EQ(probe.durationMs, 2500);
}

TEST(ClipRecorderTest, NoPictureLeavesNoFileAndSaysNothingWasRecorded) {
  ScratchFolder scratch;
  ClipRecorder recorder;
  // Started and stopped twice in a row, as a double Ctrl+R or a dialog holding
  // the ticks does.
  for (int round = 0; round < 2; ++round) {
    // The second Start must succeed on the same recorder, so the fault reported by the first Stop
    // may not linger.
    ASSERT_FALSE(recorder.Start(scratch.path(), kShotTime, 320, 240));
    const ClipSummary summary = recorder.Stop();
    EXPECT_EQ(summary.error.fault, RecordingFault::kNothingRecorded);
    // The path is empty because there is no file left for it to name.
    EXPECT_TRUE(summary.path.empty());
    EXPECT_EQ(summary.frames, 0);
  }
  EXPECT_TRUE(FilesIn(scratch.path()).empty());
}

// Here the disk is full before recording begins, so Start itself reports the fault and no Stop is
// needed.
TEST(ClipRecorderTest, NoRoomForTheHeaderCannotStartAndLeavesNoFile) {
  // Room for nothing, or for less than the header: the disk fills at the start.
  for (const rlim_t room : {rlim_t{0}, rlim_t{100}}) {
    ScratchFolder scratch;
    ClipRecorder recorder;
    RecordingError error;
    {
      // The limit covers both presses, so the second Start meets the same full disk and must give
      // the same fault, with nothing left over from the first.
      FileSizeLimit limit(room);
      // Each press of Ctrl+R says the same and leaves nothing.
      for (int press = 0; press < 2; ++press) {
        error = recorder.Start(scratch.path(), kShotTime, 320, 240);
        EXPECT_EQ(error.fault, RecordingFault::kDiskFull) << room;
        EXPECT_EQ(error.errnum, EFBIG) << room;
        EXPECT_FALSE(recorder.recording()) << room;
      }
    }
    EXPECT_TRUE(FilesIn(scratch.path()).empty()) << room;
  }
}

// The boundary between the two disk tests above: Start succeeds because the header fits, but no
// picture gets into the file. Such a clip has nothing to play, so it is removed and not kept.
TEST(ClipRecorderTest, AFullDiskBeforeTheFirstPictureLeavesNoFile) {
  ScratchFolder scratch;
  ClipRecorder recorder;
  FrameStore store = Bgr24Store(320, 240);
  ClipSummary summary;
  {
    // The header fits; the first picture does not.
    FileSizeLimit limit(1024);
    ASSERT_FALSE(recorder.Start(scratch.path(), kShotTime, 320, 240));
    Paint(store, MakePicture(320, 240, 3));
    // Submit still answers kQueued, because the picture is written later on the recorder's thread.
    // The fault shows up in the summary.
    ASSERT_EQ(SubmitWithoutDrop(recorder, store, Clock::now()), SubmitResult::kQueued);
    summary = recorder.Stop();
  }
  EXPECT_EQ(summary.error.fault, RecordingFault::kDiskFull);
  EXPECT_TRUE(summary.path.empty());
  EXPECT_TRUE(FilesIn(scratch.path()).empty());
}

}  // namespace
}  // namespace lumiflic
