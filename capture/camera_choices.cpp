/*
 * Lists the cameras of all sources and turns a list entry, or a remembered identity, back into a
 * driver.
 */
#include "capture/camera_choices.h"

namespace lumiflic {

const std::vector<CameraChoice>& CameraChoices::Refresh(const std::string& currentIdentity) {
  choices_.clear();
  for (size_t s = 0; s < sources_.size(); ++s) {
    sources_[s]->Refresh();
    for (int i = 0;; ++i) {
      std::unique_ptr<CaptureDriver> driver = sources_[s]->DriverAt(i);
      if (!driver) break;
      CameraChoice c;
      c.name = driver->Name();
      c.identity = driver->Identity();
      // An empty identity marks nothing, even if a driver's own is empty.
      c.current = !currentIdentity.empty() && c.identity == currentIdentity;
      c.source = s;
      c.index = i;
      choices_.push_back(std::move(c));
    }
  }
  // The next Refresh rewrites this same list.
  return choices_;
}

std::unique_ptr<CaptureDriver> CameraChoices::DriverFor(const CameraChoice& choice) {
  if (choice.source >= sources_.size()) return nullptr;
  return sources_[choice.source]->DriverAt(choice.index);
}

// Refreshes first, so earlier choices are replaced; the first match wins.
std::unique_ptr<CaptureDriver> CameraChoices::FindAgain(const std::string& identity) {
  for (const CameraChoice& c : Refresh(identity)) {
    if (c.current) return DriverFor(c);
  }
  return nullptr;
}

}  // namespace lumiflic
