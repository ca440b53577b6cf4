#pragma once

#include <wx/defs.h>

#include "pipeline/effect_state.h"

namespace lumiflic {

// The camera menu's items, one id each in list order, up to this many cameras.
constexpr int kCameraItemCount = 64;

// The window's commands: the toolkit's stock ids where it has one (so the desktop's
// own labels, icons and About/Quit placement apply), then ids of our own above
// wxID_HIGHEST.
enum CommandId : int {
  kIdExit = wxID_EXIT,
  kIdAbout = wxID_ABOUT,
  // The twelve effects, in mode order.
  kIdFirstEffect = wxID_HIGHEST + 1,
  kIdLastEffect = kIdFirstEffect + kEffectModeCount - 1,
  kIdTakePhoto,
  kIdTakePhotoCountdown,
  kIdToggleRecording,
  kIdOpenPhotos,
  kIdOpenVideos,
  kIdVirtualCamera,
  kIdSeparateWindow,
  kIdMirror,
  kIdMirrorOutputs,
  kIdFullScreen,
  kIdCameraFormat,
  kIdSetTickInterval,
  kIdSetRegion,
  kIdReregisterBase,
  // The background stage's choices, in menu order.
  kIdBackgroundAsIs,
  kIdBackgroundBlur,
  kIdBackgroundReplace,
  kIdFirstCamera,
  kIdLastCamera = kIdFirstCamera + kCameraItemCount - 1,
};
// The toolkit asserts on ids above 32767.
static_assert(kIdLastCamera <= 32767);

constexpr int WxIdForEffect(int mode) {
  return kIdFirstEffect + mode;
}
// The mode of an effect command's id; -1 for any other id.
constexpr int EffectForWxId(int wxId) {
  return wxId >= kIdFirstEffect && wxId <= kIdLastEffect ? wxId - kIdFirstEffect : -1;
}

constexpr int WxIdForCamera(int index) {
  return kIdFirstCamera + index;
}
// The camera's index in the list for its item's id; -1 for any other id.
constexpr int CameraForWxId(int wxId) {
  return wxId >= kIdFirstCamera && wxId <= kIdLastCamera ? wxId - kIdFirstCamera : -1;
}

}  // namespace lumiflic
