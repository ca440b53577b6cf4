#include "recording/recording_error.h"

#include <cerrno>
#include <cstring>

namespace lumiflic {

RecordingFault FaultOfWriteErrno(int errnum) {
  switch (errnum) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return RecordingFault::kDiskFull;
    default:
      return RecordingFault::kWrite;
  }
}

std::string DescribeRecordingError(const RecordingError& error) {
  std::string text;
  switch (error.fault) {
    case RecordingFault::kNone:
      return "no error";
    case RecordingFault::kFolder:
      text = "the folder cannot be written to";
      break;
    case RecordingFault::kDiskFull:
      text = "the disk is full";
      break;
    case RecordingFault::kWrite:
      text = "the file cannot be written";
      break;
    case RecordingFault::kEncoderMissing:
      text = "the encoder is not available";
      break;
    case RecordingFault::kEncoder:
      text = "the encoder failed";
      break;
    case RecordingFault::kNoPicture:
      text = "there is no picture to save";
      break;
    case RecordingFault::kNothingRecorded:
      text = "nothing was recorded";
      break;
  }
  if (!error.detail.empty()) text += ": " + error.detail;
  if (error.errnum != 0) text += std::string(" (") + std::strerror(error.errnum) + ")";
  return text;
}

}  // namespace lumiflic
