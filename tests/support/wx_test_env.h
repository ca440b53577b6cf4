#pragma once

// Starts wx once for a GoogleTest run; a wx assertion is a test failure, never a
// dialog that would hang the run.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/init.h>

#include <cstdio>

#include "ui/dialogs/translations.h"

namespace lumiflic::testing {

inline void FailOnWxAssert(const wxString& file, int line, const wxString& func,
                           const wxString& cond, const wxString& msg) {
  ADD_FAILURE_AT(file.utf8_str().data(), line)
      << "wx assertion in " << func.utf8_str().data() << ": " << cond.utf8_str().data() << " "
      << msg.utf8_str().data();
}

// False (with a message) when wx cannot start, e.g. without a display. The texts
// follow the desktop's language as in the program, from the build tree's catalogs
// (LUMIFLIC_LOCALE_DIR); the suites run with LANGUAGE=ja.
inline bool StartWx(int& argc, char** argv) {
  wxSetAssertHandler(FailOnWxAssert);
  wxApp::SetInstance(new wxApp);
  if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
    std::fprintf(stderr, "wxWidgets could not start (is there a display?)\n");
    return false;
  }
#ifdef LUMIFLIC_LOCALE_DIR
  SetUpTranslations(LUMIFLIC_LOCALE_DIR);
#else
  SetUpTranslations();
#endif
  return true;
}

inline void StopWx() {
  wxTheApp->OnExit();
  wxEntryCleanup();
}

}  // namespace lumiflic::testing
