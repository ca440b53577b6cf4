#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

// Marks an English source text for the catalogs (po/) without translating it: the
// data stays plain UTF-8 here, and the window translates it where it shows it.
// Spelled as wxWidgets spells its own (wx/translation.h), so either may come first.
#ifndef N_
#define N_(s) (s)
#endif

namespace lumiflic {

// An English source text in the reader's language. The window hands in its catalogs'
// lookup; the command-line tools and the logs keep the English.
using TranslateText = std::string (*)(const char* english);

inline std::string KeepEnglish(const char* english) {
  return english;
}

// `text` with each %s, %u or %d (%lu, %ld) in turn replaced by the next of `args`,
// and %% by %. The texts keep printf's conversions so that the catalogs' checks of
// them still hold.
std::string FillIn(std::string_view text, std::initializer_list<std::string_view> args);

}  // namespace lumiflic
