/*
 * Stands in for the drivers, the driver source, the dialogs and the timer that a camera connection
 * works with. The prompter and the timer write to a log handed in by the test, so with one shared
 * log the order of dialogs, boxes and timer changes can be compared as a single list. The source
 * keeps a shared state per camera, and every driver it hands out points to one of them, so a test
 * can change or inspect a camera after its driver has been moved away or destroyed. A format
 * chosen in the fake dialog is written to that same state, where the driver reads it back.
 */
#pragma once

#include <algorithm>
#include <atomic>
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "capture/camera_connection.h"
#include "pipeline/frame_store.h"

namespace lumiflic::testing {

// What a person sees of the connection, one line each: "format dialog",
// "unsupported box", "base prompt", "timer 250", "timer stopped".
using SeenLog = std::vector<std::string>;

inline int CountIn(const SeenLog& log, const std::string& line) {
  return static_cast<int>(std::count(log.begin(), log.end(), line));
}

// The format dialog and the boxes of the start-up: each dialog leaves the driver in
// the next queued format (then stays), confirmed as queued.
class RecordingPrompter final : public CameraPrompter {
 public:
  explicit RecordingPrompter(SeenLog& log) : log_(log) {}
  struct Answer {
    VideoFormat format;
    bool confirm = true;
  };
  // The body stands further down, since it needs the complete FakeDriver.
  bool ChooseFormat(CaptureDriver& driver) override;
  void TellUnsupportedFormat() override { log_.push_back("unsupported box"); }
  void PromptBaseShot() override { log_.push_back("base prompt"); }

  std::deque<Answer> answers;

 private:
  SeenLog& log_;
};

class RecordingTimer final : public TickTimer {
 public:
  explicit RecordingTimer(SeenLog& log) : log_(log) {}
  void Start(uint32_t periodMs) override {
    log_.push_back("timer " + std::to_string(periodMs));
    running = true;
    periodMsSeen = periodMs;
  }
  void Stop() override {
    // Stopping an idle timer leaves no line, so a "timer stopped" in the log proves that it was
    // running.
    if (running) log_.push_back("timer stopped");
    running = false;
  }
  // From the camera's thread.
  void TickSoon() override { ++wakes; }
  bool running = false;
  uint32_t periodMsSeen = 0;
  // Atomic because TickSoon may count on another thread while the test reads.
  std::atomic<int> wakes = 0;

 private:
  SeenLog& log_;
};

// A camera whose format the test sets and whose frame is `frame`, handed over in
// `topDown` row order.
struct FakeCameraState {
  VideoFormat format = MakeBgr24Format(320, 240);
  // While this is empty a grab fails, even on a connected camera.
  std::vector<uint8_t> frame;
  bool topDown = false;
  bool connected = false;
  // Counts attempts, including those that fail.
  int connects = 0;
  int disconnects = 0;
  std::string name = "fake";
  CameraProblem problem = CameraProblem::kNone;  // told after a failed Connect
};

class FakeDriver final : public CaptureDriver {
 public:
  FakeDriver(std::shared_ptr<FakeCameraState> state, bool answers)
      : state_(std::move(state)), answers_(answers) {}
  std::string Name() const override { return state_->name; }
  // The stored problem is told only by a driver built not to answer; one that answers reports
  // kNone whatever the state holds.
  CameraProblem Problem() const override {
    return answers_ ? CameraProblem::kNone : state_->problem;
  }
  bool Connect() override {
    ++state_->connects;
    state_->connected = answers_;
    return answers_;
  }
  void Disconnect() override {
    ++state_->disconnects;
    state_->connected = false;
  }
  bool IsConnected() const override { return state_->connected; }
  std::vector<DriverFormat> Formats() const override { return {}; }
  bool SetFormat(const DriverFormat&) override { return false; }
  DriverFormat CurrentDriverFormat() const override { return {}; }
  VideoFormat CurrentFormat() const override { return state_->format; }
  // Hands the frame over before returning, as a view straight into the state's own bytes. A
  // receiver that wants them later must copy them, since the test may refill the vector.
  bool GrabFrame(FrameReceiver& receiver) override {
    if (!state_->connected || state_->frame.empty()) return false;
    FrameView view;
    view.data = state_->frame.data();
    view.bufferLength = static_cast<uint32_t>(state_->frame.size());
    view.topDown = state_->topDown;
    receiver.OnFrame(view);
    return true;
  }
  FakeCameraState& state() { return *state_; }

 private:
  std::shared_ptr<FakeCameraState> state_;
  bool answers_;
};

// `count` drivers at indices 0..count-1; those in `answering` connect.
class FakeSource final : public DriverSource {
 public:
  FakeSource(int count, std::set<int> answering) : answering_(std::move(answering)) {
    for (int i = 0; i < count; ++i) cameras.push_back(std::make_shared<FakeCameraState>());
  }
  std::unique_ptr<CaptureDriver> DriverAt(int index) override {
    // Noted before the range check, so the request one past the last camera is in the list too.
    asked.push_back(index);
    if (index < 0 || index >= static_cast<int>(cameras.size())) return nullptr;
    // Each call makes a new driver on the same shared state, so asking twice for an index reaches
    // the same camera.
    return std::make_unique<FakeDriver>(cameras[static_cast<size_t>(index)],
                                        answering_.count(index) != 0);
  }
  std::vector<std::shared_ptr<FakeCameraState>> cameras;
  std::vector<int> asked;

 private:
  std::set<int> answering_;
};

inline bool RecordingPrompter::ChooseFormat(CaptureDriver& driver) {
  log_.push_back("format dialog");
  bool confirm = true;
  if (!answers.empty()) {
    // The cast is unchecked: with answers queued, the driver must be a FakeDriver. With an empty
    // queue no cast is made and the format stays as it was.
    static_cast<FakeDriver&>(driver).state().format = answers.front().format;
    confirm = answers.front().confirm;
    // The last answer stays queued and serves each later dialog. With A and B queued, the first
    // dialog gives A, the second and later ones B.
    if (answers.size() > 1) answers.pop_front();
  }
  return confirm;
}

// A camera reading back a format the store cannot take (no camera lists one).
class UnusableReadBack final : public CaptureDriver {
 public:
  explicit UnusableReadBack(std::unique_ptr<CaptureDriver> demo) : demo_(std::move(demo)) {}
  std::string Name() const override { return demo_->Name(); }
  bool Connect() override { return demo_->Connect(); }
  void Disconnect() override { demo_->Disconnect(); }
  bool IsConnected() const override { return demo_->IsConnected(); }
  std::vector<DriverFormat> Formats() const override { return demo_->Formats(); }
  bool SetFormat(const DriverFormat& f) override { return demo_->SetFormat(f); }
  DriverFormat CurrentDriverFormat() const override { return demo_->CurrentDriverFormat(); }
  VideoFormat CurrentFormat() const override {
    VideoFormat f = demo_->CurrentFormat();
    // Width, height and row size stay those of the wrapped driver, so the layout alone makes the
    // format unusable.
    f.layout = PixelLayout::kOther;
    return f;
  }
  bool GrabFrame(FrameReceiver& r) override { return demo_->GrabFrame(r); }

 private:
  std::unique_ptr<CaptureDriver> demo_;
};

}  // namespace lumiflic::testing
