/*
 * Opens the interval dialog modally, puts text into its edit, presses OK, Cancel or Escape, and
 * compares the result, the `interval` member and the message boxes that were raised. `interval` is
 * set before the dialog opens, shown in the edit, and written back only when OK accepts the text.
 * The keyboard filter and the number reader are also tested on their own, because text set by the
 * program does not pass through the filter.
 */
#include <gtest/gtest.h>
#include <wx/textctrl.h>
#include <wx/validate.h>

#include "tests/ui/dialogs/dialog_driver.h"
#include "ui/SettingDlg.h"

namespace {

const std::string kRangeMessage = "画像取得間隔は66～65535までの値を入力してください";
const std::string kNotANumber = "Please enter a positive integer.";

// One text and what OK must make of it; `messages` lists the expected boxes in order and is empty
// when the value is accepted.
struct OkCase {
  const char* typed;
  int result;         // what ShowModal gives after OK
  uint32_t interval;  // `interval` afterwards
  std::vector<std::string> messages;
};

void PrintTo(const OkCase& c, std::ostream* os) {
  *os << '"' << c.typed << '"';
}

class SettingOk : public testing::TestWithParam<OkCase> {};

TEST_P(SettingOk, ChecksTheTypedValue) {
  const OkCase& c = GetParam();
  // In place before the dialog runs, so that a refusal is recorded and its text can be compared.
  MessageBoxRecorder boxes;
  CSettingDlg dlg(nullptr);
  dlg.interval = 250;
  const int result = RunModal(dlg, [&] {
    // Setting the text sends no key events, so the digit filter is bypassed and texts such as
    // "abc" reach the check behind OK, as pasted ones would.
    dlg.IntervalEdit()->ChangeValue(wxString::FromUTF8(c.typed));
    Click(dlg, wxID_OK);
  });
  EXPECT_EQ(result, c.result);
  EXPECT_EQ(boxes.texts, c.messages);
  // After a refusal `interval` is not compared here, so the 0 in those rows is no expectation.
  if (c.result == wxID_OK) {
    EXPECT_EQ(dlg.interval, c.interval);
  }
  // A refused value stays in the edit as typed.
  if (c.result == kStillOpen) {
    EXPECT_EQ(dlg.IntervalEdit()->GetValue().utf8_string(), c.typed);
  }
}

// Both ends of the range are accepted and their outer neighbours refused. 4294967362 is 2^32 + 66:
// cut to 32 bits it would be 66 and pass. Text without a leading number gets the other message.
INSTANTIATE_TEST_SUITE_P(
    Values, SettingOk,
    testing::Values(OkCase{"66", wxID_OK, 66, {}}, OkCase{"65535", wxID_OK, 65535, {}},
                    OkCase{"250", wxID_OK, 250, {}}, OkCase{"00250", wxID_OK, 250, {}},
                    // Pasted text: blanks before the digits are skipped, the rest ignored.
                    OkCase{"  1000", wxID_OK, 1000, {}}, OkCase{"300ms", wxID_OK, 300, {}},
                    OkCase{"65", kStillOpen, 0, {kRangeMessage}},
                    OkCase{"65536", kStillOpen, 0, {kRangeMessage}},
                    OkCase{"0", kStillOpen, 0, {kRangeMessage}},
                    // Far beyond 32 bits: still out of range, not wrapped into it.
                    OkCase{"4294967362", kStillOpen, 0, {kRangeMessage}},
                    OkCase{"", kStillOpen, 0, {kNotANumber}},
                    OkCase{"abc", kStillOpen, 0, {kNotANumber}},
                    OkCase{"-100", kStillOpen, 0, {kNotANumber}}));

TEST(SettingDlg, EmptyFieldKeepsTheIntervalAndFocusesTheEdit) {
  MessageBoxRecorder boxes;
  CSettingDlg dlg(nullptr);
  dlg.interval = 250;
  wxWindow* focused = nullptr;
  const int result = RunModal(dlg, [&] {
    dlg.IntervalEdit()->ChangeValue("");
    Click(dlg, wxID_OK);
    // Read while the dialog is still open, since closing it moves the focus.
    focused = wxWindow::FindFocus();
  });
  EXPECT_EQ(result, kStillOpen);
  EXPECT_EQ(boxes.texts, std::vector<std::string>{kNotANumber});
  EXPECT_EQ(dlg.interval, 250u);
  EXPECT_EQ(focused, dlg.IntervalEdit());
}

TEST(SettingDlg, ShowsTheIntervalWhenItOpens) {
  CSettingDlg dlg(nullptr);
  dlg.interval = 250;
  wxString shown;
  const int result = RunModal(dlg, [&] {
    shown = dlg.IntervalEdit()->GetValue();
    Click(dlg, wxID_OK);
  });
  EXPECT_EQ(result, wxID_OK);
  EXPECT_EQ(shown, "250");
  EXPECT_EQ(dlg.interval, 250u);
}

// Cancel must work with an out-of-range value in the edit and raise no message itself: the single
// box in the second round comes from the OK before it.
TEST(SettingDlg, CancelAfterAnInvalidValueClosesWithCancel) {
  for (const bool triedOkFirst : {false, true}) {
    MessageBoxRecorder boxes;
    CSettingDlg dlg(nullptr);
    dlg.interval = 250;
    const int result = RunModal(dlg, [&] {
      dlg.IntervalEdit()->ChangeValue("65");
      if (triedOkFirst) Click(dlg, wxID_OK);
      Click(dlg, wxID_CANCEL);
    });
    EXPECT_EQ(result, wxID_CANCEL) << "OK tried first: " << triedOkFirst;
    EXPECT_EQ(boxes.texts.size(), triedOkFirst ? 1u : 0u);
    if (!triedOkFirst) {
      EXPECT_EQ(dlg.interval, 250u);  // Cancel exchanges nothing
    }
  }
}

TEST(SettingDlg, EscapeClosesWithCancel) {
  CSettingDlg dlg(nullptr);
  dlg.interval = 250;
  const int result = RunModal(dlg, [&] {
    // A valid value, so only Escape's skipping of the exchange keeps `interval` at 250.
    dlg.IntervalEdit()->ChangeValue("1000");
    PressEscape(dlg);
  });
  EXPECT_EQ(result, wxID_CANCEL);
  EXPECT_EQ(dlg.interval, 250u);
}

// The edit takes digits only from the keyboard; editing keys pass.
TEST(SettingDlg, TypingIsLimitedToDigits) {
  CSettingDlg dlg(nullptr);
  wxValidator* validator = dlg.IntervalEdit()->GetValidator();
  ASSERT_NE(validator, nullptr);
  // Feeds one character event to the validator alone and tells whether it let the key through.
  // Character and key code are separate because arrows have no character and ア has no key code.
  const auto passes = [&](int unicode, int keyCode) {
    wxKeyEvent event(wxEVT_CHAR);
    event.m_uniChar = unicode;
    event.m_keyCode = keyCode;
    event.SetEventObject(dlg.IntervalEdit());
    validator->ProcessEventLocally(event);
    return event.GetSkipped();  // skipped = handed on to the edit
  };
  for (int digit = '0'; digit <= '9'; ++digit) EXPECT_TRUE(passes(digit, digit)) << char(digit);
  for (int other : std::initializer_list<int>{'a', 'Z', '-', '+', ' ', '.', 0x30A2 /* ア */}) {
    EXPECT_FALSE(passes(other, other < 128 ? other : 0)) << other;
  }
  EXPECT_TRUE(passes(WXK_BACK, WXK_BACK));
  EXPECT_TRUE(passes(WXK_NONE, WXK_LEFT));
  EXPECT_TRUE(passes(WXK_DELETE, WXK_DELETE));
}

// Blanks are skipped, reading stops at the first non-digit, and a value too large is held at
// 4294967295. No digit after the blanks gives nullopt, which differs from a typed 0.
TEST(ReadUnsignedDecimal, ReadsLikeScanfLu) {
  EXPECT_EQ(ReadUnsignedDecimal("00250"), 250u);
  EXPECT_EQ(ReadUnsignedDecimal("\t 7x"), 7u);
  EXPECT_EQ(ReadUnsignedDecimal("4294967295"), 4294967295u);
  EXPECT_EQ(ReadUnsignedDecimal("99999999999999999999"), 4294967295u);
  EXPECT_EQ(ReadUnsignedDecimal(""), std::nullopt);
  EXPECT_EQ(ReadUnsignedDecimal("   "), std::nullopt);
  EXPECT_EQ(ReadUnsignedDecimal("x1"), std::nullopt);
}

}  // namespace
