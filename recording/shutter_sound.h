#pragma once

struct ca_context;

namespace lumiflic {

// The desktop's camera-shutter sound (freedesktop sound theme) through libcanberra.
// Where there is no sound system, or no such sound, playing does nothing.
class ShutterSound {
 public:
  ShutterSound();
  ~ShutterSound();
  ShutterSound(const ShutterSound&) = delete;
  ShutterSound& operator=(const ShutterSound&) = delete;

  // Starts the sound and returns at once; false when it could not be started.
  bool Play();

 private:
  ca_context* context_ = nullptr;
};

}  // namespace lumiflic
