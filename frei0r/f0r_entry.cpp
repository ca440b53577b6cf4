// The frei0r entry points of one plugin; LUMIFLIC_FREI0R_MODE picks its effect.

extern "C" {
#include <frei0r.h>
}

#include "frei0r/plugin.h"

#ifndef LUMIFLIC_FREI0R_MODE
#error "LUMIFLIC_FREI0R_MODE must name the plugin's effect mode"
#endif

namespace {

using lumiflic::frei0r::Instance;

constexpr auto kMode = static_cast<lumiflic::EffectMode>(LUMIFLIC_FREI0R_MODE);
static_assert(lumiflic::IsKnownMode(kMode));

const lumiflic::frei0r::PluginInfo& Info() {
  return lumiflic::frei0r::PluginOf(kMode);
}

}  // namespace

extern "C" {

int f0r_init() {
  return 1;
}

void f0r_deinit() {}

void f0r_get_plugin_info(f0r_plugin_info_t* info) {
  if (info == nullptr) return;
  info->name = Info().name;
  info->author = "Lumiflic";
  info->plugin_type = F0R_PLUGIN_TYPE_FILTER;
  info->color_model = F0R_COLOR_MODEL_BGRA8888;
  info->frei0r_version = FREI0R_MAJOR_VERSION;
  info->major_version = LUMIFLIC_VERSION_MAJOR;
  info->minor_version = LUMIFLIC_VERSION_MINOR;
  info->num_params = static_cast<int>(Info().params.size());
  info->explanation = Info().explanation;
}

void f0r_get_param_info(f0r_param_info_t* info, int index) {
  if (info == nullptr || index < 0 || static_cast<size_t>(index) >= Info().params.size()) return;
  const auto& p = Info().params[static_cast<size_t>(index)];
  info->name = p.name;
  info->type = p.type == lumiflic::frei0r::ParamType::kBool ? F0R_PARAM_BOOL : F0R_PARAM_DOUBLE;
  info->explanation = p.explanation;
}

f0r_instance_t f0r_construct(unsigned int width, unsigned int height) {
  return Instance::Create(kMode, width, height).release();
}

void f0r_destruct(f0r_instance_t instance) {
  delete static_cast<Instance*>(instance);
}

// Both parameter types are a double.
void f0r_set_param_value(f0r_instance_t instance, f0r_param_t param, int index) {
  if (instance == nullptr || param == nullptr) return;
  static_cast<Instance*>(instance)->SetParam(index, *static_cast<const double*>(param));
}

void f0r_get_param_value(f0r_instance_t instance, f0r_param_t param, int index) {
  if (instance == nullptr || param == nullptr) return;
  *static_cast<double*>(param) = static_cast<const Instance*>(instance)->GetParam(index);
}

void f0r_update(f0r_instance_t instance, double time, const uint32_t* inframe, uint32_t* outframe) {
  if (instance == nullptr) return;
  static_cast<Instance*>(instance)->Update(time, inframe, outframe);
}

}  // extern "C"
