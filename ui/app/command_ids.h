#pragma once

#include <cstdint>

namespace lumiflic {

// Commands keep their resource numbers; the toolkit sees them under ids of its
// own range (it asserts on ids above 32767). One table maps both ways.
int WxIdForCommand(uint16_t command);
// 0 for an id that is no command of ours.
uint16_t CommandForWxId(int wxId);

// The twelve effect commands are one range of toolkit ids, in mode order.
int WxIdForEffect(int mode);
// The mode of an effect command's id; -1 for any other id.
int EffectForWxId(int wxId);

// The camera menu's items, one id each in list order, up to this many cameras.
constexpr int kCameraItemCount = 64;
int WxIdForCamera(int index);
// The camera's index in the list for its item's id; -1 for any other id.
int CameraForWxId(int wxId);

}  // namespace lumiflic
