/*
 * Lays out the menu bar as constant tables: each popup refers to an array of items, and a submenu
 * entry refers to a further array the same way. The texts stay English here and are only marked
 * for translation. MainMenu() hands out a view of the outermost table, from which the rest is
 * reached.
 */
#include "ui/app/main_menu.h"

#include "pipeline/translatable.h"
#include "ui/app/command_ids.h"

namespace lumiflic {

namespace {

using Kind = MenuItem::Kind;

// Fields go by position: kind, id, text, key, items. The recording entry's text is only its first
// one: OutputCommands swaps Start and Stop as a clip runs and appends the key again.
constexpr MenuItem kFileItems[] = {
    {Kind::kCommand, kIdTakePhoto, N_("&Take a Photo"), kTakePhotoKey},
    {Kind::kCommand, kIdTakePhotoCountdown, N_("Take a Photo in &3 Seconds"), kCountdownPhotoKey},
    {Kind::kCommand, kIdToggleRecording, N_("Start &Recording"), kToggleRecordingKey},
    {Kind::kSeparator},
    {Kind::kCommand, kIdOpenPhotos, N_("Open &Photos Folder")},
    {Kind::kCommand, kIdOpenVideos, N_("Open &Videos Folder")},
    {Kind::kSeparator},
    {Kind::kCommand, kIdExit, N_("E&xit")},
};

// What happens behind the person, after any effect.
constexpr MenuItem kBackgroundItems[] = {
    {Kind::kRadio, kIdBackgroundAsIs, N_("&As Is")},
    {Kind::kRadio, kIdBackgroundBlur, N_("&Blur")},
    {Kind::kRadio, kIdBackgroundReplace, N_("&Replace with a Picture...")},
};

// The submenu's empty {} holds the key's place, so that kBackgroundItems lands in `items`.
constexpr MenuItem kViewItems[] = {
    {Kind::kEffects},
    {Kind::kSeparator},
    {Kind::kCheck, kIdMirror, N_("&Mirror")},
    {Kind::kCheck, kIdMirrorOutputs, N_("M&irror Photos, Clips and the Virtual Camera Too")},
    {Kind::kCheck, kIdFullScreen, N_("&Full Screen"), kFullScreenKey},
    {Kind::kSubmenu, 0, N_("&Background"), {}, kBackgroundItems},
    {Kind::kSeparator},
    {Kind::kCheck, kIdVirtualCamera, N_("&Output to a Virtual Camera")},
    {Kind::kCheck, kIdSeparateWindow, N_("Source Picture in a Separate &Window")},
};

constexpr MenuItem kSettingsItems[] = {
    {Kind::kCommand, kIdSetTickInterval, N_("&Update Interval...")},
    {Kind::kCommand, kIdSetRegion, N_("&Processing Region...")},
    {Kind::kCommand, kIdReregisterBase, N_("&Register the Background Again")},
    {Kind::kCommand, kIdCameraFormat, N_("Camera &Format...")},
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

// The span points at static storage, so it stays valid after the call.
std::span<const MenuPopup> MainMenu() {
  return kMainMenu;
}

}  // namespace lumiflic
