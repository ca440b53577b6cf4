#pragma once

#include <initializer_list>
#include <string>

namespace lumiflic {

// Makes Tr() answer in the desktop's language, from <program's folder>/../share/locale
// (the installed tree's catalogs, or the build tree's). The language is the one the
// window picks: LANGUAGE first, then the locale of messages; a LANGUAGE set on a
// desktop whose locale is C or not generated still counts, as it does for the window.
// Output is UTF-8. Call once, first thing in main.
void SetUpCommandLineTexts();

// An English source text, marked with N_() where it is written, in the desktop's
// language; the text itself when the catalog has none or SetUpCommandLineTexts was
// not called.
const char* Tr(const char* english);

// Tr(english) with each "%s" replaced by the next of `args`, in order.
std::string TrFormat(const char* english, std::initializer_list<std::string> args);

}  // namespace lumiflic
