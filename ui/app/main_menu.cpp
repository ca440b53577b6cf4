#include "ui/app/main_menu.h"

#include "pipeline/translatable.h"
#include "ui/app/command_ids.h"

namespace lumiflic {

namespace {

using Kind = MenuItem::Kind;

constexpr MenuItem kFileItems[] = {
    {Kind::kCommand, kIdTakePhoto, N_("&Take a Photo"), kTakePhotoKey},
    {Kind::kCommand, kIdToggleRecording, N_("Start &Recording"), kToggleRecordingKey},
    {Kind::kSeparator},
    {Kind::kCommand, kIdExit, N_("E&xit")},
};

constexpr MenuItem kViewItems[] = {
    {Kind::kEffects},
    {Kind::kSeparator},
    {Kind::kCheck, kIdVirtualCamera, N_("&Output to a Virtual Camera")},
    {Kind::kCheck, kIdSeparateWindow, N_("Source Picture in a Separate &Window")},
};

constexpr MenuItem kSettingsItems[] = {
    {Kind::kCommand, kIdSetTickInterval, N_("&Update Interval...")},
    {Kind::kCommand, kIdSetRegion, N_("&Processing Region...")},
    {Kind::kCommand, kIdReregisterBase, N_("&Register the Background Again")},
};

constexpr MenuItem kHelpItems[] = {
    {Kind::kCommand, kIdAbout, N_("&About Lumiflic...")},
};

constexpr MenuPopup kMainMenu[] = {
    {N_("&File"), kFileItems},
    {N_("&View"), kViewItems},
    {N_("&Settings"), kSettingsItems},
    {N_("&Help"), kHelpItems},
};

}  // namespace

std::span<const MenuPopup> MainMenu() {
  return kMainMenu;
}

}  // namespace lumiflic
