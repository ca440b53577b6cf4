// Starts wx once for the whole run; a wx assertion is a test failure.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/init.h>

namespace {

void FailOnWxAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                    const wxString& msg) {
  ADD_FAILURE_AT(file.utf8_str().data(), line)
      << "wx assertion in " << func.utf8_str().data() << ": " << cond.utf8_str().data() << " "
      << msg.utf8_str().data();
}

TEST(Harness, WxAssertionFailsTheTest) {
  EXPECT_NONFATAL_FAILURE(wxFAIL_MSG("probe"), "probe");
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // Listing the tests needs no display.
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();

  wxSetAssertHandler(FailOnWxAssert);
  wxApp::SetInstance(new wxApp);
  if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
    fprintf(stderr, "wxWidgets could not start (is there a display?)\n");
    return 1;
  }
  const int result = RUN_ALL_TESTS();
  wxTheApp->OnExit();
  wxEntryCleanup();
  return result;
}
