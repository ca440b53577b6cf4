/*
 * Tests the path from a user-dirs.dirs text to a folder ready for saving. ParseUserDirs is fed
 * strings alone, SaveFolderPath gets its environment as a struct and reads real files, and
 * MakeFolder works on the disk. The tests that touch the disk do so inside a ScratchFolder, so the
 * user's own settings and folders play no part.
 */
#include "recording/user_folders.h"

#include <gtest/gtest.h>

#include <fstream>

#include "recording_fixture.h"

namespace lumiflic {
namespace {

using testing::ScratchFolder;

// The key is the bare middle of the variable name, so PICTURES matches XDG_PICTURES_DIR but not
// XDG_PICTURES_DIRS. A relative value, an unclosed quote or $HOME running on into a longer name
// gives nullopt.
TEST(ParseUserDirsTest, ValuesAsTheFolderToolWritesThem) {
  struct Case {
    const char* text;
    const char* key;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"XDG_PICTURES_DIR=\"$HOME/Pictures\"\n", "PICTURES", "/home/u/Pictures"},
      {"XDG_VIDEOS_DIR=\"$HOME/ビデオ\"\n", "VIDEOS", "/home/u/ビデオ"},
      {"XDG_PICTURES_DIR=\"/srv/photos\"", "PICTURES", "/srv/photos"},
      {"# comment\n  XDG_PICTURES_DIR = \"$HOME/My \\\"Pics\\\"\"\n", "PICTURES",
       "/home/u/My \"Pics\""},
      {"XDG_PICTURES_DIR=\"$HOME\"\n", "PICTURES", "/home/u"},
      // Later assignments win, as in the shell that reads the file.
      {"XDG_PICTURES_DIR=\"$HOME/A\"\nXDG_PICTURES_DIR=\"$HOME/B\"\n", "PICTURES", "/home/u/B"},
      {"XDG_VIDEOS_DIR=\"$HOME/Videos\"\n", "PICTURES", std::nullopt},
      {"XDG_PICTURES_DIR=\"Pictures\"\n", "PICTURES", std::nullopt},
      {"XDG_PICTURES_DIR=\"$HOMEDIR/x\"\n", "PICTURES", std::nullopt},
      {"XDG_PICTURES_DIR=\"$HOME/open\n", "PICTURES", std::nullopt},
      {"XDG_PICTURES_DIRS=\"/x\"\n", "PICTURES", std::nullopt},
      {"", "PICTURES", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseUserDirs(c.text, c.key, "/home/u"), c.expected) << c.text;
  }
}

// The stream is a temporary, so the file is flushed and closed before the code under test opens
// it.
void WriteText(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

TEST(UserFolderPathTest, ConfigFileWhereTheEnvironmentPointsElseTheHomeFallback) {
  ScratchFolder scratch;
  const auto home = scratch.path() / "home";
  const auto config = scratch.path() / "config";
  // The two files name different Pictures folders, so the result shows which one was read.
  WriteText(home / ".config/user-dirs.dirs",
            "XDG_PICTURES_DIR=\"$HOME/Bilder\"\nXDG_VIDEOS_DIR=\"$HOME/Filme/\"\n");
  WriteText(config / "user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/写真\"\n");

  struct Case {
    std::string configHome;
    UserFolder folder;
    std::filesystem::path expected;
  };
  // The last case has an absolute config folder without the file: it yields the default Pictures,
  // not Bilder from home/.config.
  const Case cases[] = {
      {"", UserFolder::kPictures, home / "Bilder/Lumiflic"},
      {"", UserFolder::kVideos, home / "Filme/Lumiflic"},
      {config.string(), UserFolder::kPictures, home / "写真/Lumiflic"},
      // The file there names no Videos folder.
      {config.string(), UserFolder::kVideos, home / "Videos/Lumiflic"},
      // A relative XDG_CONFIG_HOME is not to be used.
      {"config", UserFolder::kPictures, home / "Bilder/Lumiflic"},
      {(scratch.path() / "none").string(), UserFolder::kPictures, home / "Pictures/Lumiflic"},
  };
  for (const Case& c : cases) {
    const FolderEnvironment env{home.string(), c.configHome};
    EXPECT_EQ(SaveFolderPath(c.folder, env), c.expected) << c.configHome;
  }
}

TEST(MakeFolderTest, MakesMissingParentsAndReportsAFileInTheWay) {
  ScratchFolder scratch;
  const auto folder = scratch.path() / "Pictures/Lumiflic";
  // A RecordingError tests false when nothing went wrong, so EXPECT_FALSE here means success.
  EXPECT_FALSE(MakeFolder(folder));
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  EXPECT_FALSE(MakeFolder(folder));  // already there

  // A regular file as the parent blocks creation even for root, which permission bits would not.
  WriteText(scratch.path() / "file", "x");
  const RecordingError error = MakeFolder(scratch.path() / "file/Lumiflic");
  EXPECT_EQ(error.fault, RecordingFault::kFolder);
  EXPECT_NE(error.errnum, 0);
  // The detail is the whole folder asked for, not the parent that blocked it.
  EXPECT_EQ(error.detail, (scratch.path() / "file/Lumiflic").string());
}

}  // namespace
}  // namespace lumiflic
