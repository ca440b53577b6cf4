#pragma once

#include <vector>

#include <wx/dialog.h>

#include "capture/capture_driver.h"

class wxListBox;

namespace lumiflic {

// The capture driver's own format dialog: the device's formats and frame sizes,
// emulated ones marked. OK applies the choice and reads back what the device took;
// Cancel keeps the current format.
class FormatDialog : public wxDialog {
 public:
  FormatDialog(wxWindow* parent, CaptureDriver& driver);

  wxListBox* List() const { return list_; }
  const std::vector<DriverFormat>& Formats() const { return formats_; }
  // What the device took on OK.
  const DriverFormat& Applied() const { return applied_; }

 private:
  void OnOK(wxCommandEvent& event);

  CaptureDriver& driver_;
  std::vector<DriverFormat> formats_;
  wxListBox* list_ = nullptr;
  DriverFormat applied_;
};

// One line of the list: "YUYV  640 x 480  YUYV 4:2:2", with the emulated mark.
wxString DescribeDriverFormat(const DriverFormat& format);

// Runs the dialog for `driver`: true on OK.
bool RunDriverFormatDialog(wxWindow* parent, CaptureDriver& driver);

}  // namespace lumiflic
