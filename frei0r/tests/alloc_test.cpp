// No plugin frame allocates, in any plugin, with its parameters changing between
// frames and a seek back: the allocator is replaced here so that every malloc,
// calloc, realloc and operator new is counted, the plugins' own included.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "frei0r/tests/plugin_api.h"

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);
void __libc_free(void* p);
}

namespace {
// Only the test's own thread runs while counting.
bool gCounting = false;
long gAllocations = 0;

void Count() {
  if (gCounting) ++gAllocations;
}
}  // namespace

extern "C" {
void* malloc(size_t size) {
  Count();
  return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
  Count();
  return __libc_calloc(count, size);
}
void* realloc(void* p, size_t size) {
  Count();
  return __libc_realloc(p, size);
}
void free(void* p) {
  __libc_free(p);
}
}

void* operator new(size_t size) {
  if (void* p = malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t size) {
  return operator new(size);
}
void operator delete(void* p) noexcept {
  free(p);
}
void operator delete[](void* p) noexcept {
  free(p);
}
void operator delete(void* p, size_t) noexcept {
  free(p);
}
void operator delete[](void* p, size_t) noexcept {
  free(p);
}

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
  gAllocations = 0;
  gCounting = true;
  std::vector<uint8_t>* v = new std::vector<uint8_t>(100);
  gCounting = false;
  delete v;
  EXPECT_EQ(gAllocations, 2);
}

}  // namespace
}  // namespace lumiflic::frei0r::test
