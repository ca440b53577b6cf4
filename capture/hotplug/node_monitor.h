#pragma once

#include <memory>

namespace lumiflic {

// Tells when video nodes come and go, so that nobody need open every node to find
// out. The event loop watches Fd(); when it turns readable, TakeChanges says
// whether a node came or went.
class NodeMonitor {
 public:
  virtual ~NodeMonitor() = default;
  virtual int Fd() const = 0;
  // Reads every event that waits; true when a video node was added or removed.
  virtual bool TakeChanges() = 0;
};

// The kernel's device events through udev, or nullptr where udev does not run (a
// container without udevd sends none): the caller then looks by itself.
std::unique_ptr<NodeMonitor> OpenUdevNodeMonitor();

}  // namespace lumiflic
