#include "ui/dialogs/translations.h"

#include <cstdlib>

#include <wx/filename.h>
#include <wx/stdpaths.h>
#include <wx/tokenzr.h>
#include <wx/translation.h>
#include <wx/uilocale.h>

namespace {

wxString Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? wxString::FromUTF8(value) : wxString();
}

bool IsEnglish(const wxString& lang) {
  return lang == "en" || lang.StartsWith("en_");
}

}  // namespace

std::vector<wxString> DesktopLanguages() {
  std::vector<wxString> languages;
  for (const wxString& lang : wxStringTokenize(Env("LANGUAGE"), ":")) {
    if (!lang.empty()) languages.push_back(lang);
  }
  wxString locale = Env("LC_ALL");
  if (locale.empty()) locale = Env("LC_MESSAGES");
  if (locale.empty()) locale = Env("LANG");
  locale = locale.BeforeFirst('.').BeforeFirst('@');
  if (!locale.empty() && locale != "C" && locale != "POSIX") languages.push_back(locale);
  return languages;
}

wxString PickLanguage(const std::vector<wxString>& preferred, const wxArrayString& available) {
  for (const wxString& lang : preferred) {
    if (IsEnglish(lang)) break;
    if (available.Index(lang) != wxNOT_FOUND) return lang;
    const wxString base = lang.BeforeFirst('_');
    if (available.Index(base) != wxNOT_FOUND) return base;
  }
  return "en";
}

void SetUpTranslations(const wxString& catalogDir) {
  // Fails when the desktop's locale is not generated on this machine; the catalogs
  // still follow its language, only dates and numbers stay in the C locale's form.
  wxUILocale::UseDefault();
  if (!catalogDir.empty()) wxFileTranslationsLoader::AddCatalogLookupPathPrefix(catalogDir);
  auto* translations = new wxTranslations;
  wxTranslations::Set(translations);
  // wxWidgets 3.2 puts the locale's language before LANGUAGE's, and would take a
  // language we have no catalog for from its own catalog alone.
  translations->SetLanguage(
      PickLanguage(DesktopLanguages(), translations->GetAvailableTranslations("lumiflic")));
  translations->AddStdCatalog();
  // Searched before the toolkit's catalog, so our own wording wins where both have
  // a text ("Cancel").
  translations->AddCatalog("lumiflic");
}

wxString CatalogDirBesideProgram() {
  wxFileName dir(wxStandardPaths::Get().GetExecutablePath());
  dir.RemoveLastDir();
  dir.AppendDir("share");
  dir.AppendDir("locale");
  return dir.GetPath();
}

wxString Translate(std::string_view text) {
  return wxGetTranslation(wxString::FromUTF8(text.data(), text.size()));
}

std::string TranslateToUtf8(const char* text) {
  return Translate(text).utf8_string();
}

wxString CameraName(const std::string& name) {
  return Translate(name);
}
