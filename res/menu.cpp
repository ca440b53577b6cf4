#include "res/menu.h"

#include "res/resource.h"

namespace lumiflic::res {

namespace {

constexpr MenuItem kFileItems[] = {
    {ID_APP_EXIT, "アプリケーションの終了(&X)"},
};

constexpr MenuItem kViewItems[] = {
    {ID_EFFECT_PLAIN, "元画像"},
    {ID_EFFECT_SEPIA, "セピア色"},
    {ID_EFFECT_NEGATIVE, "ネガ"},
    {ID_EFFECT_GREEN, "みどりー"},
    {ID_EFFECT_BLUE, "あおー"},
    {ID_EFFECT_COLOUR_SWITCH, "色切替"},
    {ID_EFFECT_SWAY, "ゆらゆら"},
    {ID_EFFECT_SLIDE, "スライド"},
    {ID_EFFECT_INVISIBLE_MAN, "透明人間"},
    {ID_EFFECT_AFTERIMAGE, "残像"},
    {ID_EFFECT_WOODCUT, "版画風"},
    {ID_EFFECT_ENGRAVING, "彫刻風"},
    {0, {}},
    {ID_SEPARATE_WINDOW, "元画像を別ウィンドウで表示する(&W)"},
};

constexpr MenuItem kSettingsItems[] = {
    {ID_SET_TICK_INTERVAL, "画像更新間隔(&E)..."},
    {ID_SET_REGION, "処理領域設定(&T)..."},
    {ID_REREGISTER_BASE, "ベース画像の再登録(&R)"},
};

constexpr MenuItem kHelpItems[] = {
    {ID_APP_ABOUT, "バージョン情報(&A)..."},
};

constexpr MenuPopup kMainMenu[] = {
    {"ファイル(&F)", kFileItems},
    {"表示(&V)", kViewItems},
    {"設定(&C)", kSettingsItems},
    {"ヘルプ(&H)", kHelpItems},
};

constexpr Accelerator kMainAccelerators[] = {
    {kAccelControl, 'C', ID_EDIT_COPY},       {kAccelControl, 'V', ID_EDIT_PASTE},
    {kAccelAlt, VK_BACK, ID_EDIT_UNDO},       {kAccelShift, VK_DELETE, ID_EDIT_CUT},
    {kAccelNone, VK_F6, ID_NEXT_PANE},        {kAccelShift, VK_F6, ID_PREV_PANE},
    {kAccelControl, VK_INSERT, ID_EDIT_COPY}, {kAccelShift, VK_INSERT, ID_EDIT_PASTE},
    {kAccelControl, 'X', ID_EDIT_CUT},        {kAccelControl, 'Z', ID_EDIT_UNDO},
};

}  // namespace

std::span<const MenuPopup> MainMenu() {
  return kMainMenu;
}

std::span<const Accelerator> MainAccelerators() {
  return kMainAccelerators;
}

}  // namespace lumiflic::res
