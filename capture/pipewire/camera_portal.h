#pragma once

namespace lumiflic {

// How cameras are reached through PipeWire.
enum class CameraAccess {
  kDirect,   // no Camera portal runs: straight to the PipeWire daemon
  kPortal,   // the desktop's Camera portal granted access and handed over a connection
  kRefused,  // the portal runs and refused (the user said no, or the stored answer is no)
};

// Asks the desktop's Camera portal (org.freedesktop.portal.Camera) for access, then
// for a PipeWire connection: kPortal with `fd` set (for pw_context_connect_fd, which
// takes it over), kRefused, or kDirect where the session bus has no such portal or
// the portal has no way to ask the user on this desktop.
// Waits for the user's answer when the portal asks, at most `waitMs`.
CameraAccess OpenCameraPortal(int& fd, int waitMs = 60000);

}  // namespace lumiflic
