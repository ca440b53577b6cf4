#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lumiflic {

// `s` in single quotes for a message, as it can be shown on a terminal or in a
// box: a backslash doubled, every byte that is no printable UTF-8 character (a
// control such as ESC or a line break, a byte of another encoding, an invisible or
// direction-changing format character) as \xNN, so that the text stays one line,
// cannot drive the terminal, and a name in another encoding still shows. Text past
// `shown` bytes is cut with an ellipsis.
std::string Quote(std::string_view s, size_t shown = std::string_view::npos);

// The same escapes without the quotes, for a name that stands alone (a line of a
// list, a field after a colon).
std::string Escape(std::string_view s);

}  // namespace lumiflic
