#include "capture/hotplug/node_monitor.h"

#include <libudev.h>

#include <cstring>

namespace lumiflic {

namespace {

class UdevNodeMonitor final : public NodeMonitor {
 public:
  UdevNodeMonitor(udev* context, udev_monitor* monitor) : udev_(context), monitor_(monitor) {}
  ~UdevNodeMonitor() override {
    udev_monitor_unref(monitor_);
    udev_unref(udev_);
  }
  UdevNodeMonitor(const UdevNodeMonitor&) = delete;
  UdevNodeMonitor& operator=(const UdevNodeMonitor&) = delete;

  int Fd() const override { return udev_monitor_get_fd(monitor_); }

  bool ReadEvents() override {
    bool changed = false;
    // The socket does not block: nullptr once every waiting event is read.
    while (udev_device* device = udev_monitor_receive_device(monitor_)) {
      const char* action = udev_device_get_action(device);
      if (action != nullptr &&
          (std::strcmp(action, "add") == 0 || std::strcmp(action, "remove") == 0)) {
        changed = true;
      }
      udev_device_unref(device);
    }
    return changed;
  }

 private:
  udev* udev_;
  udev_monitor* monitor_;
};

}  // namespace

std::unique_ptr<NodeMonitor> OpenUdevNodeMonitor() {
  udev* context = udev_new();
  if (context == nullptr) return nullptr;
  // Events reach listeners only through udevd, once its rules have run (the node's
  // permissions are set by then); without it the monitor would wait for nothing.
  udev_queue* queue = udev_queue_new(context);
  const bool active = queue != nullptr && udev_queue_get_udev_is_active(queue) != 0;
  udev_queue_unref(queue);
  udev_monitor* monitor = active ? udev_monitor_new_from_netlink(context, "udev") : nullptr;
  if (monitor == nullptr ||
      udev_monitor_filter_add_match_subsystem_devtype(monitor, "video4linux", nullptr) < 0 ||
      udev_monitor_enable_receiving(monitor) < 0) {
    if (monitor != nullptr) udev_monitor_unref(monitor);
    udev_unref(context);
    return nullptr;
  }
  return std::make_unique<UdevNodeMonitor>(context, monitor);
}

}  // namespace lumiflic
