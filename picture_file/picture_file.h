#pragma once

#include <optional>
#include <string>

#include "background/backdrop.h"

namespace lumiflic {

// Reads a JPEG or PNG picture file into `out` (B,G,R, rows top-down). Returns why
// it cannot be used, or nothing: a file that cannot be read, one that is no JPEG or
// PNG, a broken one, or one larger than a backdrop may be (IsBackdropSizeAllowed).
// `out` is left untouched unless the whole picture was read.
std::optional<std::string> ReadPictureFile(const std::string& path, background::Picture& out);

}  // namespace lumiflic
