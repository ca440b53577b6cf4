#include <gtest/gtest.h>
#include <wx/fontenum.h>
#include <wx/frame.h>

#include "ui/dialogs/dialog_layout.h"

namespace {

TEST(TemplateFont, FallsBackToTheDesktopFontWhenTheFaceIsAbsent) {
  wxFrame window(nullptr, wxID_ANY, "font");
  const wxFont desktop = window.GetFont();
  ApplyTemplateFont(&window, "No Such Face For Lumiflic", 8);
  EXPECT_EQ(window.GetFont(), desktop);
}

TEST(TemplateFont, UsesTheFaceWhereItIsInstalled) {
  const wxString installed = "IPAGothic";  // fonts-ipafont-gothic
  if (!wxFontEnumerator::IsValidFacename(installed)) GTEST_SKIP() << "IPAGothic not installed";
  wxFrame window(nullptr, wxID_ANY, "font");
  ApplyTemplateFont(&window, installed, 8);
  EXPECT_EQ(window.GetFont().GetFaceName(), installed);
  EXPECT_EQ(window.GetFont().GetPointSize(), 8);
}

}  // namespace
