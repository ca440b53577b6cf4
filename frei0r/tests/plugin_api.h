/*
 * Loads a plugin's shared object at run time and gathers its C entry points into a table of
 * function pointers, so that tests call it across the same boundary as a host. OpenPlugin fills
 * the table and records problems in its error text; callers check ok() before using any pointer.
 * Set and Get wrap the double-valued parameter calls, which pass values by address.
 */
#pragma once

// The plugins as a host sees them: each .so opened with dlopen, its entry points
// looked up by name.

extern "C" {
#include <frei0r.h>
}

#include <dlfcn.h>

#include <string>

namespace lumiflic::frei0r::test {

struct PluginApi {
  void* handle = nullptr;
  int (*init)() = nullptr;
  void (*deinit)() = nullptr;
  void (*getPluginInfo)(f0r_plugin_info_t*) = nullptr;
  void (*getParamInfo)(f0r_param_info_t*, int) = nullptr;
  f0r_instance_t (*construct)(unsigned, unsigned) = nullptr;
  void (*destruct)(f0r_instance_t) = nullptr;
  void (*setParam)(f0r_instance_t, f0r_param_t, int) = nullptr;
  void (*getParam)(f0r_instance_t, f0r_param_t, int) = nullptr;
  void (*update)(f0r_instance_t, double, const uint32_t*, uint32_t*) = nullptr;
  std::string error;

  bool ok() const { return error.empty(); }

  void Set(f0r_instance_t instance, int index, double value) const {
    setParam(instance, &value, index);
  }
  double Get(f0r_instance_t instance, int index) const {
    // Stays -1, outside the 0..1 range, if the plugin writes nothing.
    double value = -1;
    getParam(instance, &value, index);
    return value;
  }
};

// Opens <LUMIFLIC_FREI0R_DIR>/<name>.so once; the handle stays open for the run.
inline PluginApi OpenPlugin(const std::string& name) {
  PluginApi api;
  const std::string path = std::string(LUMIFLIC_FREI0R_DIR) + "/" + name + ".so";
  // RTLD_LOCAL keeps the plugins' identically named entry points apart.
  api.handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (api.handle == nullptr) {
    api.error = dlerror();
    return api;
  }
  // Missing symbols add up in the error text, so one run names them all.
  auto find = [&](auto& fn, const char* symbol) {
    fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(api.handle, symbol));
    if (fn == nullptr) api.error += std::string(" missing ") + symbol;
  };
  find(api.init, "f0r_init");
  find(api.deinit, "f0r_deinit");
  find(api.getPluginInfo, "f0r_get_plugin_info");
  find(api.getParamInfo, "f0r_get_param_info");
  find(api.construct, "f0r_construct");
  find(api.destruct, "f0r_destruct");
  find(api.setParam, "f0r_set_param_value");
  find(api.getParam, "f0r_get_param_value");
  find(api.update, "f0r_update");
  return api;
}

}  // namespace lumiflic::frei0r::test
