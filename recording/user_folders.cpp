/*
 * Works out where photos and clips are saved and makes that folder. The environment gives a home
 * and a config folder, user-dirs.dirs in the latter may name the user's folder, and a fixed name
 * under home is the fallback. Finding the path creates nothing; only MakeFolder changes the disk.
 */
#include "recording/user_folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace lumiflic {
namespace {

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // An unreadable file counts as an empty one, so the lookup falls back to the default folder.
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string_view TrimLeft(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  return s;
}

// The quoted value at the start of `s`, escapes undone; nullopt when unterminated.
std::optional<std::string> Unquote(std::string_view s) {
  if (s.empty() || s.front() != '"') return std::nullopt;
  std::string value;
  for (size_t i = 1; i < s.size(); ++i) {
    if (s[i] == '"') return value;
    // Steps over the backslash so the next character is taken literally: an escaped quote does not
    // end the value.
    if (s[i] == '\\' && i + 1 < s.size()) ++i;
    value += s[i];
  }
  return std::nullopt;
}

}  // namespace

FolderEnvironment FolderEnvironment::FromProcess() {
  FolderEnvironment env;
  // An unset, empty or relative HOME falls through to the password database; if that fails too,
  // `home` stays empty and UserFolderPath uses "/".
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
    env.home = home;
  } else if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr) {
    env.home = pw->pw_dir;
  }
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr) {
    env.configHome = config;
  }
  return env;
}

std::optional<std::string> ParseUserDirs(std::string_view text, std::string_view key,
                                         std::string_view home) {
  const std::string name = "XDG_" + std::string(key) + "_DIR";
  std::optional<std::string> found;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = TrimLeft(text.substr(0, end));
    // Consumed before the checks below, so that each `continue` moves on to the next line.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.starts_with(name)) continue;
    line = TrimLeft(line.substr(name.size()));
    // Rejects longer names that merely begin with this one, such as XDG_PICTURES_DIR_OLD.
    if (!line.starts_with('=')) continue;
    std::optional<std::string> value = Unquote(TrimLeft(line.substr(1)));
    if (!value) continue;
    // With home /home/u, "$HOME/Bilder" becomes /home/u/Bilder; "$HOMES/x" is not expanded and is
    // dropped as not absolute.
    if (value->starts_with("$HOME") && (value->size() == 5 || (*value)[5] == '/')) {
      value = std::string(home) + value->substr(5);
    } else if (!value->starts_with('/')) {
      continue;
    }
    // As in a shell, a later assignment wins.
    found = std::move(value);
  }
  return found;
}

std::filesystem::path UserFolderPath(UserFolder folder, const FolderEnvironment& env) {
  const std::filesystem::path home = std::filesystem::path(env.home.empty() ? "/" : env.home);
  const std::filesystem::path config =
      env.configHome.starts_with('/') ? std::filesystem::path(env.configHome) : home / ".config";
  const bool pictures = folder == UserFolder::kPictures;
  const std::string text = ReadFile(config / "user-dirs.dirs");
  if (auto dir = ParseUserDirs(text, pictures ? "PICTURES" : "VIDEOS", home.string())) {
    return std::filesystem::path(*dir).lexically_normal();
  }
  return home / (pictures ? "Pictures" : "Videos");
}

std::filesystem::path SaveFolderPath(UserFolder folder, const FolderEnvironment& env) {
  return UserFolderPath(folder, env) / "Lumiflic";
}

RecordingError MakeFolder(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return {RecordingFault::kFolder, ec.value(), folder.string()};
  // `ec` may hold no error here, so ENOTDIR is given as the reason.
  if (!std::filesystem::is_directory(folder, ec)) {
    return {RecordingFault::kFolder, ENOTDIR, folder.string()};
  }
  return {};
}

}  // namespace lumiflic
