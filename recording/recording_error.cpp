/*
 * Sorts the errno of a failed write into a fault, and turns a RecordingError into a sentence for
 * the user. The fault picks an English source text, which goes through `tr` before a path or
 * library message is filled in, so the catalogs hold only fixed wording.
 */
#include "recording/recording_error.h"

#include <cerrno>
#include <cstring>

#include "pipeline/quoted_text.h"
#include "pipeline/translatable.h"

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

std::string DescribeRecordingError(const RecordingError& error, TranslateText tr) {
  std::string text;
  switch (error.fault) {
    case RecordingFault::kNone:
      return {};
    case RecordingFault::kFolder:
      text = FillIn(tr(N_("The folder %s cannot be written to.")), {Quote(error.detail)});
      break;
    case RecordingFault::kDiskFull:
      return tr(N_("The disk is full."));
    case RecordingFault::kWrite:
      text = FillIn(tr(N_("The file %s could not be written.")), {Quote(error.detail)});
      break;
    case RecordingFault::kEncoderMissing:
      return tr(N_("This system's libavcodec has no VP8 video encoder (libvpx)."));
    case RecordingFault::kEncoder:
      return FillIn(tr(N_("The video encoder failed: %s")), {error.detail});
    case RecordingFault::kNoPicture:
      // Here `detail` is only a flag: empty means no picture yet, anything else a changed size.
      return error.detail.empty() ? tr(N_("There is no picture to save yet."))
                                  : tr(N_("The camera's picture changed its size."));
    case RecordingFault::kNothingRecorded:
      return tr(
          N_("No picture arrived while recording: nothing was recorded, and no file was "
             "kept."));
  }
  // Only kFolder and kWrite get here, the other cases having returned; EACCES, say, adds "
  // (Permission denied)".
  if (error.errnum != 0) text += std::string(" (") + std::strerror(error.errnum) + ")";
  return text;
}

}  // namespace lumiflic
