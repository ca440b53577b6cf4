#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "capture/camera_list.h"
#include "capture/capture_driver.h"
#include "capture/pipewire/camera_portal.h"
#include "pipeline/translatable.h"

namespace lumiflic {

// A camera node of the PipeWire daemon, as its registry tells it.
struct PipeWireCameraNode {
  uint32_t id = 0;
  std::string name;                   // node.name: stays across an unplug
  std::string description;            // what browsers list
  std::string serial;                 // object.serial: this appearance of it only
  std::string v4l2Path;               // api.v4l2.path when a V4L2 device is behind it
  std::vector<DriverFormat> formats;  // those Lumiflic can take, as the format dialog offers them
};

// The camera nodes now (media.class Video/Source with media.role Camera, or a
// V4L2/libcamera device's source), less this process's own output node. Empty when
// no daemon answers or the desktop's Camera portal refuses; `access` tells which
// way they were reached.
std::vector<PipeWireCameraNode> ListPipeWireCameraNodes(CameraAccess* access = nullptr);

// A camera reached through PipeWire. Frames are taken on PipeWire's thread as they
// come: only the newest is kept, converted once there (to BGR24 for anything but
// YUY2 and BGR), and a grab hands it over without waiting.
class PipeWireDriver final : public CaptureDriver {
 public:
  explicit PipeWireDriver(PipeWireCameraNode node, std::shared_ptr<DriverFormat> chosen = nullptr);
  ~PipeWireDriver() override;
  PipeWireDriver(const PipeWireDriver&) = delete;
  PipeWireDriver& operator=(const PipeWireDriver&) = delete;

  // How long Connect waits for the format to be agreed.
  static constexpr int kConnectWaitMs = 3000;

  std::string Name() const override;
  bool Connect() override;
  void Disconnect() override;
  bool IsConnected() const override;
  CameraProblem Problem() const override;
  std::string Identity() const override;
  std::vector<DriverFormat> Formats() const override { return node_.formats; }
  bool SetFormat(const DriverFormat& format) override;
  DriverFormat CurrentDriverFormat() const override;
  VideoFormat CurrentFormat() const override;
  bool GrabFrame(FrameReceiver& receiver) override;
  // How the last Connect reached the camera.
  CameraAccess Access() const { return access_; }
  // Each frame PipeWire brings wakes the tick.
  bool DeliversOnItsOwn() const override { return true; }
  void SetFrameArrival(FrameArrival* arrival) override;
  uint64_t DroppedFrames() const override;

  struct Stream;  // PipeWire's side, in the .cpp

 private:
  friend struct Stream;
  PipeWireCameraNode node_;
  std::shared_ptr<DriverFormat> chosen_;
  std::unique_ptr<Stream> stream_;
  FrameArrival* arrival_ = nullptr;
  CameraProblem problem_ = CameraProblem::kNone;
  CameraAccess access_ = CameraAccess::kDirect;
};

// The probe's and the camera menu's PipeWire cameras, after the V4L2 ones: nodes
// backed by a V4L2 device in `v4l2Paths` are left out, as Lumiflic opens those
// itself.
class PipeWireDriverSource final : public DriverSource {
 public:
  PipeWireDriverSource() = default;
  // The V4L2 devices already listed, read at each refresh.
  void SetListedV4l2Paths(std::function<std::set<std::string>()> paths) {
    v4l2Paths_ = std::move(paths);
  }
  std::unique_ptr<CaptureDriver> DriverAt(int index) override;
  void Refresh() override;
  const std::vector<PipeWireCameraNode>& Nodes();
  CameraAccess Access() const { return access_; }

 private:
  CameraAccess access_ = CameraAccess::kDirect;
  std::function<std::set<std::string>()> v4l2Paths_;
  bool listed_ = false;
  std::vector<PipeWireCameraNode> nodes_;
  std::vector<std::pair<std::string, std::shared_ptr<DriverFormat>>> chosen_;  // by node name
};

// The entries of --list-cameras for the cameras of `source`.
std::vector<CameraEntry> ListPipeWireCameras(PipeWireDriverSource& source);

// What the camera menu and the start-up list show in place of the PipeWire cameras
// when the desktop refuses access to them.
inline constexpr char kPortalCamerasName[] = N_("Cameras of the desktop (PipeWire)");

// The marker after a PipeWire camera's name in lists and menus.
inline constexpr char kPipeWireCameraMark[] = " (PipeWire)";

}  // namespace lumiflic
