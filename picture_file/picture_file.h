#pragma once

#include <optional>
#include <string>

#include "background/backdrop.h"
#include "pipeline/translatable.h"

namespace lumiflic {

// Why a picture file cannot be used.
struct PictureFileFault {
  enum class Kind {
    kUnreadable,   // detail: the system's reason
    kNotAPicture,  // neither JPEG nor PNG
    kBroken,       // detail: the decoder's reason
    kTooLarge,     // width x height beyond IsBackdropSizeAllowed
  };
  Kind kind;
  std::string detail;
  unsigned long width = 0, height = 0;
};

// Reads a JPEG or PNG picture file into `out` (B,G,R, rows top-down), or says why
// it cannot be used. A picture too large is refused from its header, before it is
// decoded. `out` is left untouched unless the whole picture was read.
std::optional<PictureFileFault> ReadPictureFile(const std::string& path, background::Picture& out);

// Why: without a `name`, a clause in English for the command-line programs and the
// plugins ("not a JPEG or PNG picture"); with the file's name, a sentence about it in
// the language `tr` gives, for the window.
std::string DescribePictureFileFault(const PictureFileFault& fault, const std::string& name = {},
                                     TranslateText tr = KeepEnglish);

}  // namespace lumiflic
