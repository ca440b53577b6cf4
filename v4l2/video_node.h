#pragma once

#include <linux/videodev2.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// What every user of a V4L2 video node needs alike, the cameras and the virtual
// camera: its capabilities, calls a signal interrupted, and the nodes there are.
namespace lumiflic {

// `call()` again for as long as a signal interrupts it (-1 with EINTR).
template <typename Call>
auto RetryInterrupted(Call call) {
  auto r = call();
  while (r < 0 && errno == EINTR) r = call();
  return r;
}

// What this node does: the node's own capabilities where the driver reports them
// (V4L2_CAP_DEVICE_CAPS), else the whole device's.
constexpr uint32_t NodeCapabilities(const v4l2_capability& cap) {
  return (cap.capabilities & V4L2_CAP_DEVICE_CAPS) != 0 ? cap.device_caps : cap.capabilities;
}

// A fixed-size text field of the kernel's (card, driver, bus_info), up to its first
// NUL; the whole field where it has none.
std::string KernelText(const uint8_t* field, size_t size);

// The video nodes among the file names of `dir`, as paths in number order: "video"
// and a decimal number that fits 32 bits ("video10" after "video9"), nothing else.
std::vector<std::string> VideoNodePaths(const std::vector<std::string>& names,
                                        const std::string& dir);

// The names of the entries of `dir`; empty when it cannot be read.
std::vector<std::string> DirectoryNames(const std::string& dir);

}  // namespace lumiflic
