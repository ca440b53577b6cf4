/*
 * Checks how the interval dialog takes over a typed value. A test sets the public members first;
 * opening the dialog shows them in the controls, and OK writes them back if the text passes.
 * Typing and clicking happen inside RunModal, while MessageBoxRecorder answers the message boxes,
 * which would otherwise wait for a user. A refused value shows as kStillOpen together with the
 * box's text. ReadWholeNumber, which turns text into a number, is also tested on its own.
 */
#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/textctrl.h>
#include <wx/validate.h>

#include "tests/ui/dialogs/dialog_driver.h"
#include "ui/dialogs/interval_dialog.h"

using namespace lumiflic;

namespace {

// For a whole number outside the range; 66 and 65535 themselves are accepted, 65 and 65536 get
// this text.
const std::string kRangeMessage = "画像取得間隔は66～65535までの値を入力してください";
// For text that is no whole number at all, an empty field included.
const std::string kNotANumber = "正の整数を入力してください。";

// One typed text and its outcome. The interval counts only when the result is wxID_OK, so refused
// rows carry a 0 that is not compared; the messages are empty when the value is accepted.
struct OkCase {
  const char* typed;
  int result;         // what ShowModal gives after OK
  uint32_t interval;  // `interval` afterwards
  std::vector<std::string> messages;
};

// GoogleTest finds this by argument-dependent lookup and names a failing case by its typed text
// instead of dumping the struct's bytes.
void PrintTo(const OkCase& c, std::ostream* os) {
  *os << '"' << c.typed << '"';
}

class IntervalOk : public testing::TestWithParam<OkCase> {};

TEST_P(IntervalOk, ChecksTheTypedValue) {
  const OkCase& c = GetParam();
  MessageBoxRecorder boxes;
  IntervalDialog dlg(nullptr);
  dlg.interval = 250;
  const int result = RunModal(dlg, [&] {
    // The table is UTF-8 and has full-width digits in it, so the text is converted explicitly and
    // not by the current locale. ChangeValue sends no text event.
    dlg.IntervalEdit()->ChangeValue(wxString::FromUTF8(c.typed));
    Click(dlg, wxID_OK);
  });
  EXPECT_EQ(result, c.result);
  EXPECT_EQ(boxes.texts, c.messages);
  if (c.result == wxID_OK) {
    EXPECT_EQ(dlg.interval, c.interval);
  }
  // A refused value stays in the edit as typed.
  if (c.result == kStillOpen) {
    EXPECT_EQ(dlg.IntervalEdit()->GetValue().utf8_string(), c.typed);
  }
}

// Both ends of the range are tried from inside and outside. 4294967362 is 2^32 + 66: cut to 32
// bits it would become 66 and be accepted.
INSTANTIATE_TEST_SUITE_P(
    Values, IntervalOk,
    testing::Values(
        OkCase{"66", wxID_OK, 66, {}}, OkCase{"65535", wxID_OK, 65535, {}},
        OkCase{"250", wxID_OK, 250, {}}, OkCase{"00250", wxID_OK, 250, {}},
        // Blanks around the number, as pasted text carries them, are dropped.
        OkCase{"  1000", wxID_OK, 1000, {}}, OkCase{"1000 ", wxID_OK, 1000, {}},
        OkCase{"65", kStillOpen, 0, {kRangeMessage}},
        OkCase{"65536", kStillOpen, 0, {kRangeMessage}},
        OkCase{"0", kStillOpen, 0, {kRangeMessage}},
        // Far beyond 32 bits: still out of range, not wrapped into it.
        OkCase{"4294967362", kStillOpen, 0, {kRangeMessage}},
        OkCase{"99999999999999999999", kStillOpen, 0, {kRangeMessage}},
        // Not a plain whole number: refused whole with the whole-number message,
        // never read up to the first odd character (100, 1) nor with it
        // dropped (1005, 1000).
        OkCase{"100.5", kStillOpen, 0, {kNotANumber}}, OkCase{"1e3", kStillOpen, 0, {kNotANumber}},
        OkCase{"300ms", kStillOpen, 0, {kNotANumber}},
        OkCase{"1 000", kStillOpen, 0, {kNotANumber}},
        OkCase{"1,000", kStillOpen, 0, {kNotANumber}}, OkCase{"+250", kStillOpen, 0, {kNotANumber}},
        OkCase{"-100", kStillOpen, 0, {kNotANumber}}, OkCase{"0x100", kStillOpen, 0, {kNotANumber}},
        OkCase{"２５０", kStillOpen, 0, {kNotANumber}},  // full-width digits
        OkCase{"abc", kStillOpen, 0, {kNotANumber}},
        // Nothing typed: asked for a number.
        OkCase{"", kStillOpen, 0, {kNotANumber}}, OkCase{"   ", kStillOpen, 0, {kNotANumber}}));

// A refused text leaves `interval` as it was and puts the focus on the edit.
TEST(IntervalDialog, TextThatIsNotANumberKeepsTheIntervalAndFocusesTheEdit) {
  for (const char* typed : {"100.5", "1e3", "abc"}) {
    MessageBoxRecorder boxes;
    IntervalDialog dlg(nullptr);
    dlg.interval = 250;
    wxWindow* focused = nullptr;
    const int result = RunModal(dlg, [&] {
      dlg.IntervalEdit()->ChangeValue(typed);
      Click(dlg, wxID_OK);
      // Read right after the click, while the dialog is still open; closing it would move the
      // focus.
      focused = wxWindow::FindFocus();
    });
    EXPECT_EQ(result, kStillOpen) << typed;
    EXPECT_EQ(boxes.texts, std::vector<std::string>{kNotANumber}) << typed;
    EXPECT_EQ(dlg.interval, 250u) << typed;
    EXPECT_EQ(focused, dlg.IntervalEdit()) << typed;
  }
}

TEST(IntervalDialog, EmptyFieldKeepsTheIntervalAndFocusesTheEdit) {
  MessageBoxRecorder boxes;
  IntervalDialog dlg(nullptr);
  dlg.interval = 250;
  wxWindow* focused = nullptr;
  const int result = RunModal(dlg, [&] {
    dlg.IntervalEdit()->ChangeValue("");
    Click(dlg, wxID_OK);
    focused = wxWindow::FindFocus();
  });
  EXPECT_EQ(result, kStillOpen);
  // An empty field is not read as 0, which would bring up the range message instead.
  EXPECT_EQ(boxes.texts, std::vector<std::string>{kNotANumber});
  EXPECT_EQ(dlg.interval, 250u);
  EXPECT_EQ(focused, dlg.IntervalEdit());
}

TEST(IntervalDialog, ShowsTheIntervalWhenItOpens) {
  IntervalDialog dlg(nullptr);
  // Set after construction, so the field can show 250 only if it is filled when the dialog opens.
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

TEST(IntervalDialog, CancelAfterAnInvalidValueClosesWithCancel) {
  // Cancel must work with the bad 65 still in the field, whether or not OK has already refused it.
  for (const bool triedOkFirst : {false, true}) {
    MessageBoxRecorder boxes;
    IntervalDialog dlg(nullptr);
    dlg.interval = 250;
    const int result = RunModal(dlg, [&] {
      dlg.IntervalEdit()->ChangeValue("65");
      if (triedOkFirst) Click(dlg, wxID_OK);
      Click(dlg, wxID_CANCEL);
    });
    EXPECT_EQ(result, wxID_CANCEL) << "OK tried first: " << triedOkFirst;
    // The single box comes from OK; Cancel checks nothing and adds none.
    EXPECT_EQ(boxes.texts.size(), triedOkFirst ? 1u : 0u);
    if (!triedOkFirst) {
      EXPECT_EQ(dlg.interval, 250u);  // Cancel exchanges nothing
    }
  }
}

TEST(IntervalDialog, EscapeClosesWithCancel) {
  IntervalDialog dlg(nullptr);
  dlg.interval = 250;
  const int result = RunModal(dlg, [&] {
    // A valid value different from 250, so that an Escape treated like OK would show up as 1000.
    dlg.IntervalEdit()->ChangeValue("1000");
    PressEscape(dlg);
  });
  EXPECT_EQ(result, wxID_CANCEL);
  EXPECT_EQ(dlg.interval, 250u);
}

TEST(ReadWholeNumber, DigitsOnlyWithBlanksAround) {
  // Leading zeros do not make the number octal, which would give 168.
  EXPECT_EQ(ReadWholeNumber("00250"), 250u);
  EXPECT_EQ(ReadWholeNumber(" \t 7 \r\n"), 7u);
  EXPECT_EQ(ReadWholeNumber("4294967295"), 4294967295u);
  // A number too large for 32 bits is held at the largest value, 4294967295. It therefore stays
  // above the dialog's range instead of wrapping round to a small number that might fit.
  EXPECT_EQ(ReadWholeNumber("99999999999999999999"), 4294967295u);
  // No value is returned for these, which keeps them distinct from a typed 0. Blanks count only
  // around the digits, not between them, and the control character 0x7f is not a blank.
  for (const char* refused : {"", "   ", "7x", "x1", "1.0", "1e3", "+1", "-1", "1 1", "1\x7f"}) {
    EXPECT_EQ(ReadWholeNumber(refused), std::nullopt) << '"' << refused << '"';
  }
}

}  // namespace

TEST(IntervalDialog, TheCameraFrameChoiceIsShownAndTakenAndTheIntervalStillChecked) {
  MessageBoxRecorder boxes;
  IntervalDialog dlg(nullptr);
  dlg.interval = 250;
  dlg.everyCameraFrame = true;
  bool shownChecked = false;
  int result = RunModal(dlg, [&] {
    shownChecked = dlg.EveryFrameBox()->GetValue();
    // Chosen or not, the interval keeps its range and message: it paces a camera
    // that has no pace of its own.
    dlg.IntervalEdit()->ChangeValue("65");
    // The ticked box does not excuse the 65: OK still refuses it with the range message.
    Click(dlg, wxID_OK);
  });
  EXPECT_TRUE(shownChecked);
  EXPECT_EQ(result, kStillOpen);
  EXPECT_EQ(boxes.texts, std::vector<std::string>{kRangeMessage});

  // A fresh dialog for the accepted case, where the cleared box and the new interval must both be
  // written back by the same OK.
  IntervalDialog again(nullptr);
  again.interval = 250;
  again.everyCameraFrame = true;
  result = RunModal(again, [&] {
    again.EveryFrameBox()->SetValue(false);
    again.IntervalEdit()->ChangeValue("100");
    Click(again, wxID_OK);
  });
  EXPECT_EQ(result, wxID_OK);
  EXPECT_FALSE(again.everyCameraFrame);
  EXPECT_EQ(again.interval, 100u);
}
