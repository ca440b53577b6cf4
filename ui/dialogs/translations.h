#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <wx/arrstr.h>
#include <wx/string.h>

// The window's texts are English in the code; po/<lang>.po holds each language's.
// Loads the catalogs for the desktop's language: wxWidgets' own for its stock labels
// (package wx3.2-i18n) and the program's ("lumiflic"). A desktop whose languages have
// no catalog of ours sees English throughout, stock labels too. `catalogDir`, when
// given, is searched before the system's folders, as
// <dir>/<lang>/LC_MESSAGES/lumiflic.mo. Call once the application object exists and
// before any window is made.
void SetUpTranslations(const wxString& catalogDir = wxString());

// The desktop's languages, most wanted first, as gettext orders them: the LANGUAGE
// list, then the locale of messages (LC_ALL, LC_MESSAGES or LANG, without codeset and
// modifier; none for C or POSIX).
std::vector<wxString> DesktopLanguages();

// The first of `preferred` that `available` has a catalog for, in full ("pt_BR") or
// by its language ("ja" for "ja_JP"); "en" when English comes first or none has one.
wxString PickLanguage(const std::vector<wxString>& preferred, const wxArrayString& available);

// <program's folder>/../share/locale: the installed tree's catalogs, or the build
// tree's, where the build puts them beside ui/.
wxString CatalogDirBesideProgram();

// An English source text (UTF-8) in the desktop's language.
wxString Translate(std::string_view text);

// The same as UTF-8, for the core's describers (lumiflic::TranslateText).
std::string TranslateToUtf8(const char* text);

// A camera's name as the window shows it: device card names stay as they are, the
// demo camera's is translated.
wxString CameraName(const std::string& name);
