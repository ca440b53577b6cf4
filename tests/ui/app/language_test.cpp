// The window's texts in the desktop's language. ctest runs this suite three times:
// with the suites' LANGUAGE=ja (Japanese, as the texts have always read), with
// LANG=en_US.UTF-8 and with LANG=de_DE.UTF-8 (no German catalog: English). The
// English runs set LUMIFLIC_EXPECT_ENGLISH=1.
#include <libintl.h>

#include <clocale>
#include <cstdlib>
#include <functional>
#include <string>

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "app_fixture.h"
#include "ui/app/effect_texts.h"
#include "ui/app/format_dialog.h"
#include "ui/app/main_frame.h"
#include "ui/app/picture_paint.h"
#include "ui/dialogs/about_dialog.h"
#include "ui/dialogs/interval_dialog.h"
#include "ui/dialogs/message_box.h"
#include "ui/dialogs/region_dialog.h"
#include "ui/dialogs/translations.h"

namespace lumiflic::testing {
namespace {

// An unset variable, or a value other than "1", means the Japanese texts are expected.
bool ExpectEnglish() {
  const char* v = std::getenv("LUMIFLIC_EXPECT_ENGLISH");
  return v != nullptr && std::string(v) == "1";
}

// One text of the window with its reading in both languages. The text is held as a function, not a
// string, because the table is built before the test bodies run: calling it inside the test makes
// the menu or dialog at that point, once the language is in force.
struct ShownText {
  const char* what;
  std::function<wxString()> shown;
  const char* english;
  const char* japanese;
};

// GoogleTest finds this by its name and prints the row's label in a failure, in place of a dump of
// the struct's bytes.
void PrintTo(const ShownText& t, std::ostream* os) {
  *os << t.what;
}

// The label of a control of a dialog made by `make`.
template <typename Dialog>
std::function<wxString()> LabelOf(std::function<Dialog*()> make, int id) {
  // Captures by value because the returned function outlives this call. Each call makes a fresh
  // dialog and deletes it before returning, so a row leaves no window behind. An id with no
  // control yields a readable text that fails the comparison instead of a null dereference.
  return [make, id] {
    std::unique_ptr<Dialog> dialog(make());
    wxWindow* control = dialog->FindWindow(id);
    return control ? control->GetLabel() : wxString("(no control)");
  };
}

template <typename Dialog>
std::function<wxString()> TitleOf(std::function<Dialog*()> make) {
  // The title is returned as a string of its own, so it may outlive the dialog deleted here.
  return [make] {
    std::unique_ptr<Dialog> dialog(make());
    return dialog->GetTitle();
  };
}

// Menus count from 0 on the left: 0 is File and 3 is Help. The label keeps its mnemonic mark,
// which is why the table expects "&File".
wxString MenuLabel(size_t popup) {
  std::unique_ptr<wxMenuBar> bar(BuildMainMenuBar());
  return bar->GetMenuLabel(popup);
}

wxString ItemLabel(int wxId) {
  std::unique_ptr<wxMenuBar> bar(BuildMainMenuBar());
  // The bar owns the item, so the label has to be taken while the bar still lives. It comes with
  // mnemonic and shortcut, as in "&Take a Photo\tSpace"; a translation that loses either one
  // fails.
  wxMenuItem* item = bar->FindItem(wxId);
  return item ? item->GetItemLabel() : wxString("(no item)");
}

RegionDialog* MakeRegionDialog() {
  // Static, so the pixels are still there after this function has returned the dialog. The size is
  // 2 x 2 pixels of 3 bytes, 12 in all.
  static const uint8_t still[2 * 2 * 3] = {};
  return new RegionDialog(nullptr, still, 2, 2, Region{});
}

FormatDialog* MakeFormatDialog() {
  static DemoDriverSource source;
  // Connected once, on the first call, and shared by every dialog made later. Both are static
  // because the dialog is given a reference to the driver and is used after this function returns.
  // The source is declared first, so it is destroyed after the driver.
  static std::unique_ptr<CaptureDriver> driver = [] {
    auto d = source.DriverAt(0);
    d->Connect();
    return d;
  }();
  return new FormatDialog(nullptr, *driver);
}

// Stock labels carry a mnemonic, in the Japanese way "(&C)" at the end.
wxString WithoutMnemonic(const wxString& label) {
  // Takes "(&C)" off the end, or a lone "&" within the word, so that both languages compare as the
  // bare word. Trim then removes a space left at the end.
  return wxStripMenuCodes(label, wxStrip_Mnemonics | wxStrip_CJKMnemonics).Trim();
}

// The box the interval dialog shows for a value out of range.
wxString IntervalRangeBox() {
  // Stays in place if the dialog accepts the value without a box, so the comparison then fails
  // with a clear text.
  wxString shown = "(no box)";
  // The hook stands in for the real box: it keeps the text and answers OK at once, so nobody has
  // to click. It writes to a local variable by reference.
  SetMessageBoxHook([&shown](const wxString& text, long, wxWindow*) {
    shown = text;
    return wxOK;
  });
  IntervalDialog dialog(nullptr);
  DriveModal<IntervalDialog>([](IntervalDialog& d) {
    // One below the smallest interval allowed, 66, so OK has to bring up the range message.
    d.IntervalEdit()->ChangeValue("65");
    ClickButton(d, wxID_OK);
  });
  dialog.ShowModal();
  // Has to come before the return: a hook left in place would write to a variable that no longer
  // exists when a later test shows a box.
  SetMessageBoxHook(nullptr);
  return shown;
}

class Language : public ::testing::TestWithParam<ShownText> {};

TEST_P(Language, TheTextReadsInTheDesktopsLanguage) {
  const ShownText& t = GetParam();
  EXPECT_EQ(t.shown().utf8_string(), ExpectEnglish() ? t.english : t.japanese);
}

// Each row becomes a test of its own, so one wrong translation does not hide the others. A row
// gives its label, the function that fetches the text, then the English and the Japanese. Texts
// with a mnemonic or shortcut are compared with it.
INSTANTIATE_TEST_SUITE_P(
    Window, Language,
    ::testing::Values(
        ShownText{"File menu", [] { return MenuLabel(0); }, "&File", "ファイル(&F)"},
        ShownText{"View menu", [] { return MenuLabel(1); }, "&View", "表示(&V)"},
        ShownText{"Settings menu", [] { return MenuLabel(2); }, "&Settings", "設定(&C)"},
        ShownText{"Help menu", [] { return MenuLabel(3); }, "&Help", "ヘルプ(&H)"},
        ShownText{"Exit", [] { return ItemLabel(kIdExit); }, "E&xit", "アプリケーションの終了(&X)"},
        ShownText{"first effect", [] { return ItemLabel(WxIdForEffect(0)); }, "Plain", "元画像"},
        ShownText{"green effect", [] { return ItemLabel(WxIdForEffect(3)); }, "Green", "みどりー"},
        ShownText{"last effect", [] { return ItemLabel(WxIdForEffect(11)); }, "Engraving",
                  "彫刻風"},
        ShownText{"photo item", [] { return ItemLabel(kIdTakePhoto); }, "&Take a Photo\tSpace",
                  "写真を撮る(&T)\tSpace"},
        ShownText{"virtual camera item", [] { return ItemLabel(kIdVirtualCamera); },
                  "&Output to a Virtual Camera", "仮想カメラに出力(&O)"},
        ShownText{"separate window item", [] { return ItemLabel(kIdSeparateWindow); },
                  "Source Picture in a Separate &Window", "元画像を別ウィンドウで表示する(&W)"},
        ShownText{"interval item", [] { return ItemLabel(kIdSetTickInterval); },
                  "&Update Interval...", "画像更新間隔(&E)..."},
        ShownText{"region item", [] { return ItemLabel(kIdSetRegion); }, "&Processing Region...",
                  "処理領域設定(&T)..."},
        ShownText{"background item", [] { return ItemLabel(kIdReregisterBase); },
                  "&Register the Background Again", "ベース画像の再登録(&R)"},
        ShownText{"about item", [] { return ItemLabel(kIdAbout); }, "&About Lumiflic...",
                  "バージョン情報(&A)..."},
        ShownText{"colour switch name", [] { return EffectName(EffectMode::kColourSwitch); },
                  "Colour Switch", "色切替"},
        ShownText{"invisible man name", [] { return EffectName(EffectMode::kInvisibleMan); },
                  "Invisible Man", "透明人間"},
        ShownText{"colour switch hint", [] { return EffectHint(EffectMode::kColourSwitch); },
                  "R, G, B keys switch colours", "R,G,Bキーで色切替"},
        ShownText{"sway hint", [] { return EffectHint(EffectMode::kSway); },
                  "←, → keys change the sway", "←,→キーでゆれ具合変化"},
        ShownText{"slide hint", [] { return EffectHint(EffectMode::kSlide); },
                  "←, → keys change the direction", "←,→キーで方向変化"},
        ShownText{"engraving hint", [] { return EffectHint(EffectMode::kEngraving); },
                  "←, → keys change the strength", "←,→キーで効果の強さ変化"},
        ShownText{"interval dialog",
                  TitleOf<IntervalDialog>([] { return new IntervalDialog(nullptr); }),
                  "Update Interval", "画像更新間隔"},
        ShownText{"interval dialog's Cancel",
                  LabelOf<IntervalDialog>([] { return new IntervalDialog(nullptr); }, wxID_CANCEL),
                  "Cancel", "キャンセル"},
        ShownText{"interval out of range", IntervalRangeBox,
                  "Please enter an interval from 66 to 65535.",
                  "画像取得間隔は66～65535までの値を入力してください"},
        ShownText{"region dialog", TitleOf<RegionDialog>(MakeRegionDialog), "Processing Region",
                  "処理領域設定"},
        ShownText{"region dialog's Register",
                  LabelOf<RegionDialog>(MakeRegionDialog, RegionDialog::kIdRegister), "Register",
                  "登録"},
        ShownText{"region dialog's Whole Area",
                  LabelOf<RegionDialog>(MakeRegionDialog, RegionDialog::kIdSelectWhole),
                  "Whole Area", "全領域選択"},
        ShownText{"version dialog", TitleOf<AboutDialog>([] { return new AboutDialog(nullptr); }),
                  "About Lumiflic", "バージョン情報"},
        ShownText{"format dialog", TitleOf<FormatDialog>(MakeFormatDialog),
                  "Demo Camera - Video Format", "デモカメラ - ビデオ形式"},
        ShownText{"emulated format",
                  [] {
                    // The fourth value marks the format as emulated, which adds the translated
                    // "converted" note after the name.
                    return DescribeDriverFormat({kFourccBgr3, 640, 480, true, "BGR3"});
                  },
                  "BGR3  640 x 480  BGR3 (converted)", "BGR3  640 x 480  BGR3（変換）"},
        // Stock labels come from wxWidgets' own catalog (wx3.2-i18n). The message
        // boxes' buttons are GTK's, translated by GTK's catalog under a generated locale.
        ShownText{
            "format dialog's stock Cancel",
            [] { return WithoutMnemonic(LabelOf<FormatDialog>(MakeFormatDialog, wxID_CANCEL)()); },
            "Cancel", "キャンセル"}));

// The running window: its boxes and the separate window's title.
class LanguageView : public AppFixture {};

// Offers no driver at any index, so the program starts as on a machine without a camera.
class NoCameraSource final : public DriverSource {
 public:
  std::unique_ptr<CaptureDriver> DriverAt(int) override { return nullptr; }
};

TEST_F(LanguageView, TheBoxesAndTheSourceWindowReadInTheDesktopsLanguage) {
  Start();
  StopTicks();
  // ASSERT and not EXPECT, since the next check indexes the first box and must not run on an empty
  // list.
  ASSERT_FALSE(answers.boxes.empty());
  EXPECT_EQ(answers.boxes[0].text,
            ExpectEnglish()
                ? "The background picture is taken next.\nKeep people and moving things out of "
                  "the camera's view, then click OK."
                : "ベース画像を撮影します。\nカメラの視界に人や動くものが入らないようにしてから、"
                  "OKをクリックしてください。");
  // Answers No to the question that follows; only its wording is under test.
  answers.yes = false;
  ASSERT_TRUE(Command(kIdReregisterBase));
  EXPECT_EQ(answers.boxes.back().text, ExpectEnglish() ? "Register the background picture again?"
                                                       : "ベース画像を再登録しますか？");
  ASSERT_TRUE(Command(kIdSeparateWindow));
  ASSERT_NE(view->Source(), nullptr);
  EXPECT_EQ(view->Source()->GetTitle().utf8_string(),
            ExpectEnglish() ? "Source Picture" : "元画像");
  ASSERT_TRUE(Command(kIdSeparateWindow));
}

TEST_F(LanguageView, NoCameraSaysSoInTheDesktopsLanguage) {
  // The window is not waited for, as a start without a camera ends in the closing message checked
  // below.
  Start(std::make_unique<NoCameraSource>(), /*settle=*/false);
  ASSERT_FALSE(answers.boxes.empty());
  EXPECT_EQ(answers.boxes[0].text,
            ExpectEnglish() ? "No camera could be used.\n"
                              "No video device (/dev/video*) was found.\n\n"
                              "To try Lumiflic without a camera: lumiflic --camera demo\n"
                              "The application will now close."
                            : "使用できるカメラが見つかりませんでした。\n"
                              "ビデオデバイス（/dev/video*）が見つかりませんでした。\n\n"
                              "カメラなしで試すには: lumiflic --camera demo\n"
                              "アプリケーションを終了します。");
}

// wxWidgets keeps GTK from setting the locale; the program sets the desktop's, so on a
// real Japanese desktop GTK's own catalog translates the message boxes' buttons.
TEST(GeneratedLocale, TheProgramTakesTheDesktopsLocaleAndGtkTranslatesItsButtons) {
  // Needs a ja_JP.UTF-8 locale generated for the run, so it is skipped wherever the variable is
  // not set.
  if (std::getenv("LUMIFLIC_GENERATED_LOCALE") == nullptr) {
    GTEST_SKIP() << "runs as ui.language.ja_JP, with a generated ja_JP.UTF-8";
  }
  // With a null second argument setlocale only reports the current locale and changes nothing.
  EXPECT_STREQ(std::setlocale(LC_MESSAGES, nullptr), "ja_JP.UTF-8");
  // In a gettext catalog the character \004 joins a context, here "Stock label", to the message.
  // If no translation is found, dgettext returns the key itself, so a catalog that was not loaded
  // shows up as a mismatch.
  EXPECT_STREQ(dgettext("gtk30", "Stock label\004_Yes"), "はい(_Y)");
  EXPECT_STREQ(dgettext("gtk30", "Stock label\004_No"), "いいえ(_N)");
}

TEST(HintPlace, StaysAtItsColumnUnlessALongNameReachesIt) {
  EXPECT_EQ(HintX(0), kHintX);
  EXPECT_EQ(HintX(48), kHintX) << "the longest Japanese name";
  // The widest name that leaves the hint at its column: start, name and gap together end exactly
  // at kHintX. One pixel more, as in the next check, pushes the hint right by one; beyond that it
  // follows the end of the name.
  EXPECT_EQ(HintX(kHintX - kNameX - kHintGap), kHintX);
  EXPECT_EQ(HintX(kHintX - kNameX - kHintGap + 1), kHintX + 1);
  EXPECT_EQ(HintX(100), kNameX + 100 + kHintGap);
}

}  // namespace
}  // namespace lumiflic::testing
