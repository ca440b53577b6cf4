#pragma once

#include <string>

#include "pipeline/translatable.h"

namespace lumiflic {

// Why a photo or a clip could not be saved, in the terms the user acts on.
enum class RecordingFault {
  kNone,
  kFolder,           // the save folder cannot be made or written to
  kDiskFull,         // no space left, or the file-size limit reached
  kWrite,            // any other failure to write the file
  kEncoderMissing,   // the encoder is not in this build of the libraries
  kEncoder,          // the encoder refused the picture or its settings
  kNoPicture,        // nothing painted yet, or the picture's size changed
  kNothingRecorded,  // a recording ended before any picture reached its file
};

struct RecordingError {
  RecordingFault fault = RecordingFault::kNone;
  int errnum = 0;      // errno of the failing call, 0 when none
  std::string detail;  // the path or the library's own words

  explicit operator bool() const { return fault != RecordingFault::kNone; }
};

// The fault for a failed write or create: a full disk is told apart from the rest.
RecordingFault FaultOfWriteErrno(int errnum);

// Why, in the user's terms and the language `tr` gives (English by default); empty for
// no fault.
std::string DescribeRecordingError(const RecordingError& error, TranslateText tr = KeepEnglish);

}  // namespace lumiflic
