// The frei0r entry points of one plugin; LUMIFLIC_FREI0R_MODE picks its effect, or
// LUMIFLIC_FREI0R_BACKGROUND makes it the background stage's.

extern "C" {
#include <frei0r.h>
}

#include "frei0r/plugin.h"

#if !defined(LUMIFLIC_FREI0R_MODE) && !defined(LUMIFLIC_FREI0R_BACKGROUND)
#error "LUMIFLIC_FREI0R_MODE must name the plugin's effect mode"
#endif

namespace {

using lumiflic::frei0r::Instance;

#if defined(LUMIFLIC_FREI0R_BACKGROUND)
const lumiflic::frei0r::PluginInfo& Info() {
  return lumiflic::frei0r::BackgroundPlugin();
}
#else
constexpr auto kMode = static_cast<lumiflic::EffectMode>(LUMIFLIC_FREI0R_MODE);
// PluginOf indexes its table with the mode unchecked, so a mode number outside the table has to
// stop the build here.
static_assert(lumiflic::IsKnownMode(kMode));

const lumiflic::frei0r::PluginInfo& Info() {
  return lumiflic::frei0r::PluginOf(kMode);
}
#endif

}  // namespace

extern "C" {

// Nonzero tells the host that loading succeeded. There is nothing to prepare: the plugin table is
// built by the first call that needs it.
int f0r_init() {
  return 1;
}

void f0r_deinit() {}

void f0r_get_plugin_info(f0r_plugin_info_t* info) {
  if (info == nullptr) return;
  // The host gets bare pointers, which stay valid because the plugin's entry and its texts have
  // static storage.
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
  using lumiflic::frei0r::ParamType;
  info->type = p.type == ParamType::kBool     ? F0R_PARAM_BOOL
               : p.type == ParamType::kString ? F0R_PARAM_STRING
                                              : F0R_PARAM_DOUBLE;
  info->explanation = p.explanation;
}

f0r_instance_t f0r_construct(unsigned int width, unsigned int height) {
  // Create gives null for a side outside 1..65535 or for pictures that don't fit in memory, and
  // the host sees that null as a failed construct. Otherwise release() hands ownership to the host
  // until f0r_destruct.
  return Instance::Create(Info(), width, height).release();
}

void f0r_destruct(f0r_instance_t instance) {
  delete static_cast<Instance*>(instance);
}

namespace {
// False for an index out of range too, which sends it down the double path: SetParam then ignores
// it and GetParam answers 0.
bool IsString(int index) {
  return index >= 0 && static_cast<size_t>(index) < Info().params.size() &&
         Info().params[static_cast<size_t>(index)].type == lumiflic::frei0r::ParamType::kString;
}
}  // namespace

// Bool and double parameters are a double, a string one a char*.
void f0r_set_param_value(f0r_instance_t instance, f0r_param_t param, int index) {
  if (instance == nullptr || param == nullptr) return;
  auto* i = static_cast<Instance*>(instance);
  if (IsString(index)) {
    i->SetStringParam(index, *static_cast<const f0r_param_string*>(param));
  } else {
    // SetParam clamps to 0..1 and keeps the value unrounded: a strength of 0.3 reads back as 0.3
    // though the effect runs at 2, and 1.7 reads back as 1.
    i->SetParam(index, *static_cast<const double*>(param));
  }
}

void f0r_get_param_value(f0r_instance_t instance, f0r_param_t param, int index) {
  if (instance == nullptr || param == nullptr) return;
  const auto* i = static_cast<const Instance*>(instance);
  if (IsString(index)) {
    // The host reads the text while the instance lives and the parameter stays.
    *static_cast<f0r_param_string*>(param) = const_cast<char*>(i->GetStringParam(index));
  } else {
    *static_cast<double*>(param) = i->GetParam(index);
  }
}

void f0r_update(f0r_instance_t instance, double time, const uint32_t* inframe, uint32_t* outframe) {
  if (instance == nullptr) return;
  // A time lower than the previous one makes Update clear its pictures and start over, as after a
  // seek backwards.
  static_cast<Instance*>(instance)->Update(time, inframe, outframe);
}

}  // extern "C"
