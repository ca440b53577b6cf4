/*
 * Tests the layer that the window talks to: RecordingControl finds the user's folders, takes
 * photos and runs one clip, fed by AfterTick. A photo is finished on another thread, which calls
 * the wake callback; the test waits for that and then fetches the result. A clip's fault comes
 * back as the summary from the next AfterTick. The fixture builds a home folder of its own, so
 * nothing depends on the user's real one.
 */
#include "recording/recording_control.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <fstream>

#include "clip_probe.h"
#include "pipeline/video_format.h"
#include "recording_fixture.h"

namespace lumiflic {
namespace {

using std::chrono::milliseconds;
using testing::FilesIn;
using testing::MakePicture;
using testing::ScratchFolder;

// Milliseconds are cut, not rounded, so 59'999 is still 0:59. Hours appear from 3600 seconds on:
// 3'723'000 is 3600 + 120 + 3 seconds, 1:02:03. A negative time counts as zero.
TEST(FormatElapsedTest, MinutesAndSecondsThenHours) {
  const std::pair<int64_t, const char*> cases[] = {
      {0, "0:00"},          {999, "0:00"},          {7'000, "0:07"},
      {59'999, "0:59"},     {60'000, "1:00"},       {754'000, "12:34"},
      {3'599'000, "59:59"}, {3'723'000, "1:02:03"}, {-5, "0:00"},
  };
  for (const auto& [ms, text] : cases) EXPECT_EQ(FormatElapsed(ms), text) << ms;
}

// Gives each test its own home folder, a store with a painted 320x240 picture and a counter for
// the wake callback. Its members outlive the RecordingControl in the test body, whose callback
// uses them.
class RecordingControlTest : public ::testing::Test {
 protected:
  RecordingControlTest() {
    home_ = scratch_.path() / "home";
    std::filesystem::create_directories(home_ / ".config");
    // Names a pictures folder but no videos folder, so photos must follow this entry while clips
    // fall back to Videos.
    std::ofstream(home_ / ".config/user-dirs.dirs") << "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
    EXPECT_EQ(ConfigureFrameStore(store_, MakeBgr24Format(320, 240)), ConfigureResult::kOk);
    const std::vector<uint8_t> picture = MakePicture(320, 240);
    std::memcpy(store_.output.data(), picture.data(), picture.size());
  }

  // Called from the control's callback, possibly on another thread, so the counter changes under
  // the lock.
  void Woken() {
    std::lock_guard lock(mutex_);
    ++wakes_;
    changed_.notify_all();
  }
  // Tests the counter and not just the signal, so a wake that came before the call is not lost.
  // The counter is not reset, so this waits for the first wake of a test. It gives up after 20
  // seconds.
  bool WaitForWake() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return wakes_ > 0; });
  }

  ScratchFolder scratch_;
  std::filesystem::path home_;
  FrameStore store_;
  std::mutex mutex_;
  std::condition_variable changed_;
  int wakes_ = 0;
};

TEST_F(RecordingControlTest, PhotoAndClipGoWhereTheUserLooks) {
  RecordingControl control(FolderEnvironment{home_.string(), ""}, [this] { Woken(); });
  RecordingError error;
  ASSERT_TRUE(control.TakePhoto(store_, &error));
  ASSERT_TRUE(WaitForWake());
  // Fetching the result also clears it, so the second call below finds nothing.
  const std::optional<PhotoResult> photo = control.TakePhotoResult();
  ASSERT_TRUE(photo.has_value());
  ASSERT_FALSE(photo->error) << DescribeRecordingError(photo->error);
  EXPECT_EQ(photo->path.parent_path(), home_ / "Bilder/Lumiflic");
  EXPECT_EQ(photo->path.extension(), ".jpg");
  EXPECT_FALSE(control.TakePhotoResult().has_value()) << "a result is told once";

  const auto t0 = RecordingControl::Clock::now();
  ASSERT_FALSE(control.StartRecording(store_, t0));
  EXPECT_TRUE(control.recording());
  // Elapsed time is the given time minus the start time, independent of how many pictures were
  // recorded.
  EXPECT_EQ(control.ElapsedMs(t0 + milliseconds(3200)), 3200);
  for (int i = 0; i < 3; ++i) {
    // An empty answer means that the recording goes on; a summary would mean that it has ended.
    EXPECT_FALSE(control.AfterTick(store_, t0 + milliseconds(250 * i)).has_value());
  }
  const ClipSummary clip = control.StopRecording();
  ASSERT_FALSE(clip.error) << DescribeRecordingError(clip.error);
  EXPECT_EQ(clip.path.parent_path(), home_ / "Videos/Lumiflic");
  // AfterTick does not retry, so a slow encoder may drop a picture. The sum is fixed at three, the
  // split is not.
  EXPECT_EQ(clip.frames + clip.dropped, 3);
  EXPECT_FALSE(control.recording());
  EXPECT_EQ(control.ElapsedMs(t0 + milliseconds(5000)), 0);
  EXPECT_EQ(testing::ProbeClip(clip.path).codec, "vp8");
}

TEST_F(RecordingControlTest, AFaultEndsTheRecordingAtTheNextTick) {
  RecordingControl control(FolderEnvironment{home_.string(), ""}, [this] { Woken(); });
  const auto t0 = RecordingControl::Clock::now();
  ASSERT_FALSE(control.StartRecording(store_, t0));
  // This picture fits the clip and is queued, which is why a file is left at the end.
  EXPECT_FALSE(control.AfterTick(store_, t0).has_value());
  // The camera came back at another size.
  FrameStore other;
  ASSERT_EQ(ConfigureFrameStore(other, MakeBgr24Format(640, 480)), ConfigureResult::kOk);
  // AfterTick meets the fault, stops the clip itself and returns its summary, so StopRecording is
  // not needed afterwards.
  const std::optional<ClipSummary> ended = control.AfterTick(other, t0 + milliseconds(250));
  ASSERT_TRUE(ended.has_value());
  EXPECT_EQ(ended->error.fault, RecordingFault::kNoPicture);
  EXPECT_FALSE(control.recording());
  EXPECT_EQ(FilesIn(home_ / "Videos/Lumiflic").size(), 1u);
}

TEST_F(RecordingControlTest, NothingToSaveBeforeTheCameraHasAPicture) {
  RecordingControl control(FolderEnvironment{home_.string(), ""}, [this] { Woken(); });
  FrameStore empty;
  RecordingError error;
  EXPECT_FALSE(control.TakePhoto(empty, &error));
  EXPECT_EQ(error.fault, RecordingFault::kNoPicture);
  EXPECT_EQ(control.StartRecording(empty, RecordingControl::Clock::now()).fault,
            RecordingFault::kNoPicture);
  // The picture is checked before the folders are created, so a refused command leaves the home
  // folder as it was.
  EXPECT_FALSE(std::filesystem::exists(home_ / "Bilder"));
  EXPECT_FALSE(std::filesystem::exists(home_ / "Videos"));
}

}  // namespace
}  // namespace lumiflic
