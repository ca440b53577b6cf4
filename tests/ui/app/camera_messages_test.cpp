/*
 * Pins down, word for word, the closing messages a user reads when no camera opens or when the
 * pictures need too much memory. A table of causes supplies both the inputs and the expected
 * reasons, so the full message and the single reason text are checked against the same words. The
 * tests call plain functions and need no window or device.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "ui/app/camera_messages.h"

namespace lumiflic {
namespace {

struct CauseCase {
  CameraProblem problem;
  const char* reason;  // as the box names it
};

// Every cause the probe can give, named in its own words.
const CauseCase kCauses[] = {
    {CameraProblem::kMissing, "it is not there"},
    {CameraProblem::kPermission,
     "permission denied (add your user to the 'video' group, then log in again)"},
    {CameraProblem::kBusy, "another program is using it"},
    {CameraProblem::kNotCamera, "it is not a video capture device"},
    {CameraProblem::kNoFormat, "it has no picture format Lumiflic can take"},
    {CameraProblem::kGone, "it was unplugged"},
    {CameraProblem::kRefused,
     "the desktop refused access to the cameras (allow camera access for Lumiflic in the "
     "desktop's privacy settings, then choose the camera again)"},
    {CameraProblem::kFailed, "it did not answer"},
};

// Builds the expected text line by line beside the list of refusals, so the order of the devices
// counts as well as the words. The first entry must read "/dev/video0 could not be opened: it is
// not there."
TEST(NoCameraMessage, NamesEachDeviceTriedAndWhy) {
  std::vector<CameraRefusal> tried;
  std::string want = "No camera could be used.\n";
  for (size_t i = 0; i < std::size(kCauses); ++i) {
    const std::string device = "/dev/video" + std::to_string(i);
    tried.push_back({device, kCauses[i].problem});
    want += device + " could not be opened: " + kCauses[i].reason + ".\n";
    EXPECT_EQ(CameraProblemReason(kCauses[i].problem).utf8_string(), kCauses[i].reason);
  }
  want +=
      "\nTo try Lumiflic without a camera: lumiflic --camera demo\n"
      "The application will now close.";
  EXPECT_EQ(NoCameraMessage(tried).utf8_string(), want);
}

TEST(NoCameraMessage, EachCauseHasItsOwnWords) {
  std::set<std::string> seen;
  for (const auto& c : kCauses) {
    // insert() gives false in .second for a text already in the set, so two causes sharing a
    // reason fail here.
    EXPECT_TRUE(seen.insert(CameraProblemReason(c.problem).utf8_string()).second) << c.reason;
  }
}

TEST(NoCameraMessage, WithNoDeviceAtAllItSaysSo) {
  EXPECT_EQ(NoCameraMessage({}).utf8_string(),
            "No camera could be used.\n"
            "No video device (/dev/video*) was found.\n"
            "\nTo try Lumiflic without a camera: lumiflic --camera demo\n"
            "The application will now close.");
}

TEST(NoCameraMessage, TheDevicesOwnNameIsKept) {
  const wxString text = NoCameraMessage({{"/dev/video0: HD Webcam C270", CameraProblem::kBusy}});
  EXPECT_NE(text.utf8_string().find("/dev/video0: HD Webcam C270 could not be opened: another"),
            std::string::npos);
}

TEST(MemoryRefusalMessage, NamesTheSizeTheNeedAndTheLimit) {
  // 58700000000 / 2^30 is about 54.67, and the expected text says 54.6: the figure is cut, not
  // rounded up. The limit is built in uint64_t because 24 << 30 does not fit in a 32-bit int.
  EXPECT_EQ(MemoryRefusalMessage({65535, 32768, uint64_t{58700000000}, MemoryFit::kExceedsPhysical,
                                  uint64_t{24} << 30})
                .utf8_string(),
            "The camera's pictures are 65535 x 32768: Lumiflic needs 54.6 GiB of memory for "
            "them, more than this machine's 24.0 GiB.\n"
            "Choose a smaller picture size in the camera's format dialog.\n"
            "The application will now close.");
  // Below one GiB the sizes read in whole MiB: 436207616 / 2^20 is exactly 416.
  EXPECT_EQ(MemoryRefusalMessage({4096, 4096, uint64_t{436207616}, MemoryFit::kExceedsAddressSpace,
                                  uint64_t{100} << 20})
                .utf8_string(),
            "The camera's pictures are 4096 x 4096: Lumiflic needs 416 MiB of memory for them, "
            "more than the 100 MiB the process's address-space limit (ulimit -v) leaves.\n"
            "Choose a smaller picture size in the camera's format dialog.\n"
            "The application will now close.");
}

}  // namespace
}  // namespace lumiflic
