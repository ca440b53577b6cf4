#pragma once

#include <functional>
#include <utility>

#include <wx/timer.h>

namespace lumiflic {

// A one-shot or periodic timer that calls a function, outside any window's event
// routing.
class CallbackTimer final : public wxTimer {
 public:
  explicit CallbackTimer(std::function<void()> call) : call_(std::move(call)) {}
  void Notify() override { call_(); }

 private:
  std::function<void()> call_;
};

}  // namespace lumiflic
