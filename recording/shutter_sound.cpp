#include "recording/shutter_sound.h"

#include <alsa/asoundlib.h>
#include <canberra.h>

#include <cstdarg>

namespace lumiflic {
namespace {

void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

ShutterSound::ShutterSound() {
  // Without a sound card libcanberra's ALSA backend fails, as it should, but ALSA
  // prints its reasons on every try; "nothing where there is no sound" means quiet.
  snd_lib_error_set_handler(&QuietAlsa);
  if (ca_context_create(&context_) != CA_SUCCESS) context_ = nullptr;
}

ShutterSound::~ShutterSound() {
  if (context_ != nullptr) ca_context_destroy(context_);
}

bool ShutterSound::Play() {
  if (context_ == nullptr) return false;
  return ca_context_play(context_, 0, CA_PROP_EVENT_ID, "camera-shutter", CA_PROP_EVENT_DESCRIPTION,
                         "Photo taken", nullptr) == CA_SUCCESS;
}

}  // namespace lumiflic
