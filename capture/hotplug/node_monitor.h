#pragma once

#include <cstdint>
#include <memory>

#include "capture/capture_driver.h"

namespace lumiflic {

// Tells when video nodes come and go, so that nobody need open every node to find
// out. The event loop watches Fd(); when it turns readable, TakeChanges says
// whether a node came or went.
class NodeMonitor {
 public:
  virtual ~NodeMonitor() = default;
  virtual int Fd() const = 0;
  // Reads every event that waits; true when a video node was added or removed.
  bool TakeChanges() {
    const bool changed = ReadEvents();
    if (changed) ++changes_;
    return changed;
  }
  // How many times TakeChanges found a change, for a list to tell it is still current.
  uint64_t Changes() const { return changes_; }

 protected:
  virtual bool ReadEvents() = 0;

 private:
  uint64_t changes_ = 0;
};

// A source of video-node cameras that asks its devices again only when the node
// events said a node came or went since it last did (or it never did), so that
// opening the camera menu or looking for another camera opens no node for nothing.
class NodeEventSource final : public DriverSource {
 public:
  NodeEventSource(std::unique_ptr<DriverSource> nodes, std::shared_ptr<const NodeMonitor> monitor)
      : nodes_(std::move(nodes)), monitor_(std::move(monitor)) {}
  std::unique_ptr<CaptureDriver> DriverAt(int index) override { return nodes_->DriverAt(index); }
  void Refresh() override {
    if (asked_ && monitor_->Changes() == seen_) return;
    nodes_->Refresh();
    asked_ = true;
    seen_ = monitor_->Changes();
  }

 private:
  std::unique_ptr<DriverSource> nodes_;
  std::shared_ptr<const NodeMonitor> monitor_;
  bool asked_ = false;
  uint64_t seen_ = 0;
};

// The kernel's device events through udev, or nullptr where udev does not run (a
// container without udevd sends none): the caller then looks by itself.
std::unique_ptr<NodeMonitor> OpenUdevNodeMonitor();

}  // namespace lumiflic
