#include "i18n/cli_text.h"

#include <libintl.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <system_error>

namespace lumiflic {

namespace {

constexpr const char* kDomain = "lumiflic";

bool IsCLocale(const char* name) {
  return name == nullptr || std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0;
}

}  // namespace

void SetUpCommandLineTexts() {
  // Only the texts follow the desktop: numbers are read and written as in C.
  std::setlocale(LC_CTYPE, "");
  std::setlocale(LC_MESSAGES, "");
  const char* messages = std::setlocale(LC_MESSAGES, nullptr);
  // The C library reads LANGUAGE only outside the C locale; C.UTF-8 has no texts of
  // its own either and lets LANGUAGE speak, as it does for the window.
  const char* language = std::getenv("LANGUAGE");
  if (IsCLocale(messages) && language != nullptr && language[0] != '\0') {
    std::setlocale(LC_MESSAGES, "C.UTF-8");
  }
  std::error_code error;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) {
    const std::filesystem::path dir = exe.parent_path().parent_path() / "share" / "locale";
    bindtextdomain(kDomain, dir.c_str());
  }
  bind_textdomain_codeset(kDomain, "UTF-8");
}

const char* Tr(const char* english) {
  return dgettext(kDomain, english);
}

std::string TrFormat(const char* english, std::initializer_list<std::string> args) {
  const std::string text = Tr(english);
  std::string out;
  auto next = args.begin();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == 's' && next != args.end()) {
      out += *next++;
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace lumiflic
