#include "capture/hotplug/node_monitor.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace lumiflic {
namespace {

// udevd runs where its control socket is; only there do events come, so only there
// is a monitor (a container without it polls instead).
TEST(UdevNodeMonitor, OnlyWhereUdevRunsAndThenWatchable) {
  const bool udevRuns = access("/run/udev/control", F_OK) == 0;
  const std::unique_ptr<NodeMonitor> monitor = OpenUdevNodeMonitor();
  ASSERT_EQ(monitor != nullptr, udevRuns);
  if (!monitor) return;
  EXPECT_GE(monitor->Fd(), 0);
  // Nothing waits yet: the read does not block and tells no change.
  EXPECT_FALSE(monitor->TakeChanges());
}

}  // namespace
}  // namespace lumiflic
