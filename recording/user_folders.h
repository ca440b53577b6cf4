#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "recording/recording_error.h"

namespace lumiflic {

enum class UserFolder { kPictures, kVideos };

// What the folder lookup reads from the process, gathered once so tests can set it.
struct FolderEnvironment {
  std::string home;        // $HOME, else the password database's home
  std::string configHome;  // $XDG_CONFIG_HOME; empty or relative means ~/.config

  static FolderEnvironment FromProcess();
};

// The value of XDG_<key>_DIR in a user-dirs.dirs text ("$HOME/yyy" or "/yyy",
// backslash escapes), with $HOME expanded; nullopt when absent or not absolute.
std::optional<std::string> ParseUserDirs(std::string_view text, std::string_view key,
                                         std::string_view home);

// The user's Pictures or Videos folder as user-dirs.dirs names it; ~/Pictures or
// ~/Videos when it names none.
std::filesystem::path UserFolderPath(UserFolder folder, const FolderEnvironment& env);

// Where Lumiflic saves: the user's folder, then a Lumiflic subfolder.
std::filesystem::path SaveFolderPath(UserFolder folder, const FolderEnvironment& env);

// Makes `folder` and its missing parents. kFolder with the path when it cannot.
RecordingError MakeFolder(const std::filesystem::path& folder);

}  // namespace lumiflic
