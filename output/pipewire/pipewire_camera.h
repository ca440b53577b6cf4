#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "pipeline/translatable.h"

namespace lumiflic {

// Why the PipeWire camera could not start or had to stop.
enum class PipeWireFaultKind {
  kNoDaemon,      // no PipeWire daemon answers
  kRefused,       // the daemon would not take the node: see `detail`
  kDisconnected,  // the daemon went away while the node was published
};

struct PipeWireFault {
  PipeWireFaultKind kind = PipeWireFaultKind::kRefused;
  std::string detail;  // the daemon's own words, where it gave any
};

// What happened, for the user, in the language `tr` gives (English by default).
std::string DescribePipeWireFault(const PipeWireFault& fault, TranslateText tr = KeepEnglish);

// The name readers list, and the node's name.
inline constexpr char kPipeWireCameraDescription[] = "Lumiflic Camera";
inline constexpr char kPipeWireCameraNodeName[] = "lumiflic-camera";
// The node property that names the process publishing it, so that the camera list
// of that process leaves its own output out.
inline constexpr char kPipeWireCameraProcessKey[] = "lumiflic.process.id";

// Publishes the painted picture as a PipeWire camera node (Video/Source, role
// Camera) in YUY2, BT.601 limited range as the loopback output. The node drives
// the graph from PipeWire's thread at the pace the pictures come, each new one sent
// as it arrives; when none came for a period and a half of the declared rate, the
// latest is repeated at that rate, so any number of readers are never left waiting. Submit never
// waits on PipeWire: it copies the picture into one of three slots and swaps it over atomically;
// only a new picture size allocates, and it renegotiates the format with the readers instead of
// republishing the node.
class PipeWireCamera {
 public:
  PipeWireCamera();
  ~PipeWireCamera();
  PipeWireCamera(const PipeWireCamera&) = delete;
  PipeWireCamera& operator=(const PipeWireCamera&) = delete;

  // Connects to the daemon and publishes the node for pictures of width x height
  // (an odd width drops its last column) at `fps` frames a second. False with
  // Fault() set when it cannot.
  bool Start(uint16_t width, uint16_t height, int fps);
  // Removes the node and disconnects. Harmless when not started.
  void Stop();

  // A bottom-up B,G,R picture (rows of width * 3 bytes), the frame store's
  // `output`. Another size than the last renegotiates. False, doing nothing, when
  // not started.
  bool Submit(const uint8_t* bgr, uint16_t width, uint16_t height);

  // Started and no fault since.
  bool Running() const;
  std::optional<PipeWireFault> Fault() const;
  // The published node's id, 0 until the daemon has it.
  uint32_t NodeId() const { return nodeId_.load(); }
  // Frames handed to readers so far.
  uint64_t FramesSent() const { return sent_.load(); }

  // Whether a PipeWire daemon answers at all (connects and disconnects).
  static bool DaemonAnswers();

  struct Loop;  // PipeWire's side, in the .cpp

 private:
  friend struct Loop;
  struct Slot {
    std::vector<uint8_t> bgr;
    uint16_t width = 0, height = 0;
  };
  void Fail(PipeWireFaultKind kind, std::string detail);

  std::unique_ptr<Loop> loop_;
  int fps_ = 30;

  // Three picture slots: the tick fills `back_` and swaps it with the middle one
  // (kFresh marks it new); PipeWire's thread swaps the middle with its own `front_`.
  static constexpr uint8_t kFresh = 4;
  Slot slots_[3];
  uint8_t back_ = 0;
  std::atomic<uint8_t> middle_{1};
  uint8_t front_ = 2;

  std::atomic<uint32_t> nodeId_{0};
  std::atomic<uint64_t> sent_{0};
  mutable std::mutex faultMutex_;
  std::optional<PipeWireFault> fault_;
};

}  // namespace lumiflic
