/*
 * Checks how file names are built from a local time, a clash number and an extension, and how
 * CreateDatedFile uses them to open a new file in a folder. Files placed in the folder beforehand
 * force clashes, and their text is read again afterwards to show that they were left alone. Faults
 * are provoked with a read-only folder and with one that does not exist.
 */
#include "recording/dated_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "recording_fixture.h"

namespace lumiflic {
namespace {

using testing::FilesIn;
using testing::ReadOnlyFolder;
using testing::ScratchFolder;

// std::tm counts years from 1900 and months from 0, so 2026 is stored as 126 and December as 11.
std::tm Time(int year, int month, int day, int hour, int minute, int second) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return t;
}

// Clash 0 means no suffix. The parts are padded with zeros, so 3:04:05 becomes 030405 and names
// sort by time.
TEST(DatedFileNameTest, DateTimeAndClashSuffix) {
  struct Case {
    std::tm time;
    int clash;
    const char* extension;
    const char* expected;
  };
  const Case cases[] = {
      {Time(2026, 12, 22, 13, 45, 1), 0, ".jpg", "2026-12-22-134501.jpg"},
      {Time(2026, 12, 22, 13, 45, 1), 1, ".jpg", "2026-12-22-134501 (1).jpg"},
      {Time(2026, 12, 22, 13, 45, 1), 12, ".webm", "2026-12-22-134501 (12).webm"},
      {Time(2027, 1, 2, 3, 4, 5), 0, ".webm", "2027-01-02-030405.webm"},
  };
  for (const Case& c : cases) EXPECT_EQ(DatedFileName(c.time, c.clash, c.extension), c.expected);
}

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(CreateDatedFileTest, ClashesTakeTheNextSuffixAndNeverTouchTheOldFile) {
  ScratchFolder scratch;
  const std::tm t = Time(2026, 12, 22, 13, 45, 1);
  // The plain name and suffix 2 are taken, so the two files made below must get 1 and 3: the first
  // fills the gap, the second steps over the old file.
  std::ofstream(scratch.path() / "2026-12-22-134501.jpg") << "first";
  std::ofstream(scratch.path() / "2026-12-22-134501 (2).jpg") << "third";

  std::vector<std::string> made;
  for (int i = 0; i < 2; ++i) {
    DatedFile file = CreateDatedFile(scratch.path(), t, ".jpg");
    ASSERT_FALSE(file.error) << DescribeRecordingError(file.error);
    ASSERT_GE(file.fd, 0);
    // The descriptor belongs to the caller, who has to close it.
    close(file.fd);
    made.push_back(file.path.filename().string());
  }
  EXPECT_EQ(made,
            (std::vector<std::string>{"2026-12-22-134501 (1).jpg", "2026-12-22-134501 (3).jpg"}));
  EXPECT_EQ(ReadText(scratch.path() / "2026-12-22-134501.jpg"), "first");
  EXPECT_EQ(ReadText(scratch.path() / "2026-12-22-134501 (2).jpg"), "third");
  // Another extension is another name.
  DatedFile clip = CreateDatedFile(scratch.path(), t, ".webm");
  ASSERT_FALSE(clip.error);
  close(clip.fd);
  EXPECT_EQ(clip.path.filename(), "2026-12-22-134501.webm");
}

TEST(CreateDatedFileTest, FolderNotWritableOrMissingIsAFolderFault) {
  ScratchFolder scratch;
  const std::tm t = Time(2026, 12, 22, 13, 45, 1);
  {
    ReadOnlyFolder readOnly(scratch.path());
    DatedFile file = CreateDatedFile(scratch.path(), t, ".jpg");
    EXPECT_EQ(file.error.fault, RecordingFault::kFolder);
    EXPECT_EQ(file.error.errnum, EACCES);
    // A failed call hands over no descriptor and no path, so there is nothing to close or remove.
    EXPECT_EQ(file.fd, -1);
    EXPECT_TRUE(file.path.empty());
  }
  EXPECT_TRUE(FilesIn(scratch.path()).empty());
  // CreateDatedFile does not create the folder: a missing one is reported as ENOENT, and making it
  // is left to the caller.
  DatedFile missing = CreateDatedFile(scratch.path() / "gone", t, ".jpg");
  EXPECT_EQ(missing.error.fault, RecordingFault::kFolder);
  EXPECT_EQ(missing.error.errnum, ENOENT);
}

}  // namespace
}  // namespace lumiflic
