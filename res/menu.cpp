#include "res/menu.h"

#include "res/resource.h"

namespace lumiflic::res {

namespace {

// The photo and recording texts are English sources for the translation catalog.
constexpr MenuItem kFileItems[] = {
    {ID_TAKE_PHOTO, "&Take a Photo"},
    {ID_TOGGLE_RECORDING, "Start &Recording"},
    {0, {}},
    {ID_APP_EXIT, "アプリケーションの終了(&X)"},
};

constexpr MenuItem kViewItems[] = {
    {kEffectItems, {}},
    {0, {}},
    {ID_VIRTUAL_CAMERA, "仮想カメラに出力(&O)"},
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

}  // namespace

std::span<const MenuPopup> MainMenu() {
  return kMainMenu;
}

}  // namespace lumiflic::res
