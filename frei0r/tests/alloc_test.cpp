// No plugin frame allocates, in any plugin, with its parameters changing between
// frames and a seek back: the allocator is replaced (support/counting_allocator.h)
// so that every malloc, calloc, realloc and operator new is counted, the plugins'
// own included.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "frei0r/tests/plugin_api.h"
#include "support/counting_allocator.h"

namespace lumiflic::frei0r::test {
namespace {

const char* const kNames[] = {
    "lumiflic_plain",         "lumiflic_sepia",         "lumiflic_negative", "lumiflic_green",
    "lumiflic_blue",          "lumiflic_colour_switch", "lumiflic_sway",     "lumiflic_slide",
    "lumiflic_invisible_man", "lumiflic_afterimage",    "lumiflic_woodcut",  "lumiflic_engraving",
};

TEST(PluginAllocations, NoFrameAllocates) {
  const unsigned w = 37, h = 22;
  std::vector<uint32_t> in(w * h), out(w * h);
  for (size_t i = 0; i < in.size(); ++i) in[i] = uint32_t(i * 2654435761u);
  for (const char* name : kNames) {
    const PluginApi api = OpenPlugin(name);
    ASSERT_TRUE(api.ok()) << name << ":" << api.error;
    f0r_plugin_info_t info{};
    api.getPluginInfo(&info);
    f0r_instance_t instance = api.construct(w, h);
    ASSERT_NE(instance, nullptr);
    // Once outside the count, so that one-time set-up (the choice of kernels) is
    // not taken for a frame's allocation.
    api.update(instance, 0, in.data(), out.data());

    gAllocations = 0;
    gCounting = true;
    for (int frame = 1; frame < 40; ++frame) {
      // Every parameter moves now and then, and at frame 20 the time goes back.
      if (frame % 7 == 0 && info.num_params > 0) {
        api.Set(instance, frame % info.num_params, (frame % 3) / 2.0);
      }
      api.update(instance, frame == 20 ? 0.0 : frame, in.data(), out.data());
      in[size_t(frame)] ^= 0xFFFFFFu;
    }
    gCounting = false;
    EXPECT_EQ(gAllocations, 0) << name;
    api.destruct(instance);
  }
}

TEST(PluginAllocations, TheCountSeesAnAllocation) {
  // The vector and its storage.
  EXPECT_EQ(CountAllocations([] { delete new std::vector<uint8_t>(100); }), 2);
}

}  // namespace
}  // namespace lumiflic::frei0r::test
